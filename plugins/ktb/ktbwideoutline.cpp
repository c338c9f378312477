// The outline of a wide band: offset sides with mitred or bevelled joins
// and square ends, crossing edges split, edges inside the band removed, the
// rest chained into loops and made one contour with holes, triangulated.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geomcontour.h"
#include "geomtriangulate.h"
#include "geomvec.h"
#include "ktbpolyline.h"
#include "ktbreader.h"
#include "ktbwide.h"

namespace {

struct Node {
  float x, y;
  float w1, w2;  // widths of the segment starting here, at its start and end
};

struct Point2 {
  float x, y;
};

struct Segment {
  Point2 a, b;
};

struct Edge {
  int mark;  // 0 free, 1 taken into a loop, -1 removed
  float x1, y1, x2, y2;
};

// Bounds that keep any band quick: more edges than a band needs, more
// steps of the crossing and boundary searches than its edges take, and
// more loops than the triangulation bridges in good time. A band beyond
// them gets no surface, as when memory runs out.
const std::size_t kMaxEdges = 50000;
const std::size_t kMaxSteps = 5000000;
const std::size_t kMaxLoops = 1000;

struct WideState {
  std::vector<Node> path;
  float z = 0;
  // The outline being traced.
  std::vector<Edge> edges;
  bool started = false;
  Point2 first{}, last{};
  // The finished contour and its iterators.
  contour *shape = nullptr;
  triangulation *faces = nullptr;
  triFaceIter *faceIter = nullptr;
  contourIter *loopIter = nullptr;
  bool inLoop = false;
  bool wallsDone = false;
  vec3 loopFirst{}, loopPrev{};
  // Steps of the searches for this band; past kMaxSteps it gets no surface.
  std::size_t steps = 0;
};

WideState w;

// Counts search steps; false once the band has used up its share.
bool step(std::size_t count = 1) {
  w.steps += count;
  return w.steps <= kMaxSteps;
}

bool samePoint(const Point2 &a, const Point2 &b) {
  float tol = geomGetDistanceTol();
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= tol * tol;
}

bool degenerate(const Segment &s) { return samePoint(s.a, s.b); }

// ---- Offsets and joins ----

// The right-hand normal of a span scaled to one half; false for a span
// shorter than the tolerance.
bool halfNormal(const Point2 &p1, const Point2 &p2, Point2 *n) {
  float dx = p2.x - p1.x, dy = p2.y - p1.y;
  float length = std::sqrt(dx * dx + dy * dy);
  if (length <= geomGetDistanceTol()) return false;
  *n = {dy / (2 * length), -dx / (2 * length)};
  return true;
}

Segment rightOffset(const Point2 &p1, const Point2 &p2, float wa, float wb) {
  Point2 n;
  if (!halfNormal(p1, p2, &n)) return {p1, p2};
  return {{p1.x + wa * n.x, p1.y + wa * n.y}, {p2.x + wb * n.x, p2.y + wb * n.y}};
}

Segment endCap(const Point2 &p1, const Point2 &p2, float wa) {
  Point2 n;
  if (!halfNormal(p1, p2, &n)) return {p1, p1};
  return {{p1.x - wa * n.x, p1.y - wa * n.y}, {p1.x + wa * n.x, p1.y + wa * n.y}};
}

Point2 at(int i) { return {w.path[i].x, w.path[i].y}; }

// Spans walking forward (i to i + 1) and backward (i to i - 1).
Segment forwardOffset(int i) { return rightOffset(at(i), at(i + 1), w.path[i].w1, w.path[i].w2); }
Segment backwardOffset(int i) {
  return rightOffset(at(i), at(i - 1), w.path[i - 1].w2, w.path[i - 1].w1);
}

void addPoint(const Point2 &p) {
  if (!w.started) {
    w.started = true;
    w.first = w.last = p;
    return;
  }
  if (samePoint(p, w.last)) return;
  if (w.edges.size() < kMaxEdges)
    w.edges.push_back({0, w.last.x, w.last.y, p.x, p.y});
  else
    w.steps = kMaxSteps + 1;
  w.last = p;
}

// Crossing of the lines of a and b: t along a from a1, s along b from b2.
bool crossing(const Segment &a, const Segment &b, float *t, float *s) {
  float dax = a.b.x - a.a.x, day = a.b.y - a.a.y;
  float dbx = b.b.x - b.a.x, dby = b.b.y - b.a.y;
  float wx = a.a.x - b.b.x, wy = a.a.y - b.b.y;
  float den = dbx * day - dby * dax;
  float tn = wx * dby - wy * dbx, sn = wy * dax - wx * day;
  if (den < 0) den = -den, tn = -tn, sn = -sn;
  if (!(den > 1e-8f)) return false;
  *t = tn / den;
  *s = sn / den;
  return true;
}

void join(const Segment &a, const Segment &b) {
  if (samePoint(a.b, b.a)) {
    addPoint(a.b);
    return;
  }
  float t, s;
  if (!degenerate(a) && crossing(a, b, &t, &s) && t > 0.5f && t <= 2 && s > 0.5f && s <= 2) {
    addPoint({a.a.x + t * (a.b.x - a.a.x), a.a.y + t * (a.b.y - a.a.y)});
    return;
  }
  addPoint(a.b);
  addPoint(b.a);
}

// One closed outline polyline from a run of segments after `previous`.
void trace(Segment previous, const std::vector<Segment> &segments) {
  w.started = false;
  for (const Segment &s : segments) {
    if (degenerate(s)) continue;
    join(previous, s);
    previous = s;
  }
  if (!w.started || samePoint(w.last, w.first)) return;
  if (w.edges.size() < kMaxEdges)
    w.edges.push_back({0, w.last.x, w.last.y, w.first.x, w.first.y});
  else
    w.steps = kMaxSteps + 1;
}

void buildOutline(bool closed) {
  int nodes = static_cast<int>(w.path.size());
  if (nodes < 2) return;
  int lastNode = nodes - 1;
  std::vector<Segment> run;
  if (!closed) {
    run.push_back(endCap(at(0), at(1), w.path[0].w1));
    for (int i = 0; i < lastNode; ++i) run.push_back(forwardOffset(i));
    run.push_back(endCap(at(lastNode), at(lastNode - 1), w.path[lastNode - 1].w2));
    for (int i = lastNode; i > 0; --i) run.push_back(backwardOffset(i));
    trace(backwardOffset(1), run);
    return;
  }
  for (int i = 0; i < lastNode; ++i) run.push_back(forwardOffset(i));
  trace(forwardOffset(lastNode - 1), run);
  run.clear();
  for (int i = lastNode; i > 0; --i) run.push_back(backwardOffset(i));
  trace(backwardOffset(1), run);
}

// ---- A grid over the edges ----

// Uniform cells over the edges' bounds, each listing the edges that may
// pass through it, so that crossings and ray tests look only at edges near
// them instead of at every edge.
class EdgeGrid {
 public:
  explicit EdgeGrid(const std::vector<Edge> &edges) {
    if (edges.empty()) return;
    float lx = edges[0].x1, ly = edges[0].y1, hx = lx, hy = ly;
    for (const Edge &e : edges) {
      lx = std::fmin(lx, std::fmin(e.x1, e.x2));
      hx = std::fmax(hx, std::fmax(e.x1, e.x2));
      ly = std::fmin(ly, std::fmin(e.y1, e.y2));
      hy = std::fmax(hy, std::fmax(e.y1, e.y2));
    }
    if (!std::isfinite(lx) || !std::isfinite(hx) || !std::isfinite(ly) || !std::isfinite(hy))
      return;
    int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(edges.size()))));
    side = std::max(1, std::min(side, 1024));
    columns_ = rows_ = side;
    double spanX = std::fmax(static_cast<double>(hx) - lx, 1e-6);
    double spanY = std::fmax(static_cast<double>(hy) - ly, 1e-6);
    // A margin around the bounds keeps every point of an edge inside a cell.
    x0_ = lx - spanX * 1e-3;
    y0_ = ly - spanY * 1e-3;
    cellWidth_ = spanX * 1.002 / columns_;
    cellHeight_ = spanY * 1.002 / rows_;
    // Two passes: count the edges of each cell, then fill them in.
    std::vector<uint32_t> counts(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (const Edge &e : edges) visitCells(e.x1, e.y1, e.x2, e.y2, [&](int cell) { ++counts[cell]; });
    start_.assign(counts.size(), 0);
    for (std::size_t c = 1; c < counts.size(); ++c) start_[c] = start_[c - 1] + counts[c - 1];
    members_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const Edge &e = edges[i];
      visitCells(e.x1, e.y1, e.x2, e.y2,
                 [&](int cell) { members_[fill[cell]++] = static_cast<uint32_t>(i); });
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  int cellCount() const { return columns_ * rows_; }
  const uint32_t *begin(int cell) const { return members_.data() + start_[cell]; }
  const uint32_t *end(int cell) const { return members_.data() + start_[cell + 1]; }
  int cellOf(float x, float y) const {
    return clampIndex((y - y0_) / cellHeight_, rows_) * columns_ +
           clampIndex((x - x0_) / cellWidth_, columns_);
  }

  // Every cell the segment may touch, each once: column by column, the
  // rows that the segment's part within the column spans, widened a little.
  template <typename Visit>
  void visitCells(double ax, double ay, double bx, double by, Visit visit) const {
    if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
    const double slack = 1e-3;
    int firstColumn = clampIndex((ax - x0_) / cellWidth_ - slack, columns_);
    int lastColumn = clampIndex((bx - x0_) / cellWidth_ + slack, columns_);
    double dx = bx - ax, dy = by - ay;
    for (int c = firstColumn; c <= lastColumn; ++c) {
      double left = std::fmax(ax, x0_ + c * cellWidth_), right = std::fmin(bx, x0_ + (c + 1) * cellWidth_);
      if (left > right) left = right = c == firstColumn ? ax : bx;
      double yl = ay, yr = by;
      if (dx > 0) {
        yl = ay + dy * ((left - ax) / dx);
        yr = ay + dy * ((right - ax) / dx);
      }
      double low = std::fmin(yl, yr), high = std::fmax(yl, yr);
      if (dx <= 0) low = std::fmin(ay, by), high = std::fmax(ay, by);
      int firstRow = clampIndex((low - y0_) / cellHeight_ - slack, rows_);
      int lastRow = clampIndex((high - y0_) / cellHeight_ + slack, rows_);
      for (int r = firstRow; r <= lastRow; ++r) visit(r * columns_ + c);
    }
  }

  // Where the ray from (x, y), a point inside the grid, along (dx, dy) leaves it.
  void rayEnd(double x, double y, double dx, double dy, double *ex, double *ey) const {
    double right = x0_ + columns_ * cellWidth_, top = y0_ + rows_ * cellHeight_;
    double tx = dx > 0 ? (right - x) / dx : dx < 0 ? (x0_ - x) / dx : HUGE_VAL;
    double ty = dy > 0 ? (top - y) / dy : dy < 0 ? (y0_ - y) / dy : HUGE_VAL;
    double far = std::fmin(tx, ty);
    if (!std::isfinite(far) || far < 0) far = 0;
    *ex = x + dx * far;
    *ey = y + dy * far;
  }

 private:
  static int clampIndex(double v, int count) {
    if (!(v > 0)) return 0;
    if (v >= count - 1) return count - 1;
    return static_cast<int>(v);
  }

  bool valid_ = false;
  int columns_ = 0, rows_ = 0;
  double x0_ = 0, y0_ = 0, cellWidth_ = 1, cellHeight_ = 1;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> members_;
};

