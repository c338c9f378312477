#include "scenefile.h"

#include <cstring>

#include "fileio.h"
#include "named_table.h"
#include "qvmessage.h"

int sceneIsStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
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

int sceneReadWord(FILE *f, char *word, int size) {
  int c;
  do {
    c = std::fgetc(f);
  } while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
  int n = 0;
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    if (n < size - 1) word[n++] = static_cast<char>(c);
    c = std::fgetc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  word[n] = '\0';
  return n > 0;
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
