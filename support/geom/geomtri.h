// Triangles and quadrilaterals of the radiosity mesh: measures,
// parameterisations and shape tests. Quads are p0..p3 in order around the
// boundary; "n" is a unit normal.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// ---- Triangles ----

// Area: half the length of (p0 - p1) x (p2 - p1).
QV_API float geomTriArea(const vec3 *p0, const vec3 *p1, const vec3 *p2);
// out = mean of the corners.
QV_API void geomTriCentroid(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2);
// out = unit (p1 - p0) x (p2 - p0); 0 when degenerate (out then holds the raw product).
QV_API int geomTriNormal(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2);
// n as geomTriNormal and d = -(n . p0); 0 with d unwritten when degenerate.
QV_API int geomTriPlane(vec3 *n, float *d, const vec3 *p0, const vec3 *p1, const vec3 *p2);
// out[0..2] = the angles at p0, p1, p2 in radians.
QV_API void geomTriAngles(const vec3 *p0, const vec3 *p1, const vec3 *p2, float *out);
// Length of the longest edge.
QV_API float geomTriLongestEdge(const vec3 *p0, const vec3 *p1, const vec3 *p2);
// 0 for edge p0p1, 1 for p1p2, 2 for p2p0 (ties to the later edge).
QV_API int geomTriLongestEdgeIndex(const vec3 *p0, const vec3 *p1, const vec3 *p2);
// 1 when the angle at p1 is right within the relative tolerance.
QV_API int geomTriIsRightAngled(const vec3 *p0, const vec3 *p1, const vec3 *p2);
// s, t with p = p0 + s (p1 - p0) + t (p2 - p0), clamped into the triangle
// (the points are projected along the dominant axis of n).
QV_API void geomTriBarycentric(float *s, float *t, const vec3 *p0, const vec3 *p1,
                               const vec3 *p2, const vec3 *p, const vec3 *n);
// out = p0 + s (p1 - p0) + t (p2 - p0).
QV_API void geomTriInterpolate(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                               float s, float t);
// Inradius over enclosing radius: 0.5 for an equilateral triangle, 0 when degenerate.
QV_API float geomTriQuality(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *n);

// ---- Quadrilaterals ----

// Area; with n (not null) the area projected along n.
QV_API float geomQuadArea(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                          const vec3 *n);
// out = mean of the corners.
QV_API void geomQuadCentroid(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                             const vec3 *p3);
// out = unit Newell normal; 0 when its length is 0.
QV_API int geomQuadNormal(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                          const vec3 *p3);
// n = unit Newell normal, d = -(n . centroid); always 1.
QV_API int geomQuadPlane(vec3 *n, float *d, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                         const vec3 *p3);
// out[0..3] = the interior angles at p0..p3 in radians.
QV_API void geomQuadAngles(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                           float *out);
// Length of the longest edge.
QV_API float geomQuadLongestEdge(const vec3 *p0, const vec3 *p1, const vec3 *p2,
                                 const vec3 *p3);
// 1 when both pairs of opposite edges and the diagonals have the same lengths.
QV_API int geomQuadIsRectangle(const vec3 *p0, const vec3 *p1, const vec3 *p2,
                               const vec3 *p3);
// Shape quality 0..1: 1 for any rectangle, 0 when a corner is degenerate.
QV_API float geomQuadQuality(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3);
// out = (1 - t)[(1 - s) p0 + s p1] + t[(1 - s) p3 + s p2].
QV_API void geomQuadBilinear(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                             const vec3 *p3, float s, float t);
// s, t (each clamped to 0..1) for which geomQuadBilinear gives p, projecting
// along n (the quad's own normal when n is null).
QV_API void geomQuadInverseBilinear(float *s, float *t, const vec3 *p0, const vec3 *p1,
                                    const vec3 *p2, const vec3 *p3, const vec3 *p,
                                    const vec3 *n);

QV_EXTERN_C_END
