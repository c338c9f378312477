#include "weld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "entity.h"
#include "geompi.h"
#include "geomvec.h"
#include "modelrecord.h"
#include "polygon.h"

namespace {

// A weld point: the position of the first vertex that made it (kept in its
// slot of the table), and the vertices within the tolerance of it.
struct Node {
  vec3 sum;   // normal sum of the first group
  vec3 seed;  // plane normal of the newest reference, which seeds the first group
  int count;  // references
  bool started;
  bool split;  // some reference falls outside the first group
};

// A vertex of a polygon, joined to a node; references are kept in the order
// they came, so the newest of a node is its last.
struct Ref {
  polygon *p;
  vec3 *normal;
  int node;
};

// Open addressing with the key in the slot: the node's position, so that a
// probe reads no node. node is the node's number plus one; 0 marks an empty slot.
struct Slot {
  vec3 position;
  uint32_t node;
};

// Where a vertex looks: the hashes of its own cell and of the neighbours on
// the sides within reach (exact welding: of its coordinates). A vertex that
// is not finite is within the tolerance of nothing and looks nowhere.
struct Probe {
  uint64_t hash[27];
  int count;
};

// A polygon whose vertices are hashed and whose slots are asked for from
// memory, to be joined on the next call: by then the slots have come.
struct Pending {
  polygon *p = nullptr;
  vec3 *normals = nullptr;
  int count = 0;
  vec3 vertices[4];
  Probe probes[4];
};

// Nodes are found through a hash of cubic cells twice the tolerance wide,
// so a vertex finds every node within reach in its own cell and the
// neighbours on the sides it is near, whatever the order the vertices come
// in. Exact welding (tolerance 0) hashes the coordinates themselves. The
// arrays are kept from one weld to the next.
struct Weld {
  float distance = 0, distance2 = 0;
  double cellsPerUnit = 0;  // 0: exact positions only
  bool grouping = false;
  float cosLimit = 1;
  bool active = false;
  std::vector<Node> nodes;
  std::vector<Ref> refs;
  std::vector<Slot> table;  // a power of two long, at most a quarter full (exact: half)
  Pending pending[2];
  int next = 0;  // the one to fill; the other waits to be joined
};

Weld weld;

constexpr int64_t kCellLimit = int64_t{1} << 60;
constexpr std::size_t kFirstTable = 1024;
// Tables of at least this many slots (2 MB) outgrow a core's own caches.
constexpr std::size_t kFetchAheadSlots = std::size_t{1} << 17;

int64_t cellOf(double coordinate) {
  double c = coordinate * weld.cellsPerUnit;
  if (!(c > -static_cast<double>(kCellLimit))) return c != c ? 0 : -kCellLimit;
  if (c > static_cast<double>(kCellLimit)) return kCellLimit;
  // Rounded down, without a call to floor.
  int64_t cell = static_cast<int64_t>(c);
  return cell - (static_cast<double>(cell) > c);
}

// Odd multipliers spread each key over the word; folding the high half in
// gives the low bits, which pick the slot, a share of every bit of the key.
uint64_t mix(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t h = a * 0x9e3779b97f4a7c15ull ^ b * 0xc2b2ae3d27d4eb4full ^ c * 0x165667b19e3779f9ull;
  return h ^ (h >> 32) ^ (h >> 47);
}

uint64_t hashCell(int64_t x, int64_t y, int64_t z) {
  return mix(uint64_t(x), uint64_t(y), uint64_t(z));
}

// Exact welding: the coordinates' bits, with -0 as +0; false when a
// coordinate is not finite.
bool hashExact(const vec3 &v, uint64_t &hash) {
  uint32_t bits[3];
  std::memcpy(&bits[0], &v.x, sizeof bits[0]);
  std::memcpy(&bits[1], &v.y, sizeof bits[1]);
  std::memcpy(&bits[2], &v.z, sizeof bits[2]);
  for (uint32_t &b : bits) {
    if ((b & 0x7f800000u) == 0x7f800000u) return false;
    if ((b & 0x7fffffffu) == 0) b = 0;
  }
  hash = mix(bits[0], bits[1], bits[2]);
  return true;
}

uint64_t hashOf(const vec3 &v) {
  uint64_t hash = 0;
  if (weld.cellsPerUnit <= 0) return hashExact(v, hash), hash;
  return hashCell(cellOf(v.x), cellOf(v.y), cellOf(v.z));
}

void place(std::vector<Slot> &table, const Slot &slot, uint64_t hash) {
  std::size_t mask = table.size() - 1;
  std::size_t i = hash & mask;
  while (table[i].node) i = (i + 1) & mask;
  table[i] = slot;
}

// Makes room for k more references and nodes; throws when memory runs out.
// A table with a tolerance stays emptier: most of a vertex's probes look in
// cells with no node, and end at the first empty slot.
void makeRoom(std::size_t k) {
  if (weld.refs.size() + k > weld.refs.capacity())
    weld.refs.reserve(std::max<std::size_t>(1024, 2 * weld.refs.capacity()));
  if (weld.nodes.size() + k > weld.nodes.capacity())
    weld.nodes.reserve(std::max<std::size_t>(256, 2 * weld.nodes.capacity()));
  std::size_t fill = weld.cellsPerUnit > 0 ? 4 : 2;
  if (fill * (weld.nodes.size() + k) <= weld.table.size()) return;
  std::vector<Slot> grown(2 * weld.table.size(), Slot{});
  for (const Slot &slot : weld.table)
    if (slot.node) place(grown, slot, hashOf(slot.position));
  weld.table.swap(grown);
}

void probeOf(const vec3 &v, Probe &probe) {
  probe.count = 0;
  if (weld.cellsPerUnit <= 0) {
    probe.count = hashExact(v, probe.hash[0]);
    return;
  }
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
  // In double, with slack, so that rounding never hides a twin across a boundary.
  double margin = static_cast<double>(weld.distance) * 1.001;
  int64_t lo[3] = {cellOf(v.x - margin), cellOf(v.y - margin), cellOf(v.z - margin)};
  int64_t hi[3] = {cellOf(v.x + margin), cellOf(v.y + margin), cellOf(v.z + margin)};
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z) probe.hash[probe.count++] = hashCell(x, y, z);
}

