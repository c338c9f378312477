// The mesh builder: turns the polygons of one plane group (same plane,
// layer, attr, surface kind and texture mapping) into well-shaped triangles
// and quadrilaterals and emits them as solution surfaces, patches and
// element vertices. It works on half-edges in a 2-D frame (s, t) laid on the
// plane: welds vertices, repairs T-junctions, pairs the half-edges of shared
// edges, flips edges towards a Delaunay triangulation, splits badly shaped
// boundary triangles, merges triangle pairs into rectangles and good
// quadrilaterals, and makes one solution surface per connected piece.
//
// A builder's records come from the five pools of a workspace: the module's,
// which lives from meshBuilderInitPools to meshBuilderFreePools, or one of
// meshWorkspaceNew for builders that run at the same time on other threads.
// One builder of a workspace is built at a time (its lookups serve the
// newest begun); older ones may still emit and end. An exhausted pool
// quietly leaves the record out (no message is given); memory running out
// for the spatial lookups of begin, adding a polygon and joining throws
// std::bad_alloc. The set-up runs,
// for each plane group: begin, add every polygon, join, flip, repeat (split
// boundary, flip) while the split returns 1, repeat (split strips, flip)
// while that returns 1, remove degenerate faces, find surfaces, merge
// rectangles, merge quads (only for a threshold below 1), emit, end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct meshSurface meshSurface;
typedef struct meshFace meshFace;
typedef struct meshEdge meshEdge;
typedef struct meshVertex meshVertex;
typedef struct meshWorkspace meshWorkspace;

// Flags of faces and half-edges.
enum {
  MESH_EDGE_BOUNDARY = 0x0001,  // a half-edge without a mate
  MESH_EDGE_INNER = 0x0002,     // made by a face split
  MESH_VISITED = 0x0004,        // work mark of the passes
  MESH_DELETED = 0x0100,
};

// Faces above this count are neither flipped nor split: those passes are
// quadratic or worse in the face count.
enum { MESH_IMPROVE_FACE_LIMIT = 256 };

// A connected piece of the mesh; becomes one solution surface.
struct meshSurface {
  uint16_t flags;         // the polygon flags the emitted surface is derived from
  meshFace *faces;        // chained through nextInSurface, newest first
  meshSurface *next;
};

// A triangle or quadrilateral: a closed counterclockwise loop of 3 or 4
// half-edges in the (s, t) frame.
struct meshFace {
  solPatch *patch;        // set by emission
  uint16_t flags;         // MESH_VISITED, MESH_DELETED
  uint16_t splitCount;    // splits of the face it comes from; no split beyond 8
  float subdivision;      // the polygon's subdivision factor
  meshEdge *loop;         // one half-edge of its loop; emission starts there
  meshSurface *surface;
  meshFace *nextInSurface;
  meshFace *next;         // in the builder, newest first
};

// A half-edge. Mates join the same two vertices in opposite directions and
// belong to different faces.
struct meshEdge {
  uint16_t flags;         // MESH_EDGE_BOUNDARY, MESH_EDGE_INNER, MESH_VISITED, MESH_DELETED
  meshVertex *from;
  meshVertex *to;
  meshEdge *ccw;          // next half-edge of the same face loop
  meshEdge *nextFrom;     // next half-edge leaving the same from vertex
  meshEdge *mate;         // or null
  meshFace *face;
  meshEdge *next;         // in the builder, newest first
};

struct meshVertex {
  float s, t;             // coordinates in the builder's plane frame
  vec3 position;
  vec3 normal;            // unit; the plane normal when none was given
  vec3 texCoords;         // the position when none were given
  elementVertex *emitted; // set by emission
  meshEdge *edges;        // half-edges leaving it, newest first
  meshVertex *next;       // in the builder, newest first
};

// The builder of one plane group; the caller owns the record.
typedef struct meshBuilder {
  vec3 origin;            // a point of the plane
  vec3 u, v;              // unit axes of the (s, t) frame, u x v = normal
  vec3 normal;            // plane: normal . p + d = 0
  float d;
  struct attr *attr;      // handed to the emitted surfaces
  struct layer *layer;
  float weldTol, weldTol2;
  int hasNormals;         // some polygon brought per-vertex normals
  int hasTexCoords;       // some polygon brought texture coordinates
  uint16_t orientKind;    // texture-orientation flags, used when a surface has polygon flag 0x800
  vec3 orientPoints[3];
  meshSurface *surfaces;  // newest first, as are the lists below
  meshFace *faces;
  meshEdge *edges;
  meshVertex *vertices;
  meshWorkspace *workspace;  // where its records come from
} meshBuilder;

// ---- Pools ----

