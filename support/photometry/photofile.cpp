/*
 * Finds, opens, reads and writes photometric files, and words the errors met on the way. A file is
 * looked up along the search paths and then beside the file that names it, and its numbers are
 * scanned from a stream that may first be copied to make it seekable. A failed number read leaves
 * its message number in numberFailure, which recordParseError puts into its text and clears.
 * Creating a NumberReader clears it too, so a parse error must be recorded before the next reader
 * is made. Failures go both to the photometry library's error slot and to the messages library's
 * last error.
 */
#include "photofile.h"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "pathlist.h"
#include "photoerror.h"
#include "qvmessage.h"


namespace photo {

namespace {

bool isRegularFile(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isAbsolute(const std::string &name) { return !name.empty() && name[0] == '/'; }

// The message of the number that could not be read, until a parse error takes it.
int numberFailure = 0;

// The line of the stream's position, 1 for the first; at the end of a text
// whose last line ends, that last line. 0 when the stream cannot seek.
int lineAtPosition(FILE *f) {
  const long position = std::ftell(f);
  if (position < 0) return 0;
  // Has to be read before the seek, which clears the end-of-file flag.
  const bool atEnd = std::feof(f) != 0;
  if (std::fseek(f, 0, SEEK_SET) != 0) return 0;
  int line = 1, last = EOF;
  for (long i = 0; i < position; ++i) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
    last = c;
  }
  std::fseek(f, position, SEEK_SET);
  // At the end of "a\\nb\\n" the count has reached 3, but the last line with text is 2.
  if (atEnd && last == '\n' && line > 1) --line;
  return line;
}

}  // namespace

// Tries an absolute name as it stands, otherwise the path list and then the `beside` folder; an
// empty result means no regular file was found. `folder`, when given, receives the first folder
// met under that name, so that a caller can tell this case from a missing file.
std::string findPhotometricFile(const char *name, const pathList *paths, const std::string &beside,
                                std::string *folder) {
  if (!name || !*name) return {};
  std::string native = pathToNative(name);
  auto noteFolder = [folder](const std::string &path) {
    if (folder && folder->empty() && isFolder(path)) *folder = path;
  };
  if (isAbsolute(native)) {
    if (isRegularFile(native)) return native;
    noteFolder(native);
    return {};
  }
  // A null list still searches the process-wide photometric paths.
  const pathList *list = paths ? paths : pathSetGet(2, 0);
  if (char *found = pathListFindFile(list, native.c_str(), nullptr, 2)) {
    // The found name is the caller's to free, so it is copied first.
    std::string path = found;
    std::free(found);
    if (isRegularFile(path)) return path;
    noteFolder(path);
  }
  if (!beside.empty()) {
    std::string path = beside + "/" + native;
    if (isRegularFile(path)) return path;
    noteFolder(path);
  }
  return {};
}

// Builds the text from the inside out: the specific reason, then the pending number failure, then
// the line number if the stream can tell it.
void recordParseError(FILE *f, const std::string &specific) {
  std::string text = specific;
  if (numberFailure) text += ": " + std::string(messageFormat("qvmsg", numberFailure));
  // Cleared so that a later parse error does not repeat this number's message.
  numberFailure = 0;
  const int line = f ? lineAtPosition(f) : 0;
  if (line > 0) text = messageFormat("qvmsg", 27420, line, text.c_str());
  photoSetError(19791, text.c_str());
  errno = 0;  // not a system error
  messageSetLastError("qvmsg", 19791, text.c_str());
}

void recordFileFailure(const char *name, int systemError) {
  // The uncut text is needed: a long path cut to the slot's size would not be found below, and the
  // name would be added twice. It is also read before photoSetError replaces it.
  std::string reason = photoErrorWhole();
  if (systemError > 0) reason += ": " + std::string(std::strerror(systemError));
  std::string text = reason;
  if (name && *name && std::strcmp(name, "\n") != 0 && reason.find(name) == std::string::npos)
    text = messageFormat("qvmsg", 27421, name, reason.c_str());
  photoSetError(27422, text.c_str());
  errno = 0;  // the system's reason is in the text
  messageSetLastError("qvmsg", 27422, text.c_str());
}

// Asks the /proc file system which file the descriptor has open. Pipes give a target that is not
// an absolute path, and a deleted file no longer passes the regular-file test; both yield an empty
// string.
std::string streamPath(FILE *f) {
  int fd = f ? fileno(f) : -1;
  if (fd < 0) return {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length comes from its result.
  std::string path(target, std::size_t(n));
  if (!isAbsolute(path) || !isRegularFile(path)) return {};
  return path;
}

std::string streamDirectory(FILE *f) {
  const std::string path = streamPath(f);
  if (path.empty()) return {};
  std::size_t slash = path.rfind('/');
  // A file directly under the root keeps "/" as its folder, where the cut would leave an empty
  // string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Breaks the line before an item that would pass `width`: at width 12, three items of 5 characters
// put two on the first line. An item wider than `width` still gets a line of its own, and an empty
// list writes just the newline.
void writeValueList(FILE *f, const float *values, int count, std::size_t width) {
  std::size_t length = 0;
  char item[64];
  for (int k = 0; k < count; ++k) {
    int n = std::snprintf(item, sizeof item, " %.2f", double(values[k]));
    if (length > 0 && length + std::size_t(n) > width) {
      fileWriteNewline(f);
      length = 0;
    }
    std::fputs(item, f);
    length += std::size_t(n);
  }
  fileWriteNewline(f);
}

// A null source gives a null copy and counts as success; false means memory ran out. The old
// pointer in dst is not freed, and the copy is released with free.
bool copyText(char **dst, const char *src) {
  *dst = nullptr;
  if (!src) return true;
  std::size_t n = std::strlen(src) + 1;
  *dst = static_cast<char *>(std::malloc(n));
  if (!*dst) return false;
  std::memcpy(*dst, src, n);
  return true;
}

FILE *openForReading(const std::string &path) { return fileOpen(path.c_str(), "r"); }

int closeAfterWriting(FILE *f, const char *name) {
  bool failed = std::ferror(f) != 0;
  if (failed)
    fileDiscard(f);
  else
    failed = fileClose(f) != 0;
  // Closing flushes buffered output, so a full disk may show up in fileClose's result and not
  // before.
  if (!failed) return 1;
  if (name && *name && std::string(name) != "\n") {
    messageSetLastError("qvmsg", 5009, name);
  } else {
    std::string standardOutput = messageFormat("qvmsg", 5010);
    messageSetLastError("qvmsg", 5009, standardOutput.c_str());
  }
  return 0;
}

// Takes the stream from opening to closing. When writeStream fails, no message is added here, so
// reporting that failure is up to the callback.
int writePhotometricFile(const lid *l, const char *name, const char *mode,
                         int (*writeStream)(const lid *l, FILE *f), int openMessage, int openError) {
  FILE *f = fileOpen(name, mode);
  if (!f) {
    messageSetLastError("qvmsg", openMessage, name ? name : "");
    photoSetError(openError, name ? name : "");
    return 0;
  }
  if (!writeStream(l, f)) {
    fileDiscard(f);
    return 0;
  }
  return closeAfterWriting(f, name);
}

// Uses the caller's stream when it can seek; otherwise, as for a pipe, the rest of it is drained
// into a temporary file. If none can be created, the original stream stays in use.
SeekableStream::SeekableStream(FILE *f) : file_(f) {
  long position = std::ftell(f);
  if (position >= 0 && std::fseek(f, position, SEEK_SET) == 0) return;
  FILE *copy = std::tmpfile();
  if (!copy) return;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, copy);
  std::rewind(copy);
  file_ = copy;
  copy_ = true;
}

SeekableStream::~SeekableStream() {
  // The caller's own stream is left open; closing the temporary file also removes it.
  if (copy_) std::fclose(file_);
}

NumberReader::NumberReader(FILE *f) : file_(f) { numberFailure = 0; }

// Commas count as white space, so "1,,2" holds two numbers and "1,5" is 1 and 5, not a decimal.
int NumberReader::skipSeparators() {
  int c;
  do c = std::getc(file_);
  while (c != EOF && (std::isspace(c) || c == ','));
  return c;
}

// Reads an optional minus and digits; the first other character goes back to the stream, so "12.5"
// gives 12 and leaves ".5". At the end of the stream the value is set to -1.
bool NumberReader::readInt(int &value) {
  int c = skipSeparators();
  if (c == EOF) {
    value = -1;
    return fail(19792);
  }
  std::string text;
  if (c == '-') {
    text += '-';
    c = std::getc(file_);
  }
  while (c != EOF && std::isdigit(c)) {
    text += char(c);
    c = std::getc(file_);
  }
  if (c != EOF) std::ungetc(c, file_);
  long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Parsing in a wider type lets the limits be tested before narrowing. An empty text, from a
  // character that starts no number, fails here too.
  if (error != std::errc() || end != text.data() + text.size() || parsed < -2147483647LL ||
      parsed > 2147483647LL)
    return fail(19793);
  value = int(parsed);
  return true;
}

// Collects the longest decimal text and converts it with from_chars, which expects a point
// whatever the locale. A leading plus is refused.
bool NumberReader::readFloat(float &value) {
  int c = skipSeparators();
  if (c == EOF) {
    value = -1.0f;
    return fail(19792);
  }
  if (!std::isdigit(c) && c != '.' && c != '-') {
    std::ungetc(c, file_);
    return fail(19794);
  }
  std::string text;
  auto take = [&] {
    text += char(c);
    c = std::getc(file_);
  };
  if (c == '-') take();
  while (c != EOF && std::isdigit(c)) take();
  if (c == '.') take();
  while (c != EOF && std::isdigit(c)) take();
  if (c == 'e' || c == 'E') {
    std::string mantissa = text;
    take();
    if (c == '-' || c == '+') take();
    bool digits = false;
    while (c != EOF && std::isdigit(c)) {
      take();
      digits = true;
    }
    // An exponent without digits is dropped: "12e" reads as 12. Its letter and sign have been
    // consumed and are not put back.
    if (!digits) text = mantissa;
  }
  if (c != EOF) std::ungetc(c, file_);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
    // Too small for a float (1e-65 cd) is no light at all; too large stays an error.
    double wide = 0.0;
    auto [wideEnd, wideError] = std::from_chars(text.data(), text.data() + text.size(), wide);
    // A number that fits a double is judged by its size: 1e-65 becomes 0, 1e50 stays an error. One
    // beyond a double too, such as 1e-400, is judged by the minus sign in its exponent.
    const bool tiny = wideError == std::errc::result_out_of_range
                          ? text.find_first_of("eE") != std::string::npos &&
                                text.find('-', text.find_first_of("eE")) != std::string::npos
                          : std::fabs(wide) < 1.0;
    if (wideEnd == text.data() + text.size() && tiny) {
      value = 0.0f;
      return true;
    }
  }
  if (error != std::errc() || end != text.data() + text.size()) return fail(19794);
  return true;
}

// Keeps the message number for recordParseError, and returns false so that readers can return its
// result directly.
bool NumberReader::fail(int message) {
  numberFailure = message;
  errno = 0;  // not a system error
  messageSetLastError("qvmsg", message);
  return false;
}

}  // namespace photo
