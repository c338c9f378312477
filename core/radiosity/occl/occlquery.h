// Intersection kernels and occlusion queries: a ray against one
// intersection record (first hit, blocking, transmission), the conversion of
// a hit's frame coordinates into patch parameters, and the walks through the
// occluder trees (occltree.h) that answer where a ray first meets the
// solution and whether a segment gets through, with the colour that reaches
// its far end through see-through materials.
#pragma once

#include "occltree.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- One record ----

// 1 when the ray crosses the record beyond the hit threshold and nearer than
// its far distance: far, the hit distance, s, t (frame coordinates) and
// position are set and the record becomes the last element hit. The back of
// a one-sided surface (SURF_ONE_SIDED) is never hit.
QV_API int rayHitElement(const rayElement *record, ray *r);
// 1 when the record blocks the ray (either side); the ray is not changed.
QV_API int rayElementBlocks(const rayElement *record, const ray *r);
// 1 when the record stops the ray; else 0 with the colour multiplied by what
// the record lets through (unchanged when the ray misses it or passes the
// back of a one-sided surface). A textured crossing fills the ray's hit.
QV_API int rayElementTransmission(const rayElement *record, ray *r, color *colour);

// Patch parameters (s, t) of a frame point (x, y) of a planar convex
// quadrilateral whose fourth corner has frame coordinates (s2, t2).
QV_API void rayBilinearParams(float *s, float *t, float x, float y, float s2, float t2);
// Tries the surface's patches in order; at the first record hit fills the
// hit's patch, surface and patch parameters: 1, else 0.
QV_API int rayHitSurface(solSurface *surface, ray *r);

// The record of the last accepted first hit, null when the last first-hit
// walk found nothing; and its reset, for callers that test records themselves.
QV_API const rayElement *rayLastElementHit(void);
QV_API void rayClearLastElementHit(void);

// ---- Trees ----

// Nearest hit in the tree of all surfaces, skipping the ray's surface left;
// 1 with the hit filled (patch parameters), 0 when the tree is missing or
// empty or nothing is hit.
QV_API int occlTreeFirstHit(ray *r);
// The same on a given tree (null or empty: 0).
QV_API int occlTreeFirstHit2(const occluderTree *tree, ray *r);
// 1 at the first element that blocks the ray, skipping its surface left and
// target surface. The tree must have nodes.
QV_API int occlTreeAnyHit(const occluderTree *tree, const ray *r);
// 1 when an element stops the ray; else 0 with the colour multiplied by what
// every crossed element lets through. The tree must have nodes.
QV_API int occlTreeTransmission(const occluderTree *tree, ray *r, color *colour);

// The see-through records a shadow ray passes where it starts: between the
// receiver point (its origin less the ray offset) and its origin, which
// the other queries skip. A record crossed there filters the colour when
// receiverBox (the receiver surface's) lies wholly on one side of its
// plane and the ray heads to the other. 1 with black when one stops the
// ray; 0 (the colour filtered) otherwise, and for a null box or tree.
QV_API int occlTreeStartTransmission(const occluderTree *tree, const ray *r, const box3 *receiverBox,
                                     color *colour);

// ---- Shadow rays ----

// 1 with the colour black when an opaque occluder blocks the ray; otherwise
// the see-through tree's answer (0 when there is none), the colour filtered.
QV_API int rayOccluded(ray *r, color *colour);
// With testWindows and a window tree: a ray that crosses a window (crosses
// none, with invert) is blocked (1, colour black). Then as rayOccluded.
QV_API int rayOccludedExt(ray *r, int testWindows, int invert, color *colour);
// 1 when the ray crosses a window polygon; 0 without windows.
QV_API int rayHitsWindow(const ray *r);

QV_EXTERN_C_END
