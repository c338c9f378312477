/*
 * Converts between beam angle, exponent, flux, intensity and illuminance for a spot whose
 * intensity follows a power of the cosine; spotExponent underlies the conversions that involve the
 * beam.
 */
#include "spotbeam.h"

#include <cmath>

#include "geompi.h"

namespace {

using qvgeom::kPiF;

float limit(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

float spotBeamAngle(float c) { return 2.0f * std::acos(limit(c, 0.0f, 1.0f)); }

float spotHalfCos(float a) { return std::cos(0.5f * limit(a, 0.0f, kPiF)); }

float spotExponent(float cosBeam) {
  // The limits keep the divisor away from ln 1 = 0 and from ln 0. A cosine of 0.5 gives exponent
  // 1.
  return std::log(0.5f) / std::log(limit(cosBeam, 0.01f, 0.99f));
}

float spotIntensityFromFlux(float flux, float, float cosBeam) {
  return flux * (spotExponent(cosBeam) + 1.0f) / (2.0f * kPiF);
}

float spotFluxFromIntensity(float intensity, float, float cosBeam) {
  return intensity * 2.0f * kPiF / (spotExponent(cosBeam) + 1.0f);
}

float spotIntensityAt(float intensity, float cosField, float cosBeam, float cosAngle) {
  if (!(cosAngle > cosField)) return 0.0f;
  return intensity * std::pow(cosAngle, spotExponent(cosBeam));
}

float spotIlluminanceAt(float intensity, float cosField, float cosBeam, float distance,
                        float cosAngle, float cosIncidence) {
  if (cosIncidence <= 0.0f) return 0.0f;
  if (distance <= 0.0f) return -1.0f;
  return spotIntensityAt(intensity, cosField, cosBeam, cosAngle) * cosIncidence /
         (distance * distance);
}

float spotIntensityForIlluminance(float illuminance, float cosField, float cosBeam,
                                  float distance, float cosAngle, float cosIncidence) {
  if (illuminance <= 0.0f) return -1.0f;
  // Illuminance is proportional to intensity, so one evaluation at intensity 1 gives the factor:
  // at distance 2 with both angle cosines 1 it is 0.25, and an illuminance of 50 needs 200.
  float e = spotIlluminanceAt(1.0f, cosField, cosBeam, distance, cosAngle, cosIncidence);
  return e > 0.0f ? illuminance / e : -1.0f;
}
