// Helpers shared by the mesh modules (not exported): element shape, the
// release of records to their pools, tree walks and the registration of a
// surface's vertices for release.
#pragma once

#include <cstddef>
#include <vector>

#include "qvapi.h"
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

// A subtree of a surface's element trees, with what a walk down from its
// patch's root carries to it: the element size (longest edge x resolution,
// halved per level) and the element area (quartered per level).
struct meshPiece {
  solElement *node;
  float size;
  float area;
};
// Appends the surface's trees cut into about `wanted` subtrees, in the
// order a depth-first walk meets them: walking the pieces one after
// another visits the leaves as walking the trees does. Returns how many of
// the appended pieces are inner nodes; a few mean the trees are small.
QV_API std::size_t meshTreePieces(const solSurface *surface, std::size_t wanted,
                                  std::vector<meshPiece> &pieces);
// Pieces cut for the threads, and the inner pieces among them that make a
// tree large enough to walk on the threads (some thousands of leaves).
enum { MESH_PIECES_WANTED = 1024, MESH_PIECES_PARALLEL = 512 };
