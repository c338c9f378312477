// Image format codes of the image file input and output, the file-name
// extensions that select them, and the depths each format is written at.
#pragma once

#include "qvapi.h"

// QvImageFormat codes.
enum QvImageFormat {
  IMAGE_FORMAT_UNKNOWN = -1,
  IMAGE_FORMAT_RGB = 0,  // SGI-RGB, through the utility library
  IMAGE_FORMAT_BMP = 1,
  IMAGE_FORMAT_TGA = 2,
  IMAGE_FORMAT_GIF = 3,
  IMAGE_FORMAT_TIF = 4,
  IMAGE_FORMAT_JPG = 5,
  IMAGE_FORMAT_EPS = 6,
  IMAGE_FORMAT_PNG = 7,
};

QV_EXTERN_C_BEGIN

// The format code of a file-name extension (without the dot), compared
// without regard to case: rgb, bmp, tga, png, tif, jpg, eps; -1 for any
// other text, "gif" and null included.
QV_API int imageFormatFromExtension(const char *extension);
// The extensions that select a format, as a list for messages ("rgb, bmp, ...").
QV_API const char *imageWrittenExtensions(void);
// 1 when the format (0..7) is written at that depth in bits per pixel, else 0.
QV_API int imageCheckDepth(int format, int depth);
// The depth a format is written at when none is given: rgb and tga 32 for
// 4 channels, else 24; gif 8; the others (eps too: full colour) 24.
QV_API int imageDefaultDepth(int format, int channels);
// The imaging kit's file-format id of a format code 1..7; 0 for others.
QV_API int imageKitFormat(int format);
// The format code of a kit file-format id; 0 for an id not listed.
QV_API int imageFormatFromKit(int kitFormat);

// Whether the image writer's output of a format (1..7 at its default depth
// for `channels`, deep TIFF above 32 bits per pixel, SGI-RGB) holds a
// picture of width x height: IMAGE_SIZE_FITS; IMAGE_SIZE_SIDE when a side
// passes *limit pixels; IMAGE_SIZE_BYTES when its stored pixels pass the
// *limit megabytes that the file's 32-bit fields address. A run-length
// SGI-RGB file's size depends on its pixels: only its sides are checked
// here, and a file that outgrows its 32-bit row offsets fails to write
// with EFBIG.
enum { IMAGE_SIZE_FITS = 0, IMAGE_SIZE_SIDE = 1, IMAGE_SIZE_BYTES = 2 };
QV_API int imageSizeFits(int format, int bitsPerPixel, int channels, int width, int height,
                         long long *limit);

QV_EXTERN_C_END
