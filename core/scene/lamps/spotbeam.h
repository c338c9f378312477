// The cosine-power spot model (peak intensity I, falling as cos^n of the
// angle from the axis, nothing beyond the field angle) related to beam
// angles, flux and illuminance. c_b and c_f are the cosines of half the
// beam and half the field angle.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// The full angle whose half has the cosine c (c limited to 0..1).
QV_API float spotBeamAngle(float c);
// cos(a / 2), a (radians) limited to 0..pi.
QV_API float spotHalfCos(float a);
// ln 0.5 / ln c_b, c_b limited to 0.01..0.99: the intensity halves at the beam angle.
QV_API float spotExponent(float cosBeam);
QV_API float spotIntensityFromFlux(float flux, float cosField, float cosBeam);
QV_API float spotFluxFromIntensity(float intensity, float cosField, float cosBeam);
// I cos^n when the cosine is above c_f, else 0.
QV_API float spotIntensityAt(float intensity, float cosField, float cosBeam, float cosAngle);
// Illuminance at a distance; 0 for light from behind, -1 for a distance of 0 or less.
QV_API float spotIlluminanceAt(float intensity, float cosField, float cosBeam, float distance,
                               float cosAngle, float cosIncidence);
// The intensity that gives the illuminance there; -1 when none can.
QV_API float spotIntensityForIlluminance(float illuminance, float cosField, float cosBeam,
                                         float distance, float cosAngle, float cosIncidence);

QV_EXTERN_C_END
