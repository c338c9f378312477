// QvImage: one picture of the image file input and output, held as RGBA
// pixel buffers of 8 or 16 bits per channel (row 0 the bottom row), as an
// imaging-kit bitmap, or both, converted on demand. The format code says
// which is primary: 0 the pixels (the bitmap derives from them), any other
// code the bitmap. Failures are results only: nothing is told or recorded.
#pragma once

#include <string>

#include <cstdint>

#include "imageformat.h"
#include "imaging.h"
#include "qvapi.h"

class QV_API QvImage {
 public:
  QvImage();
  ~QvImage();
  QvImage(const QvImage &) = delete;
  QvImage &operator=(const QvImage &) = delete;

  // Adopts a malloc'd RGBA buffer of `bits` 8 (bytes) or 16 (16-bit values);
  // a 16-bit buffer gets its 8-bit form at once. The format becomes 0 and a
  // bitmap made from earlier contents is dropped.
  void SetPixels(void *pixels, int width, int height, int channels, int bits);
  // Frees both buffers and adopts a bitmap handle from `new` (null: none);
  // the size is the bitmap's, -1 x -1 without one.
  void SetBitmap(kitBitmap *bitmap);
  // The RGBA buffer of 8 or 16 bits per channel, built on first use and
  // kept; null when nothing can be built or memory runs out.
  void *GetPixels(int bits);
  // GetPixels, after which the caller owns the buffer (free it) and the
  // buffer of the other depth is freed.
  void *TakePixels(int bits);
  // Builds the bitmap from the 8-bit pixels when there is none.
  void MakeBitmap();
  // The bitmap, built first for an image of format 0; null when none.
  kitBitmap *GetBitmap();
  // GetBitmap, after which the caller owns the bitmap (free it with
  // kitBitmapFree and delete) and the image no longer refers to it.
  kitBitmap *TakeBitmap();

  // Loads any file the kit recognises, else an SGI-RGB file; 1, or 0 with
  // the image left empty and LoadFailure saying why.
  int Load(const char *name);
  // Why the last Load failed, in words for a message ("the file is empty").
  const std::string &LoadFailure() const { return loadFailure_; }
  // Load refuses a picture wider or higher than this before reading its
  // pixels (0: no bound).
  void SetLoadLimit(int largestSide) { loadLimit_ = largestSide; }
  int LoadSgi(const char *name);
  // The function run before every SGI-RGB open to set the SGI library's
  // error function; imageInstallSgiErrorHook unless replaced.
  void SetSgiHookInstaller(void (*installer)(void)) { sgiHookInstaller_ = installer; }
  int LoadWithKit(const char *name, int kitFormat, int bitsPerPixel);
  static int FormatFromKitFormat(int kitFormat) { return imageFormatFromKit(kitFormat); }

  // Saves in the image's format, or the given one, at the format's default
  // depth or the given one; 1, or 0 for a null name, a refused depth or a
  // failed write.
  int Save(const char *name);
  int Save(const char *name, int format);
  int Save(const char *name, int format, int depth);
  int SaveSgi(const char *name, int depth);
  int SaveTiff16(const char *name, int depth);

  int Format() const { return format_; }
  void SetFormat(int format) { format_ = format; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }
  // The bitmap as it stands, without building one.
  const kitBitmap *Bitmap() const { return bitmap_; }

  // A malloc'd block that a user of the image attaches; the image frees it
  // whenever its contents are replaced and when it is destroyed.
  void AttachGlobalBlock(void *block);
  bool HasGlobalBlock() const { return globalFlag_ != 0; }

 private:
  void ReleaseGlobalBlock();
  void FreeBitmap();
  unsigned char *PixelsFromBitmap() const;

  int format_ = IMAGE_FORMAT_BMP;
  unsigned char *pixels8_ = nullptr;
  uint16_t *pixels16_ = nullptr;
  kitBitmap *bitmap_ = nullptr;
  int width_ = -1, height_ = -1;
  int channels_ = 3;
  int globalFlag_ = 0;
  void *globalBlock_ = nullptr;
  void (*sgiHookInstaller_)(void);
  std::string loadFailure_;
  int loadLimit_ = 0;

  bool WithinLoadLimit(int width, int height);
  void ExplainLoadFailure(const char *name, int kitResult);
};
