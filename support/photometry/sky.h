// Sky luminance (clear, partly cloudy and overcast kinds, each scaled to the
// zenith luminance of its naturalLight record), the illuminance it gives on a
// plane, and a coarse sky object for fast sums over many planes.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "sun.h"

QV_EXTERN_C_BEGIN

typedef struct skyModel {
  int bandCount;    // 5 bands of 18 degrees of zenith angle, band 0 at the zenith
  int sectorCount;  // 20 sectors of 18 degrees of azimuth
  vec3 *cells;      // band by band: the sum of luminance x solid angle x direction
} skyModel;

// Luminance toward the unit direction d (0 below the horizon).
QV_API float skyLuminanceAt(const naturalLight *nl, const vec3 *d);
// The same for a sky point at zenith angle theta and azimuth phi.
QV_API float skyLuminanceAtAngles(const naturalLight *nl, float theta, float phi);
// Illuminance from the whole sky on a plane of unit normal n.
QV_API float skyIrradiance(const naturalLight *nl, const vec3 *n);
// A new sky object; null when memory runs out.
QV_API skyModel *skyCreate(const naturalLight *nl);
// Frees the object; null is accepted.
QV_API void skyFree(skyModel *m);
// Fast approximation of skyIrradiance for any unit normal.
QV_API float skyIrradianceSamples(const skyModel *m, const vec3 *n);
// The vertical-surface terms for a surface facing azimuth x.
QV_API float skyVerticalTerm(const naturalLight *nl, float x);
QV_API float skyVerticalTermLinear(const naturalLight *nl, float x);

QV_EXTERN_C_END
