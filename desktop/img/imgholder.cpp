#include "imgholder.h"

#include "fileio.h"
#include "kitlock.h"

// Frees a bitmap under the kit lock, waiting one slice only; false when the
// lock does not come (the bitmap is then kept).
static bool freeUnderLock(ImgBitmapPtr *bitmap) {
  if (!*bitmap) return true;
  if (!imgKitAcquire(0)) return false;
  bitmap->reset();
  imgKitRelease();
  return true;
}

QvImgHolder::~QvImgHolder() {
  // A bitmap the lock does not come for is left unfreed rather than freed
  // under another user's feet.
  if (!freeUnderLock(&sized_)) (void)sized_.release();
  if (!freeUnderLock(&full_)) (void)full_.release();
}

int QvImgHolder::Load(const std::string &name) {
  name_ = name;
  if (!freeUnderLock(&full_)) return 0;
  full_ = imgLoadBitmap(name);
  if (!full_) return 0;
  imageWidth_ = full_->width;
  imageHeight_ = full_->height;
  return 1;
}

int QvImgHolder::LoadAtSize(const std::string &name, int width, int height) {
  name_ = name;
  if (!freeUnderLock(&sized_)) return 0;
  sized_ = imgLoadBitmap(name);
  if (!sized_) return 0;
  if (width == 0) width = kDefaultWidth;
  if (height == 0) height = kDefaultHeight;
  const int bitmapWidth = sized_->width, bitmapHeight = sized_->height;
  imageWidth_ = bitmapWidth;
  imageHeight_ = bitmapHeight;
  if (bitmapWidth <= width && bitmapHeight <= height) return 1;

  const double ratio = static_cast<double>(bitmapWidth) / bitmapHeight;
  int newWidth, newHeight;
  if (ratio > static_cast<double>(width) / height) {
    newWidth = width;
    newHeight = static_cast<int>(width / ratio);
  } else {
    newHeight = height;
    newWidth = static_cast<int>(height * ratio);
  }
  // A very thin picture would truncate to nothing; keep one pixel.
  if (newWidth < 1) newWidth = 1;
  if (newHeight < 1) newHeight = 1;
  if (!imgKitAcquire(1)) return 0;
  const bool resized = imgResizeBitmap(sized_.get(), newWidth, newHeight);
  imgKitRelease();
  return resized ? 1 : 0;
}

int QvImgHolder::SaveSized(const std::string &fileName) const {
  if (!sized_) return KIT_ERROR_ARGUMENT;
  return kitFileSave(pathToNative(fileName).c_str(), sized_.get(), KIT_FORMAT_BMP, 8, 0);
}

int QvImgHolder::Paint(ImgCanvas *canvas, const ImgRect &rect) const {
  return imgCanvasPaintBitmap(canvas, rect, InUse());
}
