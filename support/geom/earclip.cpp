// Step 2 of the triangulation: every face cut into triangles.
//
// A large face is cut along a constrained Delaunay triangulation of its
// corners (facecdt.cpp): that takes time in proportion to its size, and
// leaves little for the Delaunay flips to do. Small faces, and faces that
// plan declines, are cut as a ring of their corners: an ear, a convex corner
// whose triangle holds no other corner, is cut off and the ring closes over
// it. Only reflex (or flat) corners can stand inside an ear, so they are kept
// in a grid and an ear test looks at the cells its triangle covers. When a
// whole pass around the ring finds no ear (loops that touch), the face is
// split from its leftmost vertex and the pieces are cut again.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "facecdt.h"
#include "quadedge.h"

using namespace qvgeom;

namespace {

// Faces of fewer corners go straight to the ear cutter: below about this
// size it is the faster even on spiky outlines, whose long thin ears make its
// cost grow faster than the number of corners.
constexpr int kPlannedCorners = 2048;

struct RingNode {
  vec2 at;       // projected position
  qeEdge *edge;  // the face edge leaving the corner
  int prev, next;
  bool reflex;  // reflex or flat: the corner may stand inside another's ear
};

// Reflex corners by cell, each entry with its position. A corner only ever
// turns from reflex to convex as ears are cut, so an entry is dropped when a
// search finds it convex.
struct GridEntry {
  vec2 at;
  int node;
};

struct ReflexGrid {
  float minU = 0, minV = 0, cellsPerU = 0, cellsPerV = 0;
  int columns = 1, rows = 1;
  std::vector<int> first;  // per cell, its first entry
  std::vector<int> live;   // per cell, how many entries may still be reflex (at the front)
  std::vector<GridEntry> entries;

