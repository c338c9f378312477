// The texture-image reader of the programs: every format the image file
// input reads, for the core library's texture loader.
#pragma once

#include "qvapi.h"
#include "texture.h"

QV_EXTERN_C_BEGIN

// A textureReaderFn (install it with textureSetReader): fills width,
// height, channels and 8-bit RGBA pixels (row 0 at the bottom, from malloc,
// the caller's) and returns 0; 1 when the file cannot be loaded (the record
// is left untouched); 3 for a null record or when no pixels can be made.
QV_API int imageLoadTexture(textureFileImage *out, const char *path);
// The width and height of the picture a texture file holds, from its
// header alone (any format imageLoadTexture reads); 1, or 0 when the file
// cannot be opened or is not recognised.
QV_API int imageReadTextureSize(const char *path, int *width, int *height);

QV_EXTERN_C_END
