/*
 * Reads words and names from scene files and ends files that were written. Name reading is
 * layered: sceneReadLineName trims a line and measures it, and sceneReadName turns its failures
 * into parse errors. The readers leave the stream just past what they took, so the order of calls
 * follows the order of the file.
 */
#include "scenefile.h"

#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "named_table.h"
#include "parse_error.h"
#include "qvmessage.h"

int sceneIsStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

int sceneFinishWrite(FILE *f, const char *name) {
  // Flushing first brings out buffered write errors while the file can still be discarded instead
  // of closed.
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

int sceneReadWord(FILE *f, char *word, int size) {
  int c;
  do {
    c = getc_unlocked(f);
  } while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
  int n = 0;
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    // Bytes that do not fit are read and dropped, so the next call starts at the next word: with
    // size 4, "abcdef" gives "abc".
    if (n < size - 1) word[n++] = static_cast<char>(c);
    c = getc_unlocked(f);
  }
  // The white space goes back, so a line read that follows still finds its newline.
  if (c != EOF) std::ungetc(c, f);
  word[n] = '\0';
  return n > 0;
}

int sceneReadLineName(FILE *f, char *name, int size) {
  if (size > 0) name[0] = '\0';
  std::string line;
  if (!fileReadWholeLine(f, line)) return 0;
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  stringTrimLeading(text.data());
  stringTrimTrailing(text.data());
  std::size_t length = std::strlen(text.data());
  if (size < 1 || length > std::size_t(size - 1)) return -1;
  std::memcpy(name, text.data(), length + 1);
  return 1;
}

int sceneReadName(FILE *f, char *name, int size, int missing) {
  // This is -1 on a stream that cannot seek, and the step back is then left out.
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
