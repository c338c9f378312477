// Receiver refinement: the record list, the work lists, the per-surface
// shot loop with its split test, the splits that keep neighbours within
// one level, and the interpolation of a shot onto older subdivisions.
#include "refine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "mesh.h"
#include "meshbudget.h"
#include "meshtree.h"
#include "pool.h"
#include "progressive.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "receiver.h"
#include "shoot.h"
#include "shoot_private.h"
#include "vertex.h"
#include "workpool.h"

namespace {

// What each thread lighting receivers keeps for itself: its record pool
// and list, the records of the level being evaluated and of the next, and
// the older subtrees a shot is interpolated onto. One record, so that a
// worker's state is made in one place (refineThreadStateMake) before the
// first shot.
struct ThreadState {
  pool records;
  bool recordsReady = false;
  refineRecord *listHead = nullptr;
  std::vector<refineRecord *> level, next;
  std::vector<solElement *> roots;  // the older subtrees a shot is interpolated onto
  // Records of older subtrees a level left whole; a later split of a
  // coarser neighbour may still take some of them.
  std::vector<refineRecord *> unsplit;
  std::vector<uint8_t> asks;         // per record of the level: its values ask for a split
  int splitsHere = 0;  // leaves split by this thread, ever
  // Each thread asks every 24 of its own elements: a shared count would have
  // the threads queue on one cache line.
  unsigned pollCounter = 0;
  // A vertex could not take the shot's light: the receiver is left without it.
  bool referenceMissing = false;
  WorkPool *pointThreads = nullptr;  // while a large receiver is lit on this thread

  ~ThreadState() {
    if (recordsReady) poolFreeAll(&records);
  }
};
thread_local ThreadState state;

std::atomic<int> splitCount{0};  // leaves split, ever
std::mutex pollLock;  // the abort callback is asked by one thread at a time
// The solution mesh's pools are shared by the threads that split.
std::mutex meshLock;

// Below this many records a level's corners are lit by its own thread:
// waking the others costs more.
constexpr std::size_t kRecordsForPointThreads = 4;

void ensureRecords(ThreadState &t = state) {
  if (t.recordsReady) return;
  poolInit(&t.records, sizeof(refineRecord), 128);
  t.recordsReady = true;
}

bool memoryRanOut();

// A record on the thread's list; null after message 4912, when memory ran
// out for it (told with the step, and nothing is split after). The split loop
// passes its thread's state in: each lookup of a thread's own variable is
// a call in a shared library.
refineRecord *addRecord(ThreadState &t, solElement *node, float size, float resolution) {
  ensureRecords(t);
  auto *record = static_cast<refineRecord *>(poolAlloc(&t.records));
  if (!record) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(refineRecord)));
    memoryRanOut();
    return nullptr;
  }
  std::memset(record, 0, sizeof *record);
  record->node = node;
  record->active = 1;
  record->size = size;
  record->resolution = resolution;
  record->next = t.listHead;
  t.listHead = record;
  return record;
}

void emptyLevels() {
  state.level.clear();
  state.next.clear();
}

void push(ThreadState &t, refineRecord *record) {
  t.next.push_back(record);
}

int cornerCount(const solElement *e) {
  return e->corners[3] ? 4 : 3;
}

// The settings of one surface's shot, read once.
struct Limits {
  int bounded;
  float maxSize;
  float twiceMinSize;
  float contrastRatio;
  int cumulative;
};

// Set when the mesh reached its budget (or memory ran out), read by every
// thread shooting; the limit is taken before the first shot.
std::atomic<bool> meshFull{false};
std::atomic<bool> meshFullTold{false};
bool budgetTaken = false;
meshBudget budget{};
int64_t nodeLimit = INT64_MAX;  // subdivision nodes the budget pays for

// A full mesh is shot as under bounded subdivision.
Limits currentLimits() {
  return Limits{receiverGetBoundedSubdivision() || meshFull || radMemoryRanOut(),
                receiverGetMaxElementSize(),
                2.0f * receiverGetMinElementSize(), receiverGetContrastRatio(),
                receiverGetCumulativeSubdivision()};
}

const color kBlack = {0.0f, 0.0f, 0.0f};

const color &shotColor(const elementVertex *v) {
  return v->reference ? v->reference->colour : kBlack;
}

// Whether the deepest level was met since refineReset (told once).
std::atomic<bool> deepestLevelTold{false};

