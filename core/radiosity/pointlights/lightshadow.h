// The shadow test of the lights that reach a receiver point along one ray:
// toward a point (point and spot kinds) or from one direction without end
// (directional kinds). The receiver surface is the current one (shootstate.h),
// which the ray leaves out. Not exported.
#pragma once

#include "geomtypes.h"
#include "qvcolor.h"
#include "shadowray.h"

// 1 with the colour that reaches point from the light at lightPosition
// (white when no shadow ray is cast: with noShadows, in visibility mode 2,
// or when the points are too close for a ray), 0 with black when blocked.
int lightShadowToPoint(const vec3 *point, const vec3 *lightPosition, shooterPair *pair,
                       int noShadows, color *transmitted);
// The same for light arriving from the unit direction towardLight.
int lightShadowToInfinity(const vec3 *point, const vec3 *towardLight, shooterPair *pair,
                          int noShadows, color *transmitted);
