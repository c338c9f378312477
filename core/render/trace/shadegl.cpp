// The display-mode ray colour (every mode but 0): each surface coloured as
// the OpenGL display of the solution colours it, tone-mapped and clamped,
// with simple mirror reflection and straight transmission by K_sr and K_st.
#include <cfloat>
#include <numbers>

#include "attrtable.h"
#include "elemeval.h"
#include "geompi.h"
#include "ray.h"
#include "shade.h"
#include "shade_private.h"
#include "shadematerial.h"
#include "shoot.h"
#include "texsurface.h"

namespace {

using qvgeom::kPiF;

// The surface's own display colour: mesh and direct light times the
// diffuse colour, with glow, through the tone map.
void surfaceColour(const ShadeHit &h, const color &incident, const color &texel, float alpha,
                   bool textured, color *colour) {
  // The textured and plain branches tone-map at different points. A texture multiplies light that
  // is already in display values, while a plain colour is multiplied in first and the product is
  // tone-mapped.
  const attr *a = h.material;
  const bool glows = (a->flags & ATTR_GLOWS) != 0;
  color E = incident;
  if (textured) {
    float scale = a->textureScale / kPiF;
    if (a->flags & ATTR_TEXTURE_MODULATES)
      colorMultiplyScale(&E, &E, &a->diffuse, scale);
    else
      colorScale(&E, &E, scale);
    if (glows) colorAdd(&E, &E, &a->glowRadiance);
    // Only the light and glow pass through the tone map here. The texel scales the result
    // afterwards, so a texel of 0.5 halves the displayed light.
    shadeDisplayColor(&E, &E);
    color D = texel;
    // Alpha 1 shows the texel alone and alpha 0 the diffuse colour alone. A modulating texture
    // skips the mix because the diffuse colour is already in E.
    if (!(a->flags & ATTR_TEXTURE_MODULATES)) colorLerp(&D, &a->diffuse, &texel, alpha);
    colorMultiply(colour, &E, &D);
    return;
  }
  colorMultiplyDivide(colour, &E, &texel, kPiF);
  if (glows) colorAdd(colour, colour, &a->glowRadiance);
  shadeDisplayColor(colour, colour);
}

}  // namespace

int shadeTransmitRay(ray *out, const ray *in) {
  const ray source = *in;  // out may be in
  *out = ray{};
  out->origin = source.hit.position;
  // The direction is kept, so the ray passes straight through whatever the refraction index.
  out->direction = source.direction;
  out->far = FLT_MAX;
  out->depth = static_cast<uint16_t>(source.depth + 1);
  out->frontFacesOnly = 0;
  out->surfaceLeft = source.hit.surface;
  out->reserved = 0;
  out->key = 0;
  // Distance adds up over the segments: 5 travelled before a hit at distance 3 gives 8.
  out->travelled = source.travelled + source.hit.distance;
  out->spread = source.spread;
  return 1;
}

int shadeRayColorGL(ray *r, int depth, color *colour, color *transmission) {
  const ShadeState &s = shadeState;
  // The key is set before the miss test, so a miss gets one too. The keys of secondary rays are
  // added to it further down.
  r->key = shadeSurfaceKey(r->hit.surface);
  if (!r->hit.surface) {
    // A miss lets everything through, so the caller gets a transmission of 1 along with the
    // background and a return of 0.
    colorSetGray(transmission, 1.0f);
    shadeDisplayColor(&s.background, colour);
    return 0;
  }
  ShadeHit h;
  if (!shadeBeginHit(r, &h, colour, transmission)) return 1;
  const attr *a = h.material;
  const bool litTexture = (h.surface->flags & SURF_LIT_TEXTURE) != 0;
  const bool textureOn = s.texturesOn && (a->flags & ATTR_TEXTURE_ON);
  color D = h.diffuse;
  // Alpha stays 1, meaning opaque, unless a texel lookup succeeds, so an untextured hit never
  // takes the see-through path.
  float alpha = 1.0f;
  ShadeBehind behind;

  if (textureOn) {
    vec2 uv = shadeHitTexCoord(r);
    if (!textureTexelAt(h.surface, &h.position, h.footprint, &D, &uv, &alpha)) alpha = 1.0f;
    if (litTexture) *colour = D;
    if ((a->flags & ATTR_TEXTURE_REPLACES) && alpha < 1 && depth > 0 &&
        shadeSeeThrough(r, depth, alpha, litTexture, &behind, colour, transmission))
      return 1;
  }
  if (litTexture) {
    // The texture holds the lighting: no lighting and no fog.
    *colour = D;
    return 1;
  }

  color E{0, 0, 0};
  if (h.front) {
    elemPointColor(&r->hit, &E);
    if (s.ambientOn) colorAdd(&E, &E, &s.ambient);
  }
  // The bump has to come after the mesh and ambient light, which its factor scales, and before the
  // lights, which are evaluated with the bent normal.
  if (a->flags & ATTR_BUMP) colorScale(&E, &E, shadeApplyBump(a, &h.position.x, &h.normal));
  if (h.front && s.lightsOn && !(h.surface->flags & SURF_EXCLUDED))
    for (int i = 0; i < s.lightCount; ++i) {
      color irradiance;
      if (radLightIrradianceAt(s.lights[i], h.surface, &h.position, &h.normal, &irradiance))
        colorAdd(&E, &E, &irradiance);
    }
  // The noise scales only the incident light. Glow is added later, in surfaceColour, and so is not
  // affected.
  shadeApplyNoise(a, &h.position.x, &E);
  surfaceColour(h, E, D, alpha, h.front && textureOn, colour);

  const float ksr = a->specularReflectance, kst = a->specularTransmittance;
  // A glowing surface sends out no secondary rays, and a depth of 0 ends the recursion.
  if (!(a->flags & ATTR_GLOWS) && depth > 0) {
    if (ksr > 0) {
      ray mirrored{};
      color c, unused;
      rayReflect(&mirrored, r, &h.normal);
      shadeTraceRay(&mirrored, depth - 1, &c, &unused);
      // Only hits at ray depths 0 to 3 fold the key of a secondary ray into their own.
      if (r->depth < 4) r->key += mirrored.key;
      color k;
      // A metal tints its reflection with its own colour, while other materials reflect all
      // channels alike.
      if (a->flags & ATTR_METAL)
        colorScale(&k, &D, ksr);
      else
        colorSetGray(&k, ksr);
      color own;
      colorScale(&own, colour, 1.0f - ksr);
      colorAddMultiply(colour, &own, &c, &k);
    }
    if (kst > 0 || alpha < 1) {
      ray straight{};
      color c;
      shadeTransmitRay(&straight, r);
      shadeTraceRay(&straight, depth - 1, &c, transmission);
      if (r->depth < 4) r->key += straight.key;
      color own, filtered;
      // This scales the mirror part as well: with ksr 0.3 and kst 0.5 the surface keeps 0.35, the
      // mirror 0.15 and the ray behind 0.5 times D.
      colorScale(&own, colour, 1.0f - kst);
      colorMultiplyScale(&filtered, &c, &D, kst);
      colorAdd(colour, &own, &filtered);
      colorMultiplyScale(transmission, transmission, &D, kst);
    }
  }
  if (behind.traced) shadeBlend(colour, &behind.colour, alpha);
  // Fog comes last, so it also covers the mirrored and transmitted parts, by the distance of this
  // hit and not the whole path.
  if (s.fogOn) shadeFogDisplay(colour, r->hit.distance);
  return 1;
}
