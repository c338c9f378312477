// Texel grids: the software images of textures, fixed-size arrays of packed
// 8-bit RGBA texels whose coordinates wrap around at the edges the way a
// repeated texture does; their filtered resize, their 2 x 2 halving and
// the mip pyramid of a texture image.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Largest side a grid holds (its sides are 16-bit).
#define TEXEL_GRID_MAX_SIDE 32767

// A texel: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
#define TEXEL_PACK(r, g, b, a) \
  ((uint32_t)(r) | (uint32_t)(g) << 8 | (uint32_t)(b) << 16 | (uint32_t)(a) << 24)
#define TEXEL_RED(t) ((t) & 0xffu)
#define TEXEL_GREEN(t) (((t) >> 8) & 0xffu)
#define TEXEL_BLUE(t) (((t) >> 16) & 0xffu)
#define TEXEL_ALPHA(t) (((t) >> 24) & 0xffu)

typedef struct texelGrid {
  float scale;        // 1 / max(requested width, requested height); lookups compare footprints with it
  int16_t width;      // columns, at least 1
  int16_t height;     // rows, at least 1
  uint32_t *texels;   // width x height, row by row; owned
} texelGrid;

struct textureImage;

// Sets the sizes (each raised to 1) and the scale from the sizes asked for,
// and allocates zeroed texels; 1, or 0 when a side exceeds
// TEXEL_GRID_MAX_SIDE or memory ran out (the grid then holds no texels).
QV_API int texelGridInit(texelGrid *grid, int width, int height);
// Releases the texels; the sizes stay.
QV_API void texelGridFree(texelGrid *grid);
// Exchanges the two headers' scale, sizes and texels.
QV_API void texelGridSwap(texelGrid *a, texelGrid *b);
// Stores / returns the texel at (x mod width, y mod height).
QV_API void texelGridSet(texelGrid *grid, int x, int y, uint32_t texel);
QV_API uint32_t texelGridGet(const texelGrid *grid, int x, int y);
// out = the texels at (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), wrapping.
QV_API void texelGridGet2x2(const texelGrid *grid, int x, int y, uint32_t out[4]);
// Copies the width texels of row y / the height texels of column x (row 0 first).
QV_API void texelGridGetRow(const texelGrid *grid, int y, uint32_t *out);
QV_API void texelGridGetColumn(const texelGrid *grid, int x, uint32_t *out);
// Fills the destination, already created at its size, with the source
// rescaled by a separable tent filter whose edges wrap; 1, or 0 when memory ran out.
QV_API int texelGridResample(const texelGrid *source, texelGrid *destination);
// Fills the destination (created at half the source's size) with rounded
// 2 x 2 averages of the source; 1.
QV_API int texelGridHalve(const texelGrid *source, texelGrid *destination);
// Builds the mip levels of a loaded texture image from its level 0, which is
// first resampled to power-of-two sides; 1 (also when already built), or 0
// when memory ran out (level 0 then stays as it was, alone).
QV_API int textureImageBuildPyramid(struct textureImage *image);

QV_EXTERN_C_END
