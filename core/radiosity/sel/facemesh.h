// Triangle meshes of the solution for exporters: an iterator over the
// solution surfaces, an iterator over the faces (patches) of a surface, and
// for each face a face mesh: a regular grid over the patch at a chosen
// level holding the element vertices that fall on it, two display colours,
// the normal and the texture coordinates of each, and a crack-free list of
// triangles and quadrilaterals.
//
// Records come from the C heap: the caller frees iterators with memFree
// (surftree.h) and face meshes with faceMeshFree. Entries given a null
// record return 0 or null. Face meshes point at the solution's vertices and
// are valid until the solution changes. One extraction runs at a time.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct surfaceIterator surfaceIterator;
typedef struct faceIterator faceIterator;
typedef struct faceMesh faceMesh;

// ---- Surfaces ----

// A new iterator before the first surface; takes the solution's current
// tone map and display ambient for the colours of the meshes made from
// now on. Null after messageSetLastError when memory ran out.
QV_API surfaceIterator *surfaceIterNew(void);
// With on, surfaces on a layer that is off are passed over; the iterator.
QV_API surfaceIterator *surfaceIterSetVisibleOnly(surfaceIterator *it, int on);
// A new face iterator for the next surface; null at the end (the next call
// starts from the first surface again), or after messageSetLastError when
// memory ran out.
QV_API faceIterator *surfaceIterNext(surfaceIterator *it);

// ---- Faces of a surface ----

// The surface's attr.
QV_API struct attr *faceIterAttr(const faceIterator *it);
// 1 when the surface's vertices carry normals (SURF_NORMALS).
QV_API int faceIterHasNormals(const faceIterator *it);
// 1 when the surface has a texture orientation of the environment kind
// (no coordinates). The orientation exists when the attr's texture is on.
QV_API int faceIterNoMapping(const faceIterator *it);
// The largest maximum level of the surface's patches; 0 without patches.
QV_API int faceIterMaxLevel(const faceIterator *it);
// Back to the surface's first patch; the iterator.
QV_API faceIterator *faceIterRewind(faceIterator *it);
// A new face mesh for the next patch, no level built yet; null at the end,
// or after messageSetLastError when memory ran out.
QV_API faceMesh *faceIterNext(faceIterator *it);

// ---- Face meshes ----

// Frees the mesh and its arrays; null does nothing.
QV_API void faceMeshFree(faceMesh *mesh);
QV_API solPatch *faceMeshPatch(const faceMesh *mesh);
// Builds the grid of 2^level + 1 points a side, the level limited to
// 0 .. maximum level - 1. 1 (also when that level is built already); 0
// after messageSetLastError when memory ran out, the mesh then without a level.
QV_API int faceMeshSetLevel(faceMesh *mesh, int level);
// The depth of the patch's element tree (1 for a leaf root).
QV_API int faceMeshMaxLevel(const faceMesh *mesh);
// 3 or 4.
QV_API int faceMeshCornerCount(const faceMesh *mesh);
// Vertices and polygons (triangles and quadrilaterals) of the level built; 0 before.
QV_API int faceMeshVertexCount(const faceMesh *mesh);
QV_API int faceMeshTriangleCount(const faceMesh *mesh);
// 1 when the face has a texture orientation that gives coordinates.
QV_API int faceMeshHasMapping(const faceMesh *mesh);
// The element vertex of vertex index i; null for an index out of range.
QV_API elementVertex *faceMeshVertex(const faceMesh *mesh, int i);
// The vertex's display colour through the tone map (reflected light plus
// glow) / its second colour (the incident light over pi plus glow, white on
// a surface with SURF_LIT_TEXTURE): three floats in 0..1, null for an
// index out of range.
QV_API const float *faceMeshVertexColor(const faceMesh *mesh, int i);
QV_API const float *faceMeshVertexColor2(const faceMesh *mesh, int i);
// The vertex's normal, null when it has none.
QV_API const vec3 *faceMeshVertexNormal(const faceMesh *mesh, int i);
// The vertex's texture coordinates (u, v, w), null when it has none.
QV_API const float *faceMeshVertexTexCoord(const faceMesh *mesh, int i);
// Writes the four vertex indices of polygon i to the outputs given (the
// fourth -1 for a triangle). With d given the fourth index, else i; 0 for
// an index out of range.
QV_API int faceMeshTriangle(const faceMesh *mesh, int i, int *a, int *b, int *c, int *d);

QV_EXTERN_C_END
