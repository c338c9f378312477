// Opening and finishing the scene database's files (private helpers).
#pragma once

#include <cstdio>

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
// A fixed-width text field of `width` bytes as a terminated string of at most NAMED_MAX_NAME bytes.
void sceneFieldToName(const unsigned char *field, int width, char *name);
