// Contours: planar polygons under construction, an outer loop and any number
// of holes, each point carrying an id of the caller's. Contours, loops,
// vertices and iterators come from pools the library creates on first use.
//
// Life of a contour: geomContourCreate (state 0), geomContourReset (state 1,
// accepting vertices), geomContourAddVertexId..., geomContourClose (state 2:
// plane and area known), then holes, queries and iteration.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// One point of a loop; the loop's vertices form a ring.
typedef struct contourVertex {
  vec3 p;
  int id;  // the caller's id
  struct contourVertex *next;
} contourVertex;

// One loop: the outer boundary or a hole.
typedef struct contourLoop {
  contourVertex *last;  // last vertex; its successor is the first
  struct contourLoop *next;
} contourLoop;

enum { CONTOUR_NEW = 0, CONTOUR_OPEN = 1, CONTOUR_CLOSED = 2 };

typedef struct contour {
  int state;        // CONTOUR_NEW, CONTOUR_OPEN or CONTOUR_CLOSED
  int mode;         // 1 appends new vertices after the last; others insert before the first
  int vertexCount;  // vertices of all loops
  int holeCount;    // holes added
  vec3 normal;      // the plane n . p + d = 0, valid when closed
  float d;
  float area;           // outer area minus the holes' areas, valid when closed
  contourLoop *loops;   // ring of loops: the outer loop first, then the holes
} contour;

typedef struct contourIter {
  contour *c;
  contourLoop *loop;      // current loop
  contourVertex *vertex;  // current vertex; null before the first
} contourIter;

// A new contour in state 0 (it takes vertices after geomContourReset); null
// when no memory is left. Creates the pools on first use.
QV_API contour *geomContourCreate(void);
// Empties c (frees its loops unless new) and opens it with the insertion mode.
QV_API void geomContourReset(contour *c, int mode);
// Adds (p, id) to the outer loop of an open contour; 1, or 0 (c unchanged)
// when c is not open or no memory is left.
QV_API int geomContourAddVertexId(contour *c, const vec3 *p, int id);
// The same with id 0.
QV_API int geomContourAddVertex(contour *c, const vec3 *p);
// Closes an open contour, computing its plane and area; nothing otherwise.
QV_API void geomContourClose(contour *c);
// Makes the closed contour `hole` (no holes of its own, an open one is closed
// first) a hole of the closed contour `outer`, running against its outer loop;
// the hole record is consumed. 1, or 0 with nothing done.
QV_API int geomContourAddHole(contour *outer, contour *hole);
// Reverses every loop of a closed contour and negates its plane.
QV_API void geomContourReverse(contour *c);
// The area of a closed contour; -1 after message 4897 otherwise.
QV_API float geomContourArea(const contour *c);
// The plane of a closed contour; a zero plane after message 4898 otherwise.
QV_API void geomContourPlane(const contour *c, vec3 *n, float *d);
// Vertices of all loops.
QV_API int geomContourVertexCount(const contour *c);
// Holes added.
QV_API int geomContourHoleCount(const contour *c);
// 0 when c is closed and some vertex lies farther than the distance tolerance
// from its plane; 1 otherwise.
QV_API int geomContourIsPlanar(const contour *c);
// 1 when two non-adjacent edges of the outer loop cross (projected on the
// plane's dominant axis); 0 otherwise or when c is not closed.
QV_API int geomContourSelfIntersects(const contour *c);
// A new iterator before the first vertex of the outer loop; null when no memory is left.
QV_API contourIter *geomContourIterBegin(contour *c);
// Frees the iterator.
QV_API void geomContourIterEnd(contourIter *it);
// Back before the first vertex of the outer loop.
QV_API void geomContourIterRewind(contourIter *it);
// The next vertex of the current loop and its id (when id is not null); null
// and id 0 after the last, which puts the iterator back before the loop's first.
QV_API const vec3 *geomContourNextVertex(contourIter *it, int *id);
// The same without the id.
QV_API const vec3 *geomContourNextPoint(contourIter *it);
// Moves before the first vertex of the next loop; 1, or 0 after the last loop.
QV_API int geomContourNextLoop(contourIter *it);
// Draws each loop in the current OpenGL colour: a line loop when closed, a line strip when open.
QV_API void geomContourDraw(const contour *c);
// Exchanges the contents of two records.
QV_API void geomContourSwap(contour *a, contour *b);
// A new record with c's fields, sharing c's loops; null when no memory is left.
QV_API contour *geomContourDuplicate(const contour *c);
// c takes a's contents and its old contents are freed; a and c then share
// loops, so only one of them may be freed. 1, or 0 when no memory is left.
QV_API int geomContourReplace(const contour *a, contour *c);
// Frees c with its loops; null does nothing.
QV_API void geomContourFree(contour *c);
// Frees the contour pools (recreated on next use).
QV_API void geomContourRelease(void);

QV_EXTERN_C_END
