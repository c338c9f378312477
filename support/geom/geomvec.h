// Vectors, axis-aligned boxes and the process-wide tolerances against which
// equality, parallelism and equal length are decided.
#pragma once

#include <stdio.h>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// ---- Tolerances (one process-wide record, set when the library loads) ----

// Stores the distance tolerance as given (no check).
QV_API void geomSetDistanceTol(float d);
// The distance tolerance (0.0005 at load).
QV_API float geomGetDistanceTol(void);
// Stores the angle tolerance (radians) with its cosine and 1 - cosine.
QV_API void geomSetAngleTol(float a);
// The angle tolerance in radians (0.1 degree at load).
QV_API float geomGetAngleTol(void);
// Cosine of the angle tolerance.
QV_API float geomGetAngleCos(void);
// 1 - cosine of the angle tolerance.
QV_API float geomGetAngleOneMinusCos(void);
// Stores the relative tolerance clamped to 0..1, with 2 r and 1 + r^2.
QV_API void geomSetRelativeTol(float r);
// The relative tolerance (0.01 at load).
QV_API float geomGetRelativeTol(void);
// 1 when the larger minus the smaller is at most the larger times r.
QV_API int geomNearlyEqual(float a, float b);
// The same test for two squared lengths, without taking roots.
QV_API int geomNearlyEqualSq(float a, float b);

// ---- Vectors ----

// Divides v by its length in place; 0 and v unchanged for a zero vector.
QV_API int geomVec2Normalize(vec2 *v);
QV_API int geomVec3Normalize(vec3 *v);
QV_API int geomVec4Normalize(vec4 *v);
// dst = src normalised; 0 with dst = src for a zero vector.
QV_API int geomVec2NormalizeTo(vec2 *dst, const vec2 *src);
QV_API int geomVec3NormalizeTo(vec3 *dst, const vec3 *src);
QV_API int geomVec4NormalizeTo(vec4 *dst, const vec4 *src);
// 1 when every component differs by at most the distance tolerance.
QV_API int geomVec2Equal(const vec2 *a, const vec2 *b);
QV_API int geomVec3Equal(const vec3 *a, const vec3 *b);
QV_API int geomVec4Equal(const vec4 *a, const vec4 *b);
// Unit vectors: 1 when their dot reaches the cosine of the angle tolerance.
QV_API int geomVec2Parallel(const vec2 *a, const vec2 *b);
QV_API int geomVec3Parallel(const vec3 *a, const vec3 *b);
QV_API int geomVec4Parallel(const vec4 *a, const vec4 *b);
// 1 when the dot is at most 1 - cosine of the angle tolerance.
QV_API int geomVec2Orthogonal(const vec2 *a, const vec2 *b);
QV_API int geomVec3Orthogonal(const vec3 *a, const vec3 *b);
QV_API int geomVec4Orthogonal(const vec4 *a, const vec4 *b);
// geomNearlyEqualSq of the two squared lengths.
QV_API int geomVec2SameLength(const vec2 *a, const vec2 *b);
QV_API int geomVec3SameLength(const vec3 *a, const vec3 *b);
QV_API int geomVec4SameLength(const vec4 *a, const vec4 *b);
// Writes the components with "%.16lg" separated by blanks, no line end; fprintf's result.
QV_API int geomVec2Print(FILE *f, const vec2 *v);
QV_API int geomVec3Print(FILE *f, const vec3 *v);
QV_API int geomVec4Print(FILE *f, const vec4 *v);
// Reads the components with "%g"; 1 when all were read, else 0.
QV_API int geomVec2Scan(FILE *f, vec2 *v);
QV_API int geomVec3Scan(FILE *f, vec3 *v);
QV_API int geomVec4Scan(FILE *f, vec4 *v);
// Index of the largest absolute component (ties to y for vec2 and to the later axis for vec3).
QV_API int geomVec2DominantAxis(const vec2 *v);
QV_API int geomVec3DominantAxis(const vec3 *v);
// Bits 0, 1, 2 set for x, y, z > 0.
QV_API int geomVec3PositiveSigns(const vec3 *v);
// Bits 0, 1, 2 set for x, y, z < 0.
QV_API int geomVec3NegativeSigns(const vec3 *v);

// ---- Boxes (destination first; a destination may also be a source) ----

// A box holding the one point.
QV_API void geomBoxFromPoint(box3 *box, const vec3 *p);
// The smallest box holding the points.
QV_API void geomBoxFrom2Points(box3 *box, const vec3 *p, const vec3 *q);
QV_API void geomBoxFrom3Points(box3 *box, const vec3 *p, const vec3 *q, const vec3 *s);
QV_API void geomBoxFrom4Points(box3 *box, const vec3 *p, const vec3 *q, const vec3 *s,
                               const vec3 *t);
// The box from p - h to p + h on every axis.
QV_API void geomBoxAroundPoint(box3 *box, const vec3 *p, float h);
// dst = the smallest box holding box and p.
QV_API void geomBoxAddPoint(box3 *dst, const box3 *box, const vec3 *p);
// dst = the smallest box holding a and b.
QV_API void geomBoxUnion(box3 *dst, const box3 *a, const box3 *b);
// Grows box to hold other; 1 when any bound changed.
QV_API int geomBoxExtend(box3 *box, const box3 *other);
// dst = box opened to the largest float on each axis in the direction dir points away from.
QV_API void geomBoxSweep(box3 *dst, const box3 *box, const vec3 *dir);
// out = the box centre.
QV_API void geomBoxCenter(const box3 *box, vec3 *out);
// out = corner i (bits 0, 1, 2 pick max x, y, z); out unchanged unless i is 0..7.
QV_API void geomBoxCorner(const box3 *box, int i, vec3 *out);
// out = centre of face i (0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z); the box centre otherwise.
QV_API void geomBoxFaceCenter(const box3 *box, int i, vec3 *out);
// 0, 1 or 2: the axis of the largest extent (ties to the lower axis).
QV_API int geomBoxLongestAxis(const box3 *box);
// 2 (dx dy + dy dz + dz dx).
QV_API float geomBoxSurfaceArea(const box3 *box);
// dx dy dz.
QV_API float geomBoxVolume(const box3 *box);
// 1 when the boxes are apart on some axis (touching boxes are disjoint).
QV_API int geomBoxDisjoint(const box3 *a, const box3 *b);
// 1 when inner lies within outer (bounds may coincide).
QV_API int geomBoxContainsBox(const box3 *outer, const box3 *inner);
// 1 when min <= p <= max on every axis.
QV_API int geomBoxContainsPoint(const box3 *box, const vec3 *p);
// The same on the two axes other than axis (0, 1, 2); 1 for any other axis.
QV_API int geomBoxContainsPointProjected(const box3 *box, const vec3 *p, int axis);
// 1 when the corner farthest along n lies on or below the plane n . p + d = 0.
QV_API int geomBoxPlaneOutside(const box3 *box, const vec3 *n, float d);
// Squared distance between two boxes (0 when they overlap).
QV_API float geomBoxDistance2(const box3 *a, const box3 *b);
// Squared distance between a box and a point.
QV_API float geomBoxPointDistance2(const box3 *box, const vec3 *p);
// Writes "[min] [max]" as geomVec3Print writes corners; characters written, negative on error.
QV_API int geomBoxPrint(FILE *f, const box3 *box);

QV_EXTERN_C_END
