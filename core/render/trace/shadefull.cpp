// The full ray colour (mode 0): mesh light, direct light of the
// participating lights through the reflection model, mirror and refracted
// rays, textures, glow, bump, noise and fog, on the radiometric scale.
#include <cmath>

#include "attrtable.h"
#include "elemeval.h"
#include "light.h"
#include "noise.h"
#include "ray.h"
#include "shade.h"
#include "shade_private.h"
#include "shoot.h"
#include "soltonemap.h"
#include "texsurface.h"
#include "tonemap.h"
#include "vecops.h"

namespace {

constexpr float kNegligible = 0.0001f;

using qvgeom::dot;

float maxOf(const color &c) { return shadeMaxComponent(c.r, c.g, c.b); }

// The per-view step of the material's class.
void viewTerms(int materialClass, const attr *a, float cv, float t, const color *D,
               shadeTerms *T) {
  switch (materialClass) {
    case SHADE_METAL: shadeMetalView(a, cv, t, D, T); break;
    case SHADE_THIN: shadeThinView(t, D, T); break;
    default: shadeDielectricView(a, cv, t, D, T);
  }
}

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
      float cl = dot(h.normal, L);
      if (cl < kNegligible) cl = kNegligible;
      vec3 H{L.x - r->direction.x, L.y - r->direction.y, L.z - r->direction.z};
      float length = std::sqrt(dot(H, H));
      float ch = length > 0 ? dot(h.normal, H) / length : 0.0f;
      if (ch < kNegligible) ch = kNegligible;
      if (materialClass == SHADE_METAL)
        shadeMetalLight(h.material, cv, cl, ch, D, T);
      else
        shadeDielectricLight(h.material, cv, cl, ch, D, T);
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
  colorSetGray(transmission, 0.0f);
  ShadeHit h;
  shadeHitSetup(r, &h);
  const attr *a = h.material;
  if (!a) {
    colorSetGray(colour, 0.0f);
    return 1;
  }
  const bool litTexture = (h.surface->flags & SURF_LIT_TEXTURE) != 0;
  const bool textured = s.texturesOn && (a->flags & ATTR_TEXTURE_ON);
  color D = h.diffuse;
  float alpha = 1.0f, bump = 1.0f;
  bool behindTraced = false;
  color behind{0, 0, 0}, behindTransmission;
  colorSetGray(colour, 0.0f);

  if (textured) {
    vec2 uv = shadeHitTexCoord(r);
    if (!textureColorAt(h.surface, &h.position, h.footprint, 1, &D, &uv, &alpha)) alpha = 1.0f;
    if (litTexture) {
      // The texture holds the final lit appearance on the display scale.
      const float display[3] = {D.r, D.g, D.b};
      toneMapInverse(solGetToneMap(), display, colour);
    }
    if ((a->flags & ATTR_TEXTURE_REPLACES) && alpha < 1 && depth > 0) {
      ray through{};
      rayTransmit(&through, r);
      shadeTraceRay(&through, depth - 1, &behind, &behindTransmission);
      behindTraced = true;
      if (r->depth < 4) r->key += through.key;
      if (alpha <= 0) {
        *colour = behind;
        *transmission = behindTransmission;
        return 1;
      }
      if (litTexture) {
        shadeBlend(colour, &behind, alpha);
        colorScale(transmission, &behindTransmission, 1.0f - alpha);
      }
    }
    if (litTexture) return 1;  // neither lit nor fogged
  }

  if (a->flags & ATTR_BUMP)
    noiseBumpNormal(&h.normal.x, &h.position.x, a->bumpWidth, a->bumpHeight, a->bumpClamp, &bump);
  if (a->flags & ATTR_NOISE)
    colorScale(&D, &D,
               noiseTurbulence(&h.position.x, a->noiseFrequency, a->noiseMagnitude,
                               static_cast<int>(a->noiseLayers)));
  float cv = -dot(h.normal, r->direction);
  cv = cv < -1 ? -1.0f : (cv > 1 ? 1.0f : cv);

  if (h.front && (a->flags & ATTR_GLOWS)) {
    *colour = a->glowRadiance;
    if (textured) {
      // The glow follows the texture.
      colorDivideByColor(colour, colour, &a->diffuse);
      colorMultiply(colour, colour, &D);
    }
  } else {
    colorSetGray(colour, 0.0f);
  }

  const int materialClass = shadeMaterialClass(a);
  const float t = a->specularTransmittance;
  shadeTerms T{};
  T.depthRemains = depth > 0;
  T.reflect = depth > 0 && materialClass != SHADE_THIN;
  T.refract = depth > 0 && materialClass != SHADE_METAL && t > 0.00001f;
  viewTerms(materialClass, a, cv, t, &D, &T);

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
    if (shadeWeightTop() > kNegligible && rayRefract(&refracted, r, &h.normal)) {
      color c;
      shadeTraceRay(&refracted, depth - 1, &c, transmission);
      r->key += refracted.key;
      colorAddMultiply(colour, colour, &c, &T.transmit);
      colorMultiply(transmission, transmission, &T.transmit);
    }
    shadeWeightPop();
  }
  if (behindTraced) shadeBlend(colour, &behind, alpha);
  if (s.fogOn) shadeFog(colour, r->hit.distance);
  return 1;
}
