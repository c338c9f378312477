// Quad-edge navigation (not exported): the edge algebra of Guibas and Stolfi
// over the records of geomtriangulate.h.
#pragma once

#include "geomtriangulate.h"
#include "tri2d.h"

namespace qvgeom {

inline qeRecord *recordOf(qeEdge *e) { return reinterpret_cast<qeRecord *>(e - e->index); }
inline qeEdge *rot(qeEdge *e) { return e->index < 3 ? e + 1 : e - 3; }
inline qeEdge *sym(qeEdge *e) { return e->index < 2 ? e + 2 : e - 2; }
inline qeEdge *rotInv(qeEdge *e) { return e->index > 0 ? e - 1 : e + 3; }
inline qeEdge *onext(qeEdge *e) { return e->onext; }
inline qeEdge *oprev(qeEdge *e) { return rot(onext(rot(e))); }
inline qeEdge *lnext(qeEdge *e) { return rot(onext(rotInv(e))); }
inline qeEdge *lprev(qeEdge *e) { return sym(onext(e)); }
inline triVertex *org(qeEdge *e) { return e->data.org; }
inline triVertex *dest(qeEdge *e) { return sym(e)->data.org; }
inline int kindOf(qeEdge *e) { return recordOf(e)->kind; }

// const views for the predicates, which only read.
inline qeEdge *mut(const qeEdge *e) { return const_cast<qeEdge *>(e); }

// A vertex in t's projection.
inline vec2 projected(const triangulation *t, const triVertex *v) {
  return project(projectionAxes(t), v->p);
}

// Number of edges around e's left face.
inline int faceEdgeCount(qeEdge *e) {
  int count = 0;
  qeEdge *edge = e;
  do {
    ++count;
    edge = lnext(edge);
  } while (edge != e);
  return count;
}

// True when e's left face is a triangle.
inline bool isTriangle(qeEdge *e) { return lnext(lnext(lnext(e))) == e && lnext(e) != e; }

// True when e is an inserted edge between two triangles and the vertex
// opposite it in one lies strictly inside the circumcircle of the other.
inline bool edgeNeedsFlip(const triangulation *t, qeEdge *e) {
  if (kindOf(e) == QE_LOOP || !isTriangle(e) || !isTriangle(sym(e))) return false;
  // Left triangle a, c, b (counter-clockwise); d opposite across e.
  ProjectionAxes axes = projectionAxes(t);
  vec2 a = project(axes, org(e)->p), c = project(axes, dest(e)->p);
  vec2 b = project(axes, dest(lnext(e))->p);
  vec2 d = project(axes, dest(lnext(sym(e)))->p);
  return inCircle2(a, c, b, d);
}

// True when p lies strictly inside the corner of e's left face at org(e),
// between the incoming and the outgoing edge. A vertex met twice around a
// face (an end of a bridge) has two corners; a new edge must enter the right one.
bool cornerContains(const triangulation *t, qeEdge *e, const vec2 &p);

}  // namespace qvgeom
