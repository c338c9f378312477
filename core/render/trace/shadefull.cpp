// The full ray colour (mode 0): mesh light, direct light of the
// participating lights through the reflection model, mirror and refracted
// rays, textures, glow, bump, noise and fog, on the radiometric scale.
#include <cmath>

#include "attrtable.h"
#include "elemeval.h"
#include "light.h"
#include "ray.h"
#include "shade.h"
#include "shade_private.h"
#include "shadematerial.h"
#include "shoot.h"
#include "soltonemap.h"
#include "texsurface.h"
#include "tonemap.h"
#include "vecops.h"

namespace {

constexpr float kNegligible = 0.0001f;

using qvgeom::dot;

float maxOf(const color &c) { return shadeMaxComponent(c.r, c.g, c.b); }

// Direct light of the participating lights at a front hit.
void addDirectLight(const ray *r, const ShadeHit &h, int materialClass, float cv,
                    const color *D, shadeTerms *T, color *colour) {
  const ShadeState &s = shadeState;
  if (materialClass == SHADE_THIN) shadeTermsCopyDiffuse(T);
  for (int i = 0; i < s.lightCount; ++i) {
    light *l = s.lights[i];
    if (materialClass != SHADE_THIN) {
      vec3 L;
      lightDirectionFrom(l, &h.position, &L);
      vec3 H{L.x - r->direction.x, L.y - r->direction.y, L.z - r->direction.z};
      float length = std::sqrt(dot(H, H));
      float ch = length > 0 ? dot(h.normal, H) / length : 0.0f;
      shadeLightTerms(materialClass, h.material, cv, dot(h.normal, L), ch, D, T);
    }
    if (shadeWeightTop() * maxOf(T->lightBrdf) <= kNegligible) continue;
    color irradiance;
    if (radLightIrradianceAt(l, h.surface, &h.position, &h.normal, &irradiance))
      colorAddMultiply(colour, colour, &irradiance, &T->lightBrdf);
  }
}

}  // namespace

int shadeRayColorFull(ray *r, int depth, color *colour, color *transmission) {
  const ShadeState &s = shadeState;
  // Only the primary ray and the rays one level below it carry keys.
  r->key = s.weightCount < 2 ? shadeSurfaceKey(r->hit.surface) : 0u;
  if (!r->hit.surface) {
    colorSetGray(transmission, 1.0f);
    *colour = s.background;
    return 0;
  }
  ShadeHit h;
  if (!shadeBeginHit(r, &h, colour, transmission)) return 1;
  const attr *a = h.material;
  const bool litTexture = (h.surface->flags & SURF_LIT_TEXTURE) != 0;
  const bool textured = s.texturesOn && (a->flags & ATTR_TEXTURE_ON);
  color D = h.diffuse;
  float alpha = 1.0f;
  ShadeBehind behind;
  colorSetGray(colour, 0.0f);

  if (textured) {
    vec2 uv = shadeHitTexCoord(r);
    if (!textureColorAt(h.surface, &h.position, h.footprint, 1, &D, &uv, &alpha)) alpha = 1.0f;
    if (litTexture) {
      // The texture holds the final lit appearance on the display scale.
      const float display[3] = {D.r, D.g, D.b};
      toneMapInverse(solGetToneMap(), display, colour);
    }
    if ((a->flags & ATTR_TEXTURE_REPLACES) && alpha < 1 && depth > 0 &&
        shadeSeeThrough(r, depth, alpha, litTexture, &behind, colour, transmission))
      return 1;
    if (litTexture) return 1;  // neither lit nor fogged
  }

  const float bump = shadeApplyBump(a, &h.position.x, &h.normal);
  shadeApplyNoise(a, &h.position.x, &D);
  float cv = -dot(h.normal, r->direction);
  cv = cv < -1 ? -1.0f : (cv > 1 ? 1.0f : cv);
  *colour = h.front ? shadeGlowColour(a, textured, D) : color{0, 0, 0};

  const int materialClass = shadeMaterialClass(a);
  // A pane has air on both sides: seen from either, it bends nothing and
  // mirrors as from the front.
  const bool pane = materialClass == SHADE_DIELECTRIC && depth > 0 &&
                    a->specularTransmittance > 0.00001f && shadeHitIsPane(r, h);
  shadeTerms T{};
  shadeViewTerms(materialClass, a, pane && cv < 0 ? -cv : cv, depth > 0, &D, &T);

  if (h.front) {
    color E;
    elemPointColor(&r->hit, &E);
    if (s.ambientOn) colorAdd(&E, &E, &s.ambient);
    color reflected;
    colorMultiplyScale(&reflected, &T.ambientReflectance, &E, bump);
    colorAdd(colour, colour, &reflected);
    if (s.lightsOn && !(h.surface->flags & SURF_EXCLUDED))
      addDirectLight(r, h, materialClass, cv, &D, &T, colour);
  }

  if (T.reflect) {
    shadeWeightPush(maxOf(T.mirror));
    if (shadeWeightTop() > kNegligible) {
      ray mirrored{};
      color c, unused;
      rayReflect(&mirrored, r, &h.normal);
      shadeTraceRay(&mirrored, depth - 1, &c, &unused);
      r->key += mirrored.key;
      colorAddMultiply(colour, colour, &c, &T.mirror);
    }
    shadeWeightPop();
  }
  if (T.refract) {
    shadeWeightPush(maxOf(T.transmit));
    ray refracted{};
    // A solid bends the ray, or reflects it whole inside; a pane passes it on.
    bool passes = true;
    if (pane)
      rayTransmit(&refracted, r);
    else
      passes = rayRefract(&refracted, r, &h.normal) != 0;
    if (shadeWeightTop() > kNegligible && passes) {
      color c;
      shadeTraceRay(&refracted, depth - 1, &c, transmission);
      r->key += refracted.key;
      colorAddMultiply(colour, colour, &c, &T.transmit);
      colorMultiply(transmission, transmission, &T.transmit);
    }
    shadeWeightPop();
  }
  if (behind.traced) shadeBlend(colour, &behind.colour, alpha);
  if (s.fogOn) shadeFog(colour, r->hit.distance);
  return 1;
}
