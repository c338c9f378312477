// SGI image files: a 512-byte header area, then rows of 8- or 16-bit
// samples, verbatim or run-length encoded, one row per scan line and
// channel, row 0 at the bottom. Images are read and written row by row
// through a handle; errors are messages 20352-20382 of catalogue "qvmsg",
// passed to the installed error function or, without one, told as errors.
#pragma once

#include <cstdint>

#include "qvapi.h"

enum {
  SGI_IMAGE_MAGIC = 474,
  SGI_STORAGE_VERBATIM = 0,  // storage byte: the high byte of `type`
  SGI_STORAGE_RLE = 1,
  SGI_TYPE_RLE = 0x100,  // `type` = storage << 8 | bytes per sample; 257 and 258 are run-length

  SGI_FLAG_READ = 0x01,
  SGI_FLAG_WRITE = 0x02,
  SGI_FLAG_EOF = 0x10,
  SGI_FLAG_ERROR = 0x20,
  SGI_FLAG_READWRITE = 0x80,
};

typedef struct sgiImage {
  // The header as stored in the file's first 108 bytes.
  uint16_t magic;        // 474
  uint16_t type;         // storage << 8 | bytes per sample (1 or 2)
  uint16_t dimension;    // 1 one row, 2 rows, 3 rows by channel
  uint16_t xSize;        // samples per row
  uint16_t ySize;        // rows per channel
  uint16_t zSize;        // channels
  uint32_t minimum;      // smallest sample written
  uint32_t maximum;      // largest sample written
  uint32_t wastedBytes;  // bytes of run-length rows written again, no longer referenced
  char name[80];         // at most 79 bytes and a terminator
  uint32_t colormap;     // 0 for ordinary images
  // Working state.
  int file;              // the open file descriptor
  uint16_t flags;        // SGI_FLAG_...
  int16_t reverseBytes;  // the byte-order flag: 1 the file is big-endian (the format's
                         // order; the default for writing), 0 little-endian
  int x, y, z;           // position of sequential access: sample, row, channel
  int count;             // samples left at `position` after sgiImageGetPixel or
                         // room left after sgiImagePutPixel
  unsigned short *position;    // next sample of sequential access in rowBuffer
  unsigned short *rowBuffer;   // one row of samples for sequential access
  unsigned char *workBuffer;   // one stored row: verbatim, or run-length at its worst
  uint32_t offset;             // where the file is, all bits set after a failed transfer
  uint32_t endOfData;          // run-length images: where the next written row goes
  uint32_t *rowStarts;         // run-length images, index z * ySize + y: file offset
  uint32_t *rowSizes;          //   and stored size in bytes (all bits set: never written)
  unsigned workSize;           // bytes in workBuffer
  void *output;                // a file opened by name for writing (replaced at close)
  int writeFailed;             // a write failed: the output is not committed
  int writeError;              // the errno of the first failed write, 0 when none;
                               // sgiImageClose leaves it in errno
} sgiImage;

// Receives the text of each error (a copy it may change); its result is
// what sgiImageError returns.
typedef int (*sgiImageErrorFunc)(char *text);

QV_EXTERN_C_BEGIN

// Opens a file: mode "r" reads (a null, empty or "\n" name is standard
// input); any other mode writes and takes int arguments: type, dimension,
// x size, then y size when the dimension is above 1 and z size when above
// 2 (sizes not given are 1). A written file replaces an existing one only
// when sgiImageClose completes it. Returns the handle, or null (a file that
// cannot be opened for reading is not reported).
QV_API sgiImage *sgiImageOpen(const char *name, const char *mode, ...);
// The same on an open descriptor, which the handle then owns; written in
// place. On failure the descriptor stays the caller's, except a pipe opened
// for reading, which is read to its end (into a temporary copy) and closed.
QV_API sgiImage *sgiImageOpenFd(int descriptor, const char *mode, ...);
// Completes a written file (pending row, tables, header), frees the handle
// and closes the file; 0, -1 after a failed write (a file opened by name
// then keeps its old contents), or the failed close's result.
QV_API int sgiImageClose(sgiImage *image);
// Writing: writes a pending sequential row, the run-length tables and the
// header (its name field as set so far); 0 or -1.
QV_API int sgiImageFlush(sgiImage *image);
// Reads row y of channel z into x size 16-bit samples; the number of
// samples read (x size when complete), or -1.
QV_API int sgiImageGetRow(sgiImage *image, unsigned short *buffer, int y, int z);
// Writes row y of channel z from x size 16-bit samples (8-bit images keep
// the low byte); x size, or -1.
QV_API int sgiImagePutRow(sgiImage *image, const unsigned short *buffer, int y, int z);
// Sequential reading: loads the next row (channel by channel) and returns
// its first sample; the other `count` samples are at `position`. -1 at the
// end or on error.
QV_API int sgiImageGetPixel(sgiImage *image);
// Sequential writing: writes the row collected at rowBuffer (when any) and
// moves on, then starts a new row with the value; the caller stores the
// rest of the row at `position` (`count` samples). The value, or -1.
QV_API int sgiImagePutPixel(sgiImage *image, unsigned value);
// Copies the text into the name, cut to 79 bytes at a character boundary.
QV_API void sgiImageSetName(sgiImage *image, const char *text);
QV_API void sgiImageSetColormap(sgiImage *image, uint32_t id);
// Installs the error function (null: errors are told in category 6).
QV_API void sgiImageSetErrorHandler(sgiImageErrorFunc function);
// Reports message `number` of "qvmsg" with the arguments; the error
// function's result, or 0.
QV_API int sgiImageError(int number, ...);
// Moves the file to the start of row y of channel z; the offset, or -1.
QV_API long sgiImageSeekRow(sgiImage *image, int y, int z);
// Run-length encodes `count` samples from units of inWidth bytes (1 or 2)
// into units of outWidth bytes; the output length in units, terminator
// included. The output needs at most 2 * count + 1 units. 0 for other widths.
QV_API int sgiImageRleCompress(const void *input, int inWidth, void *output, int outWidth,
                               int count);
// Decodes one run-length row up to its terminator; the number of samples
// written, or -1 for other widths.
QV_API int sgiImageRleExpand(const void *input, int inWidth, void *output, int outWidth);
// Reverse the bytes of the header's numbers, or of each 32- or 16-bit value.
QV_API void sgiImageSwapHeader(sgiImage *image);
QV_API void sgiImageSwapLongs(void *buffer, long bytes);
QV_API void sgiImageSwapShorts(void *buffer, long bytes);
// A heap buffer (free it) that holds one stored row of the image at its
// largest, run-length encoded or verbatim; null when out of memory.
QV_API void *sgiImageAllocRowBuffer(const sgiImage *image);
// 1 when row y or channel z is outside the image.
QV_API int sgiImageBadRow(const sgiImage *image, int y, int z);
// Run-length images: the stored size of the row at the handle's position; -1 otherwise.
QV_API long sgiImageGetRowSize(const sgiImage *image);
// Run-length images: records a newly written row of `bytes` at the end of
// the data (an old row's size counts as wasted); 0, or -1.
QV_API int sgiImageSetRowSize(sgiImage *image, long bytes, int y, int z);
// Moves the file to the offset unless it is there; the offset, or -1.
QV_API long sgiImageSeekOffset(sgiImage *image, long offset);
// Read or write n bytes; the count transferred (a short count marks the
// offset unknown).
QV_API long sgiImageReadBytes(sgiImage *image, void *buffer, long n);
QV_API long sgiImageWriteBytes(sgiImage *image, const void *buffer, long n);

QV_EXTERN_C_END
