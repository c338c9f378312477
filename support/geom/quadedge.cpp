// Quad-edge records and the Guibas-Stolfi operations on them.
#include "quadedge.h"

#include "tripools.h"

using namespace qvgeom;

qeRecord *qeAlloc(triangulation *t) {
  qeRecord *r = qeRecordAlloc();
  if (!r) return nullptr;
  // New records go to the front of the list; the back link lets qeFree unlink one without a
  // search.
  r->prev = nullptr;
  r->next = t->edges;
  if (t->edges) t->edges->prev = r;
  t->edges = r;
  return r;
}

void qeFree(triangulation *t, qeRecord *r) {
  if (r->prev)
    r->prev->next = r->next;
  else
    t->edges = r->next;
  if (r->next) r->next->prev = r->prev;
  qeRecordFree(r);
}

qeEdge *qeMakeEdge(triangulation *t, int kind) {
  qeRecord *r = qeAlloc(t);
  if (!r) return nullptr;
  for (short i = 0; i < 4; ++i) {
    r->e[i].index = i;
    r->e[i].data.mark = 0;
  }
  r->e[0].data.org = nullptr;
  r->e[2].data.org = nullptr;
  // A lone edge has both ends free, so e[0] and e[2] form rings of their own. The same face lies
  // on both sides, so e[1] and e[3] share a ring and lnext(e) is sym(e).
  r->e[0].onext = &r->e[0];
  r->e[1].onext = &r->e[3];
  r->e[2].onext = &r->e[2];
  r->e[3].onext = &r->e[1];
  r->kind = kind;
  return &r->e[0];
}

void qeSplice(qeEdge *a, qeEdge *b) {
  // Both dual edges must be found before the rings change. The exchange joins two separate rings
  // or splits a shared one, and repeating it undoes it.
  qeEdge *alpha = rot(onext(a));
  qeEdge *beta = rot(onext(b));
  qeEdge *held = a->onext;
  a->onext = b->onext;
  b->onext = held;
  held = alpha->onext;
  alpha->onext = beta->onext;
  beta->onext = held;
}

void qeDeleteEdge(triangulation *t, qeEdge *e) {
  // Both ends must leave their rings before the record is freed, or neighbours would still point
  // into it.
  qeSplice(e, oprev(e));
  qeSplice(sym(e), oprev(sym(e)));
  qeFree(t, recordOf(e));
}

qeEdge *qeConnect(triangulation *t, qeEdge *a, qeEdge *b, int kind) {
  qeEdge *e = qeMakeEdge(t, kind);
  if (!e) return nullptr;
  e->data.org = dest(a);
  sym(e)->data.org = org(b);
  qeSplice(e, lnext(a));
  qeSplice(sym(e), b);
  return e;
}

void qeSwap(qeEdge *e) {
  // Read while e is still attached: a and b lead to the apexes that become its new ends. Reusing
  // the record means nothing is allocated.
  qeEdge *a = oprev(e);
  qeEdge *b = oprev(sym(e));
  qeSplice(e, a);
  qeSplice(sym(e), b);
  qeSplice(e, lnext(a));
  qeSplice(sym(e), lnext(b));
  e->data.org = dest(a);
  sym(e)->data.org = dest(b);
}

triVertex *geomTriAddVertex(triangulation *t, const vec3 *p, int id) {
  triVertex *v = triVertexAlloc();
  if (!v) return nullptr;
  *v = {*p, id, t->vertices};
  t->vertices = v;
  return v;
}
