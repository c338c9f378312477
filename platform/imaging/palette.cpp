// Colour mapping. Pictures with few colours keep them exactly, so that
// colour-mapped files read back the same pixels; others fall back to a
// fixed palette rather than a costly quantiser.
#include "palette.h"

#include <unordered_map>

namespace kit {
namespace {

struct CubeShape {
  int maxColors;
  int levels[3];  // levels of red, green and blue
};

const CubeShape kCubes[] = {
    {2, {1, 1, 1}},    // black and white, chosen by luminance
    {16, {2, 4, 2}},
    {256, {6, 6, 6}},
};

uint32_t keyOf(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

bool exactPalette(const Picture &picture, int maxColors, IndexedPicture &out) {
  std::unordered_map<uint32_t, unsigned char> seen;
  size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  out.indices.resize(pixels);
  out.palette.clear();
  const unsigned char *p = picture.rgba.data();
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    auto [it, added] = seen.try_emplace(keyOf(p), static_cast<unsigned char>(seen.size()));
    if (added) {
      if (static_cast<int>(seen.size()) > maxColors) return false;
      out.palette.insert(out.palette.end(), p, p + 3);
    }
    out.indices[i] = it->second;
  }
  out.entries = static_cast<int>(seen.size());
  if (out.entries == 0) {  // an empty picture still needs one colour
    out.entries = 1;
    out.palette.assign(3, 0);
  }
  return true;
}

int levelIndex(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

void cubePalette(const Picture &picture, const CubeShape &cube, IndexedPicture &out) {
  size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  out.indices.resize(pixels);
  out.palette.clear();
  if (cube.maxColors == 2) {
    out.entries = 2;
    out.palette = {0, 0, 0, 255, 255, 255};
    const unsigned char *p = picture.rgba.data();
    for (size_t i = 0; i < pixels; ++i, p += 4)
      out.indices[i] = (263 * p[0] + 655 * p[1] + 82 * p[2]) >= 1000 * 128 ? 1 : 0;
    return;
  }
  const int *lv = cube.levels;
  out.entries = lv[0] * lv[1] * lv[2];
  for (int r = 0; r < lv[0]; ++r)
    for (int g = 0; g < lv[1]; ++g)
      for (int b = 0; b < lv[2]; ++b) {
        out.palette.push_back(static_cast<unsigned char>(r * 255 / (lv[0] - 1)));
        out.palette.push_back(static_cast<unsigned char>(g * 255 / (lv[1] - 1)));
        out.palette.push_back(static_cast<unsigned char>(b * 255 / (lv[2] - 1)));
      }
  const unsigned char *p = picture.rgba.data();
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    int r = levelIndex(p[0], lv[0]), g = levelIndex(p[1], lv[1]), b = levelIndex(p[2], lv[2]);
    out.indices[i] = static_cast<unsigned char>((r * lv[1] + g) * lv[2] + b);
  }
}

}  // namespace

bool indexPicture(const Picture &picture, int maxColors, IndexedPicture &out) {
  try {
    if (exactPalette(picture, maxColors, out)) return true;
    for (const CubeShape &cube : kCubes)
      if (cube.maxColors == maxColors) {
        cubePalette(picture, cube, out);
        return true;
      }
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace kit
