// Evaluation of the solution mesh at a surface point: the incident light
// (continuous across elements of different levels), the normal and the
// texture coordinates, and the colour a material reflects. A point's s and
// t are its patch parameters: bilinear from corner 0 towards corners 1 and 3
// on four corners, the weights of corners 1 and 2 on three.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// result = the attr's effective reflectance times the incident colour,
// plus its glow radiance when it glows (ATTR_GLOWS).
QV_API void attrReflectedColor(const attr *a, const color *incident, color *result);

// The incident colour at the point, interpolated in the leaf that holds it
// with the mid-edge vertices finer neighbours placed on its edges. 1, or 0
// when the point has no patch.
QV_API int elemPointColor(const surfacePoint *point, color *colour);
// The surface's plane normal, or with per-vertex normals (SURF_NORMALS) the
// root corners' normals interpolated at the point and normalised. 1, or 0
// when the point has no patch or surface.
QV_API int elemPointNormal(const surfacePoint *point, vec3 *normal);
// The root corners' texture coordinates interpolated at the point; 1, or 0
// with nothing written when the point has no patch or its surface has no
// texture coordinates (SURF_UVS).
QV_API int elemPointTexCoord(const surfacePoint *point, vec3 *coordinates);
// The root corners' texture coordinates at the centre ((0.5, 0.5), or
// (0.33, 0.33) on three corners); 1, or 0 without SURF_UVS.
QV_API int patchCentreTexCoord(const solSurface *surface, const solElement *root,
                               vec3 *coordinates);
// The texture coordinates at a world point of the patch (its parameters
// found in the root polygon); 1, or 0 without SURF_UVS.
QV_API int patchTexCoordAt(const solSurface *surface, const solPatch *patch, const vec3 *point,
                           vec3 *coordinates);

// ---- Interpolation of three components (colours or vectors) ----

// (1 - s - t) a + s b + t c.
QV_API void triLerp(float *out, const float *a, const float *b, const float *c, float s, float t);
// (1 - s - t + st) a + (s - st) b + st c + (t - st) d.
QV_API void quadLerp(float *out, const float *a, const float *b, const float *c, const float *d,
                     float s, float t);
// The same values as c0 + (c1 - c0) s + (c2 - c0) t and
// c0 + (c1 - c0) s + (c3 - c0) t + (c0 - c1 + c2 - c3) s t.
QV_API void vecTriLerp(float *out, const float *c0, const float *c1, const float *c2, float s,
                       float t);
QV_API void vecQuadLerp(float *out, const float *c0, const float *c1, const float *c2,
                        const float *c3, float s, float t);
// vecTriLerp / vecQuadLerp, normalised.
QV_API void normalTriLerp(float *out, const float *c0, const float *c1, const float *c2, float s,
                          float t);
QV_API void normalQuadLerp(float *out, const float *c0, const float *c1, const float *c2,
                           const float *c3, float s, float t);

QV_EXTERN_C_END
