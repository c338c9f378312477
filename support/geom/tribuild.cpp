// Step 1 of the triangulation: the contour's loops as quad-edge rings, and
// each hole bridged to the outer boundary.
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "qvmessage.h"
#include "quadedge.h"

using namespace qvgeom;

namespace {

enum class Built { Ok, Skipped, NoMemory };

// A corner of the outer face while holes are joined to it: the face is kept
// as this flat ring too, so that finding a bridge reads an array from end to
// end (in any order: every corner and edge of it counts the same).
struct Corner {
  vec2 at, to;   // the corner and the end of the edge leaving it
  qeEdge *edge;  // the face edge leaving the corner
  int next;
};

// Buffers kept from one build to the next.
struct BuildBuffers {
  std::vector<triVertex *> loop;
  std::vector<Corner> face;
};
BuildBuffers buffers;

// One ring of loop edges through the loop's vertices in order; first is its
// first edge (interior on the left). Loops of fewer than 3 vertices are skipped.
Built buildLoop(triangulation *t, const contourLoop *loop, qeEdge *&first) {
  std::vector<triVertex *> &vertices = buffers.loop;
  vertices.clear();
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

// Appends the corners of the face left of start, linked in order; the index of the first.
int appendFace(const triangulation *t, qeEdge *start) {
  std::vector<Corner> &face = buffers.face;
  int first = int(face.size());
  qeEdge *e = start;
  do {
    face.push_back({projected(t, org(e)), projected(t, dest(e)), e, int(face.size()) + 1});
    e = lnext(e);
  } while (e != start);
  face.back().next = first;
  return first;
}

// True when segment pq crosses an edge of the face ring.
bool crossesFace(const vec2 &p, const vec2 &q) {
  float minU = std::min(p.x, q.x), maxU = std::max(p.x, q.x);
  float minV = std::min(p.y, q.y), maxV = std::max(p.y, q.y);
  for (const Corner &corner : buffers.face) {
    const vec2 &a = corner.at, &b = corner.to;
    bool apart = std::max(a.x, b.x) < minU || std::min(a.x, b.x) > maxU ||
                 std::max(a.y, b.y) < minV || std::min(a.y, b.y) > maxV;
    if (!apart && segmentsCross2(p, q, a, b)) return true;
  }
  return false;
}

// p inside or on the triangle a, b, c of either orientation.
bool inClosedTriangle(const vec2 &a, const vec2 &b, const vec2 &c, const vec2 &p) {
  double s1 = orient2(a, b, p), s2 = orient2(b, c, p), s3 = orient2(c, a, p);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// The corner of the face that sees the hole point h, by the usual
// construction: a ray from h toward -u meets the nearest edge; its end
// nearer -u sees h unless other corners stand in the triangle between h,
// the crossing and that end, and then the one of those at the smallest
// angle to the ray does. -1 when the ray meets nothing.
int findBridge(const triangulation *t, const vec2 &h) {
  const std::vector<Corner> &face = buffers.face;
  double nearest = -std::numeric_limits<double>::infinity();
  int best = -1;
  for (int i = 0; i < int(face.size()); ++i) {
    // Edges running toward -v have the face on their +u side: the ray meets them from inside.
    const vec2 &a = face[i].at, &b = face[i].to;
    if (h.y <= a.y && h.y >= b.y && a.y != b.y) {
      double u = a.x + (double(h.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (u <= h.x && u > nearest) {
        nearest = u;
        best = a.x < b.x ? i : face[i].next;
        if (u == h.x) return best;  // h lies on the edge
      }
    }
  }
  if (best < 0) return -1;

  // The end itself takes part, so that of two corners at one point (an end
  // of an earlier bridge) the one whose corner holds h is taken.
  vec2 hit = {float(nearest), h.y};
  vec2 end = face[best].at;
  double smallest = std::numeric_limits<double>::infinity();
  bool seen = false;
  for (int i = 0; i < int(face.size()); ++i) {
    const vec2 &p = face[i].at;
    if (p.x <= h.x && p.x >= end.x && p.x != h.x && inClosedTriangle(h, hit, end, p) &&
        cornerContains(t, face[i].edge, h)) {
      double slope = std::abs(double(h.y) - p.y) / (double(h.x) - p.x);
      if (!seen || slope < smallest || (slope == smallest && p.x > face[best].at.x)) {
        best = i;
        smallest = slope;
        seen = true;
      }
    }
  }
  return best;
}

// The former way, kept for the rare hole the construction above cannot join
// (touching or overlapping loops): the first corner of the outer face,
// walking back from the start edge, that lies left of the hole and sees it.
qeEdge *findBridgeByScan(triangulation *t, const vec2 &hole) {
  qeEdge *e = t->start;
  do {
    vec2 p = projected(t, org(e));
    if (p.x < hole.x && cornerContains(t, e, hole)) {
      bool crosses = false;
      qeEdge *edge = t->start;
      do {
        vec2 a = projected(t, org(edge)), b = projected(t, dest(edge));
        crosses = segmentsCross2(p, hole, a, b);
        edge = lnext(edge);
      } while (!crosses && edge != t->start);
      if (!crosses) return e;
    }
    e = lprev(e);
  } while (e != t->start);
  return nullptr;
}

// Joins the hole whose leftmost vertex is org(h) to a corner of the outer
// face that lies left of it and sees it; the face ring is kept up to date.
Built bridgeHole(triangulation *t, qeEdge *h) {
  std::vector<Corner> &face = buffers.face;
  vec2 hole = projected(t, org(h));
  int corner = findBridge(t, hole);
  // The corner found is checked as the scan below would check it.
  bool joinable = corner >= 0 && face[corner].at.x < hole.x &&
                  cornerContains(t, face[corner].edge, hole) &&
                  !crossesFace(face[corner].at, hole);
  qeEdge *e = joinable ? face[corner].edge : findBridgeByScan(t, hole);
  if (!e) return Built::Skipped;

  // The hole's corners go in before the bridge joins its ring to the face.
  int holeFirst = joinable ? appendFace(t, h) : 0;
  qeEdge *bridge = qeConnect(t, lprev(e), h, QE_INSERTED);
  if (!bridge) return Built::NoMemory;
  t->start = bridge;
  if (!joinable) {
    face.clear();
    appendFace(t, t->start);
    return Built::Ok;
  }
  // The corner now leaves by the bridge; around the hole and back along the
  // bridge the face meets both ends a second time.
  const Corner from = face[corner];  // a copy: the pushes below may move the array
  int holeLast = int(face.size()) - 1;
  int back = int(face.size());
  face.push_back({hole, from.at, sym(bridge), back + 1});
  face.push_back({from.at, from.to, e, from.next});
  face[holeLast].next = back;
  face[corner].edge = bridge;
  face[corner].to = hole;
  face[corner].next = holeFirst;
  return Built::Ok;
}

int fail(triangulation *t) {
  geomTriClear(t);
  return 0;
}

int build(triangulation *t, const contour *c) {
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
  if (holes.empty()) return 1;
  std::stable_sort(holes.begin(), holes.end(), [](const Hole &a, const Hole &b) {
    return a.at.x < b.at.x || (a.at.x == b.at.x && a.at.y < b.at.y);
  });
  buffers.face.clear();
  appendFace(t, t->start);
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
  try {
    return build(t, c);
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmsg", 4894);
    return fail(t);
  }
}
