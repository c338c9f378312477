// Shared by the AreaLight's files: the irradiance slots (arealightwalk.cpp)
// that the operation table (arealight.cpp) points at.
#pragma once

#include "arealight.h"

namespace arealight {

// The separation factor (no public getter).
float separation();

// Slot 9: far flag and subdivision limits for a receiver surface.
void receiverSetup(void *K, solSurface *receiver, int noShadows);
// Slot 13: a point query with the settings unscaled and the exact form factor.
int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out);
// Slot 14: at a vertex, with the limits slot 9 set.
int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out);

}  // namespace arealight
