// Drawing of element trees: every patch of a solution surface is walked
// from its root to the leaves (honouring the maximum element depth, the
// level of detail by distance and the decimation of the display settings)
// and its leaves are drawn as crack-free fans that take in the mid-edge
// vertices of finer neighbours, each primitive with the edge code that lets
// the outline modes draw every mesh edge once.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Level-of-detail results.
enum {
  LOD_DESCEND = 0,  // descend (inner node) or draw (leaf)
  LOD_DRAW_HERE = 1,  // draw this inner node as a leaf
  LOD_SKIP = 2,     // draw nothing
};

// Every patch of the surface in ring order; a surface marked textured by
// elemBeginSurface goes to the textured drawing instead. Null draws nothing.
QV_API void drawSurfaceElements(solSurface *surface);
// Walks the patch's root at depth 1 with edge code 0; null draws nothing.
QV_API void drawPatch(solPatch *patch);
// The walk of one element tree (the root has depth 1).
QV_API void drawElementTree(solElement *element, int depth, int edgeCode);
// The crack-free fans of a leaf (an inner node is drawn whole).
QV_API void drawQuadLeaf(solElement *element, int edgeCode);
QV_API void drawTriangleLeaf(solElement *element, int edgeCode);
// Centroid of the element's three or four corners.
QV_API void elementCentroid(const solElement *element, vec3 *out);
// Level-of-detail tests against the display's eye: LOD_...
QV_API int lodTestInner(const solElement *element, int depth);
QV_API int lodTestLeaf(const solElement *element);
// The area of the patch being drawn, which the level of detail reads.
QV_API void drawSetPatchArea(float area);
QV_API float drawGetPatchArea(void);

// Recomputes the cached display colours and the primitive counts of a
// surface whose colours are stale (surface flag 0x8000); others are left alone.
QV_API void displaySurfaceColors(solSurface *surface);

QV_EXTERN_C_END
