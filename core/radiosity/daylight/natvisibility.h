// Visibility of the sun and the sky from a point, through the occluder
// trees of the current solution.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"

QV_EXTERN_C_BEGIN

// The part of the sun that a point sees along the direction (used as
// given: a jittered direction is not renormalised), leaving the surface: 1
// or 0, with the colour that see-through occluders let through (white to
// start with; black when blocked). Visibility mode 2 or more gives 1. In
// interior mode the ray must cross a window and no opaque occluder; with no
// window at all the sun does not get in.
QV_API float sunVisibility(const vec3 *point, struct solSurface *surface, const vec3 *direction,
                           color *colour);
// The part of the sky sample set that a point sees through its frame
// (tangent, second tangent, normal; the samples lie around the normal,
// turned by a random angle), and the mean colour that reaches it; rays
// below the horizon are not cast and rays that cross a window are blocked.
// Visibility mode 2, sky flag 0x0200, or no sample above the horizon
// give 1 and white.
QV_API float skyVisibility(const vec3 *point, const vec3 frame[3], struct solSurface *surface,
                           color *colour);

QV_EXTERN_C_END