// Leaves at the deepest level stay whole: with an element size or a
// resolution far out of scale, splits would otherwise go on until memory
// runs out.
bool belowDeepestLevel(const refineRecord *r) {
  if (r->level < REFINE_MAX_LEVEL || r->node->kind != ELEMENT_LEAF) return true;
  if (!deepestLevelTold.exchange(true)) {
    messageTell("qvmsg", MSG_WARNING, 12863, static_cast<int>(REFINE_MAX_LEVEL));
  }
  return false;
}

// The leaves of the mesh: each split turns one into four.
int64_t leafCount() {
  return int64_t(meshRootNodeCount()) + 3 * (int64_t(meshSubNodeCount()) / 4);
}

// From now on no leaf is split; told once after refineReset.
void stopSplitting() {
  meshFull = true;
  if (meshFullTold.exchange(true)) return;
  const int64_t leaves = std::min<int64_t>(leafCount(), INT32_MAX);
  meshBudgetTellReached(&budget, static_cast<int>(leaves));
}

// A split that memory ran out for: the step is told, and no split follows.
bool memoryRanOut() {
  radSetMemoryRanOut(1);
  meshFull = true;
  return false;
}

// Whether four more nodes fit the budget; under the mesh lock.
bool roomForSplit() {
  if (meshFull) return false;
  if (radMemoryRanOut()) return memoryRanOut();
  if (int64_t(meshSubNodeCount()) + 4 <= nodeLimit) return true;
  stopSplitting();
  return false;
}

// A mesh that reached its budget during this shot is bounded from then on,
// as is one that memory ran out for.
bool heldWhole(const refineRecord *r, const Limits &limits) {
  return (limits.bounded || meshFull || radMemoryRanOut()) && r->node->kind == ELEMENT_LEAF;
}

// The split test on the record's own size and light. It reads nothing that
// a split of another record changes, so a level's records may be tested
// side by side before any of them is split.
bool valuesAskSplit(const refineRecord *r, const Limits &limits) {
  const solElement *node = r->node;
  float size = r->size * r->resolution;
  if (size > limits.maxSize) return true;
  if (size < limits.twiceMinSize) return false;
  int n = cornerCount(node);
  float lMax = 0.0f, lMin = 0.0f;
  for (int k = 0; k < n; ++k) {
    float l = std::fabs(colorMagnitude(&shotColor(node->corners[k])));
    if (k == 0 || l > lMax) lMax = l;
    if (k == 0 || l < lMin) lMin = l;
  }
  float base = lMin + lMax;
  if (limits.cumulative) {
    elementVertex *const *c = node->corners;
    color mean;
    if (n == 4)
      colorAverage4(&mean, &c[0]->colour, &c[1]->colour, &c[2]->colour, &c[3]->colour);
    else
      colorAverage3(&mean, &c[0]->colour, &c[1]->colour, &c[2]->colour);
    base += std::fabs(colorMagnitude(&mean));
  }
  return (lMax - lMin) * lMax > limits.contrastRatio * base;
}

bool splitWanted(const refineRecord *r, const Limits &limits) {
  return !heldWhole(r, limits) && valuesAskSplit(r, limits) && belowDeepestLevel(r);
}

void linkSame(refineRecord *a, int edgeA, refineRecord *b, int edgeB) {
  a->edges[edgeA] = refineEdge{REFINE_EDGE_SAME, {b, nullptr}, {uint16_t(edgeB), 0}};
  b->edges[edgeB] = refineEdge{REFINE_EDGE_SAME, {a, nullptr}, {uint16_t(edgeA), 0}};
}

// The vertex that halves edge i of the record's node where there is one:
// the node's own child corner, the one the neighbour side already uses, or
// one a neighbour's split placed in an earlier shot; null where the split
// makes a new midpoint.
elementVertex *heldMidEdgeVertex(const refineRecord *r, int i, int n) {
  solElement *node = r->node;
  if (node->kind == ELEMENT_INNER) return node->children[i]->corners[(i + 1) % n];
  const refineEdge &e = r->edges[i];
  if (e.kind == REFINE_EDGE_FINER) return e.neighbour[0]->node->corners[e.neighbourEdge[0]];
  if (e.kind == REFINE_EDGE_SAME && e.neighbour[0]->node->kind == ELEMENT_INNER) {
    const solElement *other = e.neighbour[0]->node;
    int j = e.neighbourEdge[0];
    return other->children[j]->corners[(j + 1) % cornerCount(other)];
  }
  return node->midEdge[i];
}

// The records a leaf's split makes: its new midpoints, its centre (four
// corners) and its four children.
struct SplitRecords {
  elementVertex *mid[4] = {};
  elementVertex *centre = nullptr;
  solElement *children[4] = {};
};

