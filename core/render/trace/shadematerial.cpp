// The material's share of shading a point.
#include "shadematerial.h"

#include "attrtable.h"
#include "noise.h"

namespace {

// Applies a material's noise, bump and glow to a hit, and sends the reflection terms to the
// function of its class. For one hit, shadeViewTerms comes first, since the light steps read the
// masking, diffuse and index values it leaves in the shared shadeTerms. This constant is the floor
// for the light cosines, which the glossy lobe divides by.
constexpr float kNegligible = 0.0001f;

}  // namespace

void shadeApplyNoise(const attr *a, const float point[3], color *c) {
  if (!(a->flags & ATTR_NOISE)) return;
  colorScale(c, c,
             noiseTurbulence(point, a->noiseFrequency, a->noiseMagnitude,
                             static_cast<int>(a->noiseLayers)));
}

float shadeApplyBump(const attr *a, const float point[3], vec3 *normal) {
  float factor = 1.0f;
  if (a->flags & ATTR_BUMP)
    noiseBumpNormal(&normal->x, point, a->bumpWidth, a->bumpHeight, a->bumpClamp, &factor);
  return factor;
}

color shadeGlowColour(const attr *a, bool textured, const color &D) {
  color glow{0, 0, 0};
  if (!(a->flags & ATTR_GLOWS)) return glow;
  glow = a->glowRadiance;
  if (textured) {
    // The texture replaces the diffuse colour inside the glow: glow 2, diffuse 0.5 and D 0.25 give
    // 1.
    colorDivideByColor(&glow, &glow, &a->diffuse);
    colorMultiply(&glow, &glow, &D);
  }
  return glow;
}

void shadeViewTerms(int materialClass, const attr *a, float cv, bool deeper, const color *D,
                    shadeTerms *T) {
  const float t = a->specularTransmittance;
  // The three switches must be set before the dispatch, because the class functions branch on
  // depthRemains and refract.
  T->depthRemains = deeper;
  T->reflect = deeper && materialClass != SHADE_THIN;
  T->refract = deeper && materialClass != SHADE_METAL && t > 0.00001f;
  switch (materialClass) {
    case SHADE_METAL: shadeMetalView(a, cv, t, D, T); break;
    case SHADE_THIN: shadeThinView(t, D, T); break;
    default: shadeDielectricView(a, cv, t, D, T);
  }
}

void shadeLightTerms(int materialClass, const attr *a, float cv, float cl, float ch,
                     const color *D, shadeTerms *T) {
  if (cl < kNegligible) cl = kNegligible;
  if (ch < kNegligible) ch = kNegligible;
  if (materialClass == SHADE_METAL)
    shadeMetalLight(a, cv, cl, ch, D, T);
  else
    shadeDielectricLight(a, cv, cl, ch, D, T);
}
