/*
 * Does per-channel arithmetic on RGB triples: an operation reads its sources, works out three
 * floats and hands them to store, which writes the destination. Since store takes its values as
 * arguments, every source is read before the first channel is written, so operations can run in
 * place. Dividing by a caller's scalar or colour goes through quotient, which turns a zero divisor
 * into 0 rather than infinity or NaN. No state is kept between calls.
 */
#include "qvcolor.h"

#include <algorithm>
#include <cmath>

namespace {

// Results are computed into a local first, so a destination may alias a source.
inline void store(color *d, float r, float g, float b) {
  d->r = r;
  d->g = g;
  d->b = b;
}

// Only an exact zero, of either sign, is caught; a tiny divisor still divides and may overflow to
// infinity.
inline float quotient(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

}  // namespace

void colorSetGray(color *c, float v) { store(c, v, v, v); }
void colorSetRgb(color *c, const float *rgb) { store(c, rgb[0], rgb[1], rgb[2]); }

void colorGetRgb(const color *c, float *rgb) {
  // All three channels are read before the first write, so rgb may point into c itself.
  float r = c->r, g = c->g, b = c->b;
  rgb[0] = r;
  rgb[1] = g;
  rgb[2] = b;
}

void colorNegate(color *d, const color *a) { store(d, -a->r, -a->g, -a->b); }

void colorAdd(color *d, const color *a, const color *b) {
  store(d, a->r + b->r, a->g + b->g, a->b + b->b);
}

void colorSubtract(color *d, const color *a, const color *b) {
  store(d, a->r - b->r, a->g - b->g, a->b - b->b);
}

void colorAddAbs(color *d, const color *a, const color *b) {
  store(d, a->r + std::fabs(b->r), a->g + std::fabs(b->g), a->b + std::fabs(b->b));
}

void colorAverage2(color *d, const color *a, const color *b) {
  store(d, (a->r + b->r) / 2, (a->g + b->g) / 2, (a->b + b->b) / 2);
}

void colorAverage3(color *d, const color *a, const color *b, const color *c) {
  store(d, (a->r + b->r + c->r) / 3, (a->g + b->g + c->g) / 3, (a->b + b->b + c->b) / 3);
}

void colorAverage4(color *d, const color *a, const color *b, const color *c, const color *e) {
  store(d, (a->r + b->r + c->r + e->r) / 4, (a->g + b->g + c->g + e->g) / 4,
        (a->b + b->b + c->b + e->b) / 4);
}

void colorScale(color *d, const color *a, float s) { store(d, a->r * s, a->g * s, a->b * s); }

void colorDivide(color *d, const color *a, float s) {
  store(d, quotient(a->r, s), quotient(a->g, s), quotient(a->b, s));
}

void colorMultiply(color *d, const color *a, const color *b) {
  store(d, a->r * b->r, a->g * b->g, a->b * b->b);
}

void colorDivideByColor(color *d, const color *a, const color *b) {
  store(d, quotient(a->r, b->r), quotient(a->g, b->g), quotient(a->b, b->b));
}

void colorMultiplyScale(color *d, const color *a, const color *b, float s) {
  store(d, a->r * b->r * s, a->g * b->g * s, a->b * b->b * s);
}

void colorMultiplyDivide(color *d, const color *a, const color *b, float s) {
  store(d, quotient(a->r * b->r, s), quotient(a->g * b->g, s), quotient(a->b * b->b, s));
}

void colorAddScaled(color *d, const color *a, const color *b, float s) {
  store(d, a->r + b->r * s, a->g + b->g * s, a->b + b->b * s);
}

void colorAddMultiply(color *d, const color *a, const color *b, const color *c) {
  store(d, a->r + b->r * c->r, a->g + b->g * c->g, a->b + b->b * c->b);
}

void colorAddMultiplyScaled(color *d, const color *a, const color *b, const color *c, float s) {
  store(d, a->r + b->r * c->r * s, a->g + b->g * c->g * s, a->b + b->b * c->b * s);
}

void colorReflect(color *d, const color *r, const color *e) { colorMultiply(d, r, e); }

void colorInterreflection(color *d, const color *r) {
  // This is the sum of 1 + rho + rho^2 + ... for endless bounces. The 0.999 cap keeps the divisor
  // above zero.
  auto factor = [](float rho) { return 1.0f / (1.0f - std::clamp(rho, 0.0f, 0.999f)); };
  store(d, factor(r->r), factor(r->g), factor(r->b));
}

void colorLerp(color *d, const color *a, const color *b, float t) {
  // t is not limited to 0..1: t = 2 gives 2b - a, which lies past b.
  store(d, a->r + (b->r - a->r) * t, a->g + (b->g - a->g) * t, a->b + (b->b - a->b) * t);
}

void colorFromHsv(color *d, float h, float s, float v) {
  // Without saturation the hue has no effect, and a negative s counts as grey too.
  if (s <= 0.0f) {
    store(d, v, v, v);
    return;
  }
  // fmod keeps the sign of h, so -60 stays -60 and needs the 360 added to become 300.
  float hue = std::fmod(h, 360.0f);
  if (hue < 0.0f) hue += 360.0f;
  hue /= 60.0f;
  int sector = static_cast<int>(hue);
  // f is the position inside the 60 degree sector. For h = 90 and s = v = 1, hue is 1.5, sector 1
  // and f 0.5, which gives p = 0, q = 0.5 and the colour (0.5, 1, 0).
  float f = hue - sector;
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * f);
  float t = v * (1.0f - s * (1.0f - f));
  // A tiny negative h can round up to exactly 360 in the addition above, giving sector 6; the
  // remainder folds it back to 0.
  switch (sector % 6) {
    case 0: store(d, v, t, p); break;
    case 1: store(d, q, v, p); break;
    case 2: store(d, p, v, t); break;
    case 3: store(d, p, q, v); break;
    case 4: store(d, t, p, v); break;
    default: store(d, v, p, q); break;
  }
}

// The sum is signed, so negative channels can make the result zero or negative.
float colorMagnitude(const color *a) { return colorLuminance(a->r, a->g, a->b); }

void colorClamp(color *c) {
  store(c, std::clamp(c->r, 0.0f, 1.0f), std::clamp(c->g, 0.0f, 1.0f),
        std::clamp(c->b, 0.0f, 1.0f));
}

void colorDesaturate(color *c, float k) {
  // The luminance weights sum to 1, so moving toward this grey keeps the luminance for any k, up
  // to rounding.
  float grey = colorMagnitude(c);
  store(c, c->r + (grey - c->r) * k, c->g + (grey - c->g) * k, c->b + (grey - c->b) * k);
}

int colorEqual(const color *a, const color *b) {
  // A NaN channel makes a colour unequal even to itself, while 0 and -0 compare equal.
  return a->r == b->r && a->g == b->g && a->b == b->b;
}

void colorPrint(FILE *f, const float *rgb) { std::fprintf(f, "%g %g %g", rgb[0], rgb[1], rgb[2]); }
