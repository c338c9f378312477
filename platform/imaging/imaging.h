// The imaging kit: bitmaps in memory and the image files they are loaded
// from and saved to (BMP, Targa, GIF, TIFF, JPEG, EPS, PNG).
//
// A bitmap holds 24 or 32 bits per pixel in blue-green-red or red-green-blue
// order, rows stored from the top or from the bottom of the picture; its
// storage belongs to the handle and is released by kitBitmapFree. Row
// operations are bracketed by kitBitmapAccessBegin and kitBitmapAccessEnd.
//
// Results: KIT_SUCCESS (1), or a negative KIT_ERROR_... code. The kit records
// no messages: a file it does not recognise is an ordinary answer for callers
// that then try another reader.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

enum {
  KIT_SUCCESS = 1,
  KIT_ERROR_MEMORY = -1,    // out of memory
  KIT_ERROR_ARGUMENT = -2,  // null handle, bad size or depth, row outside, no access
  KIT_ERROR_OPEN = -3,      // the file cannot be opened or created
  KIT_ERROR_FORMAT = -4,    // not a file the kit recognises, or an unknown format id
  KIT_ERROR_DEPTH = -5,     // the format cannot be saved at that depth
  KIT_ERROR_READ = -6,      // damaged, or a variant of the format the kit cannot decode
  KIT_ERROR_WRITE = -7,     // a write failed (an existing file keeps its old contents)
  KIT_ERROR_SIZE = -8,      // the format cannot hold a picture of that size
};

// File format ids.
enum {
  KIT_FORMAT_GIF = 2,
  KIT_FORMAT_TIFF = 3,
  KIT_FORMAT_TGA = 4,
  KIT_FORMAT_BMP = 6,
  KIT_FORMAT_JPEG = 10,
  KIT_FORMAT_EPS = 16,
  KIT_FORMAT_EPS_PREVIEW = 63,  // EPS with a binary preview header; read only
  KIT_FORMAT_PNG = 75,
};

enum { KIT_ORDER_RGB = 0, KIT_ORDER_BGR = 1 };           // colorOrder
enum { KIT_ROWS_TOP_DOWN = 0, KIT_ROWS_BOTTOM_UP = 1 };  // rowOrder

typedef struct kitBitmap {
  int32_t width, height;  // pixels; 0 for an empty handle
  int32_t bitsPerPixel;   // 24 or 32 (0 in an empty handle that a load fills)
  int32_t bytesPerRow;    // width x bytes per pixel, rounded up to 4 bytes
  int32_t colorOrder;     // KIT_ORDER_...: byte order of the colours of a pixel
  int32_t rowOrder;       // KIT_ROWS_BOTTOM_UP: stored row k is picture row k from the bottom
  int32_t accessDepth;    // open kitBitmapAccessBegin brackets
  unsigned char *data;    // height x bytesPerRow bytes, or null; owned
} kitBitmap;

// What kitFileGetInfo reports.
typedef struct kitFileInfo {
  int32_t format;        // KIT_FORMAT_...
  int32_t width, height;
  int32_t bitsPerPixel;  // the depth the kit loads the file at best: 32 when it has an
                         // alpha channel, else its stored depth up to 24
  int32_t storedBits;    // bits per pixel as stored in the file
} kitFileInfo;

// An RGBA picture in memory to capture from (the frame buffer read back):
// 4 bytes per pixel, row 0 the bottom row.
typedef struct kitSurface {
  int32_t width, height;
  const unsigned char *rgba;
} kitSurface;

// Sets the attributes of an empty handle (blue-green-red, rows from the
// bottom, no storage); width, height and depth may be 0. KIT_ERROR_ARGUMENT
// for a null handle, a negative size or a depth other than 0, 24 and 32.
QV_API int kitBitmapInit(kitBitmap *bitmap, int width, int height, int bitsPerPixel);
// Gives an initialised handle zeroed storage for its size; KIT_ERROR_ARGUMENT
// without a size or depth, KIT_ERROR_MEMORY.
QV_API int kitBitmapAllocate(kitBitmap *bitmap);
// kitBitmapInit and kitBitmapAllocate, with the given colour and row orders.
QV_API int kitBitmapCreate(kitBitmap *bitmap, int width, int height, int bitsPerPixel,
                           int colorOrder, int rowOrder);
