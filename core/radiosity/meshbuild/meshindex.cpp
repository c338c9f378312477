// Spatial lookups of the mesh builder: the weld search for a vertex near a
// point and the T-junction search for the nearest edge through a vertex.
// Both answer exactly what a scan of the builder's lists newest first
// answers; cells of a hashed grid only narrow the candidates, and a
// creation serial stands for the list order. Without an index for the
// builder (no workspace) they scan the lists. Memory running out for an
// index throws std::bad_alloc: a scan of a large builder's lists would
// take hours, and the set-up stops instead.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "meshbuild_private.h"

namespace meshbuild {
namespace {

// Cells of a 2-D grid, hashed, each holding (item, serial) entries.
class CellHash {
 public:
  void clear() {
    heads_.clear();
    entries_.clear();
  }
  // Room for about n entries without a rehash. Throws std::bad_alloc.
  void reserve(size_t n) {
    if (n <= heads_.size()) return;
    size_t size = 1024;
    while (size < n) size *= 2;
    rehash(size);
  }
  void release() {
    std::vector<int32_t>().swap(heads_);
    std::vector<Entry>().swap(entries_);
  }
  // Throws std::bad_alloc when memory runs out.
  void insert(int64_t cx, int64_t cy, void *item, uint32_t serial) {
    if (entries_.size() >= heads_.size()) rehash(heads_.empty() ? 1024 : heads_.size() * 2);
    uint64_t key = keyOf(cx, cy);
    int32_t &head = heads_[key & (heads_.size() - 1)];
    entries_.push_back({item, key, serial, head});
    head = static_cast<int32_t>(entries_.size() - 1);
  }
  // The entries of the cell; the cell is known by its 64-bit key alone, and
  // callers test every item in full anyway.
  template <typename F>
  void forEach(int64_t cx, int64_t cy, F f) const {
    if (heads_.empty()) return;
    uint64_t key = keyOf(cx, cy);
    for (int32_t i = heads_[key & (heads_.size() - 1)]; i >= 0; i = entries_[i].next) {
      const Entry &e = entries_[i];
      if (e.key == key) f(e.item, e.serial);
    }
  }

 private:
  struct Entry {
    void *item;
    uint64_t key;
    uint32_t serial;
    int32_t next;
  };
  static uint64_t keyOf(int64_t cx, int64_t cy) {
    uint64_t h = static_cast<uint64_t>(cx) * 0x9e3779b97f4a7c15ull;
    h ^= static_cast<uint64_t>(cy) * 0xc2b2ae3d27d4eb4full + (h << 6) + (h >> 2);
    h ^= h >> 29;
    return h;
  }
  // The keys kept with the entries spare hashing them again.
  void rehash(size_t size) {
    heads_.assign(size, -1);
    for (size_t i = 0; i < entries_.size(); i++) {
      int32_t &head = heads_[entries_[i].key & (size - 1)];
      entries_[i].next = head;
      head = static_cast<int32_t>(i);
    }
    entries_.reserve(size);
  }
  std::vector<int32_t> heads_;
  std::vector<Entry> entries_;
};

struct Index {
  const meshBuilder *owner = nullptr;  // the builder it serves; null: none
  double cellSize = 1;
  uint32_t serial = 0;                 // of the newest record entered
  CellHash cells;

