// Wildcard patterns for names: a wildcard ("*" any run, "?" any byte,
// "[a-z]" and "[~a]" classes, "\" escapes) becomes a small expression,
// compiled into a byte program held in the caller's buffer; names are then
// matched against the program one by one. Multibyte text of the current
// locale: literals and class members may be multibyte characters.
#pragma once

#include "qvapi.h"

#define PATTERN_PROGRAM_SIZE 512  // bytes of a compiled program, its terminator included
#define PATTERN_TEXT_MAX 510      // longest text patternMatch accepts

QV_EXTERN_C_BEGIN

// Compiles the wildcard, which must match a whole name, into `program`
// (PATTERN_PROGRAM_SIZE bytes); non-zero on success, 0 for a wildcard that
// does not compile (an unclosed class, say) or needs a longer program.
QV_API int patternCompileWildcard(const char *wildcard, char *program);
// 1 when the compiled pattern matches the text; 0 otherwise and for texts
// longer than PATTERN_TEXT_MAX bytes.
QV_API int patternMatch(const char *text, const char *program);

QV_EXTERN_C_END