// The node of the vertex: the nearest within the tolerance, or a new one.
// Room has been made for it.
int nodeOf(const vec3 &v, const Probe &probe) {
  Slot *table = weld.table.data();
  std::size_t mask = weld.table.size() - 1;
  int fresh = int(weld.nodes.size());
  if (probe.count == 0) {  // not finite: near nothing, and nothing is near it
    weld.nodes.push_back(Node{});
    return fresh;
  }
  if (weld.cellsPerUnit <= 0) {
    std::size_t i = probe.hash[0] & mask;
    for (; table[i].node; i = (i + 1) & mask) {
      const vec3 &p = table[i].position;
      if (p.x == v.x && p.y == v.y && p.z == v.z) return int(table[i].node) - 1;
    }
    weld.nodes.push_back(Node{});
    table[i] = {v, uint32_t(fresh) + 1};
    return fresh;
  }
  int best = -1;
  float bestDistance2 = 0;
  for (int k = 0; k < probe.count; ++k)
    // Every slot of the run is looked at: one of another cell is simply farther.
    for (std::size_t i = probe.hash[k] & mask; table[i].node; i = (i + 1) & mask) {
      const vec3 &p = table[i].position;
      float ex = p.x - v.x, ey = p.y - v.y, ez = p.z - v.z;
      float d2 = ex * ex + ey * ey + ez * ez;
      if (d2 <= weld.distance2 && (best < 0 || d2 < bestDistance2)) {
        best = int(table[i].node) - 1;
        bestDistance2 = d2;
      }
    }
  if (best >= 0) return best;
  weld.nodes.push_back(Node{});
  place(weld.table, {v, uint32_t(fresh) + 1}, hashOf(v));
  return fresh;
}

// Joins a polygon's vertices to their nodes. When no memory is left for
// all of them, each vertex that finds none is dropped and keeps its normal.
void join(Pending &pending) {
  if (!pending.p) return;
  bool room = true;
  std::size_t k = pending.count, fill = weld.cellsPerUnit > 0 ? 4 : 2;
  if (weld.refs.size() + k > weld.refs.capacity() ||
      weld.nodes.size() + k > weld.nodes.capacity() ||
      fill * (weld.nodes.size() + k) > weld.table.size()) {
    try {
      makeRoom(k);
    } catch (const std::bad_alloc &) {
      room = false;
    }
  }
  for (int i = 0; i < pending.count; ++i) {
    try {
      if (!room) makeRoom(1);
    } catch (const std::bad_alloc &) {
      continue;
    }
    int node = nodeOf(pending.vertices[i], pending.probes[i]);
    weld.refs.push_back({pending.p, &pending.normals[i], node});
    ++weld.nodes[node].count;
  }
  pending.p = nullptr;
}

vec3 planeNormal(const polygon *p) { return {p->plane[0], p->plane[1], p->plane[2]}; }

vec3 plus(const vec3 &a, const vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The groups of a node whose references do not all fall in the first one,
// formed one by one as the seeds come: refs lists the node's references,
// newest first.
void formGroups(const std::vector<Ref *> &refs) {
  std::vector<int> state(refs.size(), 0);  // 0 unassigned, 1 in the current group, 2 done
  for (;;) {
    std::size_t seed = 0;
    while (seed < refs.size() && state[seed] != 0) ++seed;
    if (seed == refs.size()) return;
    vec3 seedNormal = planeNormal(refs[seed]->p);
    vec3 sum = seedNormal;
    state[seed] = 1;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (state[i] != 0) continue;
      vec3 n = planeNormal(refs[i]->p);
      if (n.x * seedNormal.x + n.y * seedNormal.y + n.z * seedNormal.z > weld.cosLimit) {
        state[i] = 1;
        sum = plus(sum, n);
      }
    }
    geomVec3Normalize(&sum);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (state[i] != 1) continue;
      *refs[i]->normal = sum;
      state[i] = 2;
    }
  }
}

