// QvImage: the buffers, the bitmap and the conversions between them,
// loading through the kit and saving.
#include "image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imagesgi.h"
#include "qvmessage.h"
#include "tiffwriter.h"

namespace {

// Zero for an empty or negative size, such as the -1 by -1 that SetBitmap leaves for null. Both
// sides are widened before multiplying, so the product is not cut to int.
size_t pixelCount(int width, int height) {
  return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

}  // namespace

QvImage::QvImage() : sgiHookInstaller_(imageInstallSgiErrorHook) {}

QvImage::~QvImage() {
  std::free(pixels8_);
  std::free(pixels16_);
  FreeBitmap();
  ReleaseGlobalBlock();
}

void QvImage::FreeBitmap() {
  if (!bitmap_) return;
  kitBitmapFree(bitmap_);
  delete bitmap_;
  bitmap_ = nullptr;
}

// Takes over a malloc'd block, which is freed when another is attached, when pixels or a bitmap
// are set, at the end of Load or in the destructor. It must not be the block already held, because
// that one is freed first.
void QvImage::AttachGlobalBlock(void *block) {
  ReleaseGlobalBlock();
  globalBlock_ = block;
  globalFlag_ = block ? 1 : 0;
}

void QvImage::ReleaseGlobalBlock() {
  if (globalFlag_) std::free(globalBlock_);
  globalBlock_ = nullptr;
  globalFlag_ = 0;
}

// Takes ownership of a malloc'd buffer with four values per pixel, whatever the channel count. The
// old buffers are freed first, so pixels must not be one of them. A value of bits other than 8 is
// treated as 16.
void QvImage::SetPixels(void *pixels, int width, int height, int channels, int bits) {
  ReleaseGlobalBlock();
  std::free(pixels8_);
  std::free(pixels16_);
  pixels8_ = nullptr;
  pixels16_ = nullptr;
  // A bitmap made from the old pixels would be saved in place of the new ones.
  FreeBitmap();
  width_ = width;
  height_ = height;
  channels_ = channels;
  format_ = IMAGE_FORMAT_RGB;
  if (bits == 8) {
    pixels8_ = static_cast<unsigned char *>(pixels);
    return;
  }
  pixels16_ = static_cast<uint16_t *>(pixels);
  // MakeBitmap reads only the 8-bit buffer, so one is made at once.
  GetPixels(8);
}

void QvImage::SetBitmap(kitBitmap *bitmap) {
  ReleaseGlobalBlock();
  std::free(pixels8_);
  std::free(pixels16_);
  pixels8_ = nullptr;
  pixels16_ = nullptr;
  // Setting the bitmap already held is allowed and must not free it.
  if (bitmap != bitmap_) FreeBitmap();
  bitmap_ = bitmap;
  width_ = bitmap ? bitmap->width : -1;
  height_ = bitmap ? bitmap->height : -1;
}

// Returns a new RGBA buffer, bottom row first, that the caller must free. Pixels without alpha get
// 255, and null means no bitmap data or no memory.
unsigned char *QvImage::PixelsFromBitmap() const {
  if (!bitmap_ || !bitmap_->data) return nullptr;
  const size_t count = pixelCount(bitmap_->width, bitmap_->height);
  auto *pixels = static_cast<unsigned char *>(std::malloc(count * 4));
  auto *row = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bitmap_->bytesPerRow)));
  if (!pixels || !row) {
    std::free(pixels);
    std::free(row);
    return nullptr;
  }
  const int pixelBytes = bitmap_->bitsPerPixel == 32 ? 4 : 3;
  const bool bgr = bitmap_->colorOrder == KIT_ORDER_BGR;
  kitBitmapAccessBegin(bitmap_);
  for (int k = 0; k < bitmap_->height; ++k) {
    kitBitmapGetRow(bitmap_, row, k, bitmap_->bytesPerRow);
    // In a bitmap of 3 rows stored top down, row 0 goes to y = 2.
    int y = bitmap_->rowOrder == KIT_ROWS_BOTTOM_UP ? k : bitmap_->height - 1 - k;
    unsigned char *out = pixels + static_cast<size_t>(y) * bitmap_->width * 4;
    const unsigned char *in = row;
    for (int x = 0; x < bitmap_->width; ++x, in += pixelBytes, out += 4) {
      out[0] = bgr ? in[2] : in[0];
      out[1] = in[1];
      out[2] = bgr ? in[0] : in[2];
      out[3] = pixelBytes == 4 ? in[3] : 255;
    }
  }
  kitBitmapAccessEnd(bitmap_);
  std::free(row);
  return pixels;
}

