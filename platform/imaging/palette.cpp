// Colour mapping. Pictures with few colours keep them exactly, so that
// colour-mapped files read back the same pixels; others fall back to a
// fixed palette rather than a costly quantiser.
#include "palette.h"

#include <new>

namespace kit {
namespace {

// Turns RGBA rows into palette indices in two passes. choose collects the picture's distinct
// colours and, as soon as there are too many, drops them for a fixed palette; indexRow then
// translates each row. A zero in levels_[0] tells indexRow that the exact colours are in use.
// choose must have succeeded first, and the second pass must see the same rows, because an exact
// lookup of an unknown colour throws.
struct CubeShape {
  int maxColors;
  int levels[3];  // levels of red, green and blue
};

const CubeShape kCubes[] = {
    {2, {1, 1, 1}},    // black and white, chosen by luminance
    {16, {2, 4, 2}},
    {256, {6, 6, 6}},
};

// Alpha is left out, so pixels differing only in alpha share one palette entry.
uint32_t keyOf(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Rounds to the nearest level: with 6 levels, 127 gives 762 / 255 = 2 and 128 gives 767 / 255 = 3.
int levelIndex(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

}  // namespace

bool ColourMap::choose(PictureRows &rows, int maxColors) {
  const CubeShape *cube = nullptr;
  for (const CubeShape &c : kCubes)
    if (c.maxColors == maxColors) cube = &c;
  if (!cube) return false;
  for (int &l : levels_) l = 0;
  try {
    exact_.clear();
    palette.clear();
    bool fits = true;
    for (int y = 0; y < rows.height && fits; ++y) {
      const unsigned char *p = rows.row(y);
      for (int x = 0; x < rows.width && fits; ++x, p += 4) {
        // The index is the map's size before insertion, so it matches the colour's place in the
        // palette. A 257th colour would wrap to 0, but it also ends the scan and the map is
        // discarded.
        auto [it, added] = exact_.try_emplace(keyOf(p), static_cast<unsigned char>(exact_.size()));
        if (!added) continue;
        fits = static_cast<int>(exact_.size()) <= maxColors;
        if (fits) palette.insert(palette.end(), p, p + 3);
      }
    }
    if (fits) {
      entries = static_cast<int>(exact_.size());
      if (entries == 0) {  // an empty picture still needs one colour
        entries = 1;
        palette.assign(3, 0);
      }
      return true;
    }
    exact_.clear();
    palette.clear();
    for (int i = 0; i < 3; ++i) levels_[i] = cube->levels[i];
    // Has to return before the cube loops, where a single level would divide by zero.
    if (maxColors == 2) {
      entries = 2;
      palette = {0, 0, 0, 255, 255, 255};
      return true;
    }
    const int *lv = levels_;
    entries = lv[0] * lv[1] * lv[2];
    // Blue varies fastest, the order indexRow computes: in the 6-level cube, levels 1, 2, 3 are
    // entry (1 * 6 + 2) * 6 + 3 = 51, colour 51, 102, 153.
    for (int r = 0; r < lv[0]; ++r)
      for (int g = 0; g < lv[1]; ++g)
        for (int b = 0; b < lv[2]; ++b) {
          palette.push_back(static_cast<unsigned char>(r * 255 / (lv[0] - 1)));
          palette.push_back(static_cast<unsigned char>(g * 255 / (lv[1] - 1)));
          palette.push_back(static_cast<unsigned char>(b * 255 / (lv[2] - 1)));
        }
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void ColourMap::indexRow(const unsigned char *rgba, int width, unsigned char *out) const {
  const unsigned char *p = rgba;
  if (levels_[0] == 0) {
    for (int x = 0; x < width; ++x, p += 4) out[x] = exact_.at(keyOf(p));
    return;
  }
  if (entries == 2) {
    // The weights add up to 1000, so grey 128 reaches the threshold and becomes white, while 127
    // stays black.
    for (int x = 0; x < width; ++x, p += 4)
      out[x] = (263 * p[0] + 655 * p[1] + 82 * p[2]) >= 1000 * 128 ? 1 : 0;
    return;
  }
  const int *lv = levels_;
  for (int x = 0; x < width; ++x, p += 4) {
    int r = levelIndex(p[0], lv[0]), g = levelIndex(p[1], lv[1]), b = levelIndex(p[2], lv[2]);
    out[x] = static_cast<unsigned char>((r * lv[1] + g) * lv[2] + b);
  }
}

}  // namespace kit
