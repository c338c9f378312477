// QvTiffWriter: uncompressed little-endian TIFF of 8 or 16 bits per
// sample, for the depths the imaging kit does not write (above 32 bits per
// pixel). The buffer is RGBA, 4 samples per pixel of 1 byte (32 bits per
// pixel or less) or 2 bytes, row 0 at the bottom.
#pragma once

#include "qvapi.h"

class QV_API QvTiffWriter {
 public:
  QvTiffWriter() = default;
  ~QvTiffWriter();
  QvTiffWriter(const QvTiffWriter &) = delete;
  QvTiffWriter &operator=(const QvTiffWriter &) = delete;

  // Records the file and its size for Close; 1, 0 for a null name or no memory.
  int Open(const char *name, int width, int height, int channels, int bits);
  // Adopts a malloc'd buffer, freeing the previous one.
  void SetBuffer(void *buffer);
  // Writes the buffer, then frees it and the name; Write's result (0 without a buffer).
  int Close();
  // Writes the file: 3 samples per pixel, or 4 (alpha) with 4 or more
  // channels, rows from the top. 1, or 0 when the file cannot be created
  // or written (an existing file then stays).
  static int Write(const void *buffer, int width, int height, int channels, int bits,
                   const char *name);
  // Whether the file's fields hold a picture of that size: sides of 16
  // bits, the strip's offset and size of 32. Write refuses a larger one
  // with errno EFBIG.
  static bool Fits(int width, int height, int channels, int bits);

  // A zero-filled buffer for the opened size, for PutRow; 1, or 0 without memory.
  int BeginRows();
  // Fills row `row` (0 at the bottom) of the buffer from rows of width
  // values. `depth` says what the rows carry: -1 values of the buffer's own
  // sample size, 32 or less 8-bit values, more 16-bit values. Samples
  // without a row (alpha when the image has fewer than 4 channels, or a
  // null alpha) are opaque. 1, or 0 without a buffer or outside the image.
  int PutRow(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
             const unsigned short *alpha, int row, int depth);

  void *Buffer() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int SampleBytes() const { return bits_ > 32 ? 2 : 1; }

  char *name_ = nullptr;
  int width_ = 0, height_ = 0, channels_ = 0, bits_ = 0;
  void *buffer_ = nullptr;
};
