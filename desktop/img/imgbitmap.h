// Kit bitmaps as the image-view control uses them: loaded from any image
// file and shrunk to a size.
#pragma once

#include <memory>
#include <string>

#include "imaging.h"
#include "qvapi.h"

// Frees a heap kit bitmap (storage and handle).
struct QV_API ImgBitmapDelete {
  void operator()(kitBitmap *bitmap) const;
};
using ImgBitmapPtr = std::unique_ptr<kitBitmap, ImgBitmapDelete>;

// A new bitmap loaded from any file QvImage reads, under the kit lock;
// null when the file cannot be loaded or the name is empty or "\n" (never
// the standard input).
QV_API ImgBitmapPtr imgLoadBitmap(const std::string &name);
// Replaces the bitmap's pixels by a copy sampled to width x height (each at
// least 1); false when memory runs out (the bitmap is then unchanged).
QV_API bool imgResizeBitmap(kitBitmap *bitmap, int width, int height);
