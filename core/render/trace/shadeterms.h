// The reflection model of ray-traced shading: three material classes
// (dielectric, thin, metal), each with a per-view set-up that fills the
// weights of the mirror and refracted rays and of the mesh light, and a
// per-light step that gives the reflectance for one light's irradiance.
// Also the path-weight stack that prunes secondary rays of negligible
// weight, and the fog both ray colour functions apply.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Entries the path-weight stack holds.
#define SHADE_WEIGHT_STACK 256

// What one shaded hit reflects; filled by the per-view and per-light steps.
// A class leaves the fields it does not write as they were.
typedef struct shadeTerms {
  color mirror;              // weight of the mirror-reflected ray's colour
  color transmit;            // weight of the refracted ray's colour, and the transmission filter
  color ambientReflectance;  // factor on the incident light of the element mesh
  color diffuse;             // diffuse part of the per-light reflectance (dielectric, thin)
  color lightBrdf;           // the reflectance applied to the current light's irradiance
  float eta[3];              // per-channel refraction index (metals)
  float fresnelView;         // Fresnel reflectance at the view angle
  float maskView;            // masking term at the view angle
  int32_t depthRemains;      // set by the caller: a further bounce is allowed
  int32_t reflect;           // set by the caller: a mirror ray will be traced
  int32_t refract;           // set by the caller: a refracted ray will be traced
} shadeTerms;

// Material classes, from the attr flags.
enum {
  SHADE_DIELECTRIC = 0,
  SHADE_THIN = 1,   // ATTR_NO_REFRACTION without ATTR_METAL
  SHADE_METAL = 2,  // ATTR_METAL
};

// The class of the material (dielectric for null).
QV_API int shadeMaterialClass(const attr *a);

// ---- Terms ----

// Unpolarised Fresnel reflectance of a dielectric of index eta at cosine c
// (a negative c: the ray leaves the material); 1 at total internal reflection.
QV_API float shadeFresnelDielectric(float eta, float c);
// Per-channel reflectance of a conductor of extinction 0.5 at cosine c.
QV_API void shadeFresnelMetal(const float eta[3], float c, float out[3]);
// The per-channel index of a conductor whose normal reflectance is the
// colour (each channel taken within 0.01..0.99).
QV_API void shadeMetalIndex(const color *reflectance, float out[3]);
// Masking of microfacets of slope roughness m at cosine c.
QV_API float shadeMasking(float m, float c);
// Attenuation of the mirror component for roughness height sigma at cosine c.
QV_API float shadeRoughnessAttenuation(float sigma, float c);
// The largest of three values.
QV_API float shadeMaxComponent(float a, float b, float c);

// ---- Per view and per light ----
//
// cv = N . V, cl = N . L, ch = N . H for the shading normal N, the
// direction V to the eye, L to the light and H halfway between; D the
// diffuse colour after texture and noise; t the material's transmission.
// The glossy lobe is 0 for a view at or below the shading plane (cv <= 0).

QV_API void shadeDielectricView(const attr *a, float cv, float t, const color *D, shadeTerms *T);
QV_API void shadeThinView(float t, const color *D, shadeTerms *T);
// t is not read.
QV_API void shadeMetalView(const attr *a, float cv, float t, const color *D, shadeTerms *T);
QV_API void shadeDielectricLight(const attr *a, float cv, float cl, float ch, const color *D,
                                 shadeTerms *T);
QV_API void shadeMetalLight(const attr *a, float cv, float cl, float ch, const color *D,
                            shadeTerms *T);
// lightBrdf = diffuse (the thin class, once per hit).
QV_API void shadeTermsCopyDiffuse(shadeTerms *T);

// ---- Path weights ----

// Pushes w times the top (w on an empty stack); nothing on a full stack.
QV_API void shadeWeightPush(float w);
// Drops the top entry, when there is one.
QV_API void shadeWeightPop(void);
// The top entry, 1.0 when empty.
QV_API float shadeWeightTop(void);

// ---- Fog ----

// Mixes the fog colour of the shading run (radiometric / display scale)
// into the colour by the fog function at the distance.
QV_API void shadeFog(color *colour, float distance);
QV_API void shadeFogDisplay(color *colour, float distance);

QV_EXTERN_C_END
