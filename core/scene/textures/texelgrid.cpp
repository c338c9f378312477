// Texel grid storage and access, and 2 x 2 halving.
#include "texelgrid.h"

#include <cstdlib>

namespace {

// Coordinates wrap like a repeated texture; negative ones wrap as well, so
// that a caller's stray coordinate never reads outside the texels.
inline int wrap(int v, int n) {
  // The remainder takes the sign of v: -1 % 4 is -1, and adding 4 gives 3. n must not be 0, which
  // holds for the sides texelGridInit stores.
  int r = v % n;
  return r < 0 ? r + n : r;
}

// Wraps y itself, so callers may pass any row. The grid must hold texels; after a failed init or a
// free there are none to point to.
inline const uint32_t *rowStart(const texelGrid *grid, int y) {
  return grid->texels + static_cast<size_t>(wrap(y, grid->height)) * grid->width;
}

}  // namespace

int texelGridInit(texelGrid *grid, int width, int height) {
  int larger = width > height ? width : height;
  grid->scale = larger > 0 ? 1.0f / static_cast<float>(larger) : 1.0f;
  // An oversized side becomes 1 because it would not fit 16 bits. Asking for 40000 x 10 leaves a 1
  // x 10 header with scale 1 / 40000, no texels and the result 0. Earlier contents of the grid are
  // never read, so it may be uninitialised.
  grid->width = static_cast<int16_t>(width < 1 ? 1 : (width > TEXEL_GRID_MAX_SIDE ? 1 : width));
  grid->height = static_cast<int16_t>(height < 1 ? 1 : (height > TEXEL_GRID_MAX_SIDE ? 1 : height));
  grid->texels = nullptr;
  if (width > TEXEL_GRID_MAX_SIDE || height > TEXEL_GRID_MAX_SIDE) return 0;
  size_t count = static_cast<size_t>(grid->width) * static_cast<size_t>(grid->height);
  grid->texels = static_cast<uint32_t *>(std::calloc(count, sizeof(uint32_t)));
  return grid->texels != nullptr;
}

void texelGridFree(texelGrid *grid) {
  std::free(grid->texels);
  grid->texels = nullptr;
}

void texelGridSwap(texelGrid *a, texelGrid *b) {
  // Only the headers change places; ownership of the texels moves with the pointers and nothing is
  // copied.
  texelGrid t = *a;
  *a = *b;
  *b = t;
}

void texelGridSet(texelGrid *grid, int x, int y, uint32_t texel) {
  const_cast<uint32_t *>(rowStart(grid, y))[wrap(x, grid->width)] = texel;
}

uint32_t texelGridGet(const texelGrid *grid, int x, int y) {
  return rowStart(grid, y)[wrap(x, grid->width)];
}

void texelGridGet2x2(const texelGrid *grid, int x, int y, uint32_t out[4]) {
  int x0 = wrap(x, grid->width);
  // In a grid one column wide x1 equals x0, so the texel is returned twice; rows behave the same.
  // This lets texelGridHalve shrink a 4 x 1 grid to 2 x 1 without a special case.
  int x1 = x0 + 1 == grid->width ? 0 : x0 + 1;
  int y0 = wrap(y, grid->height);
  const uint32_t *row0 = rowStart(grid, y0);
  const uint32_t *row1 = rowStart(grid, y0 + 1 == grid->height ? 0 : y0 + 1);
  out[0] = row0[x0];
  out[1] = row0[x1];
  out[2] = row1[x0];
  out[3] = row1[x1];
}

void texelGridGetRow(const texelGrid *grid, int y, uint32_t *out) {
  const uint32_t *row = rowStart(grid, y);
  for (int x = 0; x < grid->width; ++x) out[x] = row[x];
}

void texelGridGetColumn(const texelGrid *grid, int x, uint32_t *out) {
  int column = wrap(x, grid->width);
  for (int y = 0; y < grid->height; ++y)
    out[y] = grid->texels[static_cast<size_t>(y) * grid->width + column];
}

int texelGridHalve(const texelGrid *source, texelGrid *destination) {
  for (int x = 0; x < destination->width; ++x) {
    for (int y = 0; y < destination->height; ++y) {
      uint32_t q[4];
      texelGridGet2x2(source, 2 * x, 2 * y, q);
      uint32_t texel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Adding 2 before the shift rounds to nearest: 255, 0, 0, 255 give 512 >> 2 = 128. Four
        // times 255 give 1022 >> 2 = 255, so no channel spills into the next.
        uint32_t sum = ((q[0] >> shift) & 0xff) + ((q[1] >> shift) & 0xff) +
                       ((q[2] >> shift) & 0xff) + ((q[3] >> shift) & 0xff) + 2;
        texel |= (sum >> 2) << shift;
      }
      texelGridSet(destination, x, y, texel);
    }
  }
  return 1;
}
