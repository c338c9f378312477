// Quad-edge navigation (not exported): the edge algebra of Guibas and Stolfi
// over the records of geomtriangulate.h.
#pragma once

#include "geomtriangulate.h"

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
  vec2 out;
  geomProjectPoint(t, &v->p, &out);
  return out;
}

// True when p lies strictly inside the corner of e's left face at org(e),
// between the incoming and the outgoing edge. A vertex met twice around a
// face (an end of a bridge) has two corners; a new edge must enter the right one.
bool cornerContains(const triangulation *t, qeEdge *e, const vec2 &p);

}  // namespace qvgeom
