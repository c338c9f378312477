// SGI-RGB files of the image file input and output, through the utility
// library's sgiImage functions.
#pragma once

#include <string>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Installs imageSgiErrorHook as the SGI library's error function; called
// before every SGI-RGB open so that failures reach the user only through
// the caller's own results and messages.
QV_API void imageInstallSgiErrorHook(void);
// Installs nothing: with it as an image's installer, SGI read errors go to
// whatever error function is in place (the library's own when none).
QV_API void imageInstallNoSgiErrorHook(void);
// Turns each newline and tab of the text into a blank, character by
// character, and shows nothing; 0.
QV_API int imageSgiErrorHook(char *text);

QV_EXTERN_C_END

// The first SGI library failure the hook was given since the last
// QvImage::LoadSgi began (this thread); empty when none.
const std::string &imageSgiFailure(void);
// True when the file begins with the SGI magic number, in either byte order.
bool imageLooksSgi(const char *name);

// Writes an RGBA buffer (row 0 at the bottom; 8-bit or 16-bit values) as a
// run-length encoded SGI-RGB file of 3 or 4 channels and 1 or 2 bytes per
// channel; 8-bit values written as 2 bytes are moved to the high byte,
// 16-bit values written as 1 byte keep it. 1, or 0 when the file cannot be
// created or written.
int imageWriteSgi(const char *name, const void *pixels, bool sixteen, int width, int height,
                  int channels, int bytesPerChannel);
