// Triangulation of closed contours, holes included, into triangles and
// rectangles. The work is done on a quad-edge structure in a 2-D projection
// of the contour's plane: boundary loops are built, holes bridged to the
// outer boundary, faces cut by leftmost-vertex ear clipping, diagonals
// flipped toward Delaunay, and triangle pairs forming a rectangle merged.
// Every step is exported so that callers can drive the pieces; most callers
// need only geomTriangulate, the face iterator and geomTriFree.
#pragma once

#include "geomcontour.h"
#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// A vertex of the triangulation: a contour vertex with its id.
typedef struct triVertex {
  vec3 p;
  int id;
  struct triVertex *next;
} triVertex;

// One directed edge of a quad-edge record. Rot is the next edge of the
// record (3 wraps to 0), Sym two ahead; Onext follows `onext`.
typedef struct qeEdge {
  short index;  // 0..3 within its record
  struct qeEdge *onext;
  union {
    triVertex *org;  // edges 0 and 2: the origin vertex
    long mark;       // edges 1 and 3: face mark while faces are collected
  } data;
} qeEdge;

enum { QE_LOOP = 0, QE_INSERTED = 1 };

// Four directed edges: an undirected edge, both directions, and its dual.
typedef struct qeRecord {
  qeEdge e[4];
  int kind;  // QE_LOOP: a contour (boundary) edge; QE_INSERTED: added here
  struct qeRecord *next, *prev;
} qeRecord;

// A face, named by one edge whose left face it is.
typedef struct triFaceNode {
  qeEdge *edge;
  struct triFaceNode *next;
} triFaceNode;

typedef struct triangulation {
  qeEdge *start;     // an edge on the boundary of the outer face; null when empty
  vec3 normal;       // the contour's plane
  float d;
  float area;        // the contour's area
  int projection;    // projection case 0..5 (geomProjectionCase)
  triVertex *vertices;
  qeRecord *edges;     // newest first
  triFaceNode *faces;  // collected on demand, kept until cleared
} triangulation;

typedef struct triFaceIter {
  triangulation *t;
  triFaceNode *current;
} triFaceIter;

typedef struct triWorkNode {
  qeEdge *edge;
  struct triWorkNode *next;
} triWorkNode;

// A stack of edges still to be looked at.
typedef struct geomWorkStack {
  triWorkNode *top;
} geomWorkStack;

// ---- The whole job ----

// A new triangulation of a closed contour whose faces have 3 or 4 vertices;
// null after messageSetLastError when the contour is open or has fewer than
// 3 vertices, a hole cannot be bridged, memory runs out or a step fails.
QV_API triangulation *geomTriangulate(const contour *c);
// Clears t and returns the record to its pool; null does nothing.
QV_API void geomTriFree(triangulation *t);
// Frees the vertex, edge and face lists of t.
QV_API void geomTriClear(triangulation *t);
// Frees all triangulation pools; 0 when they did not exist.
QV_API int geomTriRelease(void);
// The contour's area.
QV_API float geomTriGetArea(const triangulation *t);
// The contour's plane.
QV_API void geomTriGetPlane(const triangulation *t, vec3 *n, float *d);
// Number of faces (collected first when needed); -1 when no memory is left for them.
QV_API int geomTriFaceCount(triangulation *t);
// A face iterator at the first face (collected first when needed); null when no memory is left.
QV_API triFaceIter *geomTriFaceIterBegin(triangulation *t);
// Back to the first face.
QV_API void geomTriFaceIterRewind(triFaceIter *it);
// Frees the iterator.
QV_API void geomTriFaceIterEnd(triFaceIter *it);
// Copies the current face's vertices (at most 4) into points and, when ids is
// not null, their ids; writes the count and moves on. 1, or 0 when no face is left.
QV_API int geomTriFaceNextIds(triFaceIter *it, int *count, float points[][3], int *ids);
// The same without the ids.
QV_API int geomTriFaceNext(triFaceIter *it, int *count, float points[][3]);
// Draws every edge as a line in OpenGL: contour edges red, inserted edges green.
QV_API void geomTriDrawEdges(const triangulation *t);
// Exchanges the contents of two records.
QV_API void geomTriSwap(triangulation *a, triangulation *b);
// A new record with t's fields, sharing its lists; null when no memory is left.
QV_API triangulation *geomTriDuplicate(const triangulation *t);
// t takes a's contents and its old contents are freed; a and t then share
// lists, so only one of them may be freed. 1, or 0 when no memory is left.
QV_API int geomTriReplace(const triangulation *a, triangulation *t);

// ---- The steps ----

