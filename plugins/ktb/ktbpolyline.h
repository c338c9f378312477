// Polylines: the POLYLINE, VERTEX and SEQEND entities, their vertex store,
// and the builders of meshes, polyface meshes, 3D and 2D polylines. Wide
// 2D polylines are built by the outline module (ktbwide.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "scenetypes.h"

// Polyline flags.
enum {
  KTB_PL_CLOSED = 0x1,
  KTB_PL_3D = 0x8,
  KTB_PL_MESH = 0x10,
  KTB_PL_CLOSED_N = 0x20,
  KTB_PL_POLYFACE = 0x40,
};

// Vertex flags.
enum {
  KTB_VX_MESH_USED = 0x10,
  KTB_VX_3D_SHOWN = 0x20,
  KTB_VX_POSITION = 0x40,
  KTB_VX_POLYFACE = 0x80,
};

struct ktbVertex {
  uint16_t flags;
  int split;         // break mark of the width pieces
  vec3 position;
  float startWidth;
  float endWidth;
  float bulge;
};

enum { KTB_CHUNK = 32 };

struct ktbVertexChunk {
  int used;
  ktbVertex slots[KTB_CHUNK];
  ktbVertexChunk *next;
};

struct ktbFaceChunk {
  int used;
  ktbVertex *faces[KTB_CHUNK][4];  // the fourth null for a triangle
  ktbFaceChunk *next;
};

enum ktbPolylineKind { KTB_KIND_MESH, KTB_KIND_POLYFACE, KTB_KIND_3D, KTB_KIND_2D };

struct ktbVertexStore {
  int vertexCount;
  int faceCount;
  // A mesh's vertices in row order, grown as they come and never beyond
  // m x n; other kinds use the chunk chains.
  ktbVertex *grid;
  int gridCapacity;
  ktbVertexChunk *firstChunk, *lastChunk;
  ktbFaceChunk *firstFaces, *lastFaces;
};

struct ktbPolyline {
  uint16_t flags;
  int m, n;
  int mDensity, nDensity;
  int surfaceType;
  float startWidth, endWidth;
  float elevation;
  float thickness;
  vec3 extrusion;
  char layer[128];
  char colour[16];
  ktbVertexStore *store;
};

ktbPolylineKind ktbPolylineKindOf(const ktbPolyline *p);
// A record with the header values and no store; null when memory runs out.
ktbPolyline *ktbPolylineNew();
// Releases the store and the record (null allowed).
void ktbPolylineFree(ktbPolyline *p);
int ktbPolylineCreateStore(ktbPolyline *p);
ktbVertex *ktbPolylineNewVertex(ktbPolyline *p);
int ktbPolyfaceAddFace(ktbPolyline *p, const int indices[4]);
void ktbPolylineFreeStore(ktbPolyline *p);
// The i-th stored vertex (0-based) of a chained store, or of the grid.
ktbVertex *ktbPolylineVertex(const ktbPolyline *p, int i);

// The POLYLINE's record, without a store when its vertices are to be
// dropped (a library's block, the paper-space sheet); null at end of file
// or when memory runs out. A 2D polyline without "38" takes the z of its
// own point as its elevation.
ktbPolyline *ktbReadPolyline(FILE *f, int16_t firstCode, int blockMode, int ordinal);
int ktbReadVertex(FILE *f, int16_t firstCode, ktbPolyline *open);
int ktbReadSeqend(FILE *f, int16_t firstCode, ktbPolyline *open, int blockMode, int ordinal);
void ktbBuildPolyline(ktbPolyline *p, int blockMode, int ordinal);
void ktbBuildMesh(ktbPolyline *p, int blockMode);
void ktbBuildPolyface(ktbPolyline *p, int blockMode);
void ktbBuild3DPolyline(ktbPolyline *p, int blockMode);
void ktbBuild2DPolyline(ktbPolyline *p, int blockMode);
void ktbBuildPlainPolyline(ktbPolyline *p, const mat4 *m, int blockMode);

struct contour;
// The bulge arc from p1 toward p2 (p2 itself not added).
void ktbContourAddBulgeArc(struct contour *c, float bulge, const vec3 *p1, const vec3 *p2);
// Centre, start angle, sweep (single precision) and radius of a bulge arc.
void ktbBulgeArc(float bulge, const vec3 *p1, const vec3 *p2, vec3 *centre, float *start,
                 float *sweep, float *radius);
// ceil(arcSegments * |sweep| / 2 pi).
int ktbArcSteps(float sweep);
