// Rays: setting up the `ray` record (solmesh.h) from a point and a
// direction, between two points, through a pixel or a screen point, and as
// the reflected, refracted or transmitted continuation of a hit; and the two
// process-wide settings of ray casting: the ray offset, by which rays start
// a little away from the surface they leave, and the collinearity precision
// with which patch corners are judged when intersection records are built.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// A crossing at this distance or nearer never counts as a hit.
#define RAY_HIT_THRESHOLD 1e-5f

// ---- Settings ----

// Stores the ray offset; a negative value stores 0.
QV_API void raySetOffset(float offset);
// The ray offset (0.0005 until the processing defaults set it).
QV_API float rayGetOffset(void);
// Resets the collinearity precision to 1e-6, then takes the machine's
// registry value "CollinearityPrecission" (a string) when its absolute
// value lies strictly between 0 and 1e-6. Never fails.
QV_API void occlReadCollinearity(void);
// The collinearity precision, compared with squared distances.
QV_API double occlGetCollinearity(void);

// ---- Set-up ----

// A ray from origin (moved by the ray offset along the direction); the
// direction is normalised unless directionIsUnit (a zero vector stays zero).
// far FLT_MAX; target surface, reserved, travelled, tag, key and spread
// cleared; hit, depth and front-faces flag untouched.
QV_API void rayInit(ray *r, const vec3 *origin, const vec3 *direction, int directionIsUnit,
                    solSurface *surfaceLeft);
// A shadow ray from a toward b that stops short of both ends by the ray
// offset; 1 when some length is left (far > 0), else 0 with far 0.
QV_API int raySegmentInit(ray *r, const vec3 *a, const vec3 *b, solSurface *surfaceA,
                          solSurface *surfaceB);
// The primary ray through image point (x, y): from the image of (x, y, -1)
// toward that of (x, y, 1) under the matrix (with the perspective divide).
// No offset; every other field cleared, far FLT_MAX.
QV_API void rayFromPixel(ray *r, const mat4 *matrix, float x, float y);
// The ray from the image of (x, y, 0) toward that of (x, y, 1) under the
// matrix; the surface left and the target surface are kept.
QV_API void rayFromScreenPoint(ray *r, const mat4 *matrix, float x, float y);

// ---- Secondary rays (out may be in) ----

// The mirror ray about the unit normal (null: the hit surface's plane
// normal), from the hit point, leaving the hit surface.
QV_API void rayReflect(ray *out, const ray *in, const vec3 *normal);
// The ray bent by the refraction index of the hit surface's attr; 0 (out
// incomplete) on total internal reflection, else 1.
QV_API int rayRefract(ray *out, const ray *in, const vec3 *normal);
// The ray continued straight on from its hit point.
QV_API void rayTransmit(ray *out, const ray *in);

QV_EXTERN_C_END
