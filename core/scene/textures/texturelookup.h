// Software texture lookups: the colour of a texture at texture coordinates
// with a footprint that chooses the mip levels, filtered as the texture's
// filter kinds say; summary colours of a texture; and a texture at a
// surface point mixed with the material's colour.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "texorient.h"
#include "texture.h"

QV_EXTERN_C_BEGIN

// Material flags that decide how the texel meets the material colour.
enum {
  TEXMATERIAL_MODULATE = 0x400,  // the texel multiplies the colour
  TEXMATERIAL_REPLACE = 0x1000,  // the texel replaces it (else: laid over it by its alpha)
  TEXMATERIAL_TILE_SIZE = 0x2000,
};

// What a lookup needs of a surface's material.
typedef struct texMaterial {
  uint16_t flags;      // TEXMATERIAL_...
  texture *tex;        // null when the material has no texture
  float textureScale;  // factor on texel colours
  vec2 tileSize;       // real-world width and height of one repeat, with TEXMATERIAL_TILE_SIZE
} texMaterial;

// The filtered colour (channels 0..1) and alpha (1 without an alpha
// channel) at (s, t), loading the image when needed; 1, or 0 when it
// cannot be loaded or s or t is not finite.
QV_API int texLookupColor(textureImage *image, float s, float t, float footprint, float rgb[3],
                          float *alpha);
// The same with linear filtering within and between levels, whatever the
// image's filter kinds.
QV_API int texLookupTrilinear(textureImage *image, float s, float t, float footprint, float rgb[3],
                              float *alpha);
// The texel of the coarsest level (the average colour); alpha 0 without an
// alpha channel. 1, or 0 when the image cannot be loaded.
QV_API int texLookupLastColor(textureImage *image, float rgb[3], float *alpha);
// Per channel the 95th-percentile value of level 0; 1, or 0 when the image
// cannot be loaded.
QV_API int texLookupPercentileColor(textureImage *image, float rgb[3]);
// The same for a texture's image; 0 for no texture.
QV_API int textureAverageColor(texture *t, float rgb[3], float *alpha);
QV_API int texturePercentileColor(texture *t, float rgb[3]);
// The material's texture at the point, mapped by the orientation (uv
// supplies per-vertex coordinates and receives those used) with the
// footprint of a world-space size, mixed into the colour by the material's
// flags; alpha receives the texel's alpha (1 until then). 1, or 0 with the
// colour unchanged when there is no texture, no texture at the point, or
// the image cannot be loaded.
QV_API int textureColorAtPoint(const textureOrientation *orientation, const texMaterial *material,
                               const vec3 *point, float size, int trilinear, color *colour,
                               vec2 *uv, float *alpha);
// The filtered texel colour at the point, not mixed; 1 or 0 as above.
QV_API int textureTexelAtPoint(const textureOrientation *orientation, const texMaterial *material,
                               const vec3 *point, float size, color *colour, vec2 *uv,
                               float *alpha);

QV_EXTERN_C_END
