/*
 * Reads bounded words and literal labels, putting back the character that ended the read.
 */
#include "textwords.h"

#include <cctype>

bool textReadWord(FILE *stream, char (&word)[kTextWordSize]) {
  if (std::fscanf(stream, " %127s", word) != 1) return false;
  int next = std::fgetc(stream);
  if (next == EOF) return true;
  std::ungetc(next, stream);
  // A 127-character word passes; with one more, the next character is no blank and the word is
  // refused.
  return std::isspace(next) != 0;
}

bool textMatchLabel(FILE *stream, const char *label) {
  int c;
  do c = std::fgetc(stream);
  while (c != EOF && std::isspace(c));
  for (const char *p = label; *p; ++p) {
    if (p != label) c = std::fgetc(stream);
    if (c != static_cast<unsigned char>(*p)) {
      if (c != EOF) std::ungetc(c, stream);
      return false;
    }
  }
  return true;
}
