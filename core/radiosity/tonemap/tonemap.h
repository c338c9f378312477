// The tone map: the exposure that turns radiometric colours into display
// values, steered by brightness, contrast and the natural-light flags.
//   display = colour x scale / (L x luminanceWeight + offset),
//   L = 0.263 |R| + 0.655 |G| + 0.082 |B|.
#pragma once

#include "qvapi.h"
#include "qvcolor.h"

QV_EXTERN_C_BEGIN

typedef struct toneMap {
  int naturalLightOn;     // 1 when sun and sky are on
  int exterior;           // 1 for the exterior natural-light setting
  float brightness;       // user brightness b (default 50)
  float contrast;         // user contrast c (default 50)
  float scale;            // (offset + 1) k, k the exposure key of the brightness
  float luminanceWeight;  // k pi
  float offset;           // 0.02 c
} toneMap;

// A new tone map with brightness 50, contrast 50 and both flags 0; null when
// memory is short.
QV_API toneMap *toneMapCreate(void);
// Frees a tone map; nothing for null.
QV_API void toneMapFree(toneMap *t);
// Stores the four inputs and recomputes the derived fields; nothing for null.
QV_API void toneMapSet(toneMap *t, float brightness, float contrast, int naturalLightOn,
                       int exterior);
// Change one input and recompute; nothing for null.
QV_API void toneMapSetBrightness(toneMap *t, float brightness);
QV_API void toneMapSetContrast(toneMap *t, float contrast);
QV_API void toneMapSetNaturalLight(toneMap *t, int on);
QV_API void toneMapSetExterior(toneMap *t, int exterior);
// The stored inputs; 0 for null.
QV_API float toneMapGetBrightness(const toneMap *t);
QV_API float toneMapGetContrast(const toneMap *t);
QV_API int toneMapGetNaturalLight(const toneMap *t);
QV_API int toneMapGetExterior(const toneMap *t);
// out = the display colour of c, unclamped, signs kept; black for a null map.
QV_API void toneMapApply(const toneMap *t, const color *c, float out[3]);
// out = the radiometric colour that toneMapApply maps onto d; black for a null map.
QV_API void toneMapInverse(const toneMap *t, const float d[3], color *out);
// Bytes held by the live tone maps (28 each).
QV_API int toneMapMemoryUsed(void);

// ---- Display colour mapping of traced and baked samples ----

// The mapping switch (on at load): whether samples go through the tone map.
QV_API void displaySetColorMapping(int on);
// Takes the solution's tone map for one traced image or baking run, and
// gives the ray tracer the display background mapped back through it
// (black without a tone map), so that a miss shows the display background.
QV_API void displayColorMappingBegin(void);
// Forgets the tone map the begin took.
QV_API void displayColorMappingEnd(void);
// The image colour of a sample: unchanged with the switch off or in a
// display shading mode (not 0); otherwise tone-mapped (black outside a
// begin/end bracket) with every channel above 1 made 1.
QV_API void displayMapColor(float out[3], const color *c);

QV_EXTERN_C_END