// ---- Crossings ----

struct SplitPoint {
  float t;  // along the edge from its start
  Point2 at;
};

// Finds every crossing of two edges once (in the cell holding the crossing
// point) and cuts each edge at all its crossings in one pass. Both edges of
// a crossing are cut at the same point, so their pieces meet exactly.
void splitCrossings() {
  EdgeGrid grid(w.edges);
  if (!grid.valid()) return;
  std::vector<std::vector<SplitPoint>> splits(w.edges.size());
  std::size_t added = 0;
  for (int cell = 0; cell < grid.cellCount(); ++cell) {
    if (!step(static_cast<std::size_t>(grid.end(cell) - grid.begin(cell)) *
              static_cast<std::size_t>(grid.end(cell) - grid.begin(cell)) / 2 + 1))
      return;
    for (const uint32_t *a = grid.begin(cell); a != grid.end(cell); ++a) {
      for (const uint32_t *b = a + 1; b != grid.end(cell); ++b) {
        const Edge &e = w.edges[*a], &f = w.edges[*b];
        Segment se = {{e.x1, e.y1}, {e.x2, e.y2}}, sf = {{f.x1, f.y1}, {f.x2, f.y2}};
        if (samePoint(se.a, sf.b) || samePoint(se.b, sf.a)) continue;
        float t, s;
        if (!crossing(se, sf, &t, &s) || !(t > 0 && t < 1 && s > 0 && s < 1)) continue;
        Point2 x = {e.x1 + t * (e.x2 - e.x1), e.y1 + t * (e.y2 - e.y1)};
        if (grid.cellOf(x.x, x.y) != cell) continue;
        if (w.edges.size() + added + 2 > kMaxEdges) {
          w.steps = kMaxSteps + 1;  // an outline missing pieces cannot be trusted
          return;
        }
        float u = 1 - s;
        if (!((samePoint(x, se.a) && t < 0.5f) || (samePoint(x, se.b) && t > 0.5f))) {
          splits[*a].push_back({t, x});
          ++added;
        }
        if (!((samePoint(x, sf.a) && u < 0.5f) || (samePoint(x, sf.b) && u > 0.5f))) {
          splits[*b].push_back({u, x});
          ++added;
        }
      }
    }
  }
  if (!added) return;
  std::vector<Edge> pieces;
  pieces.reserve(w.edges.size() + added);
  for (std::size_t i = 0; i < w.edges.size(); ++i) {
    const Edge &e = w.edges[i];
    std::vector<SplitPoint> &cuts = splits[i];
    std::sort(cuts.begin(), cuts.end(),
              [](const SplitPoint &p, const SplitPoint &q) { return p.t < q.t; });
    Point2 from = {e.x1, e.y1};
    for (const SplitPoint &cut : cuts) {
      pieces.push_back({0, from.x, from.y, cut.at.x, cut.at.y});
      from = cut.at;
    }
    pieces.push_back({0, from.x, from.y, e.x2, e.y2});
  }
  w.edges.swap(pieces);
}