// Takes the records the split of a leaf needs from the mesh's pools, which
// the threads share, under their lock; the caller writes them after it, so
// that no thread waits while another first touches new memory. False when
// the budget leaves no room (before any midpoint: a split the budget
// refuses makes none) or memory ran out for a midpoint or the rest (then
// no element is split any more either, and the step says so).
bool takeSplitRecords(const solElement *node, int n, elementVertex *const held[4],
                      SplitRecords &made) {
  elementVertex *const *c = node->corners;
  int kinds[4] = {};
  for (int i = 0; i < n; ++i)
    kinds[i] = held[i] ? held[i]->kind : c[i]->kind & c[(i + 1) % n]->kind & 3;
  std::lock_guard<std::mutex> meshLocked(meshLock);
  if (!roomForSplit()) return false;
  for (int i = 0; i < n; ++i)
    if (!held[i] && !(made.mid[i] = vertexTakeRefined(kinds[i]))) return memoryRanOut();
  if (n == 4 && !(made.centre = vertexTakeRefined(kinds[0] & kinds[1] & kinds[2] & kinds[3] & 3)))
    return memoryRanOut();
  for (solElement *&child : made.children)
    if (!(child = meshNewNode())) return memoryRanOut();
  return true;
}

// Writes the records taken for the leaf's split and makes them its
// children. Child i's corner (i + 1) mod n is the mid-edge vertex of edge i.
void splitNode(ThreadState &t, solElement *node, elementVertex *mid[4], const SplitRecords &made) {
  elementVertex *const *c = node->corners;
  const int n = c[3] ? 4 : 3;
  for (int i = 0; i < n; ++i)
    if (made.mid[i]) {
      vertexSetMidpoint(made.mid[i], c[i], c[(i + 1) % n]);
      mid[i] = made.mid[i];
    }
  solElement *const *children = made.children;
  if (n == 4) {
    elementVertex *centre = made.centre;
    vertexSetCentroid(centre, mid[0], mid[1], mid[2], mid[3]);
    nodeSetLeaf(children[0], c[0], mid[0], centre, mid[3]);
    nodeSetLeaf(children[1], mid[0], c[1], mid[1], centre);
    nodeSetLeaf(children[2], centre, mid[1], c[2], mid[2]);
    nodeSetLeaf(children[3], mid[3], centre, mid[2], c[3]);
  } else {
    nodeSetLeaf(children[0], c[0], mid[0], mid[2], nullptr);
    nodeSetLeaf(children[1], mid[0], c[1], mid[1], nullptr);
    nodeSetLeaf(children[2], mid[2], mid[1], c[2], nullptr);
    nodeSetLeaf(children[3], mid[1], mid[2], mid[0], nullptr);
  }
  for (int k = 0; k < 4; ++k) colorScale(&children[k]->unshot, &node->unshot, 0.25f);
  node->kind = ELEMENT_INNER;
  for (int k = 0; k < 4; ++k) node->children[k] = children[k];
  ++splitCount;
  ++t.splitsHere;
}

bool splitRecord(ThreadState &t, refineRecord *r, const Limits &limits);

// Coarser neighbours split first, so that no two neighbours end up more
// than one level apart. Bounded subdivision never splits a leaf, not even
// to keep that rule.
bool splitCoarserNeighbours(ThreadState &t, refineRecord *r, int n, const Limits &limits) {
  for (int i = 0; i < n; ++i) {
    const refineEdge &e = r->edges[i];
    if (e.kind != REFINE_EDGE_COARSER) continue;
    refineRecord *coarser = e.neighbour[0];
    if (!coarser->active) continue;
    if (limits.bounded && coarser->node->kind == ELEMENT_LEAF) continue;
    if (!splitRecord(t, coarser, limits)) return false;
  }
  return true;
}

