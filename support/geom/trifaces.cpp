// The faces of a triangulation: collecting them and walking them.
#include "trifaces.h"

#include <algorithm>

#include "quadedge.h"
#include "tripools.h"

using namespace qvgeom;

namespace {

// The face left of e is marked in the dual edges whose origin it is.
bool marked(qeEdge *e) { return rotInv(e)->data.mark != 0; }

// Adds the face left of e unless already collected, widening the range of
// edge counts by its own; false when no memory is left.
bool collect(triangulation *t, qeEdge *e, int &fewest, int &most) {
  if (marked(e)) return true;
  triFaceNode *node = triFaceNodeAlloc();
  if (!node) return false;
  qeEdge *edge = e;
  int edges = 0;
  do {
    rotInv(edge)->data.mark = 1;
    edge = lnext(edge);
    ++edges;
  } while (edge != e);
  fewest = std::min(fewest, edges);
  most = std::max(most, edges);
  *node = {e, t->faces};
  t->faces = node;
  return true;
}

void freeFaces(triangulation *t) {
  while (triFaceNode *node = t->faces) {
    t->faces = node->next;
    triFaceNodeFree(node);
  }
}

bool ensureFaces(triangulation *t) { return t->faces || geomTriBuildFaceList(t); }

}  // namespace

namespace qvgeom {

bool collectFaces(triangulation *t, int &fewest, int &most) {
  freeFaces(t);
  fewest = 1 << 30;
  most = 0;
  // Loop edges keep the interior on the left of e0, so their right is never collected.
  bool ok = true;
  for (qeRecord *r = t->edges; r && ok; r = r->next) {
    ok = collect(t, &r->e[0], fewest, most);
    if (ok && r->kind != QE_LOOP) ok = collect(t, &r->e[2], fewest, most);
  }
  for (qeRecord *r = t->edges; r; r = r->next) {
    r->e[1].data.mark = 0;
    r->e[3].data.mark = 0;
  }
  if (!ok) freeFaces(t);
  return ok;
}

}  // namespace qvgeom

int geomTriBuildFaceList(triangulation *t) {
  int fewest, most;
  return collectFaces(t, fewest, most);
}

int geomTriFaceCount(triangulation *t) {
  if (!ensureFaces(t)) return -1;
  int count = 0;
  for (triFaceNode *node = t->faces; node; node = node->next) ++count;
  return count;
}

triFaceIter *geomTriFaceIterBegin(triangulation *t) {
  if (!ensureFaces(t)) return nullptr;
  triFaceIter *it = triFaceIterAlloc();
  if (!it) return nullptr;
  *it = {t, t->faces};
  return it;
}

void geomTriFaceIterRewind(triFaceIter *it) { it->current = it->t->faces; }

void geomTriFaceIterEnd(triFaceIter *it) { triFaceIterFree(it); }

int geomTriFaceNextIds(triFaceIter *it, int *count, float points[][3], int *ids) {
  if (!it->current) return 0;
  qeEdge *first = it->current->edge, *e = first;
  int n = 0;
  do {
    const triVertex *v = org(e);
    points[n][0] = v->p.x;
    points[n][1] = v->p.y;
    points[n][2] = v->p.z;
    if (ids) ids[n] = v->id;
    ++n;
    e = lnext(e);
  } while (e != first && n < 4);
  *count = n;
  it->current = it->current->next;
  return 1;
}

int geomTriFaceNext(triFaceIter *it, int *count, float points[][3]) {
  return geomTriFaceNextIds(it, count, points, nullptr);
}
