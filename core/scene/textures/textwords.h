// Private to the texture text readers: bounded words and literal labels.
#pragma once

#include <cstdio>

// Room for the longest word a text form holds, with its terminator.
constexpr int kTextWordSize = 128;

// The next blank-separated word; false at the end of the file or when the
// word does not fit (the stream is then somewhere inside it).
bool textReadWord(FILE *stream, char (&word)[kTextWordSize]);
// Skips white space, then reads the literal text; false at the first
// character that differs.
bool textMatchLabel(FILE *stream, const char *label);
