// The reflection model, the path-weight stack and fog of ray-traced shading.
#include "shadeterms.h"

#include <cmath>
#include <numbers>

#include "attrtable.h"
#include "geompi.h"
#include "shade_private.h"

namespace {

using qvgeom::kPiF;

// The roughness terms attrSetMaterial derives from K_sr.
float sigmaOf(const attr *a) { return a->specularTerms[0]; }
// Used as the microfacet slope m by the masking and the slope distribution.
float slopeOf(const attr *a) { return a->specularTerms[1]; }
float metalDiffuseOf(const attr *a) { return a->specularTerms[2]; }

// Beckmann-like distribution of microfacet slopes at the half-vector cosine.
float slopeDistribution(float m, float ch) {
  // The small addend keeps the divisor above zero for a perfectly smooth material.
  float m2 = m * m + 0.000001f;
  float ch2 = ch * ch;
  // With m = 0.1 the value is about 99 at ch = 1 and practically 0 at ch = 0.9. The caller must
  // keep ch above zero.
  return std::exp(-((1.0001f - ch2) / ch2) / m2) / (ch2 * ch2 * m2);
}

// The geometric part of the glossy lobe that both classes share.
float glossFactor(const attr *a, float cv, float cl, float ch, const shadeTerms *T) {
  // Returning early avoids dividing by cv. Beyond this point maskView must already hold the value
  // from the per-view step.
  if (cv <= 0) return 0.0f;
  float m = slopeOf(a);
  return slopeDistribution(m, ch) * (shadeMasking(m, cl) / cl) * (T->maskView / cv) / kPiF;
}

void grey(color *c, float v) { colorSetGray(c, v); }

}  // namespace

int shadeMaterialClass(const attr *a) {
  if (!a) return SHADE_DIELECTRIC;
  if (a->flags & ATTR_METAL) return SHADE_METAL;
  return (a->flags & ATTR_NO_REFRACTION) ? SHADE_THIN : SHADE_DIELECTRIC;
}

float shadeFresnelDielectric(float eta, float c) {
  // A ray leaving the material sees the inverse index, so 1.5 becomes 0.667.
  if (c < 0) {
    eta = 1.0f / eta;
    c = -c;
  }
  // g is the squared cosine of the refracted ray. For index 1.5 and c = -0.6 it is 1 - 0.64 /
  // 0.444 = -0.44, so no ray gets out and the reflectance is 1.
  float g = 1.0f - (1.0f - c * c) / (eta * eta);
  if (g < 0.0001f) return 1.0f;
  float s = std::sqrt(g);
  float a = (c - eta * s) / (eta * s + c);
  float b = (eta * c - s) / (eta * c + s);
  // The mean of both polarisations; index 1.5 at c = 1 gives a = -0.2 and b = 0.2, so 0.04.
  return (a * a + b * b) / 2.0f;
}

void shadeFresnelMetal(const float eta[3], float c, float out[3]) {
  float c2 = c * c;
  c = std::fabs(c);
  for (int i = 0; i < 3; ++i) {
    float A = eta[i] * eta[i] + 0.25f;  // extinction 0.5, squared
    float B = 2.0f * c * eta[i];
    float rs = (A - B + c2) / (A + B + c2);
    float rp = (A * c2 - B + 1.0f) / (A * c2 + B + 1.0f);
    out[i] = (rs + rp) / 2.0f;
  }
}

void shadeMetalIndex(const color *reflectance, float out[3]) {
  const float rgb[3] = {reflectance->r, reflectance->g, reflectance->b};
  for (int i = 0; i < 3; ++i) {
    // The upper limit keeps a above zero, since a reflectance of 1 would divide by zero below.
    float R = rgb[i] < 0.01f ? 0.01f : (rgb[i] > 0.99f ? 0.99f : rgb[i]);
    // a n^2 + b n + 1.25 a = 0: the conductor of extinction 0.5 with normal reflectance R.
    float a = 1.0f - R, b = -2.0f * (1.0f + R);
    float disc = b * b - 5.0f * a * a;
    // The larger root is taken: R = 0.5 gives about 5.78. Below R of about 0.056 no real index
    // reflects so little, and the vertex of the parabola serves instead, 1.02 for R = 0.01.
    out[i] = disc > 0 ? (std::sqrt(disc) - b) / (2.0f * a) : -b / (2.0f * a);
  }
}

