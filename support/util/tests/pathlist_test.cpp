// Search-path lists: building, normalising, editing, merging and finding.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pathlist.h"

namespace {

// Copies the entries into strings, so that a whole list is compared in one expectation and the
// result does not depend on later changes to the list.
std::vector<std::string> entries(const pathList *list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < pathListGetCount(list); ++i) out.push_back(pathListGetEntry(list, i));
  return out;
}

// Owns a list for one scope, so it is destroyed even when a failed ASSERT leaves the test early.
struct ListPtr {
  explicit ListPtr(const char *text) : list(pathListCreate(text)) {}
  ~ListPtr() { pathListDestroy(list); }
  pathList *list;
};

// Gives each test a folder of its own, so files left by one test cannot be found by another's
// search.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to the literal, because mkdtemp writes the name into it.
    char pattern[] = "/tmp/qvpathXXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // The folder must exist already, so tests call mkdirs first. The absolute path comes back for
  // comparing with what a search finds.
  std::string touch(const std::string &relative) {
    std::string path = dir_ + "/" + relative;
    std::ofstream(path) << "x";
    return path;
  }
  std::string mkdirs(const std::string &relative) {
    std::string path = dir_ + "/" + relative;
    std::system(("mkdir -p '" + path + "'").c_str());
    return path;
  }
  std::string dir_;
};

TEST(PathNormalize, Table) {
  struct Case {
    // In "C:/a/b/../c/./d//" the ".." takes "b" away, "." and the closing slashes go, and C:/a/c/d
    // is left. A ".." at the root has nothing to take away. "C:/" keeps its slash while "/"
    // becomes empty, and the two leading backslashes of a network name stay.
    const char *in, *out;
  } cases[] = {
      {"C:/a/b/../c/./d//", "C:/a/c/d"},
      {"/../x", "/x"},
      {"C:/", "C:/"},
      {"C:\\tex\\", "C:/tex"},
      {"/x/../../y", "/y"},
      {"/a/././b", "/a/b"},
      {"a/../b", "b"},
      {"/", ""},
      {"\\\\server\\share\\/", "\\\\server\\share"},
      {"\\\\\\x\\", "/x"},  // three backslashes: not a network name
  };
  for (const Case &c : cases) {
    // pathNormalize is handed a writable buffer, so each case works on a copy of its literal.
    std::string buffer = c.in;
    EXPECT_STREQ(pathNormalize(buffer.data()), c.out) << c.in;
  }
}

TEST(PathList, CreateSkipsEmptyPiecesAndMakesEntriesAbsolute) {
  ListPtr drives(";;C:/tex;;C:");
  // Of the five pieces three are empty and dropped. A bare drive becomes "C:.", the current
  // directory of that drive.
  EXPECT_EQ(entries(drives.list), (std::vector<std::string>{"C:/tex", "C:."}));
  // Empty text and a null pointer both give a real list without entries, not a null result, and it
  // starts with room for 4.
  for (const char *text : {"", static_cast<const char *>(nullptr)}) {
    ListPtr empty(text);
    ASSERT_NE(empty.list, nullptr);
    EXPECT_EQ(empty.list->count, 0u);
    EXPECT_EQ(empty.list->capacity, 4u);
  }
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ListPtr relative("tex;/abs/./x;\\win\\dir");
  // Just "tex" gets the current directory in front; "\win\dir" starts with a separator and so
  // counts as absolute.
  EXPECT_EQ(entries(relative.list),
            (std::vector<std::string>{std::string(cwd) + "/tex", "/abs/x", "/win/dir"}));
  ListPtr many("/1;/2;/3;/4;/5;/6");
  // Above the minimum of 4 the capacity is the number of pieces, 6, and not the next doubling, 8.
  EXPECT_EQ(many.list->capacity, 6u);
}

TEST(PathList, FindComparesSeparatorsAlikeAndCaseExactly) {
  ListPtr list("/data;C:/tex");
  struct Case {
    const char *dir;
    // Position in the list, or -1. Closing separators do not matter, but a mere beginning such as
    // "C:/te" or a last component such as "tex" is no match.
    int index;
  } cases[] = {{"C:/tex/", 1}, {"C:/tex", 1}, {"C:\\tex\\\\", 1}, {"c:/tex", -1},
               {"C:/te", -1},  {"tex", -1},   {"/data", 0}};
  for (const Case &c : cases) EXPECT_EQ(pathListFind(list.list, c.dir), c.index) << c.dir;
  EXPECT_EQ(pathListFind(nullptr, "/data"), -1);
}