// ---- Boundary edges ----

int referenceOrientation() {
  bool any = false;
  float lo = 0, hi = 0;
  for (const Edge &e : w.edges) {
    if (e.mark < 0) continue;
    if (!any) lo = hi = e.y1;
    any = true;
    lo = std::fmin(lo, e.y1);
    hi = std::fmax(hi, e.y1);
  }
  float ym = (lo + hi) / 2;
  const Edge *reference = nullptr;
  float best = 0;
  for (const Edge &e : w.edges) {
    if (e.mark < 0) continue;
    if (!((e.y1 <= ym && ym < e.y2) || (e.y2 <= ym && ym < e.y1))) continue;
    float x = e.x1 + (e.x2 - e.x1) * (ym - e.y1) / (e.y2 - e.y1);
    if (!reference || x > best) {
      reference = &e;
      best = x;
    }
  }
  return !reference || reference->y1 <= reference->y2;
}

// How the ray from m along d crosses edge g: +1 when g passes it from right
// to left, -1 from left to right, 0 when it does not cross (strictly ahead
// of m, g's start counting and its end not).
int rayCrossing(float mx, float my, float dx, float dy, const Edge &g) {
  float gx = g.x2 - g.x1, gy = g.y2 - g.y1;
  float wx = mx - g.x2, wy = my - g.y2;
  float den = gx * dy - gy * dx;
  int side = den < 0 ? 1 : -1;
  float an = wx * gy - wy * gx, cn = wy * dx - wx * dy;
  if (den < 0) den = -den, an = -an, cn = -cn;
  if (!(den > 1e-8f)) return 0;
  float a = an / den, c = cn / den;
  return a > 0 && c > 0 && c <= 1 ? side : 0;
}

