// Numbers in text files, read and written faster than the stdio formats
// they stand for and with exactly their results: textScanFloat reads what
// fscanf's " %g" reads into a float, textPrintG16 writes what fprintf's
// "%.16g" writes. Both ignore the locale (text files use "C" numbers).
#pragma once

#include <cstddef>
#include <cstdio>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Skips white space, then reads a decimal, hexadecimal, infinite or NaN
// number into *value; 1 on success, 0 when no number stands there (the
// character that ended the match is left unread).
QV_API int textScanFloat(FILE *file, float *value);
// Skips white space, then reads a hexadecimal number as fscanf's "%lx" does
// (sign, optional "0x", digits; too large gives ULONG_MAX); 1 on success, 0
// when no digit stands there.
QV_API int textScanHex(FILE *file, unsigned long *value);
// Reads count numbers as textScanFloat does; the count read before the first failure.
QV_API int textScanFloats(FILE *file, float *values, int count);
// textScanFloat for the files that take "C" decimal numbers only: 0 for a
// hexadecimal number, an infinity or NaN word, or a decimal beyond a
// float's range (the characters that showed it may have been read).
QV_API int textScanDecimalFloat(FILE *file, float *value);
// Reads count numbers as textScanDecimalFloat does; the count read before the first failure.
QV_API int textScanDecimalFloats(FILE *file, float *values, int count);
// Matches text as a fscanf format of plain characters would: a blank in text
// skips any white space, any other character must come next. 1 when all of
// text matched; 0 otherwise, with the mismatching character left unread.
QV_API int textScanLiteral(FILE *file, const char *text);
// Writes value as "%.16g" does; returns the count of characters written, or -1.
QV_API int textPrintG16(FILE *file, double value);
// Formats value as "%.16g" into buffer (at least 32 bytes, terminated); returns its length.
QV_API int textFormatG16(char *buffer, double value);
// Formats value as "%lX" into buffer (at least 17 bytes, terminated); returns its length.
QV_API int textFormatHex(char *buffer, unsigned long value);


// The length of the decimal number that starts at text: an optional sign,
// digits with `point` as the decimal point (null: "."), an optional
// exponent; 0 when none starts there. Hexadecimal numbers, infinities and
// NaNs are not decimal: the option values and the settings, view and ray
// files take this form only.
QV_API size_t textDecimalLength(const char *text, const char *point);
// Reads the "C" decimal number at *text, blanks and tabs before it skipped,
// into *value and moves *text past it; 1, or 0 (nothing moved) when no
// decimal number stands there or it lies beyond a double's range.
QV_API int textReadDecimal(const char **text, double *value);

QV_EXTERN_C_END
