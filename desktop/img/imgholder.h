// QvImgHolder: the image a control shows, as its kit bitmaps: the full
// bitmap of Load at its natural size, or the sized bitmap of LoadAtSize.
#pragma once

#include <string>

#include "imgbitmap.h"
#include "imgcanvas.h"
#include "qvapi.h"

class QV_API QvImgHolder {
 public:
  static constexpr int kDefaultWidth = 100, kDefaultHeight = 100;

  explicit QvImgHolder(bool useFull) : useFull_(useFull) {}
  ~QvImgHolder();
  QvImgHolder(const QvImgHolder &) = delete;
  QvImgHolder &operator=(const QvImgHolder &) = delete;

  // Loads the file as the full bitmap, at its own size; 1, or 0 when it
  // cannot be loaded or the kit lock is not obtained to free the old one.
  int Load(const std::string &name);
  // Loads the file as the sized bitmap, shrunk to fit width x height (0:
  // the default) keeping its proportions; 1, or 0 when it cannot be loaded
  // or the kit lock is not obtained.
  int LoadAtSize(const std::string &name, int width, int height);
  // Saves the sized bitmap as BMP at 8 bits per pixel; the kit's result.
  int SaveSized(const std::string &fileName) const;
  // Paints the bitmap in use scaled into the rectangle; the kit's result
  // (KIT_ERROR_ARGUMENT when there is no bitmap).
  int Paint(ImgCanvas *canvas, const ImgRect &rect) const;

  const std::string &Name() const { return name_; }
  bool UseFull() const { return useFull_; }
  // Size of the file last loaded, before any shrinking; -1 before a load.
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  const kitBitmap *Sized() const { return sized_.get(); }
  const kitBitmap *Full() const { return full_.get(); }
  // The full bitmap with the use-full flag, else the sized one; may be null.
  const kitBitmap *InUse() const { return useFull_ ? full_.get() : sized_.get(); }

 private:
  std::string name_;
  bool useFull_;
  ImgBitmapPtr sized_, full_;
  int imageWidth_ = -1, imageHeight_ = -1;
};
