// The material's share of shading a point, the same for the full ray
// colour, the display-mode ray colour and the material preview: solid
// noise on a colour, the bump on the normal, the glow, and the terms of
// the reflection model by material class (not exported).
#pragma once

#include "geomtypes.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "shadeterms.h"

// The colour scaled by the material's solid noise at the point; unchanged
// without ATTR_NOISE.
void shadeApplyNoise(const attr *a, const float point[3], color *c);
// The normal bent by the material's bump at the point; returns the factor
// on the incident light, 1 without ATTR_BUMP.
float shadeApplyBump(const attr *a, const float point[3], vec3 *normal);
// What a glowing material emits: its glow radiance, which follows the
// texture (D over the diffuse colour) when textured; black when it does
// not glow.
color shadeGlowColour(const attr *a, bool textured, const color &D);

// The per-view terms of the material's class at view cosine cv, after the
// caller's switches: a further bounce allowed (`deeper`), a mirror ray for
// all but the thin class, a refracted one for all but metals when the
// material lets light through.
void shadeViewTerms(int materialClass, const attr *a, float cv, bool deeper, const color *D,
                    shadeTerms *T);
// The per-light terms of a metal or dielectric for the light and half
// vector cosines cl and ch (each raised to a small positive floor first);
// the thin class has none (shadeTermsCopyDiffuse, once per hit).
void shadeLightTerms(int materialClass, const attr *a, float cv, float cl, float ch,
                     const color *D, shadeTerms *T);
