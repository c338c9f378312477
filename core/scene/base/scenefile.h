// Opening and finishing the scene database's files (private helpers).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "readahead.h"
#include "textnum.h"

// Ends writing to a file of fileOpen: checks the stream, flushes and closes
// it (the standard output stays open). 1, or 0 after message 6406 with the
// name (the standard output's own name for it), the target left as it was.
int sceneFinishWrite(FILE *f, const char *name);
// 1 for a name that stands for a standard stream (null, empty or "\n").
int sceneIsStandardName(const char *name);
// A word of at most `size` - 1 bytes after white space; 0 at the end of the file.
int sceneReadWord(FILE *f, char *word, int size);
// The rest of the line, trimmed, as a name in a buffer of `size` bytes: 1;
// 0 at the end of the file; -1 when it is longer than size - 1 bytes (the
// buffer is then empty: a name is never cut here).
int sceneReadLineName(FILE *f, char *name, int size);
// sceneReadLineName that reports its failures through parseError: message
// `missing` at the end of the file, 6537 for a name too long. 1 or 0.
int sceneReadName(FILE *f, char *name, int size, int missing);
// Reads a header line of at most `size` - 1 bytes, without its line end
// and the blanks before it: a header reads the same with blanks after it.
// *at gets where the line starts. The line, or null at the end of the file.
char *sceneReadHeaderLine(char *line, int size, FILE *f, long *at);
// The version n of a header line "<kind> (V<n>)", or 0 when the line is
// no header of that kind.
int sceneHeaderVersion(const char *line, const char *kind);
// Tells a header of a version newer than `newest` (message 29922 through
// parseError, at the header's line, which starts at `at`): 0. 1 for a
// version up to `newest`, or none.
int sceneRefuseNewerHeader(FILE *f, long at, const char *line, int version, int newest);
// A fixed-width text field of `width` bytes as a terminated string of at most NAMED_MAX_NAME bytes.
void sceneFieldToName(const unsigned char *field, int width, char *name);

// textScanLiteral for a literal known when compiling: a blank, then words
// with single spaces between them and none at the end. After the blanks its
// words are compared at once in the bytes read ahead; where those hold
// anything else, it goes the general way. 1 or 0 as textScanLiteral.
template <std::size_t N>
inline int sceneScanLiteral(FILE *f, const char (&literal)[N]) {
  constexpr std::ptrdiff_t length = N - 2;  // without the blank and the terminator
  static_assert(length > 0, "a blank and at least one character");
  const readAhead::Bytes ahead = readAhead::peek(f);
  const char *p = readAhead::skipBlanks(ahead.begin, ahead.end);
  if (ahead.end - p >= length && std::memcmp(p, literal + 1, length) == 0) {
    readAhead::consume(f, p + length);
    return 1;
  }
  return textScanLiteral(f, literal);
}

// Takes the next word when it is keyword and ends within the bytes read
// ahead: true. Otherwise false with nothing consumed, and the caller reads
// the word with sceneReadWord.
template <std::size_t N>
inline bool sceneTakeKeyword(FILE *f, const char (&keyword)[N]) {
  constexpr std::ptrdiff_t length = N - 1;
  const readAhead::Bytes ahead = readAhead::peek(f);
  const char *p = readAhead::skipBlanks(ahead.begin, ahead.end);
  if (ahead.end - p <= length || std::memcmp(p, keyword, length) != 0 ||
      !readAhead::isBlank((unsigned char)p[length]))
    return false;
  readAhead::consume(f, p + length);
  return true;
}

// 1 when the next word is keyword, as sceneReadWord and strcmp tell; 0
// otherwise, the word read.
template <std::size_t N>
inline int sceneReadKeyword(FILE *f, const char (&keyword)[N]) {
  if (sceneTakeKeyword(f, keyword)) return 1;
  char word[N + 1];  // one byte more, so that a longer word cannot match
  return sceneReadWord(f, word, sizeof word) && std::strcmp(word, keyword) == 0;
}
