// QvImageWriter's row-wise output: rows of 16-bit values arrive one at a
// time, row 0 at the bottom, and go to the SGI-RGB file at once, to the
// deep TIFF writer's image or to the kit bitmap saved at close.
#include <cerrno>
#include <cstdio>
#include <new>

#include "fileio.h"
#include "imagewriter.h"
#include "sgiimage.h"

int QvImageWriter::BeginRows() {
  if (!(flags_ & IMAGE_WRITER_IS_OPEN)) {
    status_ = IMAGE_WRITER_NOT_OPEN;
    return 0;
  }
  if (format_ == IMAGE_FORMAT_RGB) return 1;
  if (TiffDeep()) {
    if (tiff_.BeginRows()) return 1;
    status_ = IMAGE_WRITER_NO_MEMORY;
    reason_ = ENOMEM;
    return 0;
  }
  if (format_ > IMAGE_FORMAT_PNG || !bitmap_) return 0;
  if (kitBitmapInit(bitmap_, width_, height_, channels_ >= 4 ? 32 : 24) != KIT_SUCCESS ||
      kitBitmapAllocate(bitmap_) != KIT_SUCCESS || kitBitmapAccessBegin(bitmap_) != KIT_SUCCESS) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    reason_ = ENOMEM;
    return 0;
  }
  // A whole stored row: the kit copies the bitmap's bytes per row, which are
  // rounded up beyond width x channels.
  try {
    row_.assign(static_cast<size_t>(bitmap_->bytesPerRow), 0);
  } catch (const std::bad_alloc &) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    reason_ = ENOMEM;
    return 0;
  }
  return 1;
}

int QvImageWriter::PutRow(const unsigned short *red, const unsigned short *green,
                          const unsigned short *blue, const unsigned short *alpha, int row) {
  if (!(flags_ & IMAGE_WRITER_IS_OPEN) || row < 0 || row >= height_) return 0;
  if (format_ == IMAGE_FORMAT_RGB) return PutRowSgi(red, green, blue, alpha, row);
  if (TiffDeep()) return tiff_.PutRow(red, green, blue, alpha, row, -1);
  if (format_ <= IMAGE_FORMAT_PNG) return PutRowKit(red, green, blue, alpha, row);
  return 0;
}

int QvImageWriter::PutRowSgi(const unsigned short *red, const unsigned short *green,
                             const unsigned short *blue, const unsigned short *alpha, int row) {
  if (!sgi_) return 0;
  const unsigned short *channels[4] = {red, green, blue, alpha};
  const int planes = alpha && sgi_->zSize >= 4 ? 4 : 3;
  bool ok = true;
  for (int c = 0; c < planes; ++c) ok = sgiImagePutRow(sgi_, channels[c], row, c) == width_ && ok;
  // Flushed row by row, to the disk too, so that a stopped run leaves every
  // finished row readable and the tables on disk naming only those.
  ok = sgiImageFlush(sgi_) == 0 && ok;
  if (sgi_->output) ok = std::fflush(static_cast<FILE *>(sgi_->output)) == 0 && ok;
  return ok ? 1 : 0;
}

int QvImageWriter::PutRowKit(const unsigned short *red, const unsigned short *green,
                             const unsigned short *blue, const unsigned short *alpha, int row) {
  if (!bitmap_ || !bitmap_->data || row_.empty()) return 0;
  const bool bgr = bitmap_->colorOrder == KIT_ORDER_BGR;
  const bool withAlpha = alpha && bitmap_->bitsPerPixel == 32;
  unsigned char *out = row_.data();
  for (int x = 0; x < width_; ++x) {
    const unsigned short first = bgr ? blue[x] : red[x], last = bgr ? red[x] : blue[x];
    *out++ = static_cast<unsigned char>(first & 0xff);
    *out++ = static_cast<unsigned char>(green[x] & 0xff);
    *out++ = static_cast<unsigned char>(last & 0xff);
    if (bitmap_->bitsPerPixel == 32) *out++ = withAlpha ? static_cast<unsigned char>(alpha[x] & 0xff) : 255;
  }
  return kitBitmapPutRow(bitmap_, row_.data(), row, bitmap_->bytesPerRow) > 0 ? 1 : 0;
}

int QvImageWriter::KeepPartial(const char *name) {
  if (!sgi_ || !(flags_ & IMAGE_WRITER_IS_OPEN)) return 0;
  FILE *file = static_cast<FILE *>(sgi_->output);
  // The close completes the header and row tables, then renames the file to
  // `name`; the output's name never sees the partial rows.
  if (!file || !fileSetTarget(file, name)) return 0;
  const int ok = sgiImageClose(sgi_) == 0;
  sgi_ = nullptr;
  flags_ = 0;
  if (!ok) status_ = IMAGE_WRITER_NO_FILE;
  return ok;
}

const char *QvImageWriter::PartialFileName() const {
  if (!sgi_ || !sgi_->output) return nullptr;
  return fileTemporaryName(static_cast<FILE *>(sgi_->output));
}
