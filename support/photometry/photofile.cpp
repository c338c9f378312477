#include "photofile.h"

#include <cerrno>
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

bool isAbsolute(const std::string &name) { return !name.empty() && name[0] == '/'; }

}  // namespace

std::string findPhotometricFile(const char *name, const pathList *paths, const std::string &beside) {
  if (!name || !*name) return {};
  std::string native = pathToNative(name);
  if (isAbsolute(native)) return isRegularFile(native) ? native : std::string();
  // A null list still searches the process-wide photometric paths.
  const pathList *list = paths ? paths : pathSetGet(2, 0);
  if (char *found = pathListFindFile(list, native.c_str(), nullptr, 2)) {
    std::string path = found;
    std::free(found);
    if (isRegularFile(path)) return path;
  }
  if (!beside.empty()) {
    std::string path = beside + "/" + native;
    if (isRegularFile(path)) return path;
  }
  return {};
}

std::string streamDirectory(FILE *f) {
  int fd = f ? fileno(f) : -1;
  if (fd < 0) return {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string path(target, std::size_t(n));
  if (!isAbsolute(path) || !isRegularFile(path)) return {};
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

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
  if (!failed) return 1;
  if (name && *name && std::string(name) != "\n") {
    messageSetLastError("qvmsg", 5009, name);
  } else {
    std::string standardOutput = messageFormat("qvmsg", 5010);
    messageSetLastError("qvmsg", 5009, standardOutput.c_str());
  }
  return 0;
}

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
  if (copy_) std::fclose(file_);
}

int NumberReader::skipSeparators() {
  int c;
  do c = std::getc(file_);
  while (c != EOF && (std::isspace(c) || c == ','));
  return c;
}

bool NumberReader::readInt(int &value) {
  int c = skipSeparators();
  if (c == EOF) {
    value = -1;
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19792);
    return false;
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
  if (error != std::errc() || end != text.data() + text.size() || parsed < -2147483647LL ||
      parsed > 2147483647LL) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19793);
    return false;
  }
  value = int(parsed);
  return true;
}

bool NumberReader::readFloat(float &value) {
  int c = skipSeparators();
  if (c == EOF) {
    value = -1.0f;
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19792);
    return false;
  }
  if (!std::isdigit(c) && c != '.' && c != '-') {
    std::ungetc(c, file_);
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19794);
    return false;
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
    if (!digits) text = mantissa;
  }
  if (c != EOF) std::ungetc(c, file_);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19794);
    return false;
  }
  return true;
}

}  // namespace photo