// Buffers are made when first asked for and stay owned by the image. Narrowing keeps the high byte
// and widening shifts it back up: 0x12 becomes 0x1200, which narrows to 0x12 again. Null means
// that there was nothing to convert, memory ran out, or bits is neither 8 nor 16.
void *QvImage::GetPixels(int bits) {
  const size_t values = pixelCount(width_, height_) * 4;
  if (bits == 8) {
    if (pixels8_) return pixels8_;
    if (format_ != IMAGE_FORMAT_RGB) {
      pixels8_ = PixelsFromBitmap();
    } else if (pixels16_ && values) {
      pixels8_ = static_cast<unsigned char *>(std::malloc(values));
      if (pixels8_)
        for (size_t i = 0; i < values; ++i) pixels8_[i] = static_cast<unsigned char>(pixels16_[i] >> 8);
    }
    return pixels8_;
  }
  if (bits != 16) return nullptr;
  if (pixels16_) return pixels16_;
  const unsigned char *narrow = static_cast<unsigned char *>(GetPixels(8));
  if (!narrow || !values) return nullptr;
  pixels16_ = static_cast<uint16_t *>(std::malloc(values * sizeof(uint16_t)));
  if (pixels16_)
    for (size_t i = 0; i < values; ++i) pixels16_[i] = static_cast<uint16_t>(narrow[i] << 8);
  return pixels16_;
}

// The buffer passes to the caller, who must free it. The copy in the other depth is freed too, so
// the image keeps no pixel buffer.
void *QvImage::TakePixels(int bits) {
  void *pixels = GetPixels(bits);
  if (!pixels) return nullptr;
  if (bits == 8) {
    pixels8_ = nullptr;
    std::free(pixels16_);
    pixels16_ = nullptr;
  } else {
    pixels16_ = nullptr;
    std::free(pixels8_);
    pixels8_ = nullptr;
  }
  return pixels;
}

// Does nothing when a bitmap exists or there are no 8-bit pixels. bitmap_ is set only after the
// last step, so a failure on the way leaves it null.
void QvImage::MakeBitmap() {
  if (bitmap_ || !pixels8_) return;
  auto *bitmap = new (std::nothrow) kitBitmap;
  if (!bitmap) return;
  const int depth = channels_ >= 4 ? 32 : 24;
  if (kitBitmapCreate(bitmap, width_, height_, depth, KIT_ORDER_BGR, KIT_ROWS_BOTTOM_UP) !=
      KIT_SUCCESS) {
    kitBitmapFree(bitmap);
    delete bitmap;
    return;
  }
  const int pixelBytes = depth / 8;
  // Zeroed because a row may be longer than its pixels, and the loop below does not write the
  // padding.
  auto *row = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bitmap->bytesPerRow), 1));
  if (!row) {
    kitBitmapFree(bitmap);
    delete bitmap;
    return;
  }
  kitBitmapAccessBegin(bitmap);
  for (int k = 0; k < height_; ++k) {
    const unsigned char *in = pixels8_ + static_cast<size_t>(k) * width_ * 4;
    unsigned char *out = row;
    for (int x = 0; x < width_; ++x, in += 4, out += pixelBytes) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (pixelBytes == 4) out[3] = in[3];
    }
    kitBitmapPutRow(bitmap, row, k, bitmap->bytesPerRow);
  }
  kitBitmapAccessEnd(bitmap);
  std::free(row);
  bitmap_ = bitmap;
}

kitBitmap *QvImage::GetBitmap() {
  if (!bitmap_ && format_ == IMAGE_FORMAT_RGB) MakeBitmap();
  return bitmap_;
}

// The new owner must release the bitmap as FreeBitmap does, with kitBitmapFree and then delete.
kitBitmap *QvImage::TakeBitmap() {
  kitBitmap *bitmap = GetBitmap();
  bitmap_ = nullptr;
  return bitmap;
}

// Returns 1 when loaded, else 0 with a reason in loadFailure_. A file the kit does not recognise
// goes to the SGI reader. An image over the limit is turned away before loading, so the old
// picture stays, whereas a failed kit load clears it.
int QvImage::Load(const char *name) {
  loadFailure_.clear();
  if (!name) return 0;
  kitFileInfo info;
  int result = 0;
  // ExplainLoadFailure reads errno, so an error from before this load must not linger.
  errno = 0;
  const int recognised = kitFileGetInfo(name, &info);
  if (recognised == KIT_SUCCESS) {
    if (WithinLoadLimit(info.width, info.height))
      result = LoadWithKit(name, info.format, info.bitsPerPixel == 32 ? 32 : 24);
  } else {
    result = LoadSgi(name);
  }
  if (!result && loadFailure_.empty()) ExplainLoadFailure(name, recognised);
  ReleaseGlobalBlock();
  return result;
}

