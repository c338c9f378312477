// Filtered lookups into a texture image's pyramid, and its summary colours.
#include "texturelookup.h"

#include <cmath>

#include "textureload.h"

namespace {

struct Sample {
  float rgb[3];
  float alpha;
};

// A coordinate brought into [0, 1); -1.0 gives 1.0, which samples column 0.
float unitCoordinate(float x) {
  // 2.25 gives 0.25.
  if (x >= 0.0f) return x - std::trunc(x);
  // -0.25 gives 0.75, so the texture repeats without mirroring. A tiny negative value can round to
  // 1.0 as well, which sampleLevel has to accept.
  return 1.0f - (-x - std::trunc(-x));
}

// Byte k of the texel, counted from the lowest, scaled so that 255 gives 1.0.
float channel(uint32_t texel, int k) { return static_cast<float>((texel >> (8 * k)) & 0xff) / 255.0f; }

// Texels lie at their corners: texel (ix, iy) holds exactly at (ix / w, iy / h).
Sample sampleLevel(const textureImage *image, int level, float s, float t, bool linear) {
  const texelGrid *grid = &image->levels[level];
  // With a width of 4, s = 0.3 gives x = 1.2: column 1 and a fraction of 0.2 towards column 2.
  float x = static_cast<float>(grid->width) * s, y = static_cast<float>(grid->height) * t;
  int ix = static_cast<int>(x), iy = static_cast<int>(y);
  float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  // A coordinate of 1.0 lands one past the last column or row. Its fraction was taken before the
  // wrap and is 0, so it samples exactly the first one.
  if (ix >= grid->width) ix = 0;
  if (iy >= grid->height) iy = 0;
  Sample out;
  // Truncation picks the texel whose cell holds the point, not the one with the closest corner: x
  // = 1.9 still reads column 1.
  if (!linear) {
    uint32_t texel = texelGridGet(grid, ix, iy);
    for (int k = 0; k < 3; ++k) out.rgb[k] = channel(texel, k);
    out.alpha = image->hasAlpha ? channel(texel, 3) : 1.0f;
    return out;
  }
  uint32_t q[4];  // (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
  texelGridGet2x2(grid, ix, iy, q);
  float mixed[4];
  for (int k = 0; k < 4; ++k) {
    // Blends along t on the left and right pairs first, then along s between the two results; this
    // relies on the order of q given above.
    float left = channel(q[0], k) + (channel(q[2], k) - channel(q[0], k)) * fy;
    float right = channel(q[1], k) + (channel(q[3], k) - channel(q[1], k)) * fy;
    mixed[k] = left + (right - left) * fx;
  }
  for (int k = 0; k < 3; ++k) out.rgb[k] = mixed[k];
  out.alpha = image->hasAlpha ? mixed[3] : 1.0f;
  return out;
}

// The first level from 1 on whose scale exceeds the footprint; the level
// count when there is none.
int levelAbove(const textureImage *image, float footprint) {
  // Starting at 1 means level i - 1 exists for every result. The negated comparison also lets a
  // NaN footprint run to the end, which selects the coarsest level.
  int i = 1;
  while (i < image->levelCount && !(image->levels[i].scale > footprint)) ++i;
  return i;
}

Sample nearestLevel(const textureImage *image, float s, float t, float footprint, bool linear) {
  int n = image->levelCount;
  int i = levelAbove(image, footprint);
  // Stays the choice when the footprint reaches or passes every scale.
  int level = n - 1;
  if (i < n) {
    // With scales 1 and 2, a footprint of 1.4 is 0.4 from the finer level and 0.6 from the
    // coarser, so the finer wins; at 1.5 the tie goes to the coarser.
    bool finerIsCloser =
        image->levels[i].scale - footprint > footprint - image->levels[i - 1].scale;
    level = finerIsCloser ? i - 1 : i;
  }
  return sampleLevel(image, level, s, t, linear);
}

Sample twoLevels(const textureImage *image, float s, float t, float footprint, bool linear) {
  int n = image->levelCount;
  int i = levelAbove(image, footprint);
  // There is no coarser level to blend with; an image of a single level ends here too.
  if (i == n) return sampleLevel(image, n - 1, s, t, linear);
  float finerScale = image->levels[i - 1].scale;
  // The blend weight would be 0, so the second level need not be sampled.
  if (footprint == finerScale) return sampleLevel(image, i - 1, s, t, linear);
  Sample fine = sampleLevel(image, i - 1, s, t, linear);
  Sample coarse = sampleLevel(image, i, s, t, linear);
  // With scales 1 and 2, a footprint of 1.25 gives 0.25, a quarter of the way to the coarser
  // level. The divisor is above 0, because levelAbove found a scale greater than the footprint and
  // the finer scale is below it.
  float f = (footprint - finerScale) / (image->levels[i].scale - finerScale);
  Sample out;
  for (int k = 0; k < 3; ++k) out.rgb[k] = fine.rgb[k] + (coarse.rgb[k] - fine.rgb[k]) * f;
  out.alpha = image->hasAlpha ? fine.alpha + (coarse.alpha - fine.alpha) * f : 1.0f;
  return out;
}

Sample filtered(const textureImage *image, float s, float t, float footprint, int minKind,
                int magKind) {
  // The footprint is smaller than a level 0 texel, so the image is being magnified: minKind plays
  // no part, and only magKind 1 interpolates.
  if (footprint < image->levels[0].scale) return sampleLevel(image, 0, s, t, magKind == 1);
  switch (minKind) {
    case TEXTURE_FILTER_LINEAR:
      return sampleLevel(image, 0, s, t, true);
    case TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
    case TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
      return nearestLevel(image, s, t, footprint, minKind == TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST);
    case TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
    case TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
      return twoLevels(image, s, t, footprint, minKind == TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR);
    default:  // nearest, and kinds that were never set
      return sampleLevel(image, 0, s, t, false);
  }
}

int lookup(textureImage *image, float s, float t, float footprint, int minKind, int magKind,
           float rgb[3], float *alpha) {
  // Checked before loading, and needed because converting a non-finite value to a texel index is
  // undefined. On either failure rgb and alpha are left untouched.
  if (!std::isfinite(s) || !std::isfinite(t)) return 0;
  if (!textureLoadImage(image)) return 0;
  Sample out = filtered(image, unitCoordinate(s), unitCoordinate(t), footprint, minKind, magKind);
  for (int k = 0; k < 3; ++k) rgb[k] = out.rgb[k];
  if (alpha) *alpha = out.alpha;
  return 1;
}

}  // namespace