float shadeMasking(float m, float c) {
  float x = std::fabs(c);
  // The 1.0001 keeps the square root above zero at c = 1. A large u, from a smooth surface or a
  // steep view, brings the masking close to 1.
  float u = x / std::sqrt(1.0001f - x * x) / m;
  float A = 1.0f - std::exp(-u) / 2.0f;
  return A / (A + 1.0f / (2.0f * std::sqrt(kPiF) * u));
}

float shadeRoughnessAttenuation(float sigma, float c) {
  float x = 4.0f * kPiF * sigma * c;
  return std::exp(-3.4293551f * x * x);  // 1 / 0.54^2
}

float shadeMaxComponent(float a, float b, float c) {
  float m = a > b ? a : b;
  return m > c ? m : c;
}

void shadeDielectricView(const attr *a, float cv, float t, const color *D, shadeTerms *T) {
  float eta = a->refractionIndex;
  float Gv = shadeMasking(slopeOf(a), cv);
  float Fv = shadeFresnelDielectric(eta, cv);
  T->maskView = Gv;
  T->fresnelView = Fv;
  // SG is the share of light handled as a sharp mirror. Without a further bounce it stays 0, so
  // the whole reflection goes into the ambient reflectance instead of being lost.
  float SG = 0.0f;
  if (T->depthRemains) {
    SG = shadeRoughnessAttenuation(sigmaOf(a), cv) * Gv * Gv;
    grey(&T->mirror, SG * Fv);
  }
  // This is the cosine of half the view angle: cv = 0.5, or 60 degrees, gives 0.866, or 30
  // degrees.
  float Fh = shadeFresnelDielectric(eta, std::sqrt((cv + 1.0f) / 2.0f));
  grey(&T->ambientReflectance, (1.0f - SG) * Fh / kPiF);
  if (T->refract) {
    color rest;
    // transmit serves as a scratch value for the diffuse sum here and gets its final weight below.
    grey(&T->transmit, (1.0f - Fv) * SG);
    grey(&rest, (1.0f - SG) * (1.0f - Fh));
    colorAdd(&T->diffuse, &T->transmit, &rest);
    colorMultiplyScale(&T->diffuse, &T->diffuse, D, (1.0f - t) / kPiF);
    colorAdd(&T->ambientReflectance, &T->ambientReflectance, &T->diffuse);
    // What the mirror does not take passes, filtered by D x t: the
    // roughness that dims a small K_sr's mirror must not dim clear glass.
    grey(&T->transmit, 1.0f - SG * Fv);
    colorMultiplyScale(&T->transmit, &T->transmit, D, t);
  } else {
    colorScale(&T->diffuse, D, (1.0f - Fh) / kPiF);
    colorAdd(&T->ambientReflectance, &T->ambientReflectance, &T->diffuse);
  }
}

void shadeThinView(float t, const color *D, shadeTerms *T) {
  // With t = 0.3 the diffuse part keeps 0.7 and the ray behind takes 0.3. When no ray will be
  // traced, the diffuse part keeps everything, even for t above 0.
  if (T->refract) {
    colorScale(&T->diffuse, D, (1.0f - t) / kPiF);
    colorScale(&T->transmit, D, t);
  } else {
    colorScale(&T->diffuse, D, 1.0f / kPiF);
  }
  T->ambientReflectance = T->diffuse;
}

