// A material's texture at a surface point, and how its texel meets the
// material colour.
#include "texturelookup.h"

namespace {

// Maps the point and finds its footprint; false when there is no texture there.
bool mapPoint(const textureOrientation *orientation, const texMaterial *material,
              const vec3 *point, float size, vec2 *uv, float *footprint) {
  if (!orientation || !material || !material->tex) return false;
  // A null tile tells the mapping that the material sets no real-world repeat size.
  const vec2 *tile = (material->flags & TEXMATERIAL_TILE_SIZE) ? &material->tileSize : nullptr;
  if (!texOrientMapPoint(point, uv, orientation, tile)) return false;
  *footprint = texOrientFootprint(orientation, size, point);
  return true;
}

}  // namespace

int textureColorAtPoint(const textureOrientation *orientation, const texMaterial *material,
                        const vec3 *point, float size, int trilinear, color *colour, vec2 *uv,
                        float *alpha) {
  // Set before anything can fail, so a caller that ignores the result still reads an opaque alpha.
  // The pointer may be null, but uv may not: it carries the mapped coordinates to the lookup.
  if (alpha) *alpha = 1.0f;
  float footprint;
  if (!mapPoint(orientation, material, point, size, uv, &footprint)) return 0;
  float rgb[3], texelAlpha = 1.0f;
  textureImage *image = &material->tex->image;
  int found = trilinear ? texLookupTrilinear(image, uv->x, uv->y, footprint, rgb, &texelAlpha)
                        : texLookupColor(image, uv->x, uv->y, footprint, rgb, &texelAlpha);
  // The colour has not been touched up to here, which keeps it unchanged on failure.
  if (!found) return 0;
  color texel;
  colorSetRgb(&texel, rgb);
  float k = material->textureScale;
  // Modulate is tested first and wins when both flags are set.
  if (material->flags & TEXMATERIAL_MODULATE) {
    colorMultiplyScale(colour, colour, &texel, k);
  } else if (material->flags & TEXMATERIAL_REPLACE) {
    colorScale(colour, &texel, k);
  } else {
    // The colour is dimmed in place before the texel is added. With alpha 0.25 and scale 1 the
    // result is 0.75 of the colour plus 0.25 of the texel; the texture scale affects only the
    // texel's share. An image without an alpha channel has alpha 1 and covers the colour fully.
    colorScale(colour, colour, 1.0f - texelAlpha);
    colorAddScaled(colour, colour, &texel, k * texelAlpha);
  }
  if (alpha) *alpha = texelAlpha;
  return 1;
}

int textureTexelAtPoint(const textureOrientation *orientation, const texMaterial *material,
                        const vec3 *point, float size, color *colour, vec2 *uv, float *alpha) {
  if (alpha) *alpha = 1.0f;
  float footprint;
  if (!mapPoint(orientation, material, point, size, uv, &footprint)) return 0;
  float rgb[3], texelAlpha = 1.0f;
  // Uses the image's own filter kinds; neither the texture scale nor the mixing flags are applied.
  if (!texLookupColor(&material->tex->image, uv->x, uv->y, footprint, rgb, &texelAlpha)) return 0;
  colorSetRgb(colour, rgb);
  if (alpha) *alpha = texelAlpha;
  return 1;
}
