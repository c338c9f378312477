/*
 * Collects the corners of polygons that lie within a tolerance of one another and gives each such
 * cluster shared, averaged normals. All calls work on one file-wide state, so one weld runs at a
 * time: weldBegin opens it, weldPolygon files each corner under a node found through the hash, and
 * weldEnd averages and writes the normals and then releases everything. Normals change only at
 * weldEnd, and the nodes hold plain polygon pointers, so the polygons must stay in place until
 * then.
 */
#include "weld.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "entity.h"
#include "geomvec.h"
#include "model.h"
#include "polygon.h"
#include "pool.h"

namespace {

struct VertexRef {
  polygon *p;
  int vertex;
  int state;  // 0 unassigned, 1 in the current group, 2 done
  VertexRef *next;
};

// A weld point: the position of the first vertex that made it, and every
// vertex within the tolerance of it.
struct Node {
  vec3 position;
  VertexRef *refs;
  // Kept so that rehash need not work it out again and findNear can tell apart cells that share a
  // bucket.
  int64_t cell[3];
  Node *nextInBucket;
};

// The nodes are kept in a hash of cubic cells twice the tolerance wide, so
// a vertex finds every node within reach in its own cell and the neighbours
// on the sides it is near, whatever the order the vertices come in.
struct Weld {
  float distance = 0, distance2 = 0;
  double cellSize = 0;  // 0: exact positions only
  bool grouping = false;
  float cosLimit = 1;
  // The size must stay a power of two, because bucketOf masks with size - 1.
  std::vector<Node *> buckets;
  size_t nodeCount = 0;
  pool nodes{};
  pool refs{};
  bool pools = false;
};

Weld weld;

// Bounds the cells so that the cast to int64_t is defined and stepping a probe past the last cell
// cannot overflow.
constexpr int64_t kCellLimit = int64_t{1} << 60;

int64_t cellOf(double coordinate) {
  if (weld.cellSize <= 0) {
    // Exact welding: the cell is the value itself (with -0 as +0).
    float v = coordinate == 0.0 ? 0.0f : static_cast<float>(coordinate);
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  }
  double c = std::floor(coordinate / weld.cellSize);
  // The negated test also catches NaN, which goes to cell 0.
  if (!(c > -static_cast<double>(kCellLimit))) return c != c ? 0 : -kCellLimit;
  if (c > static_cast<double>(kCellLimit)) return kCellLimit;
  return static_cast<int64_t>(c);
}

size_t bucketOf(const int64_t cell[3]) {
  uint64_t h = static_cast<uint64_t>(cell[0]) * 0x9e3779b97f4a7c15ull;
  h ^= static_cast<uint64_t>(cell[1]) * 0xc2b2ae3d27d4eb4full + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(cell[2]) * 0x165667b19e3779f9ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  return static_cast<size_t>(h) & (weld.buckets.size() - 1);
}

void rehash(size_t size) {
  std::vector<Node *> old;
  old.swap(weld.buckets);
  weld.buckets.assign(size, nullptr);
  for (Node *head : old) {
    while (Node *n = head) {
      // Step on before the link is overwritten; the nodes themselves stay where they are.
      head = n->nextInBucket;
      Node *&slot = weld.buckets[bucketOf(n->cell)];
      n->nextInBucket = slot;
      slot = n;
    }
  }
}

// The cells a vertex can reach along one axis: its own, and the neighbour
// on a side that lies within the tolerance.
void reach(float coordinate, int64_t &first, int64_t &last) {
  first = last = cellOf(coordinate);
  if (weld.cellSize <= 0) return;
  // In double, with slack, so rounding never hides a twin across a boundary.
  double margin = static_cast<double>(weld.distance) * 1.001;
  // With distance 0.5 the cells are 1 wide: coordinate 0.3 spans -0.2005 to 0.8005, so cells -1
  // and 0 are searched.
  first = cellOf(coordinate - margin);
  last = cellOf(coordinate + margin);
}

// The nearest node within the tolerance of v, or null.
Node *findNear(const vec3 &v) {
  Node *best = nullptr;
  float bestDistance2 = 0;
  int64_t lo[3], hi[3];
  reach(v.x, lo[0], hi[0]);
  reach(v.y, lo[1], hi[1]);
  reach(v.z, lo[2], hi[2]);
  int64_t probe[3];
  for (probe[0] = lo[0]; probe[0] <= hi[0]; ++probe[0])
    for (probe[1] = lo[1]; probe[1] <= hi[1]; ++probe[1])
      for (probe[2] = lo[2]; probe[2] <= hi[2]; ++probe[2])
        for (Node *n = weld.buckets[bucketOf(probe)]; n; n = n->nextInBucket) {
          if (n->cell[0] != probe[0] || n->cell[1] != probe[1] || n->cell[2] != probe[2]) continue;
          float ex = n->position.x - v.x, ey = n->position.y - v.y, ez = n->position.z - v.z;
          float d2 = ex * ex + ey * ey + ez * ez;
          // A NaN distance fails this test, so a vertex with a NaN coordinate gets a node of its
          // own.
          if (d2 <= weld.distance2 && (!best || d2 < bestDistance2)) {
            best = n;
            bestDistance2 = d2;
          }
        }
  return best;
}

VertexRef *newRef(polygon *p, int vertex, VertexRef *next) {
  auto *r = static_cast<VertexRef *>(poolAlloc(&weld.refs));
  if (r) *r = {p, vertex, 0, next};
  return r;
}

void insert(polygon *p, int vertex) {
  const vec3 &v = polygonVertices(p)[vertex];
  int64_t cell[3] = {cellOf(v.x), cellOf(v.y), cellOf(v.z)};
  if (Node *node = findNear(v)) {
    // The node keeps its first position, so a cluster cannot creep along a row of close vertices.
    // Without memory for the reference, the vertex is left out of the weld.
    if (VertexRef *r = newRef(p, vertex, node->refs)) node->refs = r;
    return;
  }
  auto *node = static_cast<Node *>(poolAlloc(&weld.nodes));
  if (!node) return;
  VertexRef *r = newRef(p, vertex, nullptr);
  if (!r) {
    // A node is never linked without a reference, since average reads refs->next unchecked.
    poolFree(&weld.nodes, node);
    return;
  }
  // Must come before the slot is taken: growing replaces the bucket array, and the reference would
  // dangle.
  if (weld.nodeCount >= weld.buckets.size()) rehash(weld.buckets.size() * 2);
  Node *&slot = weld.buckets[bucketOf(cell)];
  *node = {v, r, {cell[0], cell[1], cell[2]}, slot};
  slot = node;
  ++weld.nodeCount;
}

vec3 planeNormal(const polygon *p) { return {p->plane[0], p->plane[1], p->plane[2]}; }

void writeNormal(VertexRef *r, const vec3 &n) { polygonNormals(r->p)[r->vertex] = n; }

void average(Node *node, int skipSingles) {
  // A lone vertex keeps the normal it already has.
  if (skipSingles && !node->refs->next) return;
  if (!weld.grouping) {
    vec3 sum = {0, 0, 0};
    for (VertexRef *r = node->refs; r; r = r->next) {
      vec3 n = planeNormal(r->p);
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    // Each reference adds its polygon's plane normal once, whatever the polygon's area.
    geomVec3Normalize(&sum);
    for (VertexRef *r = node->refs; r; r = r->next) writeNormal(r, sum);
    return;
  }
  for (;;) {
    VertexRef *seed = node->refs;
    while (seed && seed->state != 0) seed = seed->next;
    if (!seed) return;
    vec3 seedNormal = planeNormal(seed->p);
    vec3 sum = seedNormal;
    seed->state = 1;
    for (VertexRef *r = node->refs; r; r = r->next) {
      if (r->state != 0) continue;
      vec3 n = planeNormal(r->p);
      // Compared with the seed, not the running sum. At a 30 degree limit (cosine 0.866), a seed
      // at 0 degrees takes a plane at 20 (0.940) but leaves one at 40 (0.766) to seed the next
      // group.
      if (n.x * seedNormal.x + n.y * seedNormal.y + n.z * seedNormal.z > weld.cosLimit) {
        r->state = 1;
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
      }
    }
    geomVec3Normalize(&sum);
    for (VertexRef *r = node->refs; r; r = r->next) {
      if (r->state != 1) continue;
      writeNormal(r, sum);
      // Each round finishes at least its seed, so the outer loop ends.
      r->state = 2;
    }
  }
}

void releaseTree() {
  weld.buckets.clear();
  weld.buckets.shrink_to_fit();
  weld.nodeCount = 0;
  if (weld.pools) {
    poolFreeAll(&weld.nodes);
    poolFreeAll(&weld.refs);
  }
  weld.pools = false;
}

}  // namespace

void weldBegin(float distance, float angle) {
  // Drops a weld still open without writing its normals.
  releaseTree();
  if (!(distance > 0)) distance = 0;
  weld.distance = distance;
  weld.distance2 = distance * distance;
  weld.cellSize = distance > 0 ? 2.0 * distance : 0.0;
  // The angle is in radians. At 0 or below, or from pi up, each node gets one average over all its
  // references.
  weld.grouping = angle > 0 && angle < static_cast<float>(M_PI);
  float clamped = angle < 0 ? 0 : (angle > static_cast<float>(M_PI) ? static_cast<float>(M_PI) : angle);
  weld.cosLimit = std::cos(clamped);
  poolInit(&weld.nodes, sizeof(Node), 256);
  poolInit(&weld.refs, sizeof(VertexRef), 256);
  weld.pools = true;
  weld.buckets.assign(256, nullptr);
}

void modelWeldBegin(float distance, float angle) { weldBegin(distance, angle); }

void weldPolygon(model *m, polygon **p) {
  if (!p || !*p || !weld.pools) return;
  polygonAddNormals(m, p);
  // Without room for normals there is nothing to write the result to.
  if (!((*p)->flags & POLYGON_NORMALS)) return;
  for (int i = 0; i < polygonVertexCount(*p); ++i) insert(*p, i);
}

void modelWeldEntity(model *m, entity *e) {
  if (!e || !(e->flags & ENTITY_POLYGON)) return;
  polygon *p = e->geometry.polygon;
  weldPolygon(m, &p);
  // weldPolygon passes the pointer on by address, so the entity must take back whatever it now
  // holds.
  e->geometry.polygon = p;
}

void weldEnd(int skipSingles) {
  if (!weld.pools) return;
  for (Node *head : weld.buckets)
    for (Node *n = head; n; n = n->nextInBucket) average(n, skipSingles);
  releaseTree();
}

void modelWeldEnd(int skipSingles) { weldEnd(skipSingles); }
