// The colour library: operations on linear, unclamped RGB colours. Every
// operation writes through its first argument, which may be the same record
// as any source.
//
// Choices where callers leave the library free:
// - colorMagnitude is the luminance 0.263 r + 0.655 g + 0.082 b;
// - colorInterreflection is 1 / (1 - rho) per channel, rho clamped to 0..0.999;
// - dividing by zero (colorDivide, or a zero component in colorDivideByColor) gives 0;
// - colorClamp clamps each component to 0..1;
// - colorDesaturate moves toward the grey of the colour's luminance;
// - colorReflect is the plain per-component product;
// - colorEqual compares exactly;
// - colorPrint writes "%g %g %g".
#pragma once

#include <cmath>
#include <cstdio>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct color {
  float r, g, b;
} color;

QV_API void colorSetGray(color *c, float v);
QV_API void colorSetRgb(color *c, const float *rgb);  // also copies: colorSetRgb(&d, &s.r)
QV_API void colorGetRgb(const color *c, float *rgb);
QV_API void colorNegate(color *d, const color *a);
QV_API void colorAdd(color *d, const color *a, const color *b);
QV_API void colorSubtract(color *d, const color *a, const color *b);
QV_API void colorAddAbs(color *d, const color *a, const color *b);  // a + |b|
QV_API void colorAverage2(color *d, const color *a, const color *b);
QV_API void colorAverage3(color *d, const color *a, const color *b, const color *c);
QV_API void colorAverage4(color *d, const color *a, const color *b, const color *c,
                          const color *e);
QV_API void colorScale(color *d, const color *a, float s);
QV_API void colorDivide(color *d, const color *a, float s);
QV_API void colorMultiply(color *d, const color *a, const color *b);
QV_API void colorDivideByColor(color *d, const color *a, const color *b);
QV_API void colorMultiplyScale(color *d, const color *a, const color *b, float s);   // a b s
QV_API void colorMultiplyDivide(color *d, const color *a, const color *b, float s);  // a b / s
QV_API void colorAddScaled(color *d, const color *a, const color *b, float s);       // a + b s
QV_API void colorAddMultiply(color *d, const color *a, const color *b, const color *c);  // a + b c
QV_API void colorAddMultiplyScaled(color *d, const color *a, const color *b, const color *c,
                                   float s);  // a + b c s
QV_API void colorReflect(color *d, const color *r, const color *e);
QV_API void colorInterreflection(color *d, const color *r);
QV_API void colorLerp(color *d, const color *a, const color *b, float t);  // a + (b - a) t
// Hexcone HSV: h in degrees (0 red, 120 green, 240 blue), s and v in 0..1.
QV_API void colorFromHsv(color *d, float h, float s, float v);
QV_API float colorMagnitude(const color *a);
QV_API void colorClamp(color *c);
// k = 0 leaves the colour, k = 1 makes it grey.
QV_API void colorDesaturate(color *c, float k);
QV_API int colorEqual(const color *a, const color *b);
QV_API void colorPrint(FILE *f, const float *rgb);

QV_EXTERN_C_END

#ifdef __cplusplus
// The weights of colorMagnitude for components held apart, in the caller's
// precision (float and double sums differ in the last bits).
inline float colorLuminance(float r, float g, float b) { return 0.263f * r + 0.655f * g + 0.082f * b; }
inline double colorLuminance(double r, double g, double b) { return 0.263 * r + 0.655 * g + 0.082 * b; }
// The same of the magnitudes, for colours that may hold negative components.
inline float colorAbsLuminance(float r, float g, float b) {
  return colorLuminance(std::fabs(r), std::fabs(g), std::fabs(b));
}
inline double colorAbsLuminance(double r, double g, double b) {
  return colorLuminance(std::fabs(r), std::fabs(g), std::fabs(b));
}
#endif
