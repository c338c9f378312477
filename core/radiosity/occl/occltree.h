// Occluder trees and element intersection records. Rays are not tested
// against surfaces but against one prepared record per patch (`rayElement`),
// so that a test is one plane distance and one 2 x 2 product; the records
// are gathered into flattened box trees: one over the patches of every
// visible surface (first hits) and three by occluder class (opaque,
// see-through, window) for shadow rays. The queries are in occlquery.h.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- Intersection records ----

// Record kinds.
enum {
  RAY_ELEMENT_NONE = 0,          // no usable plane: the patch gets no record
  RAY_ELEMENT_TRIANGLE = 1,
  RAY_ELEMENT_PARALLELOGRAM = 2,
  RAY_ELEMENT_QUAD = 3,          // planar convex quadrilateral (rayElementQuad)
  RAY_ELEMENT_PAIR = 4,          // quadrilateral taken as two triangles (rayElementPair)
};

// A triangle A, B, C in its plane. For a point P with du = P[u] - au and
// dv = P[v] - av, the frame coordinates s = c[0] du + c[1] dv and
// t = c[2] du + c[3] dv give P = A + s (B - A) + t (C - A).
typedef struct rayFrame {
  vec3 normal;   // unit
  float offset;  // normal . p + offset = 0 on the plane
  float au, av;  // A projected onto the (u, v) axes
  float c[4];    // inverse of the projected edge matrix
} rayFrame;

// Every record starts with this header and one frame; kinds 1 and 2 end there.
struct rayElement {
  int32_t kind;  // RAY_ELEMENT_...
  solPatch *patch;
  solSurface *surface;
  int32_t u, v;  // coordinates kept when points are projected: 0 x, 1 y, 2 z
  rayFrame frame;
};

// Kind 3: the frame is (V0, V1, V3) and (s2, t2) are V2's frame coordinates.
typedef struct rayElementQuad {
  rayElement element;
  float k1, k2;  // (s2 - 1) / t2 and (t2 - 1) / s2
  float s2, t2;
} rayElementQuad;

// Kind 4: the quadrilateral split along a diagonal; the header's frame is
// the first triangle.
typedef struct rayElementPair {
  rayElement element;
  rayFrame second;
} rayElementPair;

// Rebuilds the record of every patch of every surface of the list (patches
// without a usable plane get none) after reading the collinearity precision.
// 1, or 0 after messageSetLastError when memory ran out (every patch then
// has no record).
QV_API int occlBuildElements(void);
// Marks every record out of date and drops the engine's trees; the next
// occlEnsureElements rebuilds them. Whatever reads patch records calls it first.
QV_API void occlMarkElementsStale(void);
// Rebuilds the records when they are marked out of date: occlBuildElements'
// result, or 1 when they are current.
QV_API int occlEnsureElements(void);

// ---- Trees ----

// A build box: the leaf of a patch, or an inner box while the tree is built.
typedef struct occlBuildBox {
  float box[6];  // x min, x max, y min, y max, z min, z max
  struct occlBuildBox *firstChild, *nextSibling, *parent;
  rayElement *element;  // null for an inner box
  float weight;         // 2 for a leaf, the number of children for an inner box
  float subtreeCost;    // sum over the children of their total cost (area x weight + subtree cost)
  float area;           // 2 (dx dy + dy dz + dz dx)
} occlBuildBox;

// A node of the flattened tree, in depth-first order: an inner node's first
// child follows it; skip is the node after its subtree.
typedef struct occlNode {
  float box[6];  // x min, x max, y min, y max, z min, z max
  rayElement *element;  // null for an inner node
  struct occlNode *skip;
} occlNode;

typedef struct occluderTree {
  occlBuildBox *root;    // while building
  occlBuildBox *boxes;   // while building
  occlNode *nodes;       // null when the tree holds nothing
  int32_t count;         // leaves added
  int32_t used;          // build boxes in use
  int32_t capacity;      // build boxes allocated
  int32_t size;          // bytes held
  float bounds[6];       // of every leaf, grown by a further 1e-5
} occluderTree;

// A tree for about n leaves; null after messageSetLastError when memory ran out.
QV_API occluderTree *occlTreeCreate(int n);
// Adds the patch's leaf when it has a record (others are ignored); 1, or 0
// after messageSetLastError when the build boxes could not grow.
QV_API int occlTreeAdd(occluderTree *tree, solPatch *patch);
// Builds and flattens the tree and frees the build boxes; 1, or 0 after
// messageSetLastError when memory ran out (the tree then holds nothing).
QV_API int occlTreeBuild(occluderTree *tree);
// Frees the nodes and the tree; null does nothing.
QV_API void occlTreeFree(occluderTree *tree);

// ---- The engine's four trees ----

// The tree of every surface whose layer is null or visible (first hits), and
// the class trees: opaque, see-through (attr transmits or its texture gives
// coverage) and window (surface flag SURF_WINDOW). Each may be null; the
// setters only store the pointer.
// Counts the rebuilds and replacements of the class trees, so that data
// derived from them knows when it is stale.
QV_API uint32_t occlTreesGeneration(void);
// 1 when the surface goes to the see-through tree rather than the opaque
// one: its attr transmits or its texture gives coverage.
QV_API int occlSurfaceSeeThrough(const solSurface *surface);
QV_API occluderTree *occlTreeAll(void);
QV_API occluderTree *occlTreeOpaque(void);
QV_API occluderTree *occlTreeSeeThrough(void);
QV_API occluderTree *occlTreeWindow(void);
QV_API void occlSetTreeAll(occluderTree *tree);
QV_API void occlSetTreeOpaque(occluderTree *tree);
QV_API void occlSetTreeSeeThrough(occluderTree *tree);
QV_API void occlSetTreeWindow(occluderTree *tree);

// Frees and rebuilds the tree of all surfaces; 1, or 0 after
// messageSetLastError when memory ran out.
QV_API int occlBuildTreeAll(void);
// Frees and rebuilds the three class trees; 1, or 0 after
// messageSetLastError when memory ran out.
QV_API int occlBuildTrees(void);

// Marks the class trees (byClass) and the tree of all surfaces
// (allSurfaces) for rebuilding; a zero argument leaves its mark.
QV_API void occlMarkDirty(int byClass, int allSurfaces);
// Rebuilds the class trees when marked and clears the mark; 1, or 0 after
// messageSetLastError when memory ran out (the mark stays).
QV_API int occlUpdate(void);
// The same for the tree of all surfaces.
QV_API int occlUpdateAll(void);

// The ray tracer's switch under which the class trees take surfaces of
// every layer; a change of its truth marks the class trees dirty.
QV_API void occlSetAllLayers(int on);
QV_API int occlGetAllLayers(void);

// Bytes of the four trees and the record arrays.
QV_API double occlMemSize(void);

QV_EXTERN_C_END
