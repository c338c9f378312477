#include "scenefile.h"

#include <cstring>
#include <string>

#include "fileio.h"
#include "named_table.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "readahead.h"

int sceneIsStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

char *sceneReadHeaderLine(char *line, int size, FILE *f, long *at) {
  *at = std::ftell(f);
  if (!fileReadLine(line, size, f)) return nullptr;
  return stringTrimTrailing(line);
}

int sceneHeaderVersion(const char *line, const char *kind) {
  const std::size_t length = std::strlen(kind);
  if (std::strncmp(line, kind, length) != 0 || std::strncmp(line + length, " (V", 3) != 0) return 0;
  const char *digits = line + length + 3;
  int version = 0;
  const char *p = digits;
  for (; *p >= '0' && *p <= '9' && p - digits < 6; ++p) version = version * 10 + (*p - '0');
  if (p == digits || *digits == '0' || std::strcmp(p, ")") != 0) return 0;
  return version;
}

int sceneRefuseNewerHeader(FILE *f, long at, const char *line, int version, int newest) {
  if (version <= newest) return 1;
  if (at >= 0) std::fseek(f, at, SEEK_SET);
  return parseError(f, 0, 29922, line, version, newest);
}

int sceneFinishWrite(FILE *f, const char *name) {
  bool failed = std::ferror(f) != 0 || std::fflush(f) != 0;
  if (failed) {
    fileDiscard(f);
  } else {
    failed = fileClose(f) != 0;
  }
  if (!failed) return 1;
  if (sceneIsStandardName(name)) {
    std::string standardName = messageFormat("qvmsg", 5010);
    messageSetLastError("qvmsg", 6406, standardName.c_str());
  } else {
    messageSetLastError("qvmsg", 6406, name);
  }
  return 0;
}

static bool blank(char c) { return readAhead::isBlank((unsigned char)c); }

// A word that ends within the bytes the stream has read ahead, as
// sceneReadWord reads it; -1 when they end first (nothing consumed then).
static int readWordAhead(FILE *f, char *word, int size) {
  const readAhead::Bytes ahead = readAhead::peek(f);
  const char *end = ahead.end;
  const char *start = readAhead::skipBlanks(ahead.begin, end);
  const char *p = readAhead::findBlank(start, end);
  if (p == end) return -1;
  int n = int(p - start);
  if (n > size - 1) n = size > 1 ? size - 1 : 0;
  std::memcpy(word, start, size_t(n));
  word[n] = '\0';
  readAhead::consume(f, p);
  return n > 0;
}

int sceneReadWord(FILE *f, char *word, int size) {
  const int fast = readWordAhead(f, word, size);
  if (fast >= 0) return fast;
  int c;
  do {
    c = getc_unlocked(f);
  } while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
  int n = 0;
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    if (n < size - 1) word[n++] = static_cast<char>(c);
    c = getc_unlocked(f);
  }
  if (c != EOF) std::ungetc(c, f);
  word[n] = '\0';
  return n > 0;
}

// The rest of the line as sceneReadLineName gives it, when the line ends
// within the bytes the stream has read ahead and holds only ASCII without
// NUL: 1 with the name, -1 when it is too long; *next is the start of the
// next line. 0 for any other line (nothing consumed, name untouched).
static int lineNameAhead(FILE *f, char *name, int size, const char **next) {
  const readAhead::Bytes ahead = readAhead::peek(f);
  if (!ahead.begin) return 0;
  const void *newline = std::memchr(ahead.begin, '\n', size_t(ahead.end - ahead.begin));
  if (!newline) return 0;
  const char *begin = ahead.begin, *end = static_cast<const char *>(newline);
  for (const char *c = begin; c < end; ++c)
    if (*c == '\0' || static_cast<unsigned char>(*c) >= 0x80) return 0;
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  *next = static_cast<const char *>(newline) + 1;
  const std::size_t length = std::size_t(end - begin);
  if (size < 1 || length > std::size_t(size - 1)) return -1;
  std::memcpy(name, begin, length);
  name[length] = '\0';
  return 1;
}

int sceneReadLineName(FILE *f, char *name, int size) {
  const char *next = nullptr;
  if (const int fast = lineNameAhead(f, name, size, &next)) {
    if (fast < 0 && size > 0) name[0] = '\0';
    readAhead::consume(f, next);
    return fast;
  }
  if (size > 0) name[0] = '\0';
  std::string line;
  if (!fileReadWholeLine(f, line)) return 0;
  // Trimmed in place, up to the first NUL the line may hold.
  stringTrimLeading(line.data());
  stringTrimTrailing(line.data());
  std::size_t length = std::strlen(line.data());
  if (size < 1 || length > std::size_t(size - 1)) return -1;
  std::memcpy(name, line.data(), length + 1);
  return 1;
}

int sceneReadName(FILE *f, char *name, int size, int missing) {
  // A line within the read-ahead bytes is taken there; a name too long is
  // told with the stream still at its start.
  const char *next = nullptr;
  if (const int fast = lineNameAhead(f, name, size, &next)) {
    if (fast > 0) {
      readAhead::consume(f, next);
      return 1;
    }
    if (size > 0) name[0] = '\0';
    return parseError(f, 0, 6537, size - 1);
  }
  long start = std::ftell(f);
  int result = sceneReadLineName(f, name, size);
  if (result == 0) return parseError(f, 0, missing);
  if (result > 0) return 1;
  // Back to the name, so that the error is told with its line.
  if (start >= 0) std::fseek(f, start, SEEK_SET);
  return parseError(f, 0, 6537, size - 1);
}

void sceneFieldToName(const unsigned char *field, int width, char *name) {
  char raw[256];
  int n = 0;
  while (n < width && n < 255 && field[n]) {
    raw[n] = static_cast<char>(field[n]);
    ++n;
  }
  raw[n] = '\0';
  namedCutName(raw, name);
}
