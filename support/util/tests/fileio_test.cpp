// Files with "C" numbers, atomic replacement, path helpers, lines and characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fileio.h"

namespace {

// Made on the first call and shared by all the tests of this program, so each test uses file names
// of its own.
std::string tempDir() {
  static std::string dir = [] {
    // An array, not a pointer to a literal: mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/qvfileioXXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// A file that cannot be opened also gives an empty string, so only a comparison with non-empty
// text proves that the file is there.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A comma-decimal locale when the machine has one (the set-up installs de_DE.UTF-8).
bool useCommaLocale() {
  // setlocale returns null for a locale that is not installed. The first that works stays set for
  // the whole process, and the caller must put "C" back.
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  return false;
}

TEST(FileOpen, NumbersUseAFullStopWhileFilesAreOpen) {
  if (!useCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
  char text[32];
  std::snprintf(text, sizeof text, "%g", 0.5);
  // Makes sure the locale really writes a comma; otherwise the checks below would pass without
  // proving anything.
  ASSERT_STREQ(text, "0,5");
  std::string a = tempDir() + "/a.txt", b = tempDir() + "/b.txt";
  FILE *fa = fileOpen(a.c_str(), "w");
  FILE *fb = fileOpen(b.c_str(), "w");
  ASSERT_TRUE(fa && fb);
  std::fprintf(fa, "%g", 0.5);
  EXPECT_EQ(fileClose(fa), 0);  // closed out of order: b is still open
  // The full stop must last until the last open file is closed, not just the first, or this would
  // write "0,25".
  std::fprintf(fb, "%g", 0.25);
  double back = 0;
  // Number reading anywhere in the program is affected too: under the comma locale this would stop
  // at the full stop and give 1.
  std::sscanf("1.5", "%lf", &back);
  EXPECT_EQ(back, 1.5);
  EXPECT_EQ(fileClose(fb), 0);
  EXPECT_EQ(slurp(a), "0.5");
  EXPECT_EQ(slurp(b), "0.25");
  std::snprintf(text, sizeof text, "%g", 0.5);
  EXPECT_STREQ(text, "0,5");
  // A failed open must also give the locale back, since no fileClose will follow to do it.
  EXPECT_EQ(fileOpen((tempDir() + "/missing").c_str(), "r"), nullptr);
  std::snprintf(text, sizeof text, "%g", 0.5);
  EXPECT_STREQ(text, "0,5");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(FileOpen, ReplacesAnExistingFileOnlyWhenComplete) {
  std::string path = tempDir() + "/keep.txt";
  {
    std::ofstream(path) << "old";
  }
  // The replacement has to take over this mode, checked at the end; a newly created file would get
  // its mode from elsewhere.
  chmod(path.c_str(), 0640);
  FILE *f = fileOpen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  EXPECT_EQ(slurp(path), "old");  // still the old file while writing
  // Drops what was written and leaves the target alone, whereas fileClose below puts the new text
  // in its place.
  fileDiscard(f);
  EXPECT_EQ(slurp(path), "old");
  f = fileOpen(path.c_str(), "w");
  std::fputs("new", f);
  EXPECT_EQ(fileClose(f), 0);
  EXPECT_EQ(slurp(path), "new");
  struct stat st;
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileOpen, FailedWriteLeavesTheTargetAndReportsFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP();
  FILE *f = fileOpen("/dev/full", "w");  // a device is written in place
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  // The one byte waits in the stdio buffer, so fputs seems to succeed and the device's refusal
  // appears only when closing flushes it. Callers must check fileClose, not just their writes.
  EXPECT_EQ(fileClose(f), EOF);
}

// A folder opened for reading once read as an empty file, so that every
// reader told "empty" or "damaged" instead of the reason.
TEST(FileOpen, AFolderIsNoFile) {
  const std::string folder = tempDir() + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (const char *mode : {"r", "rb", "w", "wb"}) {
    // Cleared each time, so that EISDIR left by the previous mode cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(fileOpen(folder.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(errno, EISDIR) << mode;
  }
  rmdir(folder.c_str());
}

TEST(FileOpen, StandardStreamNames) {
  // A null name, an empty one or a lone newline stands for a standard stream, and the mode chooses
  // which: reading gives stdin, writing stdout.
  EXPECT_EQ(fileOpen(nullptr, "r"), stdin);
  EXPECT_EQ(fileClose(stdin), 0);
  EXPECT_EQ(fileOpen("\n", "w"), stdout);
  // Must leave stdout usable: it is opened and closed again below, and gtest goes on printing to
  // it.
  EXPECT_EQ(fileClose(stdout), 0);
  EXPECT_EQ(fileOpen("", "wb"), stdout);
  EXPECT_EQ(fileClose(stdout), 0);
}

TEST(PathHelpers, Table) {
  struct Case {
    const char *(*helper)(const char *);
    const char *name;
    const char *path;
    const char *expected;
  };
  // A dot starts an extension only after the last separator, so "./out" and "v1.2/pano" have none.
  // A backslash takes precedence over a slash: "a\b/c" splits into "a" and "b/c" although the
  // slash comes later. A drive's colon also separates, and stays with the directory.
  const Case cases[] = {
      {pathStripExtension, "strip", "scene.zm", "scene"},
      {pathStripExtension, "strip", "./out", "./out"},
      {pathStripExtension, "strip", "/home/u/v1.2/pano", "/home/u/v1.2/pano"},
      {pathStripExtension, "strip", "d:\\a.b\\c", "d:\\a.b\\c"},
      {pathStripExtension, "strip", "a.tar.gz", "a.tar"},
      {pathGetExtension, "ext", "dir.x/file", ""},
      {pathGetExtension, "ext", "dir/file.ies", "ies"},
      {pathGetExtension, "ext", "noext", ""},
      {pathGetFileName, "name", "a\\b/c", "b/c"},
      {pathGetFileName, "name", "/usr/share/f.zm", "f.zm"},
      {pathGetFileName, "name", "c:f.zm", "f.zm"},
      {pathGetFileName, "name", "f.zm", "f.zm"},
      {pathGetDirectory, "dir", "f.zm", "."},
      {pathGetDirectory, "dir", "c:f.zm", "c:"},
      {pathGetDirectory, "dir", "a/b/c.zm", "a/b"},
      {pathGetDirectory, "dir", "a\\b/c", "a"},
  };
  for (const Case &c : cases) EXPECT_STREQ(c.helper(c.path), c.expected) << c.name << " " << c.path;
  EXPECT_EQ(pathStripExtension(nullptr), nullptr);
}

TEST(PathHelpers, ExtensionsAndLongPaths) {
  EXPECT_STREQ(pathReplaceExtension("name", "zr"), "name.zr");
  // Without a new extension no dot is added either.
  EXPECT_STREQ(pathReplaceExtension("name", nullptr), "name");
  EXPECT_STREQ(pathReplaceExtension("d.x/name.zm", "zr"), "d.x/name.zr");
  EXPECT_STREQ(pathAddExtension("a.b", "c"), "a.b.c");
  EXPECT_STREQ(pathAddExtension("a", nullptr), "a");
  // Results feed other helpers, and are not cut to 255 bytes.
  EXPECT_STREQ(pathAddExtension(pathStripExtension("x/y.zm"), "zr"), "x/y.zr");
  // 300 + 1 + 300 + 4 = 605 bytes. No such file is needed, as the helpers only work on the text.
  std::string longPath = std::string(300, 'd') + "/" + std::string(300, 'f') + ".rgb";
  EXPECT_EQ(std::string(pathStripExtension(longPath.c_str())), longPath.substr(0, longPath.size() - 4));
  EXPECT_EQ(std::strlen(pathGetFileName(longPath.c_str())), 304u);
}

TEST(Lines, ReadingAndTrimming) {
  std::string path = tempDir() + "/lines.txt";
  {
    std::ofstream(path) << "first\r\n\n  both sides \t\nlast";
  }
  FILE *f = fileOpen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[64];
  // Both the carriage return and the newline are dropped.
  EXPECT_STREQ(fileReadLine(buffer, sizeof buffer, f), "first");
  // A blank line gives an empty string; null is kept for the end of the file, so loops must test
  // the pointer and not the text.
  EXPECT_STREQ(fileReadLine(buffer, sizeof buffer, f), "");
  EXPECT_STREQ(fileReadLineTrimmed(buffer, sizeof buffer, f), "both sides");
  // The last line counts even without a newline.
  EXPECT_STREQ(fileReadLine(buffer, sizeof buffer, f), "last");
  EXPECT_EQ(fileReadLine(buffer, sizeof buffer, f), nullptr);
  fileClose(f);

  char blanks[] = "   \t ";
  EXPECT_STREQ(stringTrimTrailing(blanks), "");
  char both[] = "\t x y \n";
  EXPECT_STREQ(stringTrimTrailing(stringTrimLeading(both)), "x y");
}

TEST(Lines, WholeLinesOfAnyLength) {
  std::string path = tempDir() + "/long.txt";
  std::string longLine(5000, '7');
  {
    std::ofstream(path) << longLine << "\r\nshort";
  }
  FILE *f = fileOpen(path.c_str(), "r");
  std::string line;
  ASSERT_TRUE(fileReadWholeLine(f, line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(fileReadWholeLine(f, line));
  // The same string is reused, so each call must replace its content and not append to the 5000
  // digits.
  EXPECT_EQ(line, "short");
  EXPECT_FALSE(fileReadWholeLine(f, line));
  fileClose(f);
  EXPECT_EQ(pathToNative("a\\b\\c.ies"), "a/b/c.ies");
}

// Lines come out the same whether the stream holds them whole or a buffer
// ends inside them, and the stream is left just past each line's end.
TEST(Lines, SameLinesThroughAnyBuffer) {
  // The explicit length 27 keeps the zero byte, at which the literal would otherwise end. Every
  // carriage return before a newline is dropped, even two in a row, but blanks stay.
  const std::string text = std::string("first\r\n\nx\0y\r\r\n  two words \n", 27) + "last";
  const std::vector<std::string> expected = {"first", "", std::string("x\0y", 3), "  two words ",
                                             "last"};
  // 0 leaves stdio its default buffer, the small sizes end inside lines and line endings, and 64
  // holds all 31 bytes at once.
  for (size_t bufferSize : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(64)}) {
    SCOPED_TRACE("buffer " + std::to_string(bufferSize));
    std::string bytes = text;
    FILE *f = fmemopen(bytes.data(), bytes.size(), "r");
    // Must come before the first read, as setvbuf may only be called on a stream not yet used.
    if (bufferSize) setvbuf(f, nullptr, _IOFBF, bufferSize);
    std::string line;
    size_t next = 0;
    for (const std::string &want : expected) {
      ASSERT_TRUE(fileReadWholeLine(f, line));
      EXPECT_EQ(line, want);
      next = text.find('\n', next);
      // The expected offsets are 7, 8, 14, 27 and, as the last line has no newline, the text's
      // size, 31.
      next = next == std::string::npos ? text.size() : next + 1;
      // Reading past the line's end would show here, and would lose bytes for whoever reads the
      // stream next.
      EXPECT_EQ(std::ftell(f), long(next));
    }
    EXPECT_FALSE(fileReadWholeLine(f, line));
    std::fclose(f);
  }
  // The last letter's bytes are above 0x7f, so negative where char is signed; they must not be
  // taken for blanks.
  char nonAscii[] = "caf\xc3\xa9 \t";
  EXPECT_STREQ(stringTrimTrailing(nonAscii), "caf\xc3\xa9");
}

TEST(Characters, MultibyteTests) {
  // A program starts in the "C" locale, where the two bytes of the accented letter would not be
  // read as one character.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The result is the character's length in bytes when it belongs to the class, and 0 when it does
  // not: 1 here, 2 for the accented letter.
  EXPECT_EQ(mbIsDigit("7"), 1);
  EXPECT_EQ(mbIsDigit(""), 0);
  EXPECT_EQ(mbIsDigit("a"), 0);
  EXPECT_EQ(mbIsAlpha("a"), 1);
  EXPECT_EQ(mbIsAlpha("\xc3\xa9"), 2);  // e acute
  EXPECT_EQ(mbIsAlnum("\xc3\xa9"), 2);
  EXPECT_EQ(mbIsAlnum("-"), 0);
  // 0xff cannot occur in UTF-8, and an invalid sequence counts as no letter instead of as an
  // error.
  EXPECT_EQ(mbIsAlpha("\xff"), 0);
}

}  // namespace