void shadeMetalView(const attr *a, float cv, float, const color *D, shadeTerms *T) {
  float Gv = shadeMasking(slopeOf(a), cv);
  T->maskView = Gv;
  shadeMetalIndex(D, T->eta);  // the diffuse colour is the metal's normal reflectance
  float Fv[3], Fh[3];
  shadeFresnelMetal(T->eta, cv, Fv);
  float SG = T->depthRemains ? shadeRoughnessAttenuation(sigmaOf(a), cv) * Gv * Gv : 0.0f;
  // With SG at 0 this writes a black mirror, whereas the dielectric leaves the field untouched
  // when no bounce remains.
  T->mirror = color{Fv[0] * SG, Fv[1] * SG, Fv[2] * SG};
  grey(&T->transmit, 0.0f);
  shadeFresnelMetal(T->eta, std::sqrt((1.0f + cv) / 2.0f), Fh);
  float k = (1.0f - SG) / kPiF;
  T->ambientReflectance = color{Fh[0] * k, Fh[1] * k, Fh[2] * k};
}

void shadeDielectricLight(const attr *a, float cv, float cl, float ch, const color *,
                          shadeTerms *T) {
  // Fresnel is taken at the half vector because the facets that mirror L towards V face along H.
  float F = shadeFresnelDielectric(a->refractionIndex, ch);
  color gloss;
  grey(&gloss, F * glossFactor(a, cv, cl, ch, T));
  // The diffuse part comes from the per-view step, so that step has to run first for this hit.
  colorAdd(&T->lightBrdf, &gloss, &T->diffuse);
}

void shadeMetalLight(const attr *a, float cv, float cl, float ch, const color *D,
                     shadeTerms *T) {
  float F[3];
  // eta is the index that shadeMetalView stored for this hit.
  shadeFresnelMetal(T->eta, ch, F);
  float g = glossFactor(a, cv, cl, ch, T);
  color gloss{F[0] * g, F[1] * g, F[2] * g};
  colorAddScaled(&T->lightBrdf, &gloss, D, metalDiffuseOf(a) / kPiF);
}

void shadeTermsCopyDiffuse(shadeTerms *T) { T->lightBrdf = T->diffuse; }

void shadeWeightPush(float w) {
  ShadeState &s = shadeState;
  if (s.weightCount >= SHADE_WEIGHT_STACK) return;
  // Each entry holds the product of the whole path: pushing 0.5 and then 0.4 leaves 0.2 on top, so
  // one read gives the weight of the current ray.
  s.weights[s.weightCount] = s.weightCount ? w * s.weights[s.weightCount - 1] : w;
  ++s.weightCount;
}

void shadeWeightPop(void) {
  if (shadeState.weightCount > 0) --shadeState.weightCount;
}

float shadeWeightTop(void) {
  const ShadeState &s = shadeState;
  return s.weightCount ? s.weights[s.weightCount - 1] : 1.0f;
}

namespace {

float fogFraction(float z) {
  const ShadeState &s = shadeState;
  float f;
  switch (s.fogFunction) {
    case 1: {
      float range = s.farPlane - s.nearPlane;
      // Linear fog: planes at 1 and 11 give a half at z = 5. An empty or inverted range gives no
      // fog.
      f = range <= 0 ? 0.0f : z / range;
      break;
    }
    case 2: f = 1.0f - std::exp(-s.fogDensity * z); break;
    case 3: {
      // Squaring thins the fog nearby: with density 0.1 at z = 5 this gives 0.22, where function 2
      // gives 0.39. Both reach 0.63 at z = 10.
      float dz = s.fogDensity * z;
      f = 1.0f - std::exp(-dz * dz);
      break;
    }
    default: f = 0.0f;
  }
  // Linear fog exceeds 1 beyond the plane range, and the clamp stops the mix from overshooting the
  // fog colour.
  return f < 0 ? 0.0f : (f > 1 ? 1.0f : f);
}

}  // namespace

void shadeFog(color *colour, float distance) {
  colorLerp(colour, colour, &shadeState.fogColour, fogFraction(distance));
}

void shadeFogDisplay(color *colour, float distance) {
  colorLerp(colour, colour, &shadeState.fogDisplayColour, fogFraction(distance));
}
