// The solution mesh: surfaces, their patches and each patch's quadtree of
// elements, with the pools and counters they come from, their creation and
// destruction, and the geometric preparation and resets done around
// shooting. Vertices are vertex.h; the surface list is surflist.h.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- Pools and counters ----

// First call: creates the surface, patch, root-node and subdivision-node
// pools; later calls free their blocks. Both zero the four counters.
QV_API void meshPoolsBegin(void);
// Zeroes the counters and frees the blocks of the four pools.
QV_API void meshPoolsEnd(void);
// Frees every subdivision node at once and zeroes their counter.
QV_API void meshNodesReset(void);
// Bytes held by the four pools.
QV_API int meshPoolsMemSize(void);
// The surface and patch pools' bytes plus the larger of the node pools'
// bytes and nodeEstimate node records.
QV_API double meshPoolsEstimate(double nodeEstimate);
// count consecutive records (not initialised), counted; null for count < 1,
// or after messageSetLastError when memory ran out.
QV_API solSurface *meshAllocSurfaces(int count);
QV_API solPatch *meshAllocPatches(int count);
QV_API solElement *meshAllocRootNodes(int count);
QV_API solElement *meshAllocNodes(int count);
// Live surfaces, patches, root plus subdivision nodes, root nodes,
// subdivision nodes.
QV_API int surfListSurfaceCount(void);
QV_API int surfListPatchCount(void);
QV_API int surfListNodeCount(void);
QV_API int meshRootNodeCount(void);
QV_API int meshSubNodeCount(void);
// A number that moves on whenever the shape of the element trees may have
// changed: a record made or released, a root reset, a pool emptied, a step
// that split elements or was broken off. Figures taken from the trees can
// be kept while it stands still (a step that splits nothing keeps them).
QV_API uint64_t meshChangeCount(void);
QV_API void meshNoteChange(void);

// ---- Creation and destruction ----

// Sets the plane, attr and layer; flags, axis and display counts 0, no
// patch, hierarchy entry, orientation or next surface. 0 for null.
QV_API int solSurfaceInit(solSurface *surface, const vec3 *normal, float offset, attr *a,
                          layer *l);
// A new initialised surface, counted; null after messageSetLastError when
// memory ran out.
QV_API solSurface *surfCreate(const vec3 *normal, float offset, attr *a, layer *l);
// A patch with a leaf root over three corners (c4 null) or four, put at the
// head of the surface's patches when a surface is given; the corners'
// display words and flags become 0. Null with nothing allocated when a
// corner of c1..c3 is missing or two corners are the same vertex (no error
// is recorded: the caller skips such a polygon); null after
// messageSetLastError when memory ran out.
QV_API solPatch *patchCreate(solSurface *surface, elementVertex *c1, elementVertex *c2,
                             elementVertex *c3, elementVertex *c4, float resolution);
// Stores the patches across edges 0..3; a patch given as its own
// neighbour is stored as none. Null patch does nothing.
QV_API void patchSetNeighbours(solPatch *patch, solPatch *n0, solPatch *n1, solPatch *n2,
                               solPatch *n3);
// A leaf over three corners (c4 null) or four from the subdivision pool,
// counted; null after messageSetLastError when memory ran out.
QV_API solElement *nodeCreate(elementVertex *c1, elementVertex *c2, elementVertex *c3,
                              elementVertex *c4);
// Its second step, on a record taken with meshNewNode: the node made a leaf
// over the corners.
QV_API void nodeSetLeaf(solElement *node, elementVertex *c1, elementVertex *c2, elementVertex *c3,
                        elementVertex *c4);
// Gives up every vertex of the surface (refinement vertices freed, patch
// corners counted down), then releases every patch with its tree and the
// surface itself. Null does nothing. The caller takes the surface off the
// list and out of the hierarchy first.
QV_API void surfDestroy(solSurface *surface);
// The box of the root's corners grown on every side by the distance
// tolerance; nothing for a null patch.
QV_API void patchBounds(const solPatch *patch, box3 *box);
// The union of the patches' boxes; the box is left as it is when the
// surface has no patch.
QV_API void surfBounds(const solSurface *surface, box3 *box);

// ---- Preparation and resets ----

// Longest edge, area and unshot value of every patch, its tree's unshot
// sums (placing the vertices the file reader marked), the dominant axis,
// and only the neighbour links that point back. Null does nothing.
QV_API void surfPrepareGeometry(solSurface *surface);
// surfPrepareGeometry that also gives the surface's bounds as surfBounds
// does, in the same pass over the patches; null bounds are not given.
QV_API void surfPrepareGeometryBounds(solSurface *surface, box3 *bounds);
// The same preparation taken patch by patch while the patches are built,
// in the order of the surface's list: the reader prepares each patch while
// it is at hand. The record is the caller's; its fields are the
// preparation's own.
typedef struct surfPreparation {
  solSurface *surface;
  box3 bounds;       // of the patches prepared so far
  float tolerance;   // the distance tolerance the boxes were grown by
  int patches;       // prepared so far
  int cornerMarked;  // a root corner was still to be placed when its box was taken
  int displayClear;  // set by a caller that knows every vertex's display word and flags are 0
} surfPreparation;
// Starts the preparation of the surface (not null).
QV_API void surfPrepareBegin(surfPreparation *preparation, solSurface *surface);
// Prepares the next patch of the list (its neighbour links are left to
// patchCheckNeighbours, once the neighbours are built).
QV_API void surfPreparePatch(surfPreparation *preparation, solPatch *patch);
// Sets the dominant axis; gives the bounds unless null (left as they are
// when the surface has no patch).
QV_API void surfPrepareEnd(surfPreparation *preparation, box3 *bounds);
// Drops the links of the patch (not null) whose neighbour does not link
// back; the neighbours' links and roots must be in place. The same links
// survive whatever order the patches are checked in.
QV_API void patchCheckNeighbours(solPatch *patch);
// Every vertex of the leaves (corners and mid-edge slots) gets display
// flags (flags & mask) ^ toggle; sets SURF_COLORS_STALE. Null does nothing.
QV_API void surfInvalidateColors(solSurface *surface, uint16_t mask, uint16_t toggle);
// The vertex part of surfInvalidateColors alone, leaving the surface's flags
// untouched (a shot's threads read them while others light receivers).
void surfInvalidateVertexColors(solSurface *surface, uint16_t mask, uint16_t toggle);
// The same for one subtree, walked beside others that meet it at shared
// vertices: only for a change that gives the same however often it is made
// (toggle and mask share no bit).
void nodeInvalidateVertexColorsShared(solElement *node, uint16_t mask, uint16_t toggle);
// The mean of the patches' resolutions; 1.0 without patches.
QV_API float surfAveragePatchArea(const solSurface *surface);

QV_EXTERN_C_END
