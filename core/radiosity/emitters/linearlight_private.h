// Shared by the LinearLight's files: the irradiance slots
// (linearlightwalk.cpp) that the operation table (linearlight.cpp) points at.
#pragma once

#include "linearlight.h"

namespace linearlight {

// Slot 9: the visible part and the halving limits for a receiver surface.
void receiverSetup(void *K, solSurface *receiver, int noShadows);
// Slot 13: the visible part in front of the plane through the point, the
// settings unscaled.
int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out);
// Slot 14: at a vertex, over the visible part slot 9 set.
int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out);

}  // namespace linearlight
