// What the end-to-end tests ask of a rendered picture: it loads, and it is
// not one flat colour.
#pragma once

#include <set>
#include <string>

#include "image.h"

// The number of distinct RGB colours in the picture file; 0 when it does
// not load.
inline size_t pictureColourCount(const std::string &path) {
  QvImage image;
  if (!image.Load(path.c_str())) return 0;
  const auto *pixels = static_cast<const unsigned char *>(image.GetPixels(8));
  if (!pixels) return 0;
  std::set<unsigned> colours;
  const size_t count = static_cast<size_t>(image.Width()) * image.Height();
  for (size_t i = 0; i < count; ++i)
    colours.insert(pixels[4 * i] | pixels[4 * i + 1] << 8 | pixels[4 * i + 2] << 16);
  return colours.size();
}
