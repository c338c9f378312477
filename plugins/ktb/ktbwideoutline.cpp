// The outline of a wide band: offset sides with mitred or bevelled joins
// and square ends, crossing edges split, edges inside the band removed, the
// rest chained into loops and made one contour with holes, triangulated.
#include <cmath>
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

// Far more edges than any band needs: splitting stops here.
const std::size_t kMaxEdges = 200000;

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
};

WideState w;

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
  if (w.edges.size() < kMaxEdges) w.edges.push_back({0, w.last.x, w.last.y, p.x, p.y});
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
  if (w.started && !samePoint(w.last, w.first) && w.edges.size() < kMaxEdges)
    w.edges.push_back({0, w.last.x, w.last.y, w.first.x, w.first.y});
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

// ---- Crossings ----

bool splitPair(std::size_t i, std::size_t j) {
  Edge e = w.edges[i], f = w.edges[j];
  Segment se = {{e.x1, e.y1}, {e.x2, e.y2}}, sf = {{f.x1, f.y1}, {f.x2, f.y2}};
  if (samePoint(se.a, sf.b) || samePoint(se.b, sf.a)) return false;
  float t, s;
  if (!crossing(se, sf, &t, &s) || !(t > 0 && t < 1 && s > 0 && s < 1)) return false;
  Point2 x = {e.x1 + t * (e.x2 - e.x1), e.y1 + t * (e.y2 - e.y1)};
  float u = 1 - s;
  bool splitE = !((samePoint(x, se.a) && t < 0.5f) || (samePoint(x, se.b) && t > 0.5f));
  bool splitF = !((samePoint(x, sf.a) && u < 0.5f) || (samePoint(x, sf.b) && u > 0.5f));
  if (w.edges.size() + 2 > kMaxEdges) return false;
  if (splitE) {
    w.edges[i] = {0, e.x1, e.y1, x.x, x.y};
    w.edges.push_back({0, x.x, x.y, e.x2, e.y2});
  }
  if (splitF) {
    w.edges[j] = {0, f.x1, f.y1, x.x, x.y};
    w.edges.push_back({0, x.x, x.y, f.x2, f.y2});
  }
  return splitE || splitF;
}

void splitCrossings() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 0; i < w.edges.size(); ++i)
      for (std::size_t j = i + 1; j < w.edges.size(); ++j)
        if (splitPair(i, j)) changed = true;
  }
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

int raysCrossed(std::size_t index) {
  const Edge &e = w.edges[index];
  float mx = (e.x1 + e.x2) / 2, my = (e.y1 + e.y2) / 2;
  float dx = e.y2 - e.y1, dy = e.x1 - e.x2;
  int count = 0;
  for (std::size_t k = 0; k < w.edges.size(); ++k) {
    if (k == index) continue;
    const Edge &g = w.edges[k];
    float gx = g.x2 - g.x1, gy = g.y2 - g.y1;
    float wx = mx - g.x2, wy = my - g.y2;
    float den = gx * dy - gy * dx;
    float an = wx * gy - wy * gx, cn = wy * dx - wx * dy;
    if (den < 0) den = -den, an = -an, cn = -cn;
    if (!(den > 1e-8f)) continue;
    float a = an / den, c = cn / den;
    if (a > 0 && c > 0 && c <= 1) ++count;
  }
  return count;
}

void keepBoundaryEdges() {
  for (Edge &e : w.edges)
    if (samePoint({e.x1, e.y1}, {e.x2, e.y2})) e.mark = -1;
  int orientation = referenceOrientation();
  std::vector<int> remove(w.edges.size(), 0);
  for (std::size_t i = 0; i < w.edges.size(); ++i) {
    if (w.edges[i].mark < 0) continue;
    int odd = raysCrossed(i) % 2;
    bool keep = orientation ? !odd : odd;
    remove[i] = !keep;
  }
  for (std::size_t i = 0; i < w.edges.size(); ++i)
    if (remove[i]) w.edges[i].mark = -1;
}

// ---- Loops and the contour ----

void freeLoops(std::vector<contour *> &loops) {
  for (contour *c : loops) geomContourFree(c);
  loops.clear();
}

bool chainLoops(std::vector<contour *> &loops) {
  for (;;) {
    Edge *start = nullptr;
    for (Edge &e : w.edges)
      if (e.mark == 0) {
        start = &e;
        break;
      }
    if (!start) return true;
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
      Edge *next = nullptr;
      for (Edge &e : w.edges)
        if (e.mark == 0 && samePoint({e.x1, e.y1}, end)) {
          next = &e;
          break;
        }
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
  buildOutline(closed != 0);
  w.path.clear();
  splitCrossings();
  keepBoundaryEdges();
  bool any = false;
  for (const Edge &e : w.edges) any = any || e.mark == 0;
  std::vector<contour *> loops;
  if (any && chainLoops(loops) && !loops.empty()) w.shape = combineLoops(loops);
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
