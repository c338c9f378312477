// QvImageWriter: opening and closing outputs and reading the frame buffer
// into them.
#include "imagewriter.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "framebuffer.h"
#include "imagesgi.h"
#include "qvmessage.h"
#include "sgiimage.h"

namespace {

// The system's reason (an errno value) for a kitFileSave result, 0 for
// success and for results without one; errno must still hold the save's.
int kitReason(int result) {
  switch (result) {
    case KIT_SUCCESS: return 0;
    case KIT_ERROR_MEMORY: return ENOMEM;
    case KIT_ERROR_SIZE: return EFBIG;
    case KIT_ERROR_OPEN:
    // A failed open or write thus has a nonzero reason even when errno was left at 0.
    case KIT_ERROR_WRITE: return errno > 0 ? errno : EIO;
    default: return 0;
  }
}

}  // namespace

QvImageWriter::~QvImageWriter() {
  // An output left open is abandoned, not completed: the file keeps its
  // old contents and the rows written so far go with the temporary file.
  if (sgi_) {
    sgi_->writeFailed = 1;
    sgiImageClose(sgi_);
  }
  FreeBitmap();
}

// kitBitmapFree releases what the bitmap holds and delete the record itself. The pointer is
// cleared, so a second call does nothing.
void QvImageWriter::FreeBitmap() {
  if (!bitmap_) return;
  kitBitmapFree(bitmap_);
  delete bitmap_;
  bitmap_ = nullptr;
}

// The format is fixed while an output is open because ReadFramebuffer and Close pick their branch
// by it, and must pick the one Open took.
int QvImageWriter::SetFormat(int format) {
  if (flags_ & IMAGE_WRITER_IS_OPEN) {
    status_ = IMAGE_WRITER_OPEN;
    return 0;
  }
  format_ = format;
  status_ = IMAGE_WRITER_OK;
  return 1;
}

void QvImageWriter::SetImageName(const std::string &text) {
  imageName_ = text;
  if (sgi_ && (flags_ & IMAGE_WRITER_WRITE) && !imageName_.empty()) sgiImageSetName(sgi_, imageName_.c_str());
}

int QvImageWriter::Open(const char *name, int flags, int width, int height, int channels) {
  reason_ = 0;
  if (!name) {
    status_ = IMAGE_WRITER_NO_FILE;
    return 0;
  }
  if (flags_ & IMAGE_WRITER_IS_OPEN) {
    status_ = IMAGE_WRITER_OPEN;
    return 0;
  }
  // The fields change only after the refusals above, so a second Open leaves the output already
  // open as it was.
  name_ = name;
  width_ = width;
  height_ = height;
  channels_ = channels;
  flags_ = flags & (IMAGE_WRITER_WRITE | IMAGE_WRITER_IS_OPEN);
  if (format_ == IMAGE_FORMAT_RGB) {
    if (!OpenSgi()) return 0;
  } else if (TiffDeep()) {
    if (!tiff_.Open(name, width, height, channels, bitsPerPixel_)) {
      status_ = IMAGE_WRITER_NO_MEMORY;
      reason_ = ENOMEM;
      return 0;
    }
  } else if (format_ >= IMAGE_FORMAT_BMP && format_ <= IMAGE_FORMAT_PNG) {
    // For these formats Open only prepares an empty bitmap in memory. CaptureDc fills it and Close
    // saves it under name_.
    ResetBitmap();
    if (!bitmap_) {
      status_ = IMAGE_WRITER_NO_MEMORY;
      reason_ = ENOMEM;
      return 0;
    }
  } else {
    return 0;
  }
  flags_ |= IMAGE_WRITER_IS_OPEN;
  status_ = IMAGE_WRITER_OK;
  return 1;
}

int QvImageWriter::OpenSgi() {
  imageInstallSgiErrorHook();
  // The low byte is the number of bytes per channel: 258 & 0xff is 2 and 257 & 0xff is 1, as
  // LoadSgi reads it back.
  const int type = Deep() ? 258 : 257;
  const char *mode = flags_ & IMAGE_WRITER_WRITE ? "w" : "r";
  // Cleared so that reason_ cannot pick up an errno left by an earlier, unrelated call.
  errno = 0;
  sgi_ = sgiImageOpen(name_.c_str(), mode, type, 3, width_, height_, channels_);
  if (!sgi_) {
    status_ = IMAGE_WRITER_NO_FILE;
    reason_ = errno;
    return 0;
  }
  if (flags_ & IMAGE_WRITER_WRITE) sgi_->reverseBytes = 1;
  if ((flags_ & IMAGE_WRITER_WRITE) && !imageName_.empty()) sgiImageSetName(sgi_, imageName_.c_str());
  return 1;
}

// Reuses the bitmap record if there is one, after releasing its contents. When no record can be
// allocated bitmap_ stays null, which callers must test.
void QvImageWriter::ResetBitmap() {
  if (!bitmap_) bitmap_ = new (std::nothrow) kitBitmap;
  else kitBitmapFree(bitmap_);
  if (bitmap_) kitBitmapInit(bitmap_, 0, 0, 24);
}

