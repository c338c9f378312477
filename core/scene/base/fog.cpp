/*
 * Keeps the fog's function, colour and density in file-level variables, with the two numbers
 * forced into range as they are set.
 */
#include "fog.h"

#include <cmath>

namespace {
int fogFunction = 0;
color fogColor = {1.0f, 1.0f, 1.0f};
float fogDensity = 0.0f;
}  // namespace

void fogSetFunction(int f) { fogFunction = (f >= 0 && f <= 3) ? f : 0; }
int fogGetFunction(void) { return fogFunction; }
void fogSetColor(const color *c) { fogColor = *c; }
void fogGetColor(color *c) { *c = fogColor; }

void fogSetDensity(float d) {
  // A NaN would fail both range tests and be stored.
  if (std::isnan(d) || d < 0.0f) fogDensity = 0.0f;
  else if (d > 1.0f) fogDensity = 1.0f;
  else fogDensity = d;
}

float fogGetDensity(void) { return fogDensity; }

double fogGetEffectiveDensity(void) {
  if (fogDensity <= 0.0f) return 0.0;
  double d = fogDensity;
  // A density of 0.5 gives 0.25, and 1 gives 2.
  return 2.0 * d * d * d;
}