// The winding number of the outline just right of an edge: the signed
// crossings of the ray from its midpoint along its right-hand normal with
// every other edge (removed ones included), found through the cells along
// the ray; `seen` marks the edges tested for this ray.
int windingRightOf(const EdgeGrid &grid, std::size_t index, std::vector<uint32_t> &seen,
                   uint32_t stamp) {
  const Edge &e = w.edges[index];
  float mx = (e.x1 + e.x2) / 2, my = (e.y1 + e.y2) / 2;
  float dx = e.y2 - e.y1, dy = e.x1 - e.x2;
  double ex, ey;
  grid.rayEnd(mx, my, dx, dy, &ex, &ey);
  int winding = 0;
  seen[index] = stamp;
  grid.visitCells(mx, my, ex, ey, [&](int cell) {
    if (!step(1 + static_cast<std::size_t>(grid.end(cell) - grid.begin(cell)))) return;
    for (const uint32_t *k = grid.begin(cell); k != grid.end(cell); ++k) {
      if (seen[*k] == stamp) continue;
      seen[*k] = stamp;
      winding += rayCrossing(mx, my, dx, dy, w.edges[*k]);
    }
  });
  return winding;
}

// An edge stays when it bounds the area the band covers from outside it:
// with the outline running counter-clockwise (interior on the left) the
// winding just right of the edge is 0, so edges inside one or more other
// parts of the band go and the faces cover the band once; clockwise, -1.
void keepBoundaryEdges() {
  for (Edge &e : w.edges)
    if (samePoint({e.x1, e.y1}, {e.x2, e.y2})) e.mark = -1;
  int outside = referenceOrientation() ? 0 : -1;
  EdgeGrid grid(w.edges);
  if (!grid.valid()) return;
  std::vector<uint32_t> seen(w.edges.size(), 0);
  std::vector<int> remove(w.edges.size(), 0);
  for (std::size_t i = 0; i < w.edges.size() && step(0); ++i) {
    if (w.edges[i].mark < 0) continue;
    remove[i] = windingRightOf(grid, i, seen, static_cast<uint32_t>(i + 1)) != outside;
  }
  for (std::size_t i = 0; i < w.edges.size(); ++i)
    if (remove[i]) w.edges[i].mark = -1;
}

