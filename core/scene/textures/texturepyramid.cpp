// The mip pyramid of a texture image: level 0 brought to power-of-two sides,
// then each level a 2 x 2 halving of the one before, down to 1 x 1.
#include <cstdlib>

#include "texelgrid.h"
#include "textureimage.h"

namespace {

int powerOfTwoAbove(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

int log2Of(int powerOfTwo) {
  int n = 0;
  while ((1 << n) < powerOfTwo) ++n;
  return n;
}

// Level 0 resampled to pw x ph; false (level 0 unchanged) on failure.
bool toPowersOfTwo(texelGrid *level0, int pw, int ph) {
  if (pw == level0->width && ph == level0->height) return true;
  texelGrid sized;
  if (!texelGridInit(&sized, pw, ph)) return false;
  if (!texelGridResample(level0, &sized)) {
    texelGridFree(&sized);
    return false;
  }
  texelGridSwap(level0, &sized);
  texelGridFree(&sized);
  return true;
}

}  // namespace

int textureImageBuildPyramid(textureImage *image) {
  if (image->flags & TEXIMAGE_PYRAMID) return 1;
  if (!image->levels || image->levelCount < 1) return 0;
  texelGrid *level0 = &image->levels[0];
  int pw = powerOfTwoAbove(level0->width);
  int ph = powerOfTwoAbove(level0->height);
  if (pw > TEXEL_GRID_MAX_SIDE || ph > TEXEL_GRID_MAX_SIDE) return 0;
  if (!toPowersOfTwo(level0, pw, ph)) return 0;
  int lw = log2Of(pw), lh = log2Of(ph);
  int count = (lw > lh ? lw : lh) + 1;
  auto *levels = static_cast<texelGrid *>(std::realloc(image->levels, sizeof(texelGrid) * count));
  if (!levels) return 0;
  image->levels = levels;
  for (int i = 1; i < count; ++i) {
    if (!texelGridInit(&levels[i], levels[i - 1].width / 2, levels[i - 1].height / 2)) {
      for (int k = 1; k < i; ++k) texelGridFree(&levels[k]);
      image->levelCount = 1;
      return 0;
    }
    texelGridHalve(&levels[i - 1], &levels[i]);
  }
  image->levelCount = static_cast<int16_t>(count);
  image->flags |= TEXIMAGE_PYRAMID;
  return 1;
}