TEST(PathList, InsertRemoveAndSwapKeepCapacityRules) {
  ListPtr list("/a;/b;/c;/d");
  // The list is exactly full here, so the first insert that succeeds has to grow it.
  ASSERT_EQ(list.list->capacity, 4u);
  EXPECT_EQ(pathListInsert(list.list, 0, "/b/"), 0);  // already there
  // Refused for its position: index 5 lies past the end of four entries. The next call is refused
  // because "rel" is not absolute.
  EXPECT_EQ(pathListInsert(list.list, 5, "/e"), 0);
  EXPECT_EQ(pathListInsert(list.list, 0, "rel"), 0);
  EXPECT_EQ(entries(list.list), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  // Stored normalised as /x/e, with the entries from index 2 on moved back by one. The fifth entry
  // doubles the capacity from 4 to 8.
  EXPECT_EQ(pathListInsert(list.list, 2, "/x/y/../e//"), 1);
  EXPECT_EQ(list.list->capacity, 8u);
  EXPECT_EQ(entries(list.list), (std::vector<std::string>{"/a", "/b", "/x/e", "/c", "/d"}));
  pathListSwap(list.list, 0, 4);
  pathListSwap(list.list, 0, 5);  // out of range: nothing
  EXPECT_EQ(entries(list.list), (std::vector<std::string>{"/d", "/b", "/x/e", "/c", "/a"}));
  pathListRemove(list.list, 9);
  // Each round removes the new first entry, so "/a", which the swap put last, is the one that
  // remains.
  for (int i = 0; i < 4; ++i) pathListRemove(list.list, 0);
  EXPECT_EQ(entries(list.list), (std::vector<std::string>{"/a"}));
  EXPECT_EQ(list.list->capacity, 4u);  // halved once, never below 4
  // It is 0 although "/a" is still listed, so do not take this field for the length of the current
  // longest entry.
  EXPECT_EQ(list.list->longest, 0u);
}

TEST(PathList, MergePutsTheSecondListFirstAndTakesEntriesOver) {
  ListPtr first("/A;/B"), second("/B;/C");
  // Remembers the first list's own string, to show below that the merge keeps it for "/B" instead
  // of the second list's equal one.
  const char *ownB = first.list->entries[1];
  pathListMerge(first.list, second.list);
  // The second list sets the order, /B then /C, and what only the first had follows, so "/B"
  // appears once.
  EXPECT_EQ(entries(first.list), (std::vector<std::string>{"/B", "/C", "/A"}));
  EXPECT_EQ(first.list->entries[0], ownB);
  EXPECT_EQ(first.list->capacity, 4u);
  char *text = pathListToString(first.list);
  EXPECT_STREQ(text, "/B;/C;/A");
  // The text is allocated for the caller, who frees it.
  std::free(text);

  ListPtr copy("/z");
  pathListCopy(copy.list, first.list);
  EXPECT_EQ(entries(copy.list), entries(first.list));
  // Copying a list onto itself or from null leaves it as it was, hence still three entries below.
  pathListCopy(copy.list, copy.list);
  pathListCopy(copy.list, nullptr);
  EXPECT_EQ(entries(copy.list).size(), 3u);
}

TEST_F(TempDir, FindFileSearchesEntriesInOrder) {
  mkdirs("one");
  mkdirs("two/sub");
  mkdirs("one/sub/f.txt");  // a directory, not a regular file
  std::string inTwo = touch("two/sub/f.txt");
  ListPtr list((dir_ + "/one;" + dir_ + "/two").c_str());
  // Gives the list entry under which the name exists, not the full path. "one" is passed over
  // because its f.txt is a directory.
  EXPECT_STREQ(pathListFindDir(list.list, "sub\\f.txt", 0), (dir_ + "/two").c_str());
  // Without a buffer the result is allocated and the caller frees it; with a buffer, as further
  // down, there is nothing to free.
  char *found = pathListFindFile(list.list, "sub\\f.txt", nullptr, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, inTwo);
  std::free(found);
  EXPECT_EQ(pathListFindFile(list.list, "missing.txt", nullptr, 0), nullptr);
  // Absolute names: given back normalised whether or not they exist.
  char buffer[512];
  EXPECT_STREQ(pathListFindFile(list.list, (dir_ + "//two/./sub/f.txt").c_str(), buffer, 0),
               inTwo.c_str());
  EXPECT_STREQ(pathListFindFile(list.list, "/no/such/../file", buffer, 0), "/no/file");
  // Unlike pathListFindFile above, this gives null for an absolute name that does not exist.
  EXPECT_EQ(pathListFindDir(list.list, "/no/such/file", 0), nullptr);
}

TEST_F(TempDir, FindFileFallsBackOnThePathSetOfItsKind) {
  std::string file = touch("lamp.ies");
  ListPtr environment(dir_.c_str());
  ASSERT_EQ(pathSetSet(PATH_KIND_PHOTOMETRIC, PATH_SOURCE_ENVIRONMENT, environment.list), 1);
  ListPtr empty(nullptr);
  // With kind 0 there is no fallback, and with the texture kind the photometric folder is not
  // searched; only the matching kind finds the file in spite of the empty list.
  EXPECT_EQ(pathListFindDir(empty.list, "lamp.ies", 0), nullptr);
  EXPECT_EQ(pathListFindDir(empty.list, "lamp.ies", PATH_KIND_TEXTURE), nullptr);
  char *found = pathListFindFile(empty.list, "lamp.ies", nullptr, PATH_KIND_PHOTOMETRIC);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, file);
  std::free(found);
}