// False, with the record left whole, when memory ran out.
bool splitRecord(ThreadState &t, refineRecord *r, const Limits &limits) {
  solElement *node = r->node;
  int n = cornerCount(node);
  r->active = 0;
  if (!splitCoarserNeighbours(t, r, n, limits)) {
    r->active = 1;
    return false;
  }

  refineRecord *kids[4];
  float half = r->size * 0.5f;
  for (int k = 0; k < 4; ++k) {
    kids[k] = addRecord(t, node->kind == ELEMENT_INNER ? node->children[k] : nullptr, half,
                        r->resolution);
    if (kids[k]) {
      kids[k]->level = r->level + 1;
      continue;
    }
    for (int j = 0; j < k; ++j) kids[j]->active = 0;  // the flush passes them by
    r->active = 1;
    return false;
  }

  elementVertex *mid[4] = {};
  for (int i = 0; i < n; ++i) mid[i] = heldMidEdgeVertex(r, i, n);
  if (node->kind == ELEMENT_LEAF) {
    SplitRecords made;
    if (!takeSplitRecords(node, n, mid, made)) {
      for (refineRecord *kid : kids) kid->active = 0;
      r->active = 1;
      return false;
    }
    splitNode(t, node, mid, made);
    for (int k = 0; k < 4; ++k) kids[k]->node = node->children[k];
  }

  for (int i = 0; i < n; ++i) {
    const refineEdge e = r->edges[i];
    refineRecord *first = kids[i];
    refineRecord *second = kids[(i + 1) % n];
    switch (e.kind) {
      case REFINE_EDGE_FINER:
        linkSame(first, i, e.neighbour[0], e.neighbourEdge[0]);
        linkSame(second, i, e.neighbour[1], e.neighbourEdge[1]);
        break;
      case REFINE_EDGE_SAME: {
        refineRecord *other = e.neighbour[0];
        int j = e.neighbourEdge[0];
        first->edges[i] = refineEdge{REFINE_EDGE_COARSER, {other, nullptr}, {uint16_t(j), 0}};
        second->edges[i] = first->edges[i];
        // The shared edge runs the other way round on the neighbour.
        other->edges[j] = refineEdge{REFINE_EDGE_FINER, {second, first}, {uint16_t(i), uint16_t(i)}};
        // The T-junction vertex the neighbour leaf is drawn with.
        if (other->node->kind == ELEMENT_LEAF) other->node->midEdge[j] = mid[i];
        break;
      }
      case REFINE_EDGE_COARSER:  // left whole under bounded subdivision
        first->edges[i] = e;
        second->edges[i] = e;
        break;
      default:
        break;
    }
  }
  if (n == 4) {
    for (int i = 0; i < 4; ++i) linkSame(kids[i], (i + 1) % 4, kids[(i + 1) % 4], (i + 3) % 4);
  } else {
    for (int k = 0; k < 3; ++k) linkSame(kids[k], (k + 1) % 3, kids[3], (k + 1) % 3);
  }
  for (refineRecord *kid : kids) push(t, kid);
  return true;
}

// A vertex that cannot take the shot's light leaves the surface without it:
// the shot is aborted as by the callback, and the step is not counted.
void noReference() {
  state.referenceMissing = true;
  radSetMemoryRanOut(1);
  radSetAborted(1);
}

// A vertex's light in this shot, as the interpolation carries it down.
struct ShotValue {
  color colour;
  bool hasValue;
};

// Stands in a vertex's reference while a thread makes the real one.
vertexRef claimedReference;

ShotValue valueOf(const vertexRef *ref) {
  return ShotValue{ref->colour, ref->hasValue != 0};
}

