// Step 1 of the triangulation: the contour's loops as quad-edge rings, and
// each hole bridged to the outer boundary.
#include <algorithm>
#include <vector>

#include "qvmessage.h"
#include "quadedge.h"

using namespace qvgeom;

namespace {

enum class Built { Ok, Skipped, NoMemory };

// One ring of loop edges through the loop's vertices in order; first is its
// first edge (interior on the left). Loops of fewer than 3 vertices are skipped.
Built buildLoop(triangulation *t, const contourLoop *loop, qeEdge *&first) {
  std::vector<triVertex *> vertices;
  if (const contourVertex *last = loop->last) {
    const contourVertex *v = last->next;
    do {
      triVertex *tv = geomTriAddVertex(t, &v->p, v->id);
      if (!tv) return Built::NoMemory;
      vertices.push_back(tv);
      v = v->next;
    } while (v != last->next);
  }
  if (vertices.size() < 3) return Built::Skipped;

  qeEdge *previous = nullptr;
  first = nullptr;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    qeEdge *e = qeMakeEdge(t, QE_LOOP);
    if (!e) return Built::NoMemory;
    e->data.org = vertices[i];
    sym(e)->data.org = vertices[i + 1];
    if (previous) qeSplice(sym(previous), e);
    if (!first) first = e;
    previous = e;
  }
  if (!qeConnect(t, previous, first, QE_LOOP)) return Built::NoMemory;
  return Built::Ok;
}

// True when segment pq crosses an edge of the face left of start.
bool crossesFace(const triangulation *t, qeEdge *start, const vec2 &p, const vec2 &q) {
  qeEdge *e = start;
  do {
    vec2 a = projected(t, org(e)), b = projected(t, dest(e));
    if (geomSegmentsCross2(&p, &q, &a, &b)) return true;
    e = lnext(e);
  } while (e != start);
  return false;
}

// Joins the hole whose leftmost vertex is org(h) to the first vertex of the
// outer face, walking back from the start edge, that lies left of it and sees it.
Built bridgeHole(triangulation *t, qeEdge *h) {
  vec2 hole = projected(t, org(h));
  qeEdge *e = t->start;
  do {
    vec2 p = projected(t, org(e));
    if (p.x < hole.x && cornerContains(t, e, hole) && !crossesFace(t, t->start, p, hole)) {
      qeEdge *bridge = qeConnect(t, lprev(e), h, QE_INSERTED);
      if (!bridge) return Built::NoMemory;
      t->start = bridge;
      return Built::Ok;
    }
    e = lprev(e);
  } while (e != t->start);
  return Built::Skipped;
}

int fail(triangulation *t) {
  geomTriClear(t);
  return 0;
}

}  // namespace

int geomTriBuildFromContour(triangulation *t, const contour *c) {
  geomTriClear(t);
  if (!c || c->state != CONTOUR_CLOSED || c->vertexCount < 3 || !c->loops) {
    messageSetLastError("qvmsg", 4899);
    return 0;
  }
  geomContourPlane(c, &t->normal, &t->d);
  t->area = geomContourArea(c);
  t->projection = geomProjectionCase(&t->normal);

  qeEdge *outer = nullptr;
  switch (buildLoop(t, c->loops, outer)) {
    case Built::Ok:
      break;
    case Built::Skipped:
      messageSetLastError("qvmsg", 4899);
      return fail(t);
    case Built::NoMemory:
      messageSetLastError("qvmsg", 4894);
      return fail(t);
  }
  t->start = outer;

  // Holes are bridged from the leftmost one on: a bridge ends at its hole's
  // leftmost vertex and lies left of it, so it cannot cross a hole bridged later.
  struct Hole {
    qeEdge *leftmost;
    vec2 at;
  };
  std::vector<Hole> holes;
  for (const contourLoop *loop = c->loops->next; loop != c->loops; loop = loop->next) {
    qeEdge *first = nullptr;
    Built built = buildLoop(t, loop, first);
    if (built == Built::NoMemory) {
      messageSetLastError("qvmsg", 4894);
      return fail(t);
    }
    if (built == Built::Skipped) continue;
    qeEdge *leftmost = geomTriLeftmostEdge(t, first);
    holes.push_back({leftmost, projected(t, org(leftmost))});
  }
  std::stable_sort(holes.begin(), holes.end(), [](const Hole &a, const Hole &b) {
    return a.at.x < b.at.x || (a.at.x == b.at.x && a.at.y < b.at.y);
  });
  for (const Hole &hole : holes) {
    switch (bridgeHole(t, hole.leftmost)) {
      case Built::Ok:
        break;
      case Built::Skipped:
        messageSetLastError("qvmsg", 4895);
        return fail(t);
      case Built::NoMemory:
        messageSetLastError("qvmsg", 4894);
        return fail(t);
    }
  }
  return 1;
}