TEST_F(TempDir, PathFindFileTriesEachPieceThenTheNameAndNeverCutsLongNames) {
  mkdirs("a");
  std::string inA = touch("a/x.rgb");
  // The file is in the last of three pieces, so the search has to get past a missing folder and an
  // empty piece.
  std::string text = dir_ + "/none;;" + dir_ + "/a";
  EXPECT_STREQ(pathFindFile(text.c_str(), "x.rgb"), inA.c_str());
  EXPECT_EQ(pathFindFile(text.c_str(), ""), nullptr);
  EXPECT_EQ(pathFindFile(text.c_str(), nullptr), nullptr);
  // Without a search path the name is tried by itself, and it still has to exist.
  EXPECT_STREQ(pathFindFile(nullptr, inA.c_str()), inA.c_str());
  EXPECT_EQ(pathFindFile(nullptr, "/no/such/file"), nullptr);
  // A path far beyond 255 bytes is found whole.
  std::string deep = "d";
  while (deep.size() < 300) deep += "/dddddddddddddddddddd";
  // Each component is short enough for the file system; only the whole path is long.
  mkdirs(deep);
  std::string file = touch(deep + "/y.rgb");
  EXPECT_STREQ(pathFindFile((dir_ + "/" + deep).c_str(), "y.rgb"), file.c_str());
  char *joined = pathJoin((dir_ + "/" + deep).c_str(), "y.rgb", nullptr);
  EXPECT_EQ(joined, file);
  std::free(joined);
  // Last, the name relative to the current directory.
  char cwd[4096];
  // The current directory belongs to the whole process, so it is kept here and restored below;
  // other tests build their expected paths from it.
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // The name comes back as it was given and is not made absolute.
  EXPECT_STREQ(pathFindFile("/nowhere", "a/x.rgb"), "a/x.rgb");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(PathJoin, AbsoluteDirectoryAndRelativeNameOnly) {
  char buffer[64];
  // The directory's closing slash is not doubled, and backslashes in the name become slashes.
  EXPECT_STREQ(pathJoin("/tex/", "a\\b.rgb", buffer), "/tex/a/b.rgb");
  // An absolute name is taken alone, whatever the directory. When neither is absolute, as in the
  // next call, there is no result.
  EXPECT_STREQ(pathJoin("rel", "/abs/x", buffer), "/abs/x");
  EXPECT_EQ(pathJoin("rel", "x", buffer), nullptr);
  EXPECT_EQ(pathJoin("/tex", nullptr, buffer), nullptr);
  EXPECT_STREQ(pathJoin("/tex", "", buffer), "/tex");
  // A letter and a colon are enough, without a slash after them; a digit before the colon is not.
  EXPECT_EQ(pathIsAbsolute("C:x"), 1);
  EXPECT_EQ(pathIsAbsolute("1:x"), 0);
  EXPECT_EQ(pathIsAbsolute(nullptr), 0);
}

TEST(PathExpandEnvironment, ReplacesSetVariablesOnly) {
  setenv("QV_TEST_ROOT", "/root dir", 1);
  unsetenv("QV_TEST_UNSET");
  struct Case {
    // When a name between two percent signs is not set, its closing sign may open the next one: in
    // "a%QV_TEST_UNSET%QV_TEST_ROOT%" the middle sign does, so "a%QV_TEST_UNSET" stays and the
    // rest is replaced.
    const char *in, *out;
  } cases[] = {
      {"%QV_TEST_ROOT%\\tex", "/root dir\\tex"},
      {"%QV_TEST_UNSET%\\tex", "%QV_TEST_UNSET%\\tex"},
      {"50%;%QV_TEST_ROOT%", "50%;/root dir"},
      {"%%", "%%"},
      {"a%QV_TEST_UNSET%QV_TEST_ROOT%", "a%QV_TEST_UNSET/root dir"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(pathExpandEnvironment(c.in), c.out) << c.in;
}

}  // namespace

// Names stored in a file are kept as seen from the file's folder, so that
// they hold when the file moves with what it names.
TEST(PathRelativeTo, Table) {
  struct Case {
    // From /p/x/y/z to /p/a/b/c.rgb only /p is shared: three steps up, then a/b/c.rgb. Whole
    // components are compared, after both sides are normalised.
    const char *path, *folder, *expected;
  } cases[] = {
      {"/p/tx/maps/floor.rgb", "/p/tx", "maps/floor.rgb"},
      {"/p/maps/floor.rgb", "/p/out", "../maps/floor.rgb"},
      {"/p/a/b/c.rgb", "/p/x/y/z", "../../../a/b/c.rgb"},
      {"/p/tx", "/p/tx", "."},
      {"/p/tx/", "/p/tx/./", "."},
      {"/p", "/p/out", ".."},
      {"/p/out2/f.bmp", "/p/out", "../out2/f.bmp"},  // a common prefix is no common folder
      {"/usr/tex/f.bmp", "/home/u/out", "/usr/tex/f.bmp"},  // only the root shared: whole
      {"/p/tx\\maps\\f.bmp", "/p\\tx", "maps/f.bmp"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pathRelativeTo(c.path, c.folder), c.expected) << c.path << " from " << c.folder;

  // Relative names on either side are taken from the current directory.
  const std::string cwd = pathAbsolute(".");
  ASSERT_FALSE(cwd.empty());
  // Both sides get the same current directory in front, so it drops out of the result.
  EXPECT_EQ(pathRelativeTo("tx/maps/f.bmp", "tx"), "maps/f.bmp");
  EXPECT_EQ(pathRelativeTo("maps/f.bmp", "out"), "../maps/f.bmp");
  EXPECT_EQ(pathAbsolute("tx/../maps/f.bmp"), cwd + "/maps/f.bmp");
  // An empty path stays empty and does not turn into the current directory.
  EXPECT_EQ(pathAbsolute(""), "");
}

TEST(PathList, CreateInTakesRelativePiecesFromTheFolder) {
  struct Case {
    const char *text, *folder;
    // Against /p/out, "../tex" gives /p/tex and "." the folder itself, while "/abs" is left alone.
    // A null or empty folder means the current directory, and a relative folder is itself taken
    // from there.
    std::vector<std::string> expected;
  } cases[] = {
      {"../tex;/abs;.", "/p/out", {"/p/tex", "/abs", "/p/out"}},
      {"tex", nullptr, {pathAbsolute("tex")}},
      {"tex", "", {pathAbsolute("tex")}},
      {"tex", "out", {pathAbsolute("out/tex")}},
  };
  for (const Case &c : cases) {
    pathList *list = pathListCreateIn(c.text, c.folder);
    // Streaming a null char pointer is undefined, so the message names it in words.
    EXPECT_EQ(entries(list), c.expected) << c.text << " in " << (c.folder ? c.folder : "(null)");
    pathListDestroy(list);
  }
}
