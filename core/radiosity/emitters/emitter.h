// Emitter patches: the triangles, quadrilaterals and segments that area
// emitters (area lights, linear lights, shooting patches, windows) are cut
// into. A patch knows its plane, area and centre, can be clipped against the
// plane of the receiver being lit and split into four, and gives form
// factors to a receiver point. Its visibility from a receiver point is
// estimated by shadow rays toward a grid of points on it, and a run of equal
// full results lets the rest of the emitter be decided without rays.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "shadowray.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Most points of a patch clipped against a plane.
#define EMITTER_MAX_CLIPPED 8

typedef struct emitterPatch emitterPatch;

// Owned by the kind that made it, which may put it at the head of a larger
// record of its own.
struct emitterPatch {
  emitterPatch *parent;    // the patch this one was split from, or null
  int32_t cornerCount;     // 3 or 4; 2 for a segment
  vec3 corners[4];         // in order around the patch; a triangle leaves the fourth zero
  vec3 normal;             // the emitter's unit normal
  uint32_t owner;          // the kind's word, passed on to the children
  vec3 centre;             // mean of the corners
  float area;              // never below 1e-6
  int32_t whole;           // 1: wholly in front of the receiver plane (also after set-up); 0: clipped
  int32_t hasPlane;        // plane below holds the receiver plane last clipped against
  vec4 plane;              // normal (x, y, z) and d (w)
  int32_t clippedCount;    // points of the clipped polygon, 0..EMITTER_MAX_CLIPPED
  vec3 clipped[EMITTER_MAX_CLIPPED];  // the part in front of the receiver plane
  vec3 clippedCentre;      // mean of the clipped points
  float clippedArea;
  vec3 offset;             // normal x the emitter offset in force at set-up
};

// Visibility of one receiver point, shared by the walk over the patches of
// one emitter for that point.
enum {
  EMITTER_BLOCKED = 0,  // the last full result was fully blocked
  EMITTER_PARTIAL = 1,
  EMITTER_VISIBLE = 2,  // the last full result was fully visible
};

typedef struct emitterVisibilityState {
  int32_t state;  // EMITTER_...
  int32_t run;    // repeated full results
} emitterVisibilityState;

// ---- Settings (process-wide) ----

// Emitter offset = the smallest receiver element size when that is 0.01 or
// less, else 0.01 (0.01 until called). Each kind's prepare calls it.
QV_API void emitterUpdateOffset(void);
// Clipping against the receiver plane: 1 on (the default), 0 off.
QV_API void emitterPatchEnableClipping(int on);
// Sample grid size n (3 until set); values below 1 become 1. The sampling
// uses at most VISIBILITY_GRID_SIZE_MAX (procparams.h): emitterGetGridSize
// gives the size in use, emitterGetAskedGridSize the one set.
QV_API void emitterSetGridSize(int n);
QV_API int emitterGetGridSize(void);
QV_API int emitterGetAskedGridSize(void);
// Reuse of visibility: after this many full results in a row, the rest of
// the emitter is taken as the same without rays; negative values become 0.
// Off until set (EMITTER_REUSE_OFF): a run of visible sub-patches says
// nothing about the next one, and taking it as visible lights penumbrae.
enum { EMITTER_REUSE_OFF = 0x7fffffff };
QV_API void emitterSetReuseRun(int run);
QV_API int emitterGetReuseRun(void);

// ---- Patches ----

// Fills the record: no parent, the corners (count 2 to 4), normal, owner,
// centre, area (the given one, or computed when negative; 1e-6 when not
// above 0), whole, no receiver plane, offset vector from the current offset.
QV_API void emitterPatchInit(emitterPatch *patch, int cornerCount, const vec3 *corners,
                             const vec3 *normal, uint32_t owner, float area);
// Clips against the plane n . p + d = 0 (x, y, z, w), keeping the front;
// null means none. Nothing is redone for the plane last clipped against;
// with clipping off the plane is only remembered.
QV_API void emitterPatchClip(emitterPatch *patch, const vec4 *plane);
// Fills four children: a triangle's three corner triangles and middle one
// (a quarter of the area each), or a quadrilateral's four corner quads
// around its centre (areas computed); each set up whole, with the patch as parent.
QV_API void emitterPatchSplit(emitterPatch *patch, emitterPatch *const children[4]);
// The centre / area when whole, else those of the clipped polygon.
QV_API const vec3 *emitterPatchCentre(const emitterPatch *patch);
QV_API float emitterPatchArea(const emitterPatch *patch);

// ---- Form factors (receiver point P with unit normal N) ----

// Disc approximation A / (pi r^2 + A) x min(1, cos_e cos_r / r^2) from the
// centre; 0 when either side faces away.
QV_API float emitterPatchFormFactor(const emitterPatch *patch, const vec3 *point,
                                    const vec3 *normal);
// The polygon form factor of the corners, or of the clipped polygon.
QV_API float emitterPatchFormFactorExact(const emitterPatch *patch, const vec3 *point,
                                         const vec3 *normal);
// The contour integral over a polygon whose order makes its normal face the
// point; limited to 0..1 (0 for the back).
QV_API float polygonFormFactor(int count, const vec3 *points, const vec3 *point,
                               const vec3 *normal);
// out = the mean point; the origin for no point.
QV_API void pointsCentroid(int count, const vec3 *points, vec3 *out);
// Area of a planar polygon seen along the normal; 0 for fewer than 3 points.
QV_API float pointsPolygonArea(int count, const vec3 *points, const vec3 *normal);

// ---- Visibility ----

// State EMITTER_PARTIAL, run 0.
QV_API void emitterVisibilityStateInit(emitterVisibilityState *state);
// The fraction of the patch's sample points that the receiver point sees
// (0..1) and out = the mean colour that reaches it. Rays leave the receiver
// surface and, when one is given, end on the emitter surface; with
// windowTest a ray that crosses a window is blocked. Never fails.
QV_API float emitterSampleVisibility(const emitterPatch *patch, const vec3 *point,
                                     solSurface *emitterSurface, solSurface *receiver,
                                     const shooterPair *pair, int windowTest, color *out);
// 1 when the receiver point sees the patch just inside each of its three or
// four corners (2% of the way to the centre): the grid's samples sit at
// cell centres, so a strip along an edge that a blocker cuts off can hide
// from all of them. 1 for a polygon of fewer than three points.
QV_API int emitterCornersVisible(const emitterPatch *patch, const vec3 *point,
                                 solSurface *emitterSurface, solSurface *receiver,
                                 const shooterPair *pair, int windowTest);
// emitterSampleVisibility with reuse: once the state's run of equal full
// results reaches the reuse run no ray is cast (black and 0 after blocked
// results, white and 1 otherwise; a result seen through a see-through
// surface counts as partial, so that it is never reused as white). A sampled result is returned only when
// it completes that run, else 0.5 (visible, not settled), with the sampled colour.
QV_API float emitterVisibility(const emitterPatch *patch, const vec3 *point,
                               solSurface *emitterSurface, solSurface *receiver,
                               const shooterPair *pair, int windowTest, color *out,
                               emitterVisibilityState *state);

QV_EXTERN_C_END