// A reference for the vertex when the calling thread is the first to claim
// it, to be published (publishReference) once it holds its light; null
// when another thread has (or had) it, or when none could be made (then
// `missing`, and the vertex is left without).
vertexRef *claimReference(elementVertex *v, std::atomic<bool> &missing) {
  std::atomic_ref<vertexRef *> slot(v->reference);
  vertexRef *ref = slot.load(std::memory_order_acquire);
  if (ref || !slot.compare_exchange_strong(ref, &claimedReference, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
    return nullptr;
  vertexRef *made = shotRefAdd(v);
  if (!made) {
    slot.store(nullptr, std::memory_order_release);
    missing = true;
  }
  return made;
}

void publishReference(elementVertex *v, vertexRef *ref) {
  std::atomic_ref<vertexRef *>(v->reference).store(ref, std::memory_order_release);
}

// The light the interpolation gives a vertex: `value`, which it takes
// whichever subtree reaches it (the mean of the ends of the edge it halves,
// or of the mid-edge vertices around a centre), or the light of the
// reference it had from the shot itself. A vertex without a reference gets
// one from the first thread to claim it.
ShotValue interpolateVertex(elementVertex *v, const ShotValue &value, std::atomic<bool> &missing) {
  const vertexRef *ref = std::atomic_ref<vertexRef *>(v->reference).load(std::memory_order_acquire);
  if (!ref) {
    if (vertexRef *made = claimReference(v, missing)) {
      made->hasValue = value.hasValue;
      made->colour = value.colour;
      publishReference(v, made);
    }
    return value;
  }
  // Claimed by another thread and not yet made: the same light.
  if (ref == &claimedReference) return value;
  return valueOf(ref);
}

// A corner's light read from its reference; none outside the tree's own
// vertices, which no split makes.
ShotValue referenceValue(elementVertex *v) {
  const vertexRef *ref = std::atomic_ref<vertexRef *>(v->reference).load(std::memory_order_acquire);
  if (!ref || ref == &claimedReference) return ShotValue{kBlack, false};
  return valueOf(ref);
}

// The shot's light carried into a subtree this shot did not visit, linearly
// along each split edge, so that every vertex of the tree receives it. The
// light is carried down with the walk, not read back from the references,
// so that threads may walk subtrees that share vertices side by side.
void interpolateTree(const solElement *node, const ShotValue *corners, std::atomic<bool> &missing) {
  if (node->kind == ELEMENT_LEAF) return;
  const int n = cornerCount(node);
  const elementVertex *known[9];
  ShotValue values[9];
  for (int i = 0; i < n; ++i) {
    known[i] = node->corners[i];
    values[i] = corners[i];
  }
  int count = n;
  for (int i = 0; i < n; ++i, ++count) {
    elementVertex *m = node->children[i]->corners[(i + 1) % n];
    const ShotValue &a = corners[i], &b = corners[(i + 1) % n];
    ShotValue value{kBlack, a.hasValue || b.hasValue};
    colorAverage2(&value.colour, &a.colour, &b.colour);
    known[count] = m;
    values[count] = interpolateVertex(m, value, missing);
  }
  if (n == 4) {
    const ShotValue *mid = values + 4;
    ShotValue value{kBlack, mid[0].hasValue || mid[1].hasValue || mid[2].hasValue || mid[3].hasValue};
    colorAverage4(&value.colour, &mid[0].colour, &mid[1].colour, &mid[2].colour, &mid[3].colour);
    elementVertex *centre = node->children[0]->corners[2];
    known[count] = centre;
    values[count++] = interpolateVertex(centre, value, missing);
  }
  for (const solElement *child : node->children) {
    ShotValue childCorners[4];
    for (int k = 0; k < n; ++k) {
      int j = 0;
      while (j < count && known[j] != child->corners[k]) ++j;
      childCorners[k] = j < count ? values[j] : referenceValue(child->corners[k]);
    }
    interpolateTree(child, childCorners, missing);
  }
}

// Roots below this many are interpolated by their own thread.
constexpr std::size_t kRootsForThreads = 16;

// interpolateTree on each root, the roots side by side on the threads when
// there are many. A root's corners were lit by the shot.
void interpolateTrees(const std::vector<solElement *> &roots) {
  std::atomic<bool> missing{false};
  auto interpolate = [&](std::size_t k) {
    const solElement *root = roots[k];
    ShotValue corners[4];
    for (int i = 0; i < cornerCount(root); ++i) corners[i] = referenceValue(root->corners[i]);
    interpolateTree(root, corners, missing);
  };
  WorkPool *threads = state.pointThreads;
  if (!threads || roots.size() < kRootsForThreads) {
    for (std::size_t k = 0; k < roots.size(); ++k) interpolate(k);
  } else {
    // Some roots hold deep subtrees, and they lie side by side: small chunks
    // keep one thread from ending long after the others.
    const std::size_t chunk =
        std::max<std::size_t>(1, roots.size() / (std::size_t(threads->threads()) * 256));
    shotRunMakingRefs(threads, roots.size(), interpolate, chunk);
  }
  if (missing) noReference();
}

void evaluateCorners(light *l, const solElement *node, shooterPair *pair) {
  int n = cornerCount(node);
  for (int k = 0; k < n; ++k) radVertexIrradiance(l, node->corners[k], pair);
}

// Pairs the root records of patches that name each other across an edge
// (with link false only lets go of neighbours that do not name the patch
// back; any mark in the refinement field then stands for a record).
void linkPatches(solSurface *surface, bool link = true) {
  for (solPatch *p = surface->patches; p; p = p->next) {
    if (!p->refinement) continue;
    auto *record = static_cast<refineRecord *>(p->refinement);
    int n = cornerCount(p->root);
    for (int i = 0; i < n; ++i) {
      solPatch *other = p->neighbours[i];
      if (!other || !other->refinement) continue;
      int m = cornerCount(other->root);
      int j = 0;
      while (j < m && other->neighbours[j] != p) ++j;
      if (j == m)
        p->neighbours[i] = nullptr;
      else if (link)
        linkSame(record, i, static_cast<refineRecord *>(other->refinement), j);
    }
  }
}

// The records go back to the pool after every surface; no patch may keep one.
void forgetPatchRecords(solSurface *surface) {
  for (solPatch *p = surface->patches; p; p = p->next) p->refinement = nullptr;
}

}  // namespace

// ---- Pools ----

void refineBegin(void) {
  std::vector<refineRecord *>().swap(state.level);
  std::vector<refineRecord *>().swap(state.next);
  std::vector<solElement *>().swap(state.roots);
  std::vector<refineRecord *>().swap(state.unsplit);
  std::vector<uint8_t>().swap(state.asks);
  refineListBegin();
}

void refineReset(void) {
  meshBudgetKeep(0.0);  // a new solution; its reader keeps its own
  deepestLevelTold = false;
  meshFull = false;
  meshFullTold = false;
  budgetTaken = false;
  refineListBegin();
  refineBegin();
}

void refineClear(void) {
  refineListEnd();
  emptyLevels();
}

void refineEnd(void) {
  meshBudgetKeep(0.0);  // the solution ends; the next one takes a budget of its own
  budgetTaken = false;
  refineListReset();
  std::vector<refineRecord *>().swap(state.level);
  std::vector<refineRecord *>().swap(state.next);
}

int refineMemSize(void) {
  return refineListMemSize() +
         static_cast<int>((state.level.capacity() + state.next.capacity()) * sizeof(refineRecord *));
}

int refineThreadStateMake(void) {
  try {
    ensureRecords();
    state.level.reserve(64);
    state.next.reserve(64);
    state.roots.reserve(16);
    state.unsplit.reserve(16);
    state.asks.reserve(64);
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// ---- Record list ----

void refineListBegin(void) {
  if (!state.recordsReady)
    ensureRecords();
  else
    poolFreeAll(&state.records);
  state.listHead = nullptr;
}

void refineListRestart(void) {
  refineListBegin();
}

void refineListReset(void) {
  if (state.recordsReady) poolFreeAll(&state.records);
  state.listHead = nullptr;
}

void refineListEnd(void) {
  if (state.recordsReady) poolReset(&state.records);
  state.listHead = nullptr;
}

refineRecord *refineListAdd(solElement *node, float size, float resolution) {
  return addRecord(state, node, size, resolution);
}

void refineListFlush(void) {
  std::vector<solElement *> &roots = state.roots;
  roots.clear();
  for (refineRecord *r = state.listHead; r; r = r->next)
    if (r->active && r->node && r->node->kind == ELEMENT_INNER) roots.push_back(r->node);
  interpolateTrees(roots);
  refineListEnd();
}

int refineListMemSize(void) {
  return state.recordsReady ? static_cast<int>(poolMemSize(&state.records)) : 0;
}

// ---- Shooting a surface ----

namespace {

// No record of the surface can split: each patch is too small to (or a leaf
// under bounded subdivision), and none is over the largest size.
bool nothingSplits(const solSurface *surface, const Limits &limits) {
  for (const solPatch *p = surface->patches; p; p = p->next) {
    if (limits.bounded && p->root->kind == ELEMENT_LEAF) continue;
    const float size = p->longestEdge * p->resolution;
    if (!(size <= limits.maxSize && size < limits.twiceMinSize)) return false;
  }
  return true;
}

// The light at the corners of the level's records that have none yet; 1
// after an abort. Its value at a vertex depends on the vertex alone, so the
// order and the threads that evaluate change nothing: on a thread that
// lights a large receiver, the records are shared out over the threads and
// each new corner is lit by the thread that claims it first.
int evaluateLevel(light *l, solSurface *surface, shooterPair *pair) {
  ThreadState &t = state;
  if (!t.pointThreads || t.level.size() < kRecordsForPointThreads) {
    for (const refineRecord *r : t.level) {
      if (!r->active) continue;
      evaluateCorners(l, r->node, pair);
      if (refinePollAbort()) return 1;
    }
    return t.referenceMissing ? 1 : 0;
  }
  refineRecord *const *records = t.level.data();
  std::atomic<bool> missing{false};
  // A point near the light may cost a thousand times one far from it, and
  // such points lie side by side: small chunks keep the threads ending
  // together.
  const std::size_t chunk =
      std::max<std::size_t>(1, t.level.size() / (std::size_t(t.pointThreads->threads()) * 128));
  shotRunLighting(
      l, surface, t.pointThreads, t.level.size(),
      [&](std::size_t i) {
        const refineRecord *r = records[i];
        if (!r->active || missing.load(std::memory_order_relaxed)) return;
        for (int k = 0; k < cornerCount(r->node); ++k) {
          elementVertex *v = r->node->corners[k];
          if (vertexRef *ref = claimReference(v, missing)) {
            publishReference(v, ref);
            shotLightClaimed(l, v, ref, pair);
          }
        }
        refinePollAbort();
      },
      chunk);
  if (missing) noReference();
  return radWasAborted() || t.referenceMissing ? 1 : 0;
}

// Records below this many are tested for a split by their own thread: a
// test costs little beside waking the others.
constexpr std::size_t kRecordsForThreads = 1024;

// The splits of a level, their children making the next level. With
// threads, the records' own values are tested side by side first; the
// splits themselves, with the tests that depend on the splits before them
// (the mesh filling up, a neighbour split first), follow in the level's
// order on this thread, so that nodes and vertices are made in one order.
void splitLevel(const Limits &limits) {
  ThreadState &t = state;
  t.next.clear();
  const std::size_t count = t.level.size();
  // An older subtree the level leaves whole takes the shot by interpolation.
  auto leftWhole = [&t](refineRecord *r) {
    if (r->active && r->node->kind == ELEMENT_INNER) t.unsplit.push_back(r);
  };
  if (!t.pointThreads || count < kRecordsForThreads) {
    for (refineRecord *r : t.level) {
      if (r->active && splitWanted(r, limits)) splitRecord(t, r, limits);
      leftWhole(r);
    }
    return;
  }
  t.asks.assign(count, 0);
  refineRecord *const *records = t.level.data();
  uint8_t *asks = t.asks.data();
  const std::size_t chunk =
      std::max<std::size_t>(1, count / (std::size_t(t.pointThreads->threads()) * 8));
  t.pointThreads->run(
      count,
      [&](std::size_t i, int) {
        const refineRecord *r = records[i];
        asks[i] = r->active && valuesAskSplit(r, limits) ? 1 : 0;
      },
      chunk);
  for (std::size_t i = 0; i < count; ++i) {
    refineRecord *r = records[i];
    if (r->active && asks[i] && !heldWhole(r, limits) && belowDeepestLevel(r))
      splitRecord(t, r, limits);
    leftWhole(r);
  }
}

// The shot carried into the older subtrees no level split: those of the
// records still whole, which refineListFlush would find walking the list.
void interpolateUnsplit() {
  ThreadState &t = state;
  t.roots.clear();
  for (const refineRecord *r : t.unsplit)
    if (r->active) t.roots.push_back(r->node);
  t.unsplit.clear();
  interpolateTrees(t.roots);
  refineListEnd();
}

// The shot of a surface whose records cannot split: each patch's corners,
// then its older subdivision by interpolation.
int shootUnsplittable(light *l, solSurface *surface, shooterPair *pair) {
  // Neighbours that do not name the patch back are let go as linking would.
  for (solPatch *p = surface->patches; p; p = p->next) p->refinement = p;
  linkPatches(surface, false);
  forgetPatchRecords(surface);
  refineListEnd();
  for (solPatch *p = surface->patches; p; p = p->next) {
    refineRecord *r = refineListAdd(p->root, p->longestEdge, p->resolution);
    if (!r) {
      memoryRanOut();
      radSetAborted(1);
      return 1;
    }
    state.level.push_back(r);
  }
  if (evaluateLevel(l, surface, pair)) return 1;
  state.level.clear();
  state.roots.clear();
  for (solPatch *p = surface->patches; p; p = p->next)
    if (p->root->kind == ELEMENT_INNER) state.roots.push_back(p->root);
  interpolateTrees(state.roots);
  refineListEnd();
  return state.referenceMissing ? 1 : 0;
}

}  // namespace

// A leaf split off costs its node, about three quarters of a new vertex
// (the centre and mid-edge vertices it shares with its neighbours) with
// normal, texture coordinates and a shot reference, and the record a shot
// walks it with, listed in two levels.
static const double kBytesPerElement =
    double(sizeof(solElement) + sizeof(refineRecord) + 2 * sizeof(refineRecord *)) +
    0.75 * double(sizeof(elementVertex) + 6 * sizeof(float) + sizeof(vertexRef));

double refineBytesPerElement(void) {
  return kBytesPerElement;
}


void refineShotBegin(void) {
  if (!budgetTaken) {
    budgetTaken = true;
    budget = meshBudgetTake(double(meshSubNodeCount()) * kBytesPerElement);
    meshBudgetKeep(budget.bytes);  // the solution written keeps it
    const double nodes = budget.bytes / kBytesPerElement;
    nodeLimit = nodes < double(INT64_MAX) ? static_cast<int64_t>(nodes) : INT64_MAX;
  }
  // A reset of the refinement between shots may have made room again.
  std::lock_guard<std::mutex> meshLocked(meshLock);
  meshFull = false;
  roomForSplit();
}

int refineMeshFull(void) {
  return meshFull ? 1 : 0;
}

double refineRoomLeft(void) {
  std::lock_guard<std::mutex> meshLocked(meshLock);
  if (meshFull || radMemoryRanOut()) return 0.0;
  return std::max(0.0, double(nodeLimit) - double(meshSubNodeCount()));
}

namespace {

// The levels below a patch's root its records may split to by their own
// size or light: the split test's size rules level by level, as the
// records halve.
int splitLevels(const solPatch *p, const Limits &limits) {
  float size = p->longestEdge;
  int levels = 0;
  for (; levels < REFINE_MAX_LEVEL; ++levels, size *= 0.5f) {
    const float s = size * p->resolution;
    if (!(s > limits.maxSize) && s < limits.twiceMinSize) break;
  }
  return levels;
}

// Nodes of the tree from one level below `node` down to `levels` below it.
double nodesWithin(const solElement *node, int levels) {
  if (levels == 0 || node->kind != ELEMENT_INNER) return 0.0;
  double count = 0.0;
  for (const solElement *child : node->children)
    if (child) count += 1.0 + nodesWithin(child, levels - 1);
  return count;
}

}  // namespace

double refineMostNewNodes(const solSurface *surface, int countHeld) {
  const Limits limits = currentLimits();
  if (!surface || limits.bounded) return 0.0;
  // A split to keep neighbours within one level makes nodes no deeper than
  // the split that asked for it.
  int levels = 0;
  for (const solPatch *p = surface->patches; p; p = p->next)
    levels = std::max(levels, splitLevels(p, limits));
  double whole = 0.0;
  for (int level = 1; level <= levels; ++level) whole += std::ldexp(1.0, 2 * level);
  double most = 0.0;
  for (const solPatch *p = surface->patches; p; p = p->next)
    most += whole - (countHeld && p->root ? nodesWithin(p->root, levels) : 0.0);
  return most;
}

void refineSetPointThreads(WorkPool *threads) {
  state.pointThreads = threads;
}

WorkPool *refinePointThreads(void) {
  return state.pointThreads;
}

// Level by level: the corners of every record of a level are evaluated
// (on several threads for a large level), then the level's records are
// split in order on this thread (their own values tested on several
// threads first), their children making the next level.
// Splits and new vertices come in an order that does not depend on the
// threads, and the light at a vertex depends on the vertex alone.
int refineShootSurface(light *l, solSurface *surface, shooterPair *pair) {
  ThreadState &t = state;
  t.referenceMissing = false;
  refineListEnd();
  emptyLevels();
  t.unsplit.clear();
  const Limits limits = currentLimits();
  if (nothingSplits(surface, limits)) return shootUnsplittable(l, surface, pair);
  for (solPatch *p = surface->patches; p; p = p->next) {
    p->refinement = refineListAdd(p->root, p->longestEdge, p->resolution);
    if (!p->refinement) {
      forgetPatchRecords(surface);
      memoryRanOut();
      radSetAborted(1);
      return 1;
    }
  }
  linkPatches(surface);
  for (solPatch *p = surface->patches; p; p = p->next)
    t.level.push_back(static_cast<refineRecord *>(p->refinement));
  try {
    while (!t.level.empty()) {
      if (evaluateLevel(l, surface, pair)) {
        forgetPatchRecords(surface);
        emptyLevels();
        return 1;
      }
      splitLevel(limits);
      std::swap(t.level, t.next);
    }
    interpolateUnsplit();
  } catch (const std::bad_alloc &) {
    forgetPatchRecords(surface);  // the caller drops the shot
    emptyLevels();
    throw;
  }
  forgetPatchRecords(surface);
  return t.referenceMissing ? 1 : 0;
}

int refineSplitCount(void) {
  return splitCount;
}

int refineSplitCountHere(void) {
  return state.splitsHere;
}

int refinePollAbort(void) {
  state.pollCounter = (state.pollCounter + 1) % 24;
  if (state.pollCounter != 0) return radWasAborted();
  radAbortFunc callback = radGetAbortCallback();
  if (!callback) return radWasAborted();
  std::lock_guard<std::mutex> lock(pollLock);
  if (callback(1) == 0) return radWasAborted();
  radSetAborted(1);
  return 1;
}
