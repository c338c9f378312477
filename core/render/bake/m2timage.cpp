// Baking settings and images: defaults, image memory, sizes and edge fill.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "geompi.h"
#include "m2t_private.h"
#include "qvmessage.h"

namespace {

using qvgeom::kPiF;
constexpr int kAutoMin = 2;
constexpr int kAutoMax = 1024;

int autoSide(float extent, float texelsPerUnit) {
  double side = static_cast<double>(extent) * texelsPerUnit;
  // Truncated, and kept in range before it becomes an integer.
  if (!(side >= kAutoMin)) return kAutoMin;
  if (side > kAutoMax) return kAutoMax;
  return static_cast<int>(side);
}

// Turns 37 into 64 and leaves 64 as it is. The sides come from autoSide and are at most 1024,
// itself a power of two, so the result cannot exceed that limit.
int nextPowerOfTwo(int side) {
  int p = 1;
  while (p < side) p <<= 1;
  return p;
}

uint16_t channel(float value) {
  // Truncated to 16 bits as the fill value is; out of range clamps.
  double v = static_cast<double>(value) * 65535.0;
  // Written as a negated comparison so that NaN gives 0 as well.
  if (!(v > 0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint16_t>(v);
}

}  // namespace

m2tSettings *m2tInitSettings(m2tSettings *s) {
  if (!s) return nullptr;
  // Clearing the record also sets its pointers to null without freeing anything, so it must not
  // hold an occluder tree that is still needed.
  std::memset(s, 0, sizeof *s);
  s->width = 128;
  s->height = 128;
  s->texelsPerUnit = 10.0f;
  s->inward = 1;
  s->surfaceSource = 1;
  s->blankStart = 1;
  s->ignoreOwnCoordinates = 1;
  s->samplesPerSide = 1;
  s->polarRange = kPiF;
  return s;
}

void m2tGetSize(const m2tImage *image, int *width, int *height) {
  if (width) *width = image ? image->width : 0;
  if (height) *height = image ? image->height : 0;
}

// Neither the image nor the coordinates are checked, so the caller stays within the size from
// m2tGetSize.
void m2tGetTexel(const m2tImage *image, int x, int y, uint16_t *red, uint16_t *green,
                 uint16_t *blue, uint16_t *alpha) {
  const uint16_t *t = image->texels + (static_cast<size_t>(y) * image->width + x) * 4;
  if (red) *red = t[0];
  if (green) *green = t[1];
  if (blue) *blue = t[2];
  if (alpha) *alpha = t[3];
}

uint64_t m2tPackColor(const color *c, float alpha) {
  // Each channel is widened to 64 bits before its shift, since shifting a plain int by 32 or 48
  // would be undefined. Pure red with alpha 0 packs to 0xFFFF.
  return static_cast<uint64_t>(channel(c->r)) | static_cast<uint64_t>(channel(c->g)) << 16 |
         static_cast<uint64_t>(channel(c->b)) << 32 | static_cast<uint64_t>(channel(alpha)) << 48;
}

uint64_t m2tBackground(const m2tSettings *settings) {
  color background{settings->background[0], settings->background[1], settings->background[2]};
  return m2tPackColor(&background, 0.0f);
}

m2tImage *m2tImageCreate(int width, int height, uint64_t fill) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width > M2T_MAX_SIDE || height > M2T_MAX_SIDE) {
    errno = 0;  // the message says it all
    messageSetLastError("qvmsg", 19440, width, height, M2T_MAX_SIDE);
    return nullptr;
  }
  // Multiplied as size_t: the largest image has 268435456 texels, and its eight bytes per texel no
  // longer fit an int.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Zeroed memory leaves both buffer pointers null, so m2tImageFree can release an image whose
  // buffers were only partly allocated.
  auto *image = static_cast<m2tImage *>(std::calloc(1, sizeof(m2tImage)));
  if (image) {
    image->texels = static_cast<uint16_t *>(std::malloc(count * 4 * sizeof(uint16_t)));
    image->coverage = static_cast<uint8_t *>(std::calloc(count, 1));
  }
  if (!image || !image->texels || !image->coverage) {
    m2tImageFree(image);
    messageSetLastError("qvmsg", 19441, width, height);
    return nullptr;
  }
  image->width = width;
  image->height = height;
  // Unpacked by shifts in the channel order of m2tPackColor, which makes the result independent of
  // the machine's byte order.
  const uint16_t values[4] = {static_cast<uint16_t>(fill), static_cast<uint16_t>(fill >> 16),
                              static_cast<uint16_t>(fill >> 32), static_cast<uint16_t>(fill >> 48)};
  for (size_t i = 0; i < count; ++i) std::memcpy(image->texels + i * 4, values, sizeof values);
  return image;
}

void m2tImageFree(m2tImage *image) {
  if (!image) return;
  std::free(image->texels);
  std::free(image->coverage);
  std::free(image);
}

// The fixed size is passed on as it stands; m2tImageCreate applies the limits. With automatic
// sizing, lengthA sets the width and lengthB the height.
void m2tImageSize(const m2tSettings *settings, const textureOrientation *mapping, int *width,
                  int *height) {
  if (!settings->autoSize || !mapping) {
    *width = settings->width;
    *height = settings->height;
    return;
  }
  *width = autoSide(mapping->lengthA, settings->texelsPerUnit);
  *height = autoSide(mapping->lengthB, settings->texelsPerUnit);
  if (settings->powerOfTwo) {
    *width = nextPowerOfTwo(*width);
    *height = nextPowerOfTwo(*height);
  }
}

// A texel filled at level k carries code k + 1, so level 1 reads only baked texels, while level 2
// reads baked ones and code 2 but skips codes 0 and 3. Alpha is averaged like the colours. Eight
// neighbours of 65535 sum to 524280, which fits the unsigned sums.
int m2tAverageNeighbours(m2tImage *image, int x, int y, int level) {
  unsigned sums[4] = {0, 0, 0, 0};
  unsigned count = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= image->width || ny >= image->height)
        continue;
      const size_t at = static_cast<size_t>(ny) * image->width + nx;
      // Texels filled in this level wait for the next one: one ring a level.
      if (image->coverage[at] < level || image->coverage[at] == level + 1) continue;
      for (int c = 0; c < 4; ++c) sums[c] += image->texels[at * 4 + c];
      ++count;
    }
  if (count == 0) return 0;
  const size_t at = static_cast<size_t>(y) * image->width + x;
  for (int c = 0; c < 4; ++c) image->texels[at * 4 + c] = static_cast<uint16_t>(sums[c] / count);
  image->coverage[at] = static_cast<uint8_t>(level + 1);
  return 1;
}

// With a single baked texel at x = 0 of a one-row image, x = 1 to 5 receive codes 2 to 6 and x = 6
// stays empty.
void m2tFillEdges(m2tImage *image) {
  // Level k fills empty texels from the baked ones and those of level k - 1
  // only, so each level adds one ring instead of sweeping along the rows;
  // a texel once filled keeps its value.
  for (int level = 1; level <= M2T_FILL_LEVELS; ++level)
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (image->coverage[static_cast<size_t>(y) * image->width + x] == M2T_EMPTY)
          m2tAverageNeighbours(image, x, y, level);
}