int QvImageWriter::ReadFramebuffer(int x0, int y0, int x1, int y1, int wholeScreen) {
  if (!(flags_ & IMAGE_WRITER_IS_OPEN)) {
    status_ = IMAGE_WRITER_NOT_OPEN;
    return 0;
  }
  if (format_ == IMAGE_FORMAT_RGB) return ReadPixels(x0, y0, x1, y1, nullptr, false);
  if (TiffDeep()) return ReadPixels(x0, y0, x1, y1, nullptr, true);
  return CaptureDc(x0, y0, x1, y1, wholeScreen, nullptr);
}

QvImage *QvImageWriter::GrabFramebuffer(int x0, int y0, int x1, int y1, int *width, int *height,
                                        int wholeScreen) {
  // No Open is needed for a grab. The size is set from the corners because ReadPixels refuses a
  // rectangle larger than width_ by height_; corners 10 and 19 give 10.
  width_ = std::abs(x1 - x0) + 1;
  height_ = std::abs(y1 - y0) + 1;
  QvImage *image = nullptr;
  int ok;
  if (format_ == IMAGE_FORMAT_RGB || TiffDeep())
    ok = ReadPixels(x0, y0, x1, y1, &image, false);
  else
    ok = CaptureDc(x0, y0, x1, y1, wholeScreen, &image);
  if (!ok || !image) {
    delete image;
    if (width) *width = 0;
    if (height) *height = 0;
    return nullptr;
  }
  if (width) *width = image->Width();
  if (height) *height = image->Height();
  return image;
}

// Reads the rectangle once, then hands the pixels to a new image, to the TIFF writer or, row by
// row, to the SGI file. Only the last path still owns them at the end and frees them.
int QvImageWriter::ReadPixels(int x0, int y0, int x1, int y1, QvImage **grab, bool toTiff) {
  int screenWidth, screenHeight;
  if (!framebufferSize(&screenWidth, &screenHeight)) {
    status_ = IMAGE_WRITER_TOO_LARGE;
    return 0;
  }
  // Corners outside the surface are moved to its edge rather than refused. On a surface 800 wide,
  // -5 becomes 0 and 800 becomes 799, so x from -5 to 9 reads 10 columns.
  auto clamp = [](int v, int limit) { return v <= 0 ? 0 : (v > limit - 1 ? limit - 1 : v); };
  x0 = clamp(x0, screenWidth);
  x1 = clamp(x1, screenWidth);
  y0 = clamp(y0, screenHeight);
  y1 = clamp(y1, screenHeight);
  const int width = std::abs(x1 - x0) + 1, height = std::abs(y1 - y0) + 1;
  if (width > width_ || height > height_) {
    status_ = IMAGE_WRITER_TOO_LARGE;
    return 0;
  }
  const bool sixteen = Deep();
  // The corners may come in either order, so the smaller of each pair is passed as the lower left
  // one.
  void *pixels = framebufferRead(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, width, height, sixteen);
  if (!pixels) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    return 0;
  }
  if (grab) {
    *grab = new (std::nothrow) QvImage;
    if (!*grab) {
      // The image that would have taken the pixels does not exist, so they are still this method's
      // to free.
      std::free(pixels);
      status_ = IMAGE_WRITER_NO_MEMORY;
      return 0;
    }
    (*grab)->SetPixels(pixels, width, height, 3, sixteen ? 16 : 8);
    return 1;
  }
  if (toTiff) {
    tiff_.SetBuffer(pixels);
    return 1;
  }
  // Rows r of channels 0..2, and alpha as channel 3 when the file has it:
  // a channel never written would leave the file unreadable.
  std::vector<unsigned short> row(static_cast<size_t>(width));
  const int planes = sgi_->zSize >= 4 ? 4 : 3;
  bool ok = true;
  for (int r = 0; r < height && ok; ++r)
    for (int c = 0; c < planes && ok; ++c) {
      for (int x = 0; x < width; ++x) {
        // At width 10, green of pixel (2, 1) is value (10 + 2) * 4 + 1 = 49.
        size_t at = (static_cast<size_t>(r) * width + x) * 4 + c;
        row[x] = sixteen ? static_cast<uint16_t *>(pixels)[at] : static_cast<unsigned char *>(pixels)[at];
      }
      ok = sgiImagePutRow(sgi_, row.data(), r, c) == width;
    }
  std::free(pixels);
  if (!ok) status_ = IMAGE_WRITER_NO_FILE;
  return ok ? 1 : 0;
}

