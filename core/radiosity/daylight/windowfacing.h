// Which way a window lets daylight in. A window lights the side its normal
// points to with the sky its other side sees; drawn the other way round it
// lets in nothing, and nothing else in the solution tells. Judged by rays
// from a point of the window through the occluder tree of every surface.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

enum windowFacing {
  WINDOW_LETS_DAYLIGHT_IN = 0,
  WINDOW_LIGHTS_NOTHING = 1,  // every ray into its lit side leaves the model
  WINDOW_SEES_NO_SKY = 2,     // every ray from its outer side toward the sky meets a surface
};

// The facing of a window at the point with the unit normal of its lit
// side: a fan of 17 rays each way (the normal, and eight at 45 and at 70
// degrees from it), cast through the tree of all surfaces (built when
// missing or stale). A tree that cannot be had answers
// WINDOW_LETS_DAYLIGHT_IN, so that nothing is told wrongly.
QV_API int windowFacingAt(const vec3 *point, const vec3 *normal);

QV_EXTERN_C_END
