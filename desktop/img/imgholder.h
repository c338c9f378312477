// QvImgHolder: the image a control shows, as its kit bitmaps.
#pragma once

#include <string>

#include "imgbitmap.h"
#include "qvapi.h"

class QV_API QvImgHolder {
 public:
  static constexpr int kDefaultWidth = 100, kDefaultHeight = 100;

  explicit QvImgHolder(bool useFull) : useFull_(useFull) {}
  ~QvImgHolder();
  QvImgHolder(const QvImgHolder &) = delete;
  QvImgHolder &operator=(const QvImgHolder &) = delete;

  // Loads the file as the sized bitmap, shrunk to fit width x height (0:
  // the default) keeping its proportions; 1, or 0 when it cannot be loaded
  // or the kit lock is not obtained.
  int LoadAtSize(const std::string &name, int width, int height);
  // Saves the sized bitmap as BMP at 8 bits per pixel; the kit's result.
  int SaveSized(const std::string &fileName) const;

  const std::string &Name() const { return name_; }
  bool UseFull() const { return useFull_; }
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  const kitBitmap *Sized() const { return sized_.get(); }

 private:
  std::string name_;
  bool useFull_;
  ImgBitmapPtr sized_;
  int imageWidth_ = 0, imageHeight_ = 0;
};
