// The surface hierarchy: a bounding-volume hierarchy over the solution's
// surfaces, built by cost-driven insertion and flattened into an array of
// nodes in depth-first order with skip links. The built array is the base
// (slot 0) of a small stack of hierarchies; shooting, picking and display
// read the top one. Each surface's hierarchyEntry points at its leaf in the
// base.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// A node of a flattened hierarchy. An inner node's first child follows it;
// the root is the first node and a walk ends at the root's skip.
struct surfTreeNode {
  box3 box;
  surfTreeNode *skip;   // the node after this node's subtree
  solSurface *surface;  // null for an inner node (and for a removed surface's leaf)
};

// ---- Life cycle and build ----

// Sets up the module the first time; later calls are surfTreeEnd.
QV_API void surfTreeBegin(void);
// Frees the build nodes, the base, every pushed hierarchy and the stack.
QV_API void surfTreeEnd(void);
// Room to insert n surfaces (the previous build nodes are freed); 1, or 0
// after messageSetLastError when memory ran out.
QV_API int surfTreeAlloc(int n);
// Inserts the surface's leaf where it raises the expected cost of a ray test
// least. 1; 0 after messageSetLastError when surfTreeAlloc left no room, or
// when the surface has no finite place (message 12817 is printed on the
// standard error stream and the surface stays out).
QV_API int surfTreeAddSurface(solSurface *surface);
// surfTreeAddSurface with the surface's bounds (surfBounds) given.
QV_API int surfTreeAddSurfaceBounds(solSurface *surface, const box3 *bounds);
// Flattens the inserted surfaces into the new base (linking each surface to
// its leaf) and frees the build nodes; with no surface added the base is
// emptied. 1, or 0 after messageSetLastError when memory ran out.
QV_API int surfTreeBuild(void);
// 1 once surfTreeBuild has completed.
QV_API int surfTreeIsBuilt(void);
// The base hierarchy, or null unless built.
QV_API surfTreeNode *surfTreeGet(void);
// A number that changes whenever the base is built, replaced or freed, so
// that what a caller keeps per node can tell it is out of date.
QV_API uint32_t surfTreeGeneration(void);
// Bytes of the base hierarchy, 0 without one.
QV_API double surfTreeMemSize(void);
// Takes the surface out of the base and of every pushed hierarchy (its
// leaves keep their boxes); its hierarchyEntry becomes null.
QV_API void surfTreeRemoveSurface(solSurface *surface);
// Flattens the inserted surfaces into a new array the caller owns (free it
// with memFree, or hand it to surfTreePush), without surface links, and
// frees the build nodes; null when none was added, or after
// messageSetLastError when memory ran out.
QV_API surfTreeNode *surfTreeBuildDetached(void);
// Frees a block the library allocated; null does nothing.
QV_API void memFree(void *block);

// ---- The stack of hierarchies ----

// Pops (and frees) every pushed hierarchy and makes the array the base;
// 1, or 0 after messageSetLastError when the stack could not be created.
QV_API int surfTreeSetBase(surfTreeNode *array);
// Pushes a hierarchy the stack then owns; 1, or 0 after
// messageSetLastError when the stack could not grow (the caller keeps it).
QV_API int surfTreePush(surfTreeNode *array);
// Frees the top pushed hierarchy; 0 when only the base (or nothing) is left.
QV_API int surfTreePop(void);
// The top hierarchy, null when the stack is empty.
QV_API surfTreeNode *surfTreeTop(void);
// The index of the top slot, -1 when the stack is empty.
QV_API int surfTreeTopIndex(void);
// Frees the stack with the hierarchies pushed on it (the base is the module's).
QV_API void surfTreeStackFree(void);

// ---- First hit ----

// 1 when the ray meets the box, or starts inside it, nearer than far.
QV_API int rayHitsBox(const box3 *box, const ray *r);
// 1 with the hit filled when the ray meets the surface (on a visible layer,
// not nearly parallel, facing the ray when it asks for front faces or the
// surface is one-sided) nearer than far.
QV_API int raySurfaceHit(solSurface *surface, ray *r);
// Nearest surface along the ray through the top hierarchy: 1 with the hit
// filled and far lowered to it; 0 when nothing is hit, far is not above 0
// or there is no hierarchy.
QV_API int surfTreeFirstHit(ray *r);

QV_EXTERN_C_END