// Writes the normals. Walking the references from the newest, the first of
// a node seeds its first group and the sums add up in the order of the
// node's list; nodes whose references fall into more than one group are
// grouped again on their own.
void average(int skipSingles) {
  std::vector<Node> &nodes = weld.nodes;
  std::vector<Ref> &refs = weld.refs;
  const bool grouping = weld.grouping;
  const float cosLimit = weld.cosLimit;
  for (std::size_t r = refs.size(); r-- > 0;) {
    Node &node = nodes[refs[r].node];
    if (skipSingles && node.count == 1) continue;
    vec3 n = planeNormal(refs[r].p);
    if (!node.started) {
      node.started = true;
      node.seed = n;
      node.sum = grouping ? n : plus(vec3{0, 0, 0}, n);
    } else if (!grouping ||
               n.x * node.seed.x + n.y * node.seed.y + n.z * node.seed.z > cosLimit) {
      node.sum = plus(node.sum, n);
    } else {
      node.split = true;
    }
  }
  for (Node &node : nodes)
    if (node.started && !node.split) geomVec3Normalize(&node.sum);
  std::vector<std::pair<int, Ref *>> split;
  for (std::size_t r = refs.size(); r-- > 0;) {
    const Node &node = nodes[refs[r].node];
    if (!node.started) continue;
    if (node.split)
      split.push_back({refs[r].node, &refs[r]});
    else
      *refs[r].normal = node.sum;
  }
  // Newest first within each node, as the walk met them.
  std::stable_sort(split.begin(), split.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<Ref *> group;
  for (std::size_t i = 0; i < split.size();) {
    group.clear();
    std::size_t j = i;
    for (; j < split.size() && split[j].first == split[i].first; ++j)
      group.push_back(split[j].second);
    formGroups(group);
    i = j;
  }
}

// Empties the weld; arrays much larger than this weld needed are given back.
void clear() {
  std::size_t used = weld.refs.size();
  if (weld.refs.capacity() > 8 * used && weld.refs.capacity() > (std::size_t{1} << 16)) {
    std::vector<Ref>().swap(weld.refs);
    std::vector<Node>().swap(weld.nodes);
    std::vector<Slot>(kFirstTable).swap(weld.table);
  } else {
    std::fill(weld.table.begin(), weld.table.end(), Slot{});
  }
  weld.refs.clear();
  weld.nodes.clear();
  weld.pending[0].p = weld.pending[1].p = nullptr;
  weld.active = false;
}

}  // namespace

void weldBegin(float distance, float angle) {
  if (weld.active || weld.table.empty()) {
    clear();
    if (weld.table.empty()) weld.table.assign(kFirstTable, Slot{});
  }
  if (!(distance > 0)) distance = 0;
  weld.distance = distance;
  weld.distance2 = distance * distance;
  weld.cellsPerUnit = distance > 0 ? 1.0 / (2.0 * distance) : 0.0;
  weld.grouping = angle > 0 && angle < qvgeom::kPiF;
  float clamped = std::clamp(angle, 0.0f, qvgeom::kPiF);
  weld.cosLimit = std::cos(clamped);
  weld.active = true;
}

void modelWeldBegin(float distance, float angle) { weldBegin(distance, angle); }

void weldPolygon(model *m, polygon **p) {
  if (!p || !*p || !weld.active) return;
  polygonAddNormals(m, p);
  if (!((*p)->flags & POLYGON_NORMALS)) return;
  // When the table outgrows the caches, every slot the vertices will read is
  // asked for now and the polygon before is joined meanwhile, so that the
  // memory fetches overlap rather than wait on one another. The positions
  // are taken now.
  Pending &fill = weld.pending[weld.next];
  const vec3 *vertices = polygonVertices(*p);
  fill.p = *p;
  fill.normals = polygonNormals(*p);
  fill.count = polygonVertexCount(*p);
  for (int i = 0; i < fill.count; ++i) {
    fill.vertices[i] = vertices[i];
    probeOf(vertices[i], fill.probes[i]);
  }
  Pending &waiting = weld.pending[1 - weld.next];
  if (weld.table.size() < kFetchAheadSlots) {
    join(waiting);
    join(fill);
    return;
  }
  std::size_t mask = weld.table.size() - 1;
  for (int i = 0; i < fill.count; ++i)
    for (int k = 0; k < fill.probes[i].count; ++k)
      __builtin_prefetch(&weld.table[fill.probes[i].hash[k] & mask]);
  join(waiting);
  weld.next = 1 - weld.next;
}

void modelWeldEntity(model *m, entity *e) {
  if (!e || !(e->flags & ENTITY_POLYGON)) return;
  polygon *p = e->geometry.polygon;
  weldPolygon(m, &p);
  e->geometry.polygon = p;
}

void weldEnd(int skipSingles) {
  if (!weld.active) return;
  join(weld.pending[1 - weld.next]);
  try {
    average(skipSingles);
  } catch (const std::bad_alloc &) {
  }
  clear();
}

void modelWeldEnd(int skipSingles) { weldEnd(skipSingles); }