// Fills bitmap_ with the rectangle. When grab is given, the new image gets its own copy, because
// bitmap_ stays with the writer.
int QvImageWriter::CaptureDc(int x0, int y0, int x1, int y1, int, QvImage **grab) {
  int screenWidth, screenHeight;
  if (!framebufferSize(&screenWidth, &screenHeight)) {
    status_ = IMAGE_WRITER_TOO_LARGE;
    return 0;
  }
  ResetBitmap();
  if (!bitmap_) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    return 0;
  }
  // The whole surface is read into memory, which stands for the device.
  auto *rgba = static_cast<unsigned char *>(framebufferRead(0, 0, screenWidth, screenHeight, false));
  if (!rgba) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    return 0;
  }
  const kitSurface surface{screenWidth, screenHeight, rgba};
  const int d = screenHeight;  // device rows count from the top
  // Turns inclusive corners counted from the bottom into device rows with an exclusive end. With d
  // = 600, y0 = 0 and y1 = 99 give rows 500 to 600, that is 100 rows.
  int result = kitBitmapCaptureRgba(bitmap_, &surface, x0, d - y1 - 1, x1 + 1, d - y0);
  // Freed before the result is looked at, so success and failure both release it.
  std::free(rgba);
  if (result != KIT_SUCCESS) {
    status_ = result == KIT_ERROR_MEMORY ? IMAGE_WRITER_NO_MEMORY : IMAGE_WRITER_TOO_LARGE;
    return 0;
  }
  if (!grab) return 1;
  auto *copy = new (std::nothrow) kitBitmap;
  // The tests run in this order and stop at the first failure, so the cleanup below may find copy
  // null, but no image has been made by then.
  if (!copy || kitBitmapInit(copy, bitmap_->width, bitmap_->height, bitmap_->bitsPerPixel) != KIT_SUCCESS ||
      kitBitmapCopy(copy, bitmap_) != KIT_SUCCESS || !(*grab = new (std::nothrow) QvImage)) {
    if (copy) kitBitmapFree(copy);
    delete copy;
    status_ = IMAGE_WRITER_NO_MEMORY;
    return 0;
  }
  (*grab)->SetBitmap(copy);
  (*grab)->SetFormat(format_);
  return 1;
}

int QvImageWriter::SaveBitmap(kitBitmap *bitmap, const char *name) {
  const int quality = format_ == IMAGE_FORMAT_JPG ? 2 : 0;
  errno = 0;
  int result = kitFileSave(name, bitmap, imageKitFormat(format_), imageDefaultDepth(format_, channels_),
                           quality);
  // Taken before the bitmap is freed, because kitReason reads errno and later calls may change it.
  reason_ = kitReason(result);
  // The contents go whether or not the save worked. The record itself stays, and ResetBitmap uses
  // it again.
  kitBitmapFree(bitmap);
  return result == KIT_SUCCESS ? 1 : 0;
}

int QvImageWriter::Close() {
  reason_ = 0;
  if (!(flags_ & IMAGE_WRITER_IS_OPEN)) {
    status_ = IMAGE_WRITER_NOT_OPEN;
    return 0;
  }
  int ok = 0;
  errno = 0;
  if (format_ == IMAGE_FORMAT_RGB) {
    ok = sgi_ && sgiImageClose(sgi_) == 0;
    // Cleared even when the close failed, so the destructor does not close the same handle again.
    sgi_ = nullptr;
    if (!ok) reason_ = errno;
  } else if (TiffDeep()) {
    ok = tiff_.Close();
    if (!ok) reason_ = errno;
  } else if (bitmap_) {
    ok = SaveBitmap(bitmap_, name_.c_str());
  }
  if (!ok) {
    status_ = IMAGE_WRITER_NO_FILE;
    return 0;
  }
  flags_ = 0;
  status_ = IMAGE_WRITER_OK;
  return 1;
}

// Both x values come before the y values here, unlike in Open's rectangle reader ReadFramebuffer,
// which takes x0, y0, x1, y1.
int imageSaveFramebuffer(QvImageWriter *writer, const char *name, int x0, int x1, int y0, int y1) {
  return imageSaveFramebufferPart(writer, name, name, x0, x1, y0, y1);
}

int imageSaveFramebufferPart(QvImageWriter *writer, const char *name, const char *picture, int x0,
                             int x1, int y0, int y1) {
  const char *shown = picture ? picture : "";
  // The corners are inclusive, so 0 to 99 opens an output 100 wide.
  if (!writer || !writer->Open(name, IMAGE_WRITER_WRITE, x1 - x0 + 1, y1 - y0 + 1, 3)) {
    errno = writer ? writer->Reason() : 0;
    messageSetLastError("qvmsg", 79, shown);
    return 0;
  }
  if (!writer->ReadFramebuffer(x0, y0, x1, y1, 0)) {
    // Read before Close, which overwrites the status. errno is then set after Close, so that the
    // message gets the reason for the failed read and not one from closing.
    const int reason = writer->Status() == IMAGE_WRITER_NO_MEMORY ? ENOMEM : 0;
    writer->Close();
    errno = reason;
    messageSetLastError("qvmsg", 120, shown);
    return 0;
  }
  if (!writer->Close()) {
    errno = writer->Reason();
    messageSetLastError("qvmsg", 121, shown);
    return 0;
  }
  return 1;
}
