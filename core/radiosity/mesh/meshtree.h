// Helpers shared by the mesh modules (not exported): element shape, the
// release of records to their pools, tree walks and the registration of a
// surface's vertices for release.
#pragma once

#include "solmesh.h"

inline int elementCornerCount(const solElement *e) { return e->corners[3] ? 4 : 3; }

// One record from its pool, counted, not initialised; null after
// messageSetLastError when memory ran out.
solSurface *meshNewSurface();
solPatch *meshNewPatch();
solElement *meshNewRootNode();
solElement *meshNewNode();
// Return one record to its pool and count it down.
void meshFreeSurface(solSurface *surface);
void meshFreePatch(solPatch *patch);
void meshFreeRootNode(solElement *root);
void meshFreeNode(solElement *node);

// Returns every node below the node to the subdivision pool, children
// before their parents; the node itself stays.
void meshFreeSubtree(solElement *node);
// Registers every vertex of the surface's trees once in the vertex
// references: patch corners with flag 1, every vertex below the roots with
// flag 0. False when memory ran out (the list then holds fewer).
bool meshRegisterVertices(solSurface *surface);
// The root's corners reset; the root a black leaf with empty slots.
void meshResetRoot(solElement *root);