int texLookupColor(textureImage *image, float s, float t, float footprint, float rgb[3],
                   float *alpha) {
  return lookup(image, s, t, footprint, image->minKind, image->magKind, rgb, alpha);
}

int texLookupTrilinear(textureImage *image, float s, float t, float footprint, float rgb[3],
                       float *alpha) {
  // The kinds are passed as arguments and not stored in the image, so other lookups of the same
  // image keep their own filtering.
  return lookup(image, s, t, footprint, TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, TEXTURE_FILTER_LINEAR,
                rgb, alpha);
}

int texLookupLastColor(textureImage *image, float rgb[3], float *alpha) {
  if (!textureLoadImage(image)) return 0;
  uint32_t texel = texelGridGet(&image->levels[image->levelCount - 1], 0, 0);
  for (int k = 0; k < 3; ++k) rgb[k] = channel(texel, k);
  // Unlike the filtered lookups, which report 1 for an image without an alpha channel.
  if (alpha) *alpha = image->hasAlpha ? channel(texel, 3) : 0.0f;
  return 1;
}

int texLookupPercentileColor(textureImage *image, float rgb[3]) {
  if (!textureLoadImage(image)) return 0;
  const texelGrid *grid = &image->levels[0];
  size_t count = static_cast<size_t>(grid->width) * static_cast<size_t>(grid->height);
  // Each channel is counted on its own, so the resulting colour need not occur in any texel.
  size_t histogram[3][256] = {};
  for (size_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) ++histogram[k][(grid->texels[i] >> (8 * k)) & 0xff];
  // At least one texel must be reached, so that a small image is not black.
  size_t threshold = static_cast<size_t>(0.95 * static_cast<double>(count));
  // Ten texels give 9, while a single texel would give 0 and stop the search below at value 0.
  if (threshold < 1) threshold = 1;
  for (int k = 0; k < 3; ++k) {
    // Adds up counts from dark to bright until the threshold is reached: with nine of ten texels
    // at 40 and one at 255, the sum reaches 9 at 40, and the lone bright texel is ignored.
    size_t cumulative = 0;
    int value = 0;
    while (value < 255 && (cumulative += histogram[k][value]) < threshold) ++value;
    rgb[k] = static_cast<float>(value) / 255.0f;
  }
  return 1;
}

int textureAverageColor(texture *t, float rgb[3], float *alpha) {
  return t ? texLookupLastColor(&t->image, rgb, alpha) : 0;
}

int texturePercentileColor(texture *t, float rgb[3]) {
  return t ? texLookupPercentileColor(&t->image, rgb) : 0;
}
