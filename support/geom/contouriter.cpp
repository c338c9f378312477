// Walking a contour's loops and vertices.
#include "contourpools.h"

using namespace qvgeom;

contourIter *geomContourIterBegin(contour *c) {
  contourIter *it = contourIterAlloc();
  if (!it) return nullptr;
  *it = {c, c->loops, nullptr};
  return it;
}

void geomContourIterEnd(contourIter *it) { contourIterFree(it); }

void geomContourIterRewind(contourIter *it) {
  it->loop = it->c->loops;
  it->vertex = nullptr;
}

const vec3 *geomContourNextVertex(contourIter *it, int *id) {
  contourLoop *loop = it->loop;
  contourVertex *next = nullptr;
  if (loop && loop->last) {
    // A null vertex means the walk has not started, so the first vertex comes next. Passing the
    // last vertex returns null and clears the position, so a further call starts the same loop
    // again.
    if (!it->vertex)
      next = loop->last->next;
    else if (it->vertex != loop->last)
      next = it->vertex->next;
  }
  it->vertex = next;
  if (id) *id = next ? next->id : 0;
  return next ? &next->p : nullptr;
}

const vec3 *geomContourNextPoint(contourIter *it) { return geomContourNextVertex(it, nullptr); }

int geomContourNextLoop(contourIter *it) {
  // The loops form a ring, so the one linking back to the first is the last; the iterator then
  // stays where it is.
  if (!it->loop || it->loop->next == it->c->loops) return 0;
  it->loop = it->loop->next;
  // A vertex of the loop left behind would never meet this loop's last.
  it->vertex = nullptr;
  return 1;
}
