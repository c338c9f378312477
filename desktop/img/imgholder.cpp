#include "imgholder.h"

#include "fileio.h"
#include "kitlock.h"

QvImgHolder::~QvImgHolder() {
  // Freeing waits one slice only; a bitmap the lock does not come for is
  // left unfreed rather than freed under another user's feet.
  if (sized_ && imgKitAcquire(0)) {
    sized_.reset();
    imgKitRelease();
  } else {
    (void)sized_.release();
  }
}

int QvImgHolder::LoadAtSize(const std::string &name, int width, int height) {
  name_ = name;
  if (sized_) {
    if (!imgKitAcquire(0)) return 0;
    sized_.reset();
    imgKitRelease();
  }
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