// First call: creates the five pools; later calls free their blocks first.
QV_API void meshBuilderInitPools(void);
// Frees the blocks of the five pools.
QV_API void meshBuilderFreePools(void);
// A workspace of its own with its pools set up; null when memory ran out.
QV_API meshWorkspace *meshWorkspaceNew(void);
// Frees the workspace and every record in it (null is ignored); a builder
// that took records from it and did not end goes with it, never to be used
// again (not even to end it).
QV_API void meshWorkspaceFree(meshWorkspace *w);

// ---- Building ----

// Lays the (s, t) frame on the plane normal . p + d = 0 and stores the rest
// (orientPoints may be null: three zero points); the builder's first mesh
// surface (flags 0, no faces), which the polygons join. Null when the pool
// is exhausted (or for a null builder).
QV_API meshSurface *meshBuilderBegin(meshBuilder *b, const vec3 *normal, float d, attr *a,
                                     layer *l, uint16_t orientKind, const vec3 orientPoints[3],
                                     float weldTol);
// As meshBuilderBegin, the records taken from the workspace (null: the
// module's pools).
QV_API meshSurface *meshBuilderBeginIn(meshWorkspace *w, meshBuilder *b, const vec3 *normal,
                                       float d, attr *a, layer *l, uint16_t orientKind,
                                       const vec3 orientPoints[3], float weldTol);
// Adds a triangle or quadrilateral (count 3 or 4) to the mesh surface,
// welding its corners to the vertices already there (normals and texture
// coordinates, either may be null, must then match exactly); a quadrilateral
// is cut along its better diagonal. Corners that weld together are dropped;
// with fewer than three left, or a count other than 3 or 4, nothing is added.
QV_API void meshBuilderAddPolygon(meshBuilder *b, meshSurface *surface, int count,
                                  const vec3 *positions, const vec3 *normals,
                                  const vec3 *texCoords, float subdivision);
// Splits edges that have a vertex of another face on them (T-junctions),
// then pairs the half-edges of shared edges as mates.
QV_API void meshBuilderJoin(meshBuilder *b);
// Flips shared edges of triangle pairs towards a Delaunay triangulation
// (at most n x n flips for n edges); nothing above MESH_IMPROVE_FACE_LIMIT faces.
QV_API void meshBuilderFlipEdges(meshBuilder *b);
// Splits badly shaped triangles larger than minArea on their longest edge
// where that edge is on the boundary; 1 when any face was split, else 0
// (always 0 above MESH_IMPROVE_FACE_LIMIT faces).
QV_API int meshBuilderSplitBoundary(meshBuilder *b, float minArea);
// Halves the long boundary sides of thin rectangular strips made of two
// triangles larger than minArea; 1 when any was split, else 0 (always 0
// above MESH_IMPROVE_FACE_LIMIT faces).
QV_API int meshBuilderSplitStrips(meshBuilder *b, float minArea);
// Deletes faces whose loop is not 3 or 4 edges long or whose corners
// coincide or are collinear within the weld tolerance; their mates become
// boundary edges.
QV_API void meshBuilderRemoveDegenerate(meshBuilder *b);
// Replaces the mesh surfaces by one per connected piece (faces meeting at an
// edge or only at a vertex are connected), each with the flags of the first.
QV_API void meshBuilderFindSurfaces(meshBuilder *b);
// Joins triangle pairs that form a rectangle into one quadrilateral.
QV_API void meshBuilderMergeRectangles(meshBuilder *b);
// Joins triangle pairs into convex quadrilaterals whose geomQuadQuality
// reaches L x L, for levels L from near 1 down to the threshold (clamped to
// 0..1) in levelCount steps.
QV_API void meshBuilderMergeQuads(meshBuilder *b, float threshold, int levelCount);
// Emits every vertex, one solution surface per mesh surface with a live
// face, one patch per live face with its neighbour links, the surface's
// texture orientation when it has polygon flag 0x800, and its window light
// when it has polygon flag 0x2000 or 0x4000 (an opening).
QV_API void meshBuilderEmit(meshBuilder *b);
// Returns every surface, face, edge and vertex of the builder to its pool.
QV_API void meshBuilderEnd(meshBuilder *b);

// ---- Diagnostics ----

// The builder's fixed-text dump: the builder line, then each mesh surface
// with its live faces, their edges and the edges' vertices.
QV_API void meshBuilderDump(FILE *stream, const meshBuilder *b);
QV_API void meshSurfaceDump(FILE *stream, const meshSurface *surface);
QV_API void meshFaceDump(FILE *stream, const meshFace *face);
// The edge line followed by both of its vertices.
QV_API void meshEdgeDump(FILE *stream, const meshEdge *edge);
QV_API void meshVertexDump(FILE *stream, const meshVertex *vertex);

QV_EXTERN_C_END