// ---- Loops and the contour ----

void freeLoops(std::vector<contour *> &loops) {
  for (contour *c : loops) geomContourFree(c);
  loops.clear();
}

// The free edges by the cell of their start point, cells as wide as the
// tolerance, so that the edges starting at an equal point of a given one
// are found among the nine cells around it.
class StartIndex {
 public:
  StartIndex() : cell_(std::fmax(2.0 * geomGetDistanceTol(), 1e-30)) {
    for (std::size_t i = 0; i < w.edges.size(); ++i)
      if (w.edges[i].mark == 0) cells_[keyOf(w.edges[i].x1, w.edges[i].y1, 0, 0)].push_back(i);
  }

  // The free edge nearest the front of the list that starts at an equal
  // point of p, or null.
  Edge *next(const Point2 &p) {
    Edge *best = nullptr;
    std::size_t bestIndex = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        auto found = cells_.find(keyOf(p.x, p.y, dx, dy));
        if (found == cells_.end()) continue;
        for (std::size_t i : found->second) {
          Edge &e = w.edges[i];
          if (e.mark != 0 || (best && i >= bestIndex) || !samePoint({e.x1, e.y1}, p)) continue;
          best = &e;
          bestIndex = i;
        }
      }
    return best;
  }

 private:
  struct KeyHash {
    std::size_t operator()(const std::pair<int64_t, int64_t> &k) const {
      return std::hash<int64_t>()(k.first * 0x9E3779B97F4A7C15ULL ^ k.second);
    }
  };
  std::pair<int64_t, int64_t> keyOf(float x, float y, int dx, int dy) const {
    return {clampKey(x / cell_) + dx, clampKey(y / cell_) + dy};
  }
  static int64_t clampKey(double v) {
    if (!(v > -4e18)) return static_cast<int64_t>(-4e18);
    if (v > 4e18) return static_cast<int64_t>(4e18);
    return static_cast<int64_t>(std::floor(v));
  }

  double cell_;
  std::unordered_map<std::pair<int64_t, int64_t>, std::vector<std::size_t>, KeyHash> cells_;
};

bool chainLoops(std::vector<contour *> &loops) {
  StartIndex starts;
  std::size_t firstFree = 0;
  for (;;) {
    while (firstFree < w.edges.size() && w.edges[firstFree].mark != 0) ++firstFree;
    if (firstFree == w.edges.size()) return true;
    Edge *start = &w.edges[firstFree];
    contour *c = geomContourCreate();
    if (!c) {
      freeLoops(loops);
      return false;
    }
    geomContourReset(c, 1);
    loops.push_back(c);
    vec3 p = {start->x1, start->y1, w.z};
    geomContourAddVertex(c, &p);
    start->mark = 1;
    Point2 loopStart = {start->x1, start->y1}, end = {start->x2, start->y2};
    while (!samePoint(end, loopStart)) {
      Edge *next = starts.next(end);
      if (!next) {
        freeLoops(loops);
        return false;
      }
      next->mark = 1;
      vec3 q = {end.x, end.y, w.z};
      geomContourAddVertex(c, &q);
      end = {next->x2, next->y2};
    }
    geomContourClose(c);
  }
}

