// The stored forms of a view: the text form (a view file on its own, or a
// block of a preparation file), the print form for diagnostics and the
// 192-byte big-endian record of solution files.
#pragma once

#include <cstdio>
#include <string>

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Writes the text form; 1, or 0 for a null view or a stream in error.
QV_API int viewWriteAscii(FILE *stream, const view *v);
// Reads the text form ("Helvantrix View (V1)" or the old "VIEW") into an
// initialised view; 1, or 0 after reporting the syntax error through
// parseError. A line present but bad is told with its own number (19490 to
// 19500) and why: values that do not read as "C" decimal numbers, a number
// that is not finite, or a camera that shows nothing (viewFault).
QV_API int viewReadAscii(FILE *stream, view *v);
// viewReadAscii for a view inside a larger file (named `fileName` in its
// messages), which a bad camera must not make unreadable: an aspect that is
// not positive becomes the window's (1 when the window has none), and a
// window without width or height is rebuilt about the line of sight from
// the near plane and zoom (the model size for parallel views).
// *repairedLine is then the line of the first replaced value, else 0.
// Numbers that are not finite, distances and clip planes are kept as they
// stand (the programs that make pictures check them); other errors as
// viewReadAscii.
QV_API int viewReadAsciiRepairing(FILE *stream, view *v, const char *fileName, int *repairedLine);
// Writes the print form; a null view writes a note to the standard error.
QV_API void viewPrint(FILE *stream, const view *v);
// Writes the text form to a file by name (null: the standard output); 1, or
// 0 after messageSetLastError.
QV_API int viewWriteFile(const char *name, const view *v);
// Reads the text form from a file by name (null: the standard input); 1, or
// 0 after messageSetLastError or a reported syntax error.
QV_API int viewReadFile(const char *name, view *v);
// Writes the 192-byte record; 1, or 0 for a null view or a short write.
QV_API int viewWrite(FILE *stream, const view *v);
// Reads the 192-byte record; 1, or 0 for a null view, a short read or a
// record with no usable window (the view is then unchanged).
QV_API int viewRead(FILE *stream, view *v);

QV_EXTERN_C_END

// Why a view can make no picture, as a message text: a number that is not
// finite, an aspect not above 0, a window without width or height or whose
// minimum is not below its maximum, a perspective view's distance or near
// clip not above 0, a near clip not below the far clip, or a centre beyond
// the far clip. Empty when it can.
QV_API std::string viewFault(const view *v);
