/*
 * Keeps the process-wide tolerances and compares lengths against them. Each setter also refreshes
 * the values derived from its tolerance, so the comparisons read them ready-made. The state is one
 * plain static without a lock, so a change affects all later comparisons in the process.
 */
#include <algorithm>
#include <cmath>

#include "geomvec.h"

namespace {

// The tolerances with the derived values that the tests use, kept together so
// that a setter recomputes them once. Static data: no code runs at load.
struct geomTolerances {
  float distance;
  float angle;
  float angleCos;
  float angleOneMinusCos;
  float relative;
  float relativeTwice;      // 2 r
  float relativeOnePlusSq;  // 1 + r^2
};

constinit geomTolerances tolerances = {
    0.0005f, 0.0017453290f, 0.99999845f, 1.523e-6f, 0.01f, 0.02f, 1.0001f,
};

}  // namespace

void geomSetDistanceTol(float d) { tolerances.distance = d; }

float geomGetDistanceTol(void) { return tolerances.distance; }

void geomSetAngleTol(float a) {
  tolerances.angle = a;
  tolerances.angleCos = std::cos(a);
  // Taken from the rounded float cosine, so for very small angles it is coarser than the constant
  // the table starts with.
  tolerances.angleOneMinusCos = 1.0f - tolerances.angleCos;
}

float geomGetAngleTol(void) { return tolerances.angle; }

float geomGetAngleCos(void) { return tolerances.angleCos; }

float geomGetAngleOneMinusCos(void) { return tolerances.angleOneMinusCos; }

void geomSetRelativeTol(float r) {
  r = std::clamp(r, 0.0f, 1.0f);
  tolerances.relative = r;
  tolerances.relativeTwice = 2.0f * r;
  tolerances.relativeOnePlusSq = 1.0f + r * r;
}

float geomGetRelativeTol(void) { return tolerances.relative; }

int geomNearlyEqual(float a, float b) {
  float larger = std::max(a, b);
  float smaller = std::min(a, b);
  return larger - smaller <= larger * tolerances.relative;
}

int geomNearlyEqualSq(float a, float b) {
  float larger = std::max(a, b);
  float smaller = std::min(a, b);
  // Compares lengths without square roots: sqrt(smaller) >= (1 - r) * sqrt(larger), squared and
  // rearranged, gives larger * (1 + r^2) - smaller <= 2 r * larger.
  return larger * tolerances.relativeOnePlusSq - smaller <= tolerances.relativeTwice * larger;
}