  int column(double u) const { return clampCell((u - minU) * cellsPerU, columns); }
  int row(double v) const { return clampCell((v - minV) * cellsPerV, rows); }
  static int clampCell(double f, int cells) {
    if (!(f > 0)) return 0;
    return f < double(cells) ? int(f) : cells - 1;
  }
};

// Buffers kept from one face to the next.
struct Ring {
  std::vector<RingNode> nodes;
  ReflexGrid grid;
  int reflexLeft = 0;
};
Ring ring;

bool isReflex(const Ring &r, int i) {
  const RingNode &n = r.nodes[i];
  return orient2(r.nodes[n.prev].at, n.at, r.nodes[n.next].at) <= 0;
}

// The ring of the face left of e, its reflex corners and their grid.
void loadRing(const triangulation *t, qeEdge *e) {
  std::vector<RingNode> &nodes = ring.nodes;
  nodes.clear();
  ProjectionAxes axes = projectionAxes(t);
  qeEdge *edge = e;
  do {
    int i = int(nodes.size());
    nodes.push_back({project(axes, org(edge)->p), edge, i - 1, i + 1, false});
    edge = lnext(edge);
  } while (edge != e);
  int n = int(nodes.size());
  nodes.front().prev = n - 1;
  nodes.back().next = 0;

  ReflexGrid &grid = ring.grid;
  ring.reflexLeft = 0;
  float minU = 0, maxU = 0, minV = 0, maxV = 0;
  for (int i = 0; i < n; ++i) {
    if (!isReflex(ring, i)) continue;
    nodes[i].reflex = true;
    const vec2 &p = nodes[i].at;
    if (ring.reflexLeft++ == 0) {
      minU = maxU = p.x;
      minV = maxV = p.y;
    } else {
      minU = std::min(minU, p.x), maxU = std::max(maxU, p.x);
      minV = std::min(minV, p.y), maxV = std::max(maxV, p.y);
    }
  }

  // About one reflex corner per cell, the cells as square as the box allows.
  int reflex = ring.reflexLeft;
  double width = double(maxU) - minU, height = double(maxV) - minV;
  grid.columns = grid.rows = 1;
  if (reflex > 1 && width > 0 && height > 0) {
    // Clamped before the conversion: a very flat box gives a ratio beyond int.
    double columns = std::ceil(std::sqrt(reflex * width / height));
    if (!(columns >= 1)) columns = 1;
    if (columns > reflex) columns = reflex;
    grid.columns = int(columns);
    grid.rows = std::clamp(int(std::ceil(double(reflex) / grid.columns)), 1, reflex);
  } else if (reflex > 1 && width > 0) {
    grid.columns = reflex;
  } else if (reflex > 1 && height > 0) {
    grid.rows = reflex;
  }
  grid.minU = minU;
  grid.minV = minV;
  grid.cellsPerU = width > 0 ? float(grid.columns / width) : 0;
  grid.cellsPerV = height > 0 ? float(grid.rows / height) : 0;
  if (!(grid.cellsPerU < 1e30f && grid.cellsPerV < 1e30f)) grid.columns = grid.rows = 1;

  int cells = grid.columns * grid.rows;
  grid.first.assign(cells + 1, 0);
  grid.live.assign(cells, 0);
  grid.entries.resize(reflex);
  auto cellOf = [&](const vec2 &p) { return grid.row(p.y) * grid.columns + grid.column(p.x); };
  for (int i = 0; i < n; ++i)
    if (nodes[i].reflex) ++grid.live[cellOf(nodes[i].at)];
  for (int c = 0; c < cells; ++c) grid.first[c + 1] = grid.first[c] + grid.live[c];
  std::vector<int> &fill = grid.live;  // counts again while filling
  std::fill(fill.begin(), fill.end(), 0);
  for (int i = 0; i < n; ++i) {
    if (!nodes[i].reflex) continue;
    int c = cellOf(nodes[i].at);
    grid.entries[grid.first[c] + fill[c]++] = {nodes[i].at, i};
  }
}

// The range of u that the triangle covers between two values of v.
void bandOfTriangle(const vec2 corners[3], double low, double high, double &from, double &to) {
  for (int k = 0; k < 3; ++k) {
    const vec2 &p = corners[k], &q = corners[(k + 1) % 3];
    double pv = p.y, qv = q.y;
    double v0 = std::max(low, std::min(pv, qv)), v1 = std::min(high, std::max(pv, qv));
    if (v0 > v1) continue;
    if (pv == qv) {
      from = std::min({from, double(p.x), double(q.x)});
      to = std::max({to, double(p.x), double(q.x)});
      continue;
    }
    double slope = (double(q.x) - p.x) / (qv - pv);
    double u0 = p.x + (v0 - pv) * slope, u1 = p.x + (v1 - pv) * slope;
    from = std::min({from, u0, u1});
    to = std::max({to, u0, u1});
  }
}

// True when the corner at b is an ear: convex, and no reflex corner other
// than its neighbours stands inside or on its triangle. A corner at the very
// point of a or c is another visit of that point (an end of a bridge); its
// edges stay outside the ear, whose corner there lies within a's or c's.
bool isEar(int b) {
  std::vector<RingNode> &nodes = ring.nodes;
  int a = nodes[b].prev, c = nodes[b].next;
  const vec2 pa = nodes[a].at, pb = nodes[b].at, pc = nodes[c].at;
  if (orient2(pa, pb, pc) <= 0) return false;
  if (ring.reflexLeft == 0) return true;

  const vec2 corners[3] = {pa, pb, pc};
  double minU = std::min({pa.x, pb.x, pc.x}), maxU = std::max({pa.x, pb.x, pc.x});
  double minV = std::min({pa.y, pb.y, pc.y}), maxV = std::max({pa.y, pb.y, pc.y});
  ReflexGrid &grid = ring.grid;
  int r0 = grid.row(minV), r1 = grid.row(maxV);
  for (int row = r0; row <= r1; ++row) {
    // Only the cells of this row that the triangle reaches: a long thin ear
    // on a slant covers few of the cells of its box.
    double from = minU, to = maxU, low = minV, high = maxV;
    if (r0 != r1) {
      // A hundredth of a cell more on each side covers the rounding of a point's cell.
      double padV = 0.01 / grid.cellsPerV;
      low = std::max(minV, grid.minV + row / double(grid.cellsPerV) - padV);
      high = std::min(maxV, grid.minV + (row + 1) / double(grid.cellsPerV) + padV);
      from = maxU, to = minU;
      bandOfTriangle(corners, low, high, from, to);
      if (from > to) continue;
      double padU = grid.cellsPerU > 0 ? 0.01 / grid.cellsPerU : 0;
      from = std::max(from - padU, minU), to = std::min(to + padU, maxU);
    }
    for (int column = grid.column(from), last = grid.column(to); column <= last; ++column) {
      int cell = row * grid.columns + column;
      GridEntry *entry = grid.entries.data() + grid.first[cell];
      int &live = grid.live[cell];
      for (int k = 0; k < live; ++k) {
        const vec2 &p = entry[k].at;
        if (p.x < from || p.x > to || p.y < low || p.y > high) continue;
        if (orient2(pa, pb, p) < 0 || orient2(pb, pc, p) < 0 || orient2(pc, pa, p) < 0) continue;
        int n = entry[k].node;
        if (!nodes[n].reflex) {
          entry[k--] = entry[--live];
          continue;
        }
        if (n == a || n == c) continue;
        if ((p.x == pa.x && p.y == pa.y) || (p.x == pc.x && p.y == pc.y)) continue;
        return false;
      }
    }
  }
  return true;
}

// A corner whose neighbours changed: reflex ones may have turned convex.
void recheck(int i) {
  RingNode &n = ring.nodes[i];
  if (n.reflex && !isReflex(ring, i)) {
    n.reflex = false;
    --ring.reflexLeft;
  }
}

// Cuts ears off the face left of e until a triangle is left. Returns null
// when the face is done, or an edge of what is left when a whole pass finds
// no ear; ok is cleared when memory runs out.
qeEdge *cutEars(triangulation *t, qeEdge *e, bool &ok) {
  loadRing(t, e);
  std::vector<RingNode> &nodes = ring.nodes;
  int remaining = int(nodes.size());
  int b = 0, stop = 0;
  while (remaining > 3) {
    int a = nodes[b].prev, c = nodes[b].next;
    if (isEar(b)) {
      qeEdge *diagonal = qeConnect(t, nodes[b].edge, nodes[a].edge, QE_INSERTED);  // c to a
      if (!diagonal) {
        ok = false;
        return nullptr;
      }
      nodes[a].edge = sym(diagonal);
      nodes[a].next = c;
      nodes[c].prev = a;
      --remaining;
      recheck(a);
      recheck(c);
      // Going on past c rather than at it leaves fewer slivers.
      b = stop = nodes[c].next;
      continue;
    }
    b = c;
    if (b == stop) return nodes[b].edge;
  }
  return nullptr;
}

// Splits a face of more than three edges from its leftmost vertex; the pieces
// still to cut are pushed. 0 when no memory is left.
int cutFace(triangulation *t, qeEdge *e, geomWorkStack *stack) {
  // b is the leftmost vertex: a convex corner, so a, b, c turn counter-clockwise.
  qeEdge *eb = geomTriLeftmostEdge(t, e);
  qeEdge *ea = lprev(eb);
  qeEdge *ec = lnext(eb);
  vec2 a = projected(t, org(ea)), b = projected(t, org(eb)), c = projected(t, org(ec));

  // Of the vertices inside the ear, the one deepest toward b sees b.
  qeEdge *winner = nullptr;
  double deepest = 0;
  for (qeEdge *ed = lprev(ea); ed != ec; ed = lprev(ed)) {
    vec2 d = projected(t, org(ed));
    if (!inTriangle2(a, b, c, d) || !cornerContains(t, ed, b)) continue;
    double depth = orient2(d, c, a);
    if (!winner || depth > deepest) {
      winner = ed;
      deepest = depth;
    }
  }

  // A piece that cannot be pushed would stay uncut: that is running out of memory too.
  if (winner) {
    qeEdge *diagonal = qeConnect(t, ea, winner, QE_INSERTED);  // b to d
    return diagonal && geomWorkStackPush(stack, diagonal) &&
           geomWorkStackPush(stack, sym(diagonal));
  }
  qeEdge *diagonal = qeConnect(t, eb, ea, QE_INSERTED);  // c to a: the ear on its left
  return diagonal && geomWorkStackPush(stack, sym(diagonal));
}

}  // namespace

int geomTriClipEars(triangulation *t) {
  if (!t->start) return 1;
  geomWorkStack stack;
  geomWorkStackInit(&stack);
  if (!geomWorkStackPush(&stack, t->start)) return 0;
  int ok = 1;
  // Once the plan declines a face, the pieces the ear cutter leaves of it
  // would be declined as well: they go to the ear cutter straight away.
  bool planning = true;
  try {
    while (qeEdge *e = geomWorkStackPop(&stack)) {
      int corners = faceEdgeCount(e);
      if (corners <= 3) continue;
      if (planning && corners >= kPlannedCorners) {
        qeEdge *left = nullptr;
        CdtCut planned = cutFaceByDelaunay(t, e, &left);
        if (planned == CdtCut::Done) continue;
        if (planned == CdtCut::NoMemory) {
          ok = 0;
          break;
        }
        planning = planned != CdtCut::Declined;
        e = left;
      }
      bool cut = true;
      qeEdge *rest = cutEars(t, e, cut);
      if (!cut || (rest && !cutFace(t, rest, &stack))) {
        ok = 0;
        break;
      }
    }
  } catch (const std::bad_alloc &) {
    ok = 0;
  }
  geomWorkStackFree(&stack);
  return ok;
}
