// The software image of a texture: its file name, where the file was found,
// the mip levels once loaded, and the filter kinds lookups use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvapi.h"
#include "texelgrid.h"

QV_EXTERN_C_BEGIN

// Image flags.
enum {
  TEXIMAGE_NAMED = 0x1,
  TEXIMAGE_LOADED = 0x2,
  TEXIMAGE_PYRAMID = 0x4,
};

typedef struct textureImage {
  uint16_t flags;       // TEXIMAGE_...
  int16_t hasAlpha;     // 1 when the file had more than 3 channels
  int16_t levelCount;   // mip levels
  uint16_t failedPass;  // load pass of the last load attempt
  texelGrid *levels;    // level 0 the full image; owned
  char *name;           // file name; owned
  char *path;           // full path the file was found at; owned
  int32_t minKind;      // minification filter kind 0..5
  int32_t magKind;      // magnification filter kind 0..1
} textureImage;

// No levels, no path, flags 0, filter kinds 0, then textureImageSetName;
// its result.
QV_API int textureImageInit(textureImage *image, const char *name);
// An equal name changes nothing; otherwise releases everything and keeps a
// copy of the name (null clears it). 1, or 0 when the copy failed.
QV_API int textureImageSetName(textureImage *image, const char *name);
// Releases name, path and levels; flags 0.
QV_API void textureImageFree(textureImage *image);
// The destination (its old contents released) takes copies of the source's
// name and path, its alpha flag and filter kinds, but no levels; 1, or 0
// when the name could not be copied.
QV_API int textureImageCopy(textureImage *destination, const textureImage *source);
// Exchanges the two records whole.
QV_API void textureImageSwap(textureImage *a, textureImage *b);
// Plain accessors.
QV_API const char *textureImageGetName(const textureImage *image);
QV_API void textureImageSetMinFilter(textureImage *image, int kind);
QV_API int textureImageGetMinFilter(const textureImage *image);
QV_API void textureImageSetMagFilter(textureImage *image, int kind);
QV_API int textureImageGetMagFilter(const textureImage *image);
QV_API int textureImageHasAlpha(const textureImage *image);
// Bytes held: the record, name and path, and the levels when loaded or built.
QV_API size_t textureImageMemoryUsed(const textureImage *image);

QV_EXTERN_C_END
