// The tone map's exposure, its application and its inverse.
#include "tonemap.h"

#include <cmath>
#include <cstdlib>

#include "geompi.h"
#include "qvcolor.h"

namespace {

using qvgeom::kPi;
// The bytes of one record as the memory statistics count it.
constexpr int kRecordBytes = 28;
// Floor of the denominators, so that no mapping divides by 0 or by a negative number.
constexpr double kMinDenominator = 1e-7;

// Goes up in toneMapCreate only after the allocation succeeds and down in toneMapFree only for a
// non-null map, so it stays equal to the records in use.
int liveToneMaps = 0;

double luminance(double r, double g, double b) {
  return colorAbsLuminance(r, g, b);
}

}  // namespace

toneMap *toneMapCreate(void) {
  toneMap *t = static_cast<toneMap *>(std::malloc(sizeof(toneMap)));
  if (!t) return nullptr;
  ++liveToneMaps;
  // malloc leaves the record unset; this call writes all seven fields, the derived ones included.
  toneMapSet(t, 50.0f, 50.0f, 0, 0);
  return t;
}

void toneMapFree(toneMap *t) {
  if (!t) return;
  std::free(t);
  --liveToneMaps;
}

void toneMapSet(toneMap *t, float brightness, float contrast, int naturalLightOn, int exterior) {
  if (!t) return;
  t->brightness = brightness;
  t->contrast = contrast;
  t->naturalLightOn = naturalLightOn;
  t->exterior = exterior;
  float userBrightness = brightness < 0.0f ? 0.0f : static_cast<float>(0.7 * brightness);
  // Natural light seen from outside is a hundred times brighter: expose less.
  double exposureDecades = naturalLightOn && exterior ? 4.0 : 2.0;
  // 50 - 20 x 2 = 10, and 10 x 0.45 + 1 = 5.5, the constant factor in every key.
  double keyFactor = (50.0 - 20.0 * 2.0) * double(0.45f) + 1.0;
  // Each 20 units of userBrightness multiply the key by ten, and the exterior daylight setting
  // divides it by a hundred. Brightness 50 gives 35, an exponent of 1.75 - 5 - 2 + 2 = -3.25.
  double key = std::pow(10.0, 0.05 * userBrightness - 5.0 - exposureDecades + 2.0) * keyFactor;
  double offset = 0.02 * contrast;
  t->offset = static_cast<float>(offset);
  t->scale = static_cast<float>((offset + 1.0) * key);
  t->luminanceWeight = static_cast<float>(key * kPi);
}

void toneMapSetBrightness(toneMap *t, float brightness) {
  if (t) toneMapSet(t, brightness, t->contrast, t->naturalLightOn, t->exterior);
}

void toneMapSetContrast(toneMap *t, float contrast) {
  if (t) toneMapSet(t, t->brightness, contrast, t->naturalLightOn, t->exterior);
}

void toneMapSetNaturalLight(toneMap *t, int on) {
  if (t) toneMapSet(t, t->brightness, t->contrast, on, t->exterior);
}

void toneMapSetExterior(toneMap *t, int exterior) {
  if (t) toneMapSet(t, t->brightness, t->contrast, t->naturalLightOn, exterior);
}

float toneMapGetBrightness(const toneMap *t) { return t ? t->brightness : 0.0f; }
float toneMapGetContrast(const toneMap *t) { return t ? t->contrast : 0.0f; }
int toneMapGetNaturalLight(const toneMap *t) { return t ? t->naturalLightOn : 0; }
int toneMapGetExterior(const toneMap *t) { return t ? t->exterior : 0; }

void toneMapApply(const toneMap *t, const color *c, float out[3]) {
  if (!out) return;
  if (!t || !c) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  double denominator = luminance(c->r, c->g, c->b) * t->luminanceWeight + t->offset;
  // A contrast of 0 (black) or below (anything dark) would give NaN or inf.
  if (denominator <= 0.0) denominator = kMinDenominator;
  // One factor serves all three channels, so their ratios and signs survive and black stays black.
  double f = t->scale / denominator;
  out[0] = static_cast<float>(c->r * f);
  out[1] = static_cast<float>(c->g * f);
  out[2] = static_cast<float>(c->b * f);
}

void toneMapInverse(const toneMap *t, const float d[3], color *out) {
  if (!out) return;
  if (!t || !d) {
    out->r = out->g = out->b = 0.0f;
    return;
  }
  // The display luminance is D = L scale / (L luminanceWeight + offset). Solved for L this gives L
  // = D offset / (scale - D luminanceWeight), hence this denominator and the factor below.
  double denominator = t->scale - luminance(d[0], d[1], d[2]) * t->luminanceWeight;
  if (denominator <= kMinDenominator) denominator = kMinDenominator;
  // With contrast 0 the offset is 0 and the result is black: the forward mapping then keeps only
  // the channel ratios, so the luminance cannot be recovered.
  double f = t->offset / denominator;
  out->r = static_cast<float>(d[0] * f);
  out->g = static_cast<float>(d[1] * f);
  out->b = static_cast<float>(d[2] * f);
}

int toneMapMemoryUsed(void) { return liveToneMaps * kRecordBytes; }
