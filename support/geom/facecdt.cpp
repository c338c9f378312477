// A constrained Delaunay triangulation of one face, built in flat arrays and
// used as the plan for cutting the face.
//
// The face's corners are put in one by one in ring order inside a large
// frame triangle, each edge of the ring made a constraint as soon as both its
// ends are in; consecutive corners lie close, so the walks stay short. The
// triangles inside the face are then cut off the quad-edge face as ears,
// leaves of the plan's dual tree first. What the plan does not take (two
// vertex records at one point, a corner on an edge, edges that cross, a walk
// or a flip sequence that does not end) is declined before anything is cut.
#include "facecdt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "quadedge.h"

using namespace qvgeom;

namespace {

struct Tri {
  int v[3];       // points, counter-clockwise
  int n[3];       // the triangle across edge i (v[i] to v[i + 1]); -1 beyond the frame
  uint8_t m[3];   // the number of that edge in n[i]
  uint8_t fixed;  // bit i: edge i is an edge of the face
};

struct EdgeRef {
  int tri, edge;
};

// Buffers kept from one face to the next.
struct Plan {
  std::vector<vec2> points;  // the frame's three, then the face's vertices
  std::vector<const triVertex *> owners;
  std::vector<int> pointTri;  // a triangle at each point
  std::vector<Tri> tris;
  std::vector<EdgeRef> toCheck;  // edges to make locally Delaunay
  std::vector<int> cornerPoint;  // per corner of the face, its point
  std::vector<qeEdge *> cornerEdge;  // per corner, the face edge leaving it
  std::vector<std::pair<int, int>> crossing, made;  // constraint recovery
  std::vector<uint8_t> inside;   // per triangle: inside the face
  std::vector<qeEdge *> sides;   // per triangle and edge: that edge of the face, once it is one
  std::vector<int> ready;        // triangles with two sides on the face: ears
  uint32_t random = 2463534242u;
  long budget = 0;  // flips and walk steps left
};
Plan plan;

inline int next3(int i) { return i == 2 ? 0 : i + 1; }
inline int prev3(int i) { return i == 0 ? 2 : i - 1; }

// d strictly inside the circle through the counter-clockwise a, b, c, taken
// relative to d so that the far frame points keep their precision.
bool inCircle(const vec2 &a, const vec2 &b, const vec2 &c, const vec2 &d) {
  double adx = double(a.x) - d.x, ady = double(a.y) - d.y;
  double bdx = double(b.x) - d.x, bdy = double(b.y) - d.y;
  double cdx = double(c.x) - d.x, cdy = double(c.y) - d.y;
  double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
               (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
               (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det > 0;
}

// Joins edge i of t and edge j of u (u may be -1).
void link(int t, int i, int u, int j) {
  Tri &tri = plan.tris[t];
  tri.n[i] = u;
  tri.m[i] = uint8_t(j);
  if (u >= 0) {
    plan.tris[u].n[j] = t;
    plan.tris[u].m[j] = uint8_t(i);
  }
}

// The triangle and edge from point x to point y, found around x. The fan
// of a point on the frame's border is open: when the turn meets the border
// before y it goes on from the start the other way round. A point may have
// any number of triangles about it (the frame's corners gather thousands).
bool findEdge(int x, int y, EdgeRef &out) {
  const int first = plan.pointTri[x];
  const int limit = int(plan.tris.size());
  int t = first;
  const Tri *tri = &plan.tris[t];
  int k = tri->v[0] == x ? 0 : (tri->v[1] == x ? 1 : 2);
  for (int guard = 0; guard <= limit; ++guard) {
    if (tri->v[next3(k)] == y) {
      out = {t, k};
      return true;
    }
    // Across the edge coming into x; x starts the same edge there.
    int across = prev3(k);
    t = tri->n[across];
    if (t == first) return false;
    if (t < 0) break;
    k = tri->m[across];
    tri = &plan.tris[t];
  }
  // The other way round from the start: across the edge leaving x, which
  // comes into x there.
  t = first;
  tri = &plan.tris[t];
  k = tri->v[0] == x ? 0 : (tri->v[1] == x ? 1 : 2);
  for (int guard = 0; guard <= limit; ++guard) {
    int u = tri->n[k];
    if (u < 0 || u == first) return false;
    k = next3(tri->m[k]);
    t = u;
    tri = &plan.tris[t];
    if (tri->v[next3(k)] == y) {
      out = {t, k};
      return true;
    }
  }
  return false;
}

// Turns edge i of t within the quadrilateral of t and its neighbour: t
// (p, q, r) and its neighbour (q, p, d) become (p, d, r) and (d, q, r).
void flip(int t, int i) {
  std::vector<Tri> &tris = plan.tris;
  const Tri old = tris[t];
  int u = old.n[i], j = old.m[i];
  const Tri across = tris[u];
  int p = old.v[i], q = old.v[next3(i)], r = old.v[prev3(i)], d = across.v[prev3(j)];
  int fixedA = old.fixed >> next3(i) & 1, fixedB = old.fixed >> prev3(i) & 1;
  int fixedC = across.fixed >> next3(j) & 1, fixedE = across.fixed >> prev3(j) & 1;
  tris[t].v[0] = p, tris[t].v[1] = d, tris[t].v[2] = r;
  tris[t].fixed = uint8_t(fixedC | fixedB << 2);
  tris[u].v[0] = d, tris[u].v[1] = q, tris[u].v[2] = r;
  tris[u].fixed = uint8_t(fixedE | fixedA << 1);
  link(t, 0, across.n[next3(j)], across.m[next3(j)]);
  link(t, 1, u, 2);
  link(t, 2, old.n[prev3(i)], old.m[prev3(i)]);
  link(u, 0, across.n[prev3(j)], across.m[prev3(j)]);
  link(u, 1, old.n[next3(i)], old.m[next3(i)]);
  plan.pointTri[p] = plan.pointTri[d] = plan.pointTri[r] = t;
  plan.pointTri[q] = u;
}

// Flips the listed edges until each is locally Delaunay. After a flip the
// two far edges of the quadrilateral are looked at again, and with `allFour`
// (edges not all around one new point) the other two as well. false when the
// budget runs out.
bool legalize(bool allFour) {
  std::vector<Tri> &tris = plan.tris;
  while (!plan.toCheck.empty()) {
    EdgeRef e = plan.toCheck.back();
    plan.toCheck.pop_back();
    const Tri &tri = tris[e.tri];
    int u = tri.n[e.edge];
    if ((tri.fixed >> e.edge & 1) || u < 0) continue;
    int p = tri.v[e.edge], q = tri.v[next3(e.edge)], r = tri.v[prev3(e.edge)];
    int d = tris[u].v[prev3(tri.m[e.edge])];
    const std::vector<vec2> &at = plan.points;
    // Only a strictly convex quadrilateral turns, whatever the rounding says.
    if (!inCircle(at[p], at[q], at[r], at[d]) || !segmentsCross2(at[p], at[q], at[r], at[d]))
      continue;
    if (--plan.budget < 0) return false;
    flip(e.tri, e.edge);
    plan.toCheck.push_back({e.tri, 0});
    plan.toCheck.push_back({u, 0});
    if (allFour) {
      plan.toCheck.push_back({e.tri, 2});
      plan.toCheck.push_back({u, 1});
    }
  }
  return true;
}

uint32_t nextRandom() {
  uint32_t x = plan.random;
  x ^= x << 13, x ^= x >> 17, x ^= x << 5;
  return plan.random = x;
}

// The triangle holding p, walking from `from`; where is -1 inside it, 0..2
// on that edge, 3..5 at that vertex. -1 when the walk does not end.
int locate(const vec2 &p, int from, int &where) {
  const std::vector<vec2> &at = plan.points;
  int t = from;
  while (--plan.budget >= 0) {
    const Tri &tri = plan.tris[t];
    // Edges in a random order, so that the walk cannot circle.
    int start = int(nextRandom() % 3), across = -1;
    double o[3];
    for (int k = 0; k < 3 && across < 0; ++k) {
      int i = (start + k) % 3;
      o[i] = orient2(at[tri.v[i]], at[tri.v[next3(i)]], p);
      if (o[i] < 0) across = i;
    }
    if (across >= 0) {
      t = tri.n[across];
      if (t < 0) return -1;
      continue;
    }
    for (int i = 0; i < 3; ++i)
      if (at[tri.v[i]].x == p.x && at[tri.v[i]].y == p.y) {
        where = 3 + i;
        return t;
      }
    int zeros = (o[0] == 0) + (o[1] == 0) + (o[2] == 0);
    if (zeros > 1) return -1;
    where = o[0] == 0 ? 0 : (o[1] == 0 ? 1 : (o[2] == 0 ? 2 : -1));
    return t;
  }
  return -1;
}

// The edge of a triangle seen from outside: its neighbour there, the
// number of the edge in it, and whether it is an edge of the face.
struct Side {
  int tri, edge;
  bool fixed;
};

Side sideOf(const Tri &t, int i) { return {t.n[i], t.m[i], bool(t.fixed >> i & 1)}; }

// Replaces the triangles around a new point p by a fan from p to the ring of
// m points around it; slot holds the triangle numbers to fill.
void fan(int p, int m, const int ring[], const Side outer[], const int slot[]) {
  std::vector<Tri> &tris = plan.tris;
  for (int k = 0; k < m; ++k) {
    Tri &tri = tris[slot[k]];
    tri.v[0] = p, tri.v[1] = ring[k], tri.v[2] = ring[(k + 1) % m];
    tri.fixed = uint8_t(outer[k].fixed ? 2 : 0);
    plan.pointTri[ring[k]] = slot[k];
    plan.toCheck.push_back({slot[k], 1});
  }
  for (int k = 0; k < m; ++k) {
    link(slot[k], 1, outer[k].tri, outer[k].edge);
    link(slot[k], 0, slot[(k + m - 1) % m], 2);
  }
  plan.pointTri[p] = slot[0];
}

// Puts a vertex in near triangle `near`; its point, or -1 when the plan declines.
int insert(const triVertex *owner, const vec2 &p, int near) {
  int where = -1;
  int t = locate(p, near, where);
  if (t < 0) return -1;
  std::vector<Tri> &tris = plan.tris;
  if (where >= 3) {  // a vertex already in: the same one met again, or another at its point
    int v = tris[t].v[where - 3];
    return plan.owners[v] == owner ? v : -1;
  }
  int point = int(plan.points.size());
  plan.points.push_back(p);
  plan.owners.push_back(owner);
  plan.pointTri.push_back(t);
  const Tri old = tris[t];
  if (where < 0) {
    int ring[3] = {old.v[0], old.v[1], old.v[2]};
    Side outer[3] = {sideOf(old, 0), sideOf(old, 1), sideOf(old, 2)};
    int slot[3] = {t, int(tris.size()), int(tris.size()) + 1};
    tris.resize(tris.size() + 2);
    fan(point, 3, ring, outer, slot);
  } else {
    int i = where, u = old.n[i];
    if ((old.fixed >> i & 1) || u < 0) return -1;  // a corner on an edge of the face
    const Tri across = tris[u];
    int j = old.m[i];
    int ring[4] = {old.v[next3(i)], old.v[prev3(i)], old.v[i], across.v[prev3(j)]};
    Side outer[4] = {sideOf(old, next3(i)), sideOf(old, prev3(i)), sideOf(across, next3(j)),
                     sideOf(across, prev3(j))};
    int slot[4] = {t, u, int(tris.size()), int(tris.size()) + 1};
    tris.resize(tris.size() + 2);
    fan(point, 4, ring, outer, slot);
  }
  return legalize(false) ? point : -1;
}

// Marks the edge between points a and b fixed on both sides; false when it
// is not an edge. Looked for around b, the newer point, which has fewer edges.
bool fixEdge(int a, int b) {
  EdgeRef e;
  if (!findEdge(b, a, e)) return false;
  Tri &tri = plan.tris[e.tri];
  tri.fixed |= uint8_t(1 << e.edge);
  int u = tri.n[e.edge];
  if (u >= 0) plan.tris[u].fixed |= uint8_t(1 << tri.m[e.edge]);
  return true;
}

// Makes the segment between points a and b an edge and fixes it: the edges
// it crosses are turned away (each once its quadrilateral is convex), then the
// turned ones are made Delaunay again. false when the plan declines.
bool constrain(int a, int b) {
  if (a == b) return false;
  if (fixEdge(a, b)) return true;
  std::vector<Tri> &tris = plan.tris;
  const std::vector<vec2> &at = plan.points;
  const vec2 pa = at[a], pb = at[b];

  // The triangle at a that the segment leaves through, and the edge it crosses there.
  int t = plan.pointTri[a], first = t, edge = -1, right = -1, left = -1;
  for (int guard = 0; guard <= int(tris.size()) && edge < 0; ++guard) {
    const Tri &tri = tris[t];
    int k = tri.v[0] == a ? 0 : (tri.v[1] == a ? 1 : 2);
    int x = tri.v[next3(k)], y = tri.v[prev3(k)];
    double ox = orient2(pa, at[x], pb), oy = orient2(pa, at[y], pb);
    if (ox == 0 && (double(at[x].x) - pa.x) * (double(pb.x) - pa.x) +
                           (double(at[x].y) - pa.y) * (double(pb.y) - pa.y) > 0)
      return false;  // a point on the segment
    if (ox > 0 && oy < 0) {
      edge = next3(k), right = x, left = y;
      break;
    }
    t = tri.n[prev3(k)];
    if (t < 0 || t == first) return false;
  }
  if (edge < 0) return false;

  // Walk along the segment to b, listing the edges crossed.
  plan.crossing.clear();
  for (int guard = 0;; ++guard) {
    if ((tris[t].fixed >> edge & 1) || guard > int(tris.size())) return false;
    plan.crossing.push_back({right, left});
    int u = tris[t].n[edge];
    if (u < 0) return false;
    int j = tris[t].m[edge];
    int z = tris[u].v[prev3(j)];
    if (z == b) break;
    double o = orient2(pa, pb, at[z]);
    if (o == 0) return false;  // a point on the segment
    t = u;
    if (o > 0) {
      edge = next3(j);  // right to z
      left = z;
    } else {
      edge = prev3(j);  // z to left
      right = z;
    }
  }

  // Turn the crossed edges until none is left.
  plan.made.clear();
  std::size_t head = 0;
  while (head < plan.crossing.size()) {
    if (--plan.budget < 0) return false;
    auto [x, y] = plan.crossing[head++];
    EdgeRef e;
    if (!findEdge(x, y, e)) return false;
    int u = tris[e.tri].n[e.edge];
    if (u < 0) return false;
    int r = tris[e.tri].v[prev3(e.edge)];
    int d = tris[u].v[prev3(tris[e.tri].m[e.edge])];
    if (!segmentsCross2(at[x], at[y], at[r], at[d])) {
      plan.crossing.push_back({x, y});  // not convex yet: later
      continue;
    }
    flip(e.tri, e.edge);
    if (segmentsCross2(pa, pb, at[r], at[d]))
      plan.crossing.push_back({r, d});
    else
      plan.made.push_back({r, d});
  }
  if (!fixEdge(a, b)) return false;
  for (auto [r, d] : plan.made) {
    EdgeRef e;
    if (findEdge(r, d, e)) plan.toCheck.push_back(e);
  }
  return legalize(true);
}

// The plan of the face whose corners are listed; false when it declines.
bool buildPlan(const triangulation *t) {
  std::vector<vec2> &at = plan.points;
  std::size_t corners = plan.cornerEdge.size();
  ProjectionAxes axes = projectionAxes(t);
  at.clear();
  plan.owners.clear();
  plan.pointTri.clear();
  plan.tris.clear();
  plan.toCheck.clear();
  plan.cornerPoint.assign(corners, -1);

  // A frame far around the corners, so that every corner falls inside it.
  float minU = 0, maxU = 0, minV = 0, maxV = 0;
  for (std::size_t k = 0; k < corners; ++k) {
    vec2 p = project(axes, org(plan.cornerEdge[k])->p);
    if (k == 0 || p.x < minU) minU = p.x;
    if (k == 0 || p.x > maxU) maxU = p.x;
    if (k == 0 || p.y < minV) minV = p.y;
    if (k == 0 || p.y > maxV) maxV = p.y;
  }
  double size = std::max({double(maxU) - minU, double(maxV) - minV,
                          1e-6 * (1.0 + std::abs(minU) + std::abs(minV))});
  double cu = 0.5 * (double(minU) + maxU), cv = 0.5 * (double(minV) + maxV);
  if (!(size < 1e30)) return false;
  at.push_back({float(cu - 20 * size), float(cv - 10 * size)});
  at.push_back({float(cu + 20 * size), float(cv - 10 * size)});
  at.push_back({float(cu), float(cv + 20 * size)});
  plan.owners.assign(3, nullptr);
  plan.pointTri.assign(3, 0);
  plan.tris.push_back({{0, 1, 2}, {-1, -1, -1}, {0, 0, 0}, 0});
  plan.budget = 64 * long(corners) + 4096;

  int previous = -1;
  for (std::size_t k = 0; k < corners; ++k) {
    const triVertex *owner = org(plan.cornerEdge[k]);
    int near = previous >= 0 ? plan.pointTri[previous] : 0;
    int point = insert(owner, project(axes, owner->p), near);
    if (point < 0) return false;
    plan.cornerPoint[k] = point;
    if (previous >= 0 && !constrain(previous, point)) return false;
    previous = point;
  }
  return constrain(previous, plan.cornerPoint[0]);
}

// The triangles inside the face: each edge of the face names the triangle on
// its left, and those spread through the edges that are not the face's.
// false when they are not the corners minus two, as a face's triangles are.
bool markInside() {
  std::vector<Tri> &tris = plan.tris;
  std::size_t corners = plan.cornerEdge.size();
  plan.inside.assign(tris.size(), 0);
  plan.sides.assign(3 * tris.size(), nullptr);
  // Around the face: from the triangle left of one edge of the face, turn
  // clockwise about its end, within the corner, to the triangle left of the next.
  EdgeRef e;
  if (!findEdge(plan.cornerPoint[0], plan.cornerPoint[1], e)) return false;
  for (std::size_t k = 0; k < corners; ++k) {
    qeEdge *&side = plan.sides[3 * e.tri + e.edge];
    if (side) return false;
    side = plan.cornerEdge[k];
    if (k + 1 == corners) break;
    int to = plan.cornerPoint[(k + 2) % corners];
    int t = e.tri, i = next3(e.edge);  // the edge of t leaving `at`
    for (int guard = 0; tris[t].v[next3(i)] != to; ++guard) {
      if ((tris[t].fixed >> i & 1) || guard > int(tris.size())) return false;
      int u = tris[t].n[i];
      if (u < 0) return false;
      i = next3(tris[t].m[i]);
      t = u;
    }
    e = {t, i};
  }
  std::vector<int> &stack = plan.ready;
  stack.clear();
  findEdge(plan.cornerPoint[0], plan.cornerPoint[1], e);
  plan.inside[e.tri] = 1;
  stack.push_back(e.tri);
  std::size_t count = 0;
  while (!stack.empty()) {
    int t = stack.back();
    stack.pop_back();
    ++count;
    const Tri &tri = tris[t];
    if (tri.v[0] < 3 || tri.v[1] < 3 || tri.v[2] < 3) return false;  // leaked to the frame
    for (int i = 0; i < 3; ++i) {
      int u = tri.n[i];
      if ((tri.fixed >> i & 1) || u < 0 || plan.inside[u]) continue;
      plan.inside[u] = 1;
      stack.push_back(u);
    }
  }
  if (count + 2 != corners) return false;
  for (std::size_t t = 0; t < tris.size(); ++t)
    for (int i = 0; i < 3; ++i)
      if (plan.sides[3 * t + i] && !plan.inside[t]) return false;
  return true;
}

int sidesOnFace(int t) {
  const qeEdge *const *side = &plan.sides[3 * t];
  return (side[0] != nullptr) + (side[1] != nullptr) + (side[2] != nullptr);
}

// Cuts the planned triangles off the face as ears, each once two of its
// sides are edges of the face.
CdtCut cutPlanned(triangulation *t, qeEdge **rest) {
  std::vector<Tri> &tris = plan.tris;
  std::vector<int> &ready = plan.ready;
  ready.clear();
  int triangles = 0;
  for (std::size_t k = 0; k < tris.size(); ++k) {
    if (!plan.inside[k]) continue;
    ++triangles;
    if (sidesOnFace(int(k)) >= 2) ready.push_back(int(k));
  }
  *rest = plan.cornerEdge[0];
  int cuts = 0;
  while (!ready.empty()) {
    int k = ready.back();
    ready.pop_back();
    if (sidesOnFace(k) != 2) continue;  // the last triangle, when all three are
    const Tri &tri = tris[k];
    qeEdge **side = &plan.sides[3 * k];
    int i = !side[0] ? 0 : (!side[1] ? 1 : 2);  // the diagonal, from c to a
    qeEdge *ab = side[next3(i)], *bc = side[prev3(i)];
    const vec2 &a = plan.points[tri.v[next3(i)]], &b = plan.points[tri.v[prev3(i)]],
               &c = plan.points[tri.v[i]];
    if (lnext(ab) != bc || orient2(a, b, c) <= 0) {
      *rest = ab;
      return CdtCut::Partly;
    }
    qeEdge *diagonal = qeConnect(t, bc, ab, QE_INSERTED);  // c to a, the ear on its left
    if (!diagonal) return CdtCut::NoMemory;
    side[i] = diagonal;
    *rest = sym(diagonal);
    ++cuts;
    int u = tri.n[i];
    plan.sides[3 * u + tri.m[i]] = sym(diagonal);
    if (sidesOnFace(u) >= 2) ready.push_back(u);
  }
  return cuts + 1 == triangles ? CdtCut::Done : CdtCut::Partly;
}

}  // namespace

namespace qvgeom {

CdtCut cutFaceByDelaunay(triangulation *t, qeEdge *e, qeEdge **rest) {
  plan.cornerEdge.clear();
  qeEdge *edge = e;
  do {
    plan.cornerEdge.push_back(edge);
    edge = lnext(edge);
  } while (edge != e);
  *rest = e;
  if (plan.cornerEdge.size() < 4 || !buildPlan(t) || !markInside()) return CdtCut::Declined;
  return cutPlanned(t, rest);
}

}  // namespace qvgeom