// Step 1: boundary loops from the contour, holes bridged; 1, or 0 after messageSetLastError.
QV_API int geomTriBuildFromContour(triangulation *t, const contour *c);
// Step 2: cuts every face into triangles; 1, or 0 when memory runs out.
QV_API int geomTriClipEars(triangulation *t);
// Step 3: flips inserted edges toward Delaunay; 0 when t has no start edge.
QV_API int geomTriMakeDelaunay(triangulation *t);
// Step 4: removes inserted edges between two triangles forming a rectangle; 1.
QV_API int geomTriMergeRectangles(triangulation *t);
// Collects the interior faces into t's face list; 1, or 0 when memory runs out.
QV_API int geomTriBuildFaceList(triangulation *t);

// ---- Projection and predicates (exact comparisons with 0) ----

// Projection case 0..5 of a normal (the dominant axis and its sign).
QV_API int geomProjectionCase(const vec3 *n);
// out = the projected coordinates (u, v) of p in t's projection case.
QV_API void geomProjectPoint(const triangulation *t, const vec3 *p, vec2 *out);
// (b - a) x (c - a): positive when a, b, c turn counter-clockwise.
QV_API double geomOrient2(const vec2 *a, const vec2 *b, const vec2 *c);
// 1 when d lies strictly inside the circle through the counter-clockwise a, b, c.
QV_API int geomInCircle2(const vec2 *a, const vec2 *b, const vec2 *c, const vec2 *d);
// 1 when s lies strictly inside the counter-clockwise triangle p, q, r.
QV_API int geomInTriangle2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s);
// 1 when p lies strictly right of edge e (projected).
QV_API int geomTriRightOf(const triangulation *t, const vec3 *p, const qeEdge *e);
// 1 when p lies strictly left of edge e (projected).
QV_API int geomTriLeftOf(const triangulation *t, const vec3 *p, const qeEdge *e);
// 1 when segments pq and rs cross properly (touching does not count).
QV_API int geomSegmentsCross2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s);
// 1 when e is an inserted edge between two triangles and the vertex opposite
// it in one lies strictly inside the circumcircle of the other.
QV_API int geomTriEdgeNeedsFlip(const triangulation *t, qeEdge *e);
// The edge of e's left face whose origin has the smallest u (on ties the smallest v).
QV_API qeEdge *geomTriLeftmostEdge(const triangulation *t, qeEdge *e);
// Number of edges around e's left face.
QV_API int geomTriFaceEdgeCount(qeEdge *e);

// ---- Quad-edge operations ----

// A new isolated edge of the given kind; null when no memory is left.
QV_API qeEdge *qeMakeEdge(triangulation *t, int kind);
// Guibas-Stolfi splice of the rings of a and b.
QV_API void qeSplice(qeEdge *a, qeEdge *b);
// Takes e out of its rings and frees its record.
QV_API void qeDeleteEdge(triangulation *t, qeEdge *e);
// A new edge from dest(a) to org(b) with a, it and b around one face; null when no memory is left.
QV_API qeEdge *qeConnect(triangulation *t, qeEdge *a, qeEdge *b, int kind);
// Turns e within the quadrilateral of its two triangles.
QV_API void qeSwap(qeEdge *e);
// A record from the pool linked at the head of t's edge list; null when no memory is left.
QV_API qeRecord *qeAlloc(triangulation *t);
// Unlinks a record from t's edge list and frees it.
QV_API void qeFree(triangulation *t, qeRecord *r);
// A vertex record linked at the head of t's vertex list; null when no memory is left.
QV_API triVertex *geomTriAddVertex(triangulation *t, const vec3 *p, int id);

// ---- Work stacks and pools ----

// An empty stack.
QV_API void geomWorkStackInit(geomWorkStack *s);
// Frees the nodes left on the stack.
QV_API void geomWorkStackFree(geomWorkStack *s);
// The top edge, removed; null when empty.
QV_API qeEdge *geomWorkStackPop(geomWorkStack *s);
// Pushes e; 0 after message 4896 (e not pushed) when no memory is left.
QV_API int geomWorkStackPush(geomWorkStack *s, qeEdge *e);
// Creates the face-iterator pool when it does not exist.
QV_API void geomTriFaceIterPoolCreate(void);
// Frees the face-iterator pool.
QV_API void geomTriFaceIterPoolRelease(void);
// Creates the work-stack pool when it does not exist.
QV_API void geomWorkStackPoolCreate(void);
// Frees the work-stack pool.
QV_API void geomWorkStackPoolRelease(void);

QV_EXTERN_C_END
