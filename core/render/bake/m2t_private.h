// What the baking modules share inside the library: images, sizes, edge
// fill, the surface walk, the bake bracket, projections and texel rays.
// Exported for the tests only.
#pragma once

#include <cstdint>
#include <vector>

#include "m2t.h"
#include "qvapi.h"
#include "qvcolor.h"

// ---- Images ----

// A new image, sides below 1 raised to 1, every texel the fill value and
// every coverage byte 0; null after messageSetLastError when a side exceeds
// M2T_MAX_SIDE or memory ran out.
QV_API m2tImage *m2tImageCreate(int width, int height, uint64_t fill);
// Frees the image; null does nothing.
QV_API void m2tImageFree(m2tImage *image);
// The fill value of a colour and alpha (each channel x 65535, truncated),
// red in bits 0-15, green 16-31, blue 32-47, alpha 48-63.
QV_API uint64_t m2tPackColor(const color *c, float alpha);
// The background of the settings with alpha 0.
QV_API uint64_t m2tBackground(const m2tSettings *settings);
// The size of an image baked with the mapping (null: the fixed size).
QV_API void m2tImageSize(const m2tSettings *settings, const textureOrientation *mapping, int *width,
                  int *height);
// Edge fill: five levels of rings grown from the baked texels.
QV_API void m2tFillEdges(m2tImage *image);
// Texel (x, y) becomes the truncated mean of its neighbours inside the image
// that are baked or were filled by the level before (coverage level), and
// takes coverage level + 1; 0 and no
// change when there is none, else 1.
QV_API int m2tAverageNeighbours(m2tImage *image, int x, int y, int level);

// ---- Surfaces ----

typedef struct m2tIter {
  int everySurface;             // settings' source 0
  m2tSurfaceLink *first, *link; // the ring and the next link to return
  solSurface *surface;          // the last solution surface returned
  int started, done;
} m2tIter;

QV_API void m2tIterInit(m2tIter *iter, const m2tSettings *settings, m2tSurfaceLink *list);
// The next surface; null when done, and null again after.
QV_API solSurface *m2tIterNext(m2tIter *iter);

// The bake bracket: colour mapping, soft shadows, shading mode and run,
// the occluder tree built (0 after messageSetLastError when it cannot be).
QV_API int m2tBegin(m2tSettings *settings);
// Ends the shading run and the colour mapping; frees the occluder tree.
QV_API void m2tEnd(m2tSettings *settings);

// ---- Projections and rays ----

enum {
  M2T_PLANAR = 0,
  M2T_OWN_COORDINATES = 0x100,
  M2T_CYLINDRICAL = 0x200,
  M2T_SPHERICAL = 0x300,
};

typedef struct m2tProjection {
  vec3 origin;
  vec3 first;    // planar P; else the first radial direction R1
  vec3 second;   // planar Q; cylindrical the axis (not unit); spherical the unit axis
  vec3 normal;   // planar N; else the second radial direction R2
  int inward;
  int kind;      // M2T_...
  float reach;   // diagonal of the scene's box widened to the origin, or 1000
  float polarRange;
} m2tProjection;

// One patch of a surface with per-vertex coordinates, with the (u, v) of
// its corners.
typedef struct m2tPatchUV {
  solSurface *surface;
  solPatch *patch;
  int corners;   // 3 or 4
  vec2 uv[4];
} m2tPatchUV;

// The own-coordinate patch table of the last own-coordinate set-up.
const std::vector<m2tPatchUV> &m2tPatchTable(void);

// The mapping of a surface baked on its own: its default, set to planar
// unless it keeps its own coordinates.
QV_API void m2tSurfaceOrientation(textureOrientation *orientation, solSurface *surface,
                           int ignoreOwn);
// Fills the projection for the orientation (which the own-coordinate set-up
// may change); the list gives the surfaces of the own-coordinate kind.
QV_API void m2tProjectionSetup(m2tProjection *projection, textureOrientation *orientation,
                        m2tSurfaceLink *list, int inward, float polarRange, int normalise,
                        int checkOverlaps);
// The ray of texture point (u, v): 1, or 0 when there is none.
QV_API int m2tTexelRay(const m2tProjection *projection, float u, float v, ray *r);
// The world point of a table record at (u, v) (with its integer shifts); 1
// or 0 when the patch does not contain it.
QV_API int m2tPatchPointAtUV(const m2tPatchUV *record, float u, float v, vec3 *point);
// 1 when two table records overlap in (u, v), shared edges and corners not counting.
QV_API int m2tPatchOverlaps(const m2tPatchUV *a, const m2tPatchUV *b);

// Where sample k of n lies across a texel (0 .. 1): (2k + 1) / 2n.
QV_API float m2tSampleOffset(int n, int k);
// The texel loop; the surface (null: the occluder tree alone) must be hit.
// 1, or 0 when the progress function stopped it.
QV_API int m2tBakeTexels(m2tImage *image, const m2tProjection *projection, solSurface *surface,
                  m2tSettings *settings);