contour *combineLoops(std::vector<contour *> &loops) {
  contour *outer = nullptr;
  float largest = 0;
  for (contour *c : loops) {
    vec3 n;
    float d;
    geomContourPlane(c, &n, &d);
    if (n.z < 0) geomContourReverse(c);
    float area = geomContourArea(c);
    if (!outer || area > largest) {
      outer = c;
      largest = area;
    }
  }
  for (contour *c : loops)
    if (c != outer && !geomContourAddHole(outer, c)) geomContourFree(c);
  loops.clear();
  return outer;
}

}  // namespace

void ktbWideBegin() {
  ktbWideEnd();
  w.path.clear();
  w.z = 0;
}

void ktbWideAddPoint(const vec3 *p, float w1, float w2) {
  w.path.push_back({p->x, p->y, std::fabs(w1), std::fabs(w2)});
  w.z = p->z;
}

void ktbWideAddBulgeArc(float bulge, const vec3 *p1, const vec3 *p2, float w1, float w2) {
  vec3 centre;
  float start, sweep, radius;
  ktbBulgeArc(bulge, p1, p2, &centre, &start, &sweep, &radius);
  if (sweep == 0) return;
  float limit = 1.9f * radius;
  w1 = std::fmin(std::fabs(w1), limit);
  w2 = std::fmin(std::fabs(w2), limit);
  int steps = ktbArcSteps(sweep);
  for (int k = 0; k < steps; ++k) {
    float f0 = static_cast<float>(k) / steps, f1 = static_cast<float>(k + 1) / steps;
    float a = start + f0 * sweep;
    w.path.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a),
                      w1 + f0 * (w2 - w1), w1 + f1 * (w2 - w1)});
  }
  w.z = centre.z;
}

void ktbWideFinish(int closed) {
  if (closed && !w.path.empty()) w.path.push_back(w.path.front());
  w.edges.clear();
  w.steps = 0;
  buildOutline(closed != 0);
  w.path.clear();
  if (step(0)) splitCrossings();
  if (step(0)) keepBoundaryEdges();
  bool any = false;
  for (const Edge &e : w.edges) any = any || e.mark == 0;
  std::vector<contour *> loops;
  if (any && step(0) && chainLoops(loops) && !loops.empty()) {
    if (loops.size() <= kMaxLoops)
      w.shape = combineLoops(loops);
    else
      freeLoops(loops);
  }
  w.edges.clear();
  if (!w.shape) return;
  w.faces = geomTriangulate(w.shape);
  if (w.faces) w.faceIter = geomTriFaceIterBegin(w.faces);
  w.loopIter = geomContourIterBegin(w.shape);
  w.inLoop = false;
  w.wallsDone = false;
}

int ktbWideNextWall(vec3 *a, vec3 *b) {
  if (!w.loopIter || w.wallsDone) return 0;
  for (;;) {
    const vec3 *p = geomContourNextPoint(w.loopIter);
    if (p && !w.inLoop) {
      w.loopFirst = w.loopPrev = *p;
      w.inLoop = true;
      continue;
    }
    if (p) {
      *a = w.loopPrev;
      *b = *p;
      w.loopPrev = *p;
      return 1;
    }
    bool hadLoop = w.inLoop;
    w.inLoop = false;
    if (!geomContourNextLoop(w.loopIter)) w.wallsDone = true;
    if (hadLoop) {
      *a = w.loopPrev;
      *b = w.loopFirst;
      return 1;
    }
    if (w.wallsDone) return 0;
  }
}

int ktbWideNextFace(int *count, vec3 points[4]) {
  if (!w.faceIter) return 0;
  float p[4][3];
  if (!geomTriFaceNext(w.faceIter, count, p)) return 0;
  if (*count > 4) *count = 4;
  for (int k = 0; k < *count; ++k) points[k] = {p[k][0], p[k][1], p[k][2]};
  return 1;
}

void ktbWideEnd() {
  if (w.faceIter) geomTriFaceIterEnd(w.faceIter);
  if (w.faces) geomTriFree(w.faces);
  if (w.loopIter) geomContourIterEnd(w.loopIter);
  if (w.shape) geomContourFree(w.shape);
  w.faceIter = nullptr;
  w.faces = nullptr;
  w.loopIter = nullptr;
  w.shape = nullptr;
  w.path.clear();
  w.edges.clear();
}
