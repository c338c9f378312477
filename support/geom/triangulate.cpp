// The whole triangulation, and the life of triangulation records.
#include "qvmessage.h"
#include "quadedge.h"
#include "trifaces.h"
#include "tripools.h"

using namespace qvgeom;

namespace {

// Frees what was built; the caller has set the error.
triangulation *discard(triangulation *t) {
  geomTriFree(t);
  return nullptr;
}

}  // namespace

// The caller owns the result and gives it back with geomTriFree; null means failure, with the last
// error set.
triangulation *geomTriangulate(const contour *c) {
  triangulation *t = triRecordAlloc();
  if (!t) {
    messageSetLastError("qvmsg", 4894);
    return nullptr;
  }
  *t = triangulation{};
  // The build sets its own error, which tells a bad contour from a lack of memory, so none is set
  // here over it.
  if (!geomTriBuildFromContour(t, c)) return discard(t);
  if (!geomTriClipEars(t)) {
    messageSetLastError("qvmsg", 4894);
    return discard(t);
  }
  if (!geomTriMakeDelaunay(t)) {
    messageSetLastError("qvmsg", 4893);
    return discard(t);
  }
  geomTriMergeRectangles(t);
  int fewest, most;
  // Collected only after merging, since the face list stays on t and must match the final edges.
  if (!collectFaces(t, fewest, most)) {
    messageSetLastError("qvmsg", 4894);
    return discard(t);
  }
  // Every face is cut to a triangle before the flips, and only pairs of them merge.
  if (fewest < 3 || most > 4) {
    messageSetLastError("qvmsg", 4893);
    return discard(t);
  }
  return t;
}

void geomTriClear(triangulation *t) {
  while (triVertex *v = t->vertices) {
    t->vertices = v->next;
    triVertexFree(v);
  }
  while (qeRecord *r = t->edges) {
    t->edges = r->next;
    qeRecordFree(r);
  }
  while (triFaceNode *node = t->faces) {
    t->faces = node->next;
    triFaceNodeFree(node);
  }
  // The start edge lay in one of the records just freed; area, plane and projection stay as they
  // were.
  t->start = nullptr;
}

void geomTriFree(triangulation *t) {
  if (!t) return;
  geomTriClear(t);
  triRecordFree(t);
}

float geomTriGetArea(const triangulation *t) { return t->area; }

void geomTriGetPlane(const triangulation *t, vec3 *n, float *d) {
  *n = t->normal;
  *d = t->d;
}

void geomTriSwap(triangulation *a, triangulation *b) {
  triangulation held = *a;
  *a = *b;
  *b = held;
}

// A shallow copy: both records point at the same vertices, edges and faces, so only one of them
// may be passed to geomTriFree.
triangulation *geomTriDuplicate(const triangulation *t) {
  triangulation *copy = triRecordAlloc();
  if (copy) *copy = *t;
  return copy;
}

int geomTriReplace(const triangulation *a, triangulation *t) {
  triangulation *held = geomTriDuplicate(a);
  if (!held) return 0;
  // held now carries t's former lists, and freeing it releases those, while t keeps its address.
  geomTriSwap(held, t);
  geomTriFree(held);
  return 1;
}