  int64_t cellOf(double x) const {
    constexpr double kLimit = 1152921504606846976.0;  // 2^60
    double c = std::floor(x / cellSize);
    if (!(c > -kLimit)) return c != c ? 0 : -static_cast<int64_t>(kLimit);
    return c > kLimit ? static_cast<int64_t>(kLimit) : static_cast<int64_t>(c);
  }
  void drop() {
    owner = nullptr;
    cells.clear();
  }
};

}  // namespace

struct Lookups {
  // Vertices by the cell of their position on the two axes the plane is not
  // dominant in: a point within the weld tolerance is then at most one cell
  // away on each.
  Index weld;
  int weldAxes[2] = {0, 1};
  // Edges by every (s, t) cell a point within the tolerance of them can lie
  // in, so that a vertex looks in its own cell only. Kept during the
  // T-junction repair, where the edges change.
  Index edges;
  std::vector<meshEdge *> edgeOrder;  // edgeIndexBegin's work list
};

namespace {

// The lookups of the builder's workspace; null when it has none.
Lookups *lookupsOf(const meshBuilder *b) { return b->workspace ? b->workspace->lookups : nullptr; }

double axisOf(const vec3 &p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

bool matches(const meshBuilder *b, const meshVertex *v, const vec3 &p, const vec3 *normal,
             const vec3 *texCoords) {
  if (normal && (v->normal.x != normal->x || v->normal.y != normal->y || v->normal.z != normal->z))
    return false;
  if (texCoords && (v->texCoords.x != texCoords->x || v->texCoords.y != texCoords->y ||
                    v->texCoords.z != texCoords->z))
    return false;
  return distance2(v->position, p) <= b->weldTol2;
}

// How close w comes to the inside of e: the squared distance to its line
// when w lies within the tolerance of it and strictly between its ends; < 0
// when it does not.
double throughDistance2(const meshBuilder *b, const meshEdge *e, const meshVertex *w) {
  if (e->flags & MESH_DELETED) return -1;
  const meshVertex *a = e->from, *c = e->to;
  if (w == a || w == c) return -1;
  const double tol = b->weldTol;
  if (w->s < std::fmin(a->s, c->s) - tol || w->s > std::fmax(a->s, c->s) + tol) return -1;
  if (w->t < std::fmin(a->t, c->t) - tol || w->t > std::fmax(a->t, c->t) + tol) return -1;
  double ds = double(c->s) - a->s, dt = double(c->t) - a->t;
  double length2 = ds * ds + dt * dt;
  if (length2 <= 0) return -1;
  double ws = double(w->s) - a->s, wt = double(w->t) - a->t;
  double lambda = (ws * ds + wt * dt) / length2;
  if (!(lambda > 0 && lambda < 1)) return -1;
  double cross = ws * dt - wt * ds;
  double d2 = cross * cross / length2;
  return d2 <= b->weldTol2 ? d2 : -1;
}

// Enters the edge in every cell that holds a point within the tolerance of
// it: column by column, the part of the edge over the column (widened by
// the margin) gives the rows.
void enterEdge(Index &edges, meshEdge *e) {
  const double margin = edges.cellSize * 1e-3 + 2.0 * edges.owner->weldTol;
  const meshVertex *a = e->from, *c = e->to;
  double ds = double(c->s) - a->s, dt = double(c->t) - a->t;
  int64_t first = edges.cellOf(std::fmin(a->s, c->s) - margin);
  int64_t last = edges.cellOf(std::fmax(a->s, c->s) + margin);
  uint32_t serial = ++edges.serial;
  for (int64_t cx = first; cx <= last; cx++) {
    double lo = 0, hi = 1;
    if (ds != 0) {
      double u0 = (cx * edges.cellSize - margin - a->s) / ds;
      double u1 = ((cx + 1) * edges.cellSize + margin - a->s) / ds;
      lo = std::fmax(0.0, std::fmin(u0, u1));
      hi = std::fmin(1.0, std::fmax(u0, u1));
      if (lo > hi) continue;
    }
    double t0 = a->t + lo * dt, t1 = a->t + hi * dt;
    int64_t rowFirst = edges.cellOf(std::fmin(t0, t1) - margin);
    int64_t rowLast = edges.cellOf(std::fmax(t0, t1) + margin);
    for (int64_t cy = rowFirst; cy <= rowLast; cy++) edges.cells.insert(cx, cy, e, serial);
  }
}

}  // namespace

void indexBegin(const meshBuilder *b) {
  meshWorkspace *w = b->workspace;
  if (!w) return;
  if (!w->lookups) w->lookups = new Lookups;
  Index &weld = w->lookups->weld;
  int *weldAxes = w->lookups->weldAxes;
  weld.drop();
  w->lookups->edges.drop();
  weld.owner = b;
  weld.serial = 0;
  // Twice the tolerance wide, so rounding never puts a twin two cells away.
  weld.cellSize = b->weldTol > 0 ? 2.0 * b->weldTol : 1.0;
  int k = 0;
  const float n[3] = {b->normal.x, b->normal.y, b->normal.z};
  if (std::fabs(n[1]) > std::fabs(n[k])) k = 1;
  if (std::fabs(n[2]) > std::fabs(n[k])) k = 2;
  weldAxes[0] = (k + 1) % 3;
  weldAxes[1] = (k + 2) % 3;
}

void indexEnd(const meshBuilder *b) {
  Lookups *lookups = lookupsOf(b);
  if (!lookups) return;
  if (lookups->weld.owner == b) lookups->weld.drop();
  if (lookups->edges.owner == b) lookups->edges.drop();
}

void indexRelease(meshWorkspace *w) {
  delete w->lookups;
  w->lookups = nullptr;
}

void indexVertex(const meshBuilder *b, meshVertex *v) {
  Lookups *lookups = lookupsOf(b);
  if (!lookups || lookups->weld.owner != b) return;
  Index &weld = lookups->weld;
  const int *weldAxes = lookups->weldAxes;
  weld.cells.insert(weld.cellOf(axisOf(v->position, weldAxes[0])),
                    weld.cellOf(axisOf(v->position, weldAxes[1])), v, ++weld.serial);
}

meshVertex *findVertex(const meshBuilder *b, const vec3 &p, const vec3 *normal,
                       const vec3 *texCoords) {
  Lookups *lookups = lookupsOf(b);
  if (!lookups || lookups->weld.owner != b) {
    for (meshVertex *v = b->vertices; v; v = v->next)
      if (matches(b, v, p, normal, texCoords)) return v;
    return nullptr;
  }
  const Index &weld = lookups->weld;
  const int *weldAxes = lookups->weldAxes;
  meshVertex *newest = nullptr;
  uint32_t newestSerial = 0;
  // Of the cells around p's own, only those the tolerance reaches into (as
  // a rule one neighbour on each axis); widened a little for rounding.
  const double reach = std::sqrt(double(b->weldTol2)) * 1.001;
  const double a0 = axisOf(p, weldAxes[0]), a1 = axisOf(p, weldAxes[1]);
  const int64_t ci = weld.cellOf(a0), cj = weld.cellOf(a1);
  const int64_t xFirst = std::max(ci - 1, weld.cellOf(a0 - reach));
  const int64_t xLast = std::min(ci + 1, weld.cellOf(a0 + reach));
  const int64_t yFirst = std::max(cj - 1, weld.cellOf(a1 - reach));
  const int64_t yLast = std::min(cj + 1, weld.cellOf(a1 + reach));
  for (int64_t x = xFirst; x <= xLast; x++)
    for (int64_t y = yFirst; y <= yLast; y++)
      weld.cells.forEach(x, y, [&](void *item, uint32_t serial) {
        auto *v = static_cast<meshVertex *>(item);
        if (serial > newestSerial && matches(b, v, p, normal, texCoords)) {
          newest = v;
          newestSerial = serial;
        }
      });
  return newest;
}

void edgeIndexBegin(meshBuilder *b) {
  Lookups *lookups = lookupsOf(b);
  if (!lookups) return;
  Index &edges = lookups->edges;
  edges.drop();
  if (!b->vertices) return;
  float sMin = b->vertices->s, sMax = sMin, tMin = b->vertices->t, tMax = tMin;
  long vertexCount = 0;
  for (const meshVertex *v = b->vertices; v; v = v->next, vertexCount++) {
    sMin = std::fmin(sMin, v->s);
    sMax = std::fmax(sMax, v->s);
    tMin = std::fmin(tMin, v->t);
    tMax = std::fmax(tMax, v->t);
  }
  // About one vertex per cell, so that an edge crosses only a few cells.
  double width = double(sMax) - sMin, height = double(tMax) - tMin;
  double cell = std::fmax(std::sqrt(width * height / vertexCount),
                          std::fmax(width, height) / vertexCount);
  cell = std::fmax(cell, 4.0 * b->weldTol);
  if (!(cell > 0) || !std::isfinite(cell)) cell = 1.0;
  edges.cellSize = cell;
  edges.owner = b;
  edges.serial = 0;
  // The oldest edge first, so that serials follow the list order backwards.
  std::vector<meshEdge *> &order = lookups->edgeOrder;
  order.clear();
  for (meshEdge *e = b->edges; e; e = e->next) order.push_back(e);
  // An edge lands in about two cells: room for that spares the rehashes.
  edges.cells.reserve(2 * order.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (!((*it)->flags & MESH_DELETED)) enterEdge(edges, *it);
}

void edgeIndexEnd(const meshBuilder *b) {
  if (Lookups *lookups = lookupsOf(b)) lookups->edges.drop();
}

void indexEdge(const meshBuilder *b, meshEdge *e) {
  Lookups *lookups = lookupsOf(b);
  if (!lookups || lookups->edges.owner != b) return;
  enterEdge(lookups->edges, e);
}

meshEdge *nearestEdgeThrough(const meshBuilder *b, const meshVertex *w) {
  meshEdge *best = nullptr;
  double bestDistance2 = 0;
  Lookups *lookups = lookupsOf(b);
  if (!lookups || lookups->edges.owner != b) {
    for (meshEdge *e = b->edges; e; e = e->next) {
      double d2 = throughDistance2(b, e, w);
      if (d2 >= 0 && (!best || d2 < bestDistance2)) {
        best = e;
        bestDistance2 = d2;
      }
    }
    return best;
  }
  const Index &edges = lookups->edges;
  uint32_t bestSerial = 0;
  edges.cells.forEach(edges.cellOf(w->s), edges.cellOf(w->t), [&](void *item, uint32_t serial) {
    auto *e = static_cast<meshEdge *>(item);
    double d2 = throughDistance2(b, e, w);
    // Equal distances: the newer edge, as a scan of the list finds it first.
    if (d2 >= 0 && (!best || d2 < bestDistance2 || (d2 == bestDistance2 && serial > bestSerial))) {
      best = e;
      bestDistance2 = d2;
      bestSerial = serial;
    }
  });
  return best;
}

}  // namespace meshbuild
