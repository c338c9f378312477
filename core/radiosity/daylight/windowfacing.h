// Which way a window lets daylight in. A window lights the side its normal
// points to with the sky its other side sees; drawn the other way round it
// lets in nothing, and nothing else in the solution tells. Judged by rays
// from a point of each window through a tree of every surface that stops
// daylight (windows, see-through surfaces and surfaces that cast no shadow
// do not), built for the judgement and dropped after it, so that a solve
// keeps the memory it had.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

enum windowFacing {
  WINDOW_LETS_DAYLIGHT_IN = 0,
  WINDOW_LIGHTS_NOTHING = 1,  // every ray into its lit side leaves the model
  WINDOW_SEES_NO_SKY = 2,     // every ray from its outer side toward the sky meets a surface:
                              // its daylight is still that of an open sky
};

// The facing of each of `count` windows, at the point with the unit normal
// of its lit side, into facings: a fan of 17 rays each way (the normal, and
// eight at 45 and at 70 degrees from it). 1; 0 when the tree cannot be had
// (every window then WINDOW_LETS_DAYLIGHT_IN, so that nothing is told wrongly).
QV_API int windowFacings(int count, const vec3 *points, const vec3 *normals, int *facings);

QV_EXTERN_C_END