// Releases the storage and leaves an empty handle. A null handle is ignored.
QV_API void kitBitmapFree(kitBitmap *bitmap);
// Open and close a run of row operations; KIT_ERROR_ARGUMENT without storage
// (begin) or without an open run (end).
QV_API int kitBitmapAccessBegin(kitBitmap *bitmap);
QV_API int kitBitmapAccessEnd(kitBitmap *bitmap);
// Copies stored row `row` (at most `bytes` bytes of it) into the buffer; the
// bytes copied, or KIT_ERROR_ARGUMENT outside a run or the bitmap.
QV_API int kitBitmapGetRow(const kitBitmap *bitmap, unsigned char *buffer, int row, int bytes);
// Stores at most a row's bytes from the buffer as stored row `row`; the bytes
// stored, or KIT_ERROR_ARGUMENT.
QV_API int kitBitmapPutRow(kitBitmap *bitmap, const unsigned char *buffer, int row, int bytes);
// Makes the destination an independent copy of the source (its old storage is
// released); KIT_ERROR_ARGUMENT for a source without storage, KIT_ERROR_MEMORY.
QV_API int kitBitmapCopy(kitBitmap *destination, const kitBitmap *source);
// Captures the rectangle (device coordinates: rows from the top of the
// surface, right and bottom exclusive) into the handle, which gets new
// storage at its depth (24 when 0), blue-green-red, rows from the bottom.
// Parts outside the surface are black. KIT_ERROR_ARGUMENT for an empty
// rectangle or no surface, KIT_ERROR_MEMORY.
QV_API int kitBitmapCaptureRgba(kitBitmap *bitmap, const kitSurface *surface, int left, int top,
                                int right, int bottom);

// Recognises the file and reads its size and depth; KIT_SUCCESS,
// KIT_ERROR_OPEN, KIT_ERROR_FORMAT when not recognised, KIT_ERROR_READ.
QV_API int kitFileGetInfo(const char *name, kitFileInfo *info);
// Loads the file into a handle without storage at 24 or 32 bits per pixel in
// the given colour order, rows from the top; the alpha of a 32-bit load is
// 255 where the file has none. The handle stays empty on failure.
QV_API int kitFileLoad(const char *name, kitBitmap *bitmap, int bitsPerPixel, int colorOrder);
// Saves the bitmap in a format at a depth: BMP 1, 4, 8, 24; Targa 8, 16, 24,
// 32; GIF 8; TIFF 1, 4, 8, 16 (grey), 24; JPEG 24; EPS 8; PNG 1, 4, 8, 24.
// Depths up to 8 are colour-mapped: exact when the picture has few enough
// colours, else reduced to a fixed palette. Quality matters to JPEG only:
// 0 is the default, q > 0 gives libjpeg quality 100 - 2q (at least 5).
// The bitmap is converted a row at a time, never copied whole; colour-mapped
// depths read it twice. KIT_ERROR_FORMAT, KIT_ERROR_DEPTH, KIT_ERROR_SIZE,
// KIT_ERROR_OPEN, KIT_ERROR_WRITE (errno then holds the system's reason),
// KIT_ERROR_MEMORY.
QV_API int kitFileSave(const char *name, const kitBitmap *bitmap, int format, int bitsPerPixel,
                       int quality);
// Why the last kitFileGetInfo, kitFileLoad or kitFileSave of this thread
// failed, in the words of the library that read or wrote the file (libpng's
// text, say); empty when it gave none.
QV_API const char *kitFileReason(void);
// Whether kitFileSave writes a picture of that size in the format at the
// depth: KIT_SUCCESS, KIT_ERROR_SIZE, KIT_ERROR_FORMAT, KIT_ERROR_DEPTH.
QV_API int kitFileSaveFits(int format, int width, int height, int bitsPerPixel);
// What a format holds: pixels a side, and the bytes of its stored rows
// when its file addresses them with 32 bits (0: no such bound).
QV_API int kitFileSaveLimits(int format, int64_t *mostSide, int64_t *mostBytes);

QV_EXTERN_C_END