bool QvImage::WithinLoadLimit(int width, int height) {
  // A limit below 1 means none. Each side is tested alone: with a limit of 100, 100 x 100 passes
  // and 101 x 1 does not.
  if (loadLimit_ < 1 || (width <= loadLimit_ && height <= loadLimit_)) return true;
  loadFailure_ = messageFormat("qvmsg", 28703, width, height, loadLimit_, loadLimit_);
  return false;
}

// The words come from the first thing found wrong: the file itself, then
// what the kit or the SGI reader said of its contents.
void QvImage::ExplainLoadFailure(const char *name, int kitResult) {
  // Kept here because the stat below may overwrite errno.
  const int openError = errno;
  struct stat status;
  if (openError == ENOMEM) {
    // An allocation of a reader failed: the file may well be sound.
    loadFailure_ = std::strerror(ENOMEM);
  } else if (stat(name, &status) != 0) {
    loadFailure_ = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    loadFailure_ = messageFormat("qvmsg", 28704);
  } else if (status.st_size == 0) {
    loadFailure_ = messageFormat("qvmsg", 28722);  // the SGI reader's words
  } else if (kitResult == KIT_ERROR_OPEN) {
    loadFailure_ = std::strerror(openError > 0 ? openError : EIO);
  } else if (*kitFileReason()) {
    loadFailure_ = kitFileReason();
  } else if (kitResult == KIT_ERROR_FORMAT && !imageLooksSgi(name)) {
    loadFailure_ = messageFormat("qvmsg", 28701);
  } else if (kitResult == KIT_ERROR_FORMAT && !imageSgiFailure().empty()) {
    loadFailure_ = imageSgiFailure();
  } else {
    loadFailure_ = messageFormat("qvmsg", 28702);
  }
}

int QvImage::LoadWithKit(const char *name, int kitFormat, int bitsPerPixel) {
  auto *bitmap = new (std::nothrow) kitBitmap;
  // The null test comes first, so kitBitmapInit is not called without a bitmap.
  const int loaded = !bitmap || kitBitmapInit(bitmap, 0, 0, 0) != KIT_SUCCESS
                         ? KIT_ERROR_MEMORY
                         : kitFileLoad(name, bitmap, bitsPerPixel, KIT_ORDER_BGR);
  if (loaded != KIT_SUCCESS) {
    // Memory running out is told as such, not as a damaged file.
    if (loaded == KIT_ERROR_MEMORY) loadFailure_ = std::strerror(ENOMEM);
    delete bitmap;
    SetBitmap(nullptr);
    return 0;
  }
  // A format other than RGB makes GetPixels read the bitmap and keeps GetBitmap from building one
  // out of pixels.
  format_ = FormatFromKitFormat(kitFormat);
  SetBitmap(bitmap);
  // SetBitmap takes over the size but leaves channels_ alone.
  channels_ = bitmap->bitsPerPixel == 32 ? 4 : 3;
  return 1;
}

int QvImage::Save(const char *name) { return Save(name, format_); }

int QvImage::Save(const char *name, int format) {
  return Save(name, format, imageDefaultDepth(format, channels_));
}

// RGB goes to SaveSgi, TIFF deeper than 32 bits to the 16-bit writer, and the rest to the kit. The
// kit saves from a bitmap, so an image that has only pixels gets one first. A null name or a depth
// that does not suit the format gives 0 before anything is written.
int QvImage::Save(const char *name, int format, int depth) {
  if (!name || !imageCheckDepth(format, depth)) return 0;
  if (format != IMAGE_FORMAT_RGB && !bitmap_ && pixels8_) MakeBitmap();
  if (format == IMAGE_FORMAT_RGB) return SaveSgi(name, depth);
  if (format == IMAGE_FORMAT_TIF && depth > 32) return SaveTiff16(name, depth);
  if (!bitmap_) return 0;
  int quality = format == IMAGE_FORMAT_JPG ? 2 : 0;
  return kitFileSave(name, bitmap_, imageKitFormat(format), depth, quality) == KIT_SUCCESS ? 1 : 0;
}

int QvImage::SaveTiff16(const char *name, int depth) {
  const bool sixteen = depth > 32;
  const void *pixels = GetPixels(sixteen ? 16 : 8);
  if (!pixels) return 0;
  return QvTiffWriter::Write(pixels, width_, height_, channels_, depth, name);
}
