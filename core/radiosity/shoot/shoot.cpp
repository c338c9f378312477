// Shooting: the shot, the walk over the surface hierarchy, the work on one
// receiver surface and the gathering of unshot energy.
//
// A shot is whole or not at all. Its first pass lights every receiver
// into references that only the shot holds (splitting elements as it
// goes); only when every receiver is done does the second pass add them
// to the vertex colours and gather the unshot energy, in receiver order
// and without allocating. An abort or memory running out in the first
// pass drops the references: the light of the solution is as before.
#include "shoot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "attrtable.h"
#include "hiddenvertex.h"
#include "layertable.h"
#include "mesh.h"
#include "meshtree.h"
#include "occltree.h"
#include "pool.h"
#include "progressive.h"
#include "qvmessage.h"
#include "receiver.h"
#include "refine.h"
#include "shadowray.h"
#include "shoot_private.h"
#include "shootstate.h"
#include "shootthreads.h"
#include "shotcull.h"
#include "shotcull_private.h"
#include "surflist.h"
#include "surftree.h"
#include "textureload.h"
#include "vertex.h"
#include "workpool.h"

namespace {

// ---- The shot's references ----

// Each thread of a shot takes references from an arena of its own; they
// stay until the shot is applied or dropped. A cache line each: every
// reference taken writes its arena's pool, and arenas made one after
// another would share lines between the threads.
struct alignas(64) RefArena {
  pool refs;
  RefArena() { poolInit(&refs, sizeof(vertexRef), 512); }
  ~RefArena() { poolFreeAll(&refs); }
  RefArena(const RefArena &) = delete;
  RefArena &operator=(const RefArena &) = delete;
};
std::vector<std::unique_ptr<RefArena>> arenas;  // [0] the shooting thread's
thread_local RefArena *arena = nullptr;
thread_local vertexRef **refList = nullptr;  // the receiver's list new references join

// One arena per thread, emptied; the calling thread takes the first.
void refsBegin(int threads) {
  while (arenas.size() < static_cast<std::size_t>(threads)) arenas.push_back(std::make_unique<RefArena>());
  for (auto &a : arenas) poolReset(&a->refs);
  arena = arenas[0].get();
}

void refsEnd() {
  for (auto &a : arenas) poolReset(&a->refs);
  arena = nullptr;
  refList = nullptr;
}

// ---- Test hook ----

// The test hook: allocations at the point count down; those at 0 down to
// failEnd (exclusive) fail, on whichever threads they come.
std::atomic<int> failPoint{0};
std::atomic<int64_t> failCountdown{-1};
std::atomic<int64_t> failEnd{-1};

// ---- Progress ----

radProgressFunc progressCallback = nullptr;
std::atomic<uint64_t> pointsDone{0};
uint64_t pointsExpected = 0;
float lastShare = 0.0f;  // after the shot: 1 when it was whole
std::atomic<bool> shotRunning{false};
std::chrono::steady_clock::time_point lastReport;
thread_local bool shootingThread = false;
thread_local unsigned uncounted = 0;
constexpr unsigned kPointsPerCount = 64;
constexpr auto kReportEvery = std::chrono::milliseconds(250);

float shareDone() {
  if (!pointsExpected) return 0.0f;
  // Refinement makes points the estimate did not know of.
  const float share = float(double(pointsDone) / double(pointsExpected));
  return share < 0.99f ? share : 0.99f;
}

void flushPoints() {
  pointsDone += uncounted;
  uncounted = 0;
  if (!shootingThread || !progressCallback) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReport < kReportEvery) return;
  lastReport = now;
  lastShare = shareDone();
  progressCallback(lastShare);
}

void countPoint() {
  if (++uncounted >= kPointsPerCount) flushPoints();
}

// ---- Receivers ----

// Set while a receiver no shadow ray can reach is shot: its vertices get
// no light without asking the light. Per thread, as each shoots its own.
thread_local bool unlitShot = false;
// The batch of points a worker has set up its receiver for.
thread_local unsigned preparedBatch = 0;
unsigned pointBatch = 0;

bool layerIsOn(const solSurface *s) {
  return !s->layer || (s->layer->flags & LAYER_ON);
}

const color kBlack = {0.0f, 0.0f, 0.0f};

const color &shotColor(const elementVertex *v) {
  return v && v->reference ? v->reference->colour : kBlack;
}

// What the first pass makes for the second to share a large receiver's
// work out over the threads by: its trees cut into subtrees, and its
// references. Kept from shot to shot, so that a shot does not fault fresh
// pages in for them.
std::vector<meshPiece> largePieces;
std::vector<vertexRef *> largeRefs;

// A receiver of the walk and what the first pass made of it.
struct Receiver {
  solSurface *surface;
  bool unreached;  // no shadow ray reaches it
  enum Outcome : uint8_t { kPending, kNothing, kStale, kLit } outcome = kPending;
  bool settles = false;      // an unlit shot that split nothing: marked settled
  bool large = false;        // lit with its points spread over the threads
  int thread = 0;            // else the thread that lit it
  vertexRef *refs = nullptr;  // the shot's references on it
  std::vector<hiddenFill> fills;
  // A large receiver's ranges of largePieces and largeRefs.
  std::size_t firstPiece = 0, endPiece = 0, firstRef = 0, endRef = 0;

  Receiver(solSurface *s, bool noRayReaches) : surface(s), unreached(noRayReaches) {}
};

void evaluatePoint(light *l, elementVertex *v, vertexRef *ref, shooterPair *pair) {
  // Null (no normal part) goes back to the surface's plane normal.
  shootSetReceiverNormal(vertexNormalPart(v));
  ref->hasValue = radShotIrradiance(l, v, pair, &ref->colour) ? 1 : 0;
  countPoint();
}

void setUpReceiver(light *l, solSurface *surface) {
  shootSetReceiver(surface);
  if (!unlitShot) l->kind->receiverSetup(l->record, surface, l->flags & LIGHT_NO_SHADOWS);
}

// What a large receiver's second pass is shared out by: the pieces of its
// trees and its references. On the shooting thread only.
void keepPieces(Receiver &r) {
  if (shotAllocationFails(SHOT_FAIL_PIECES)) throw std::bad_alloc();
  r.firstPiece = largePieces.size();
  meshTreePieces(r.surface, MESH_PIECES_WANTED, largePieces);
  r.endPiece = largePieces.size();
  r.firstRef = largeRefs.size();
  for (vertexRef *ref = r.refs; ref; ref = ref->next) largeRefs.push_back(ref);
  r.endRef = largeRefs.size();
}

// The first pass on one receiver: 1 when it is ready to apply, 0 when an
// abort or memory running out stopped it.
int computeReceiver(light *l, Receiver &r) {
  solSurface *surface = r.surface;
  refList = &r.refs;
  try {
    if (lightCannotReach(l, surface)) {
      r.outcome = Receiver::kNothing;
      return 1;
    }
    // An unlit shot that split nothing leaves the surface as it found it,
    // and so would the next one.
    if (r.unreached && shotCullSettled(surface)) {
      r.outcome = Receiver::kStale;
      return 1;
    }
    unlitShot = r.unreached;
    const int splits = refineSplitCountHere();
    setUpReceiver(l, surface);
    if (!unlitShot) shotCullForget(surface);
    shooterPair pair;
    shooterPairSet(&pair, l, surface);
    if (refineShootSurface(l, surface, &pair)) {
      unlitShot = false;
      return 0;  // elements split so far stay split; none of the light stays
    }
    if (!(l->flags & LIGHT_NO_DIRECT) && !unlitShot) hiddenVerticesFind(l, &pair, surface, r.fills);
    if (r.large) keepPieces(r);
    r.settles = unlitShot && splits == refineSplitCountHere();
    unlitShot = false;
    r.outcome = Receiver::kLit;
    return 1;
  } catch (const std::bad_alloc &) {
    unlitShot = false;
    radSetMemoryRanOut(1);
    radSetAborted(1);
    return 0;
  }
}

void gatherPatch(solPatch *p, const color &reflectance) {
  radNodeGather(p->root, p->area, &reflectance);
  p->unshot = colorMagnitude(&p->root->unshot);
}

// The vertex colours a shot leaves stale.
constexpr uint16_t kStaleMask = 0xFFFE;

// radNodeGather above the pieces, which are gathered: the sums made in
// the order of the walk down the whole tree. `next` is the first piece
// the walk has not met.
void gatherAbovePieces(solElement *node, float area, const color &reflectance,
                       const meshPiece *pieces, std::size_t count, std::size_t &next) {
  if (next < count && pieces[next].node == node) {
    ++next;
    return;
  }
  if (node->kind == ELEMENT_LEAF) {
    radNodeGather(node, area, &reflectance);
    return nodeInvalidateVertexColorsShared(node, kStaleMask, 0);
  }
  node->unshot = kBlack;
  for (solElement *child : node->children) {
    if (!child) continue;
    gatherAbovePieces(child, area * 0.25f, reflectance, pieces, count, next);
    colorAdd(&node->unshot, &node->unshot, &child->unshot);
  }
}

// The unshot energy the receiver's patches gain; a large receiver's
// subtrees side by side on the threads, each marking its vertex colours
// stale as it goes, while its vertices are at hand: true when that was done.
bool gatherReceiver(Receiver &r, WorkPool *pool) {
  solSurface *surface = r.surface;
  const color &reflectance = surface->attr ? surface->attr->effectiveReflectance : kBlack;
  if (!pool || !r.large) {
    for (solPatch *p = surface->patches; p; p = p->next) gatherPatch(p, reflectance);
    return false;
  }
  // A piece at a time: some hold a deep subtree.
  const meshPiece *pieces = largePieces.data() + r.firstPiece;
  const std::size_t count = r.endPiece - r.firstPiece;
  pool->run(count, [&](std::size_t k, int) {
    radNodeGather(pieces[k].node, pieces[k].area, &reflectance);
    nodeInvalidateVertexColorsShared(pieces[k].node, kStaleMask, 0);
  });
  std::size_t next = 0;
  for (solPatch *p = surface->patches; p; p = p->next) {
    if (!p->root) continue;
    gatherAbovePieces(p->root, p->area, reflectance, pieces, count, next);
    p->unshot = colorMagnitude(&p->root->unshot);
  }
  return true;
}

// The shot's light added to each vertex (with `direct`), and the vertex
// let go of its reference; a large receiver's on the threads, each vertex
// having one reference.
void releaseReferences(Receiver &r, bool direct, WorkPool *pool) {
  auto release = [direct](vertexRef *ref) {
    if (direct) radApplyVertexShot(ref, nullptr);
    ref->vertex->reference = nullptr;
  };
  if (pool && r.large) {
    vertexRef *const *refs = largeRefs.data() + r.firstRef;
    const std::size_t count = r.endRef - r.firstRef;
    const std::size_t chunk = std::max<std::size_t>(1, count / (std::size_t(pool->threads()) * 32));
    pool->run(count, [&](std::size_t k, int) { release(refs[k]); }, chunk);
  } else {
    for (vertexRef *ref = r.refs; ref; ref = ref->next) release(ref);
  }
  r.refs = nullptr;
}

// The second pass on one receiver, but for the settled mark, which the
// receivers share. Allocates nothing: what a large receiver's is shared
// out by was made in the first pass. Touches the receiver's own records
// only: receivers may be applied side by side, in any order.
void applyReceiver(light *l, Receiver &r, WorkPool *pool = nullptr) {
  solSurface *surface = r.surface;
  if (r.outcome == Receiver::kStale) surface->flags |= SURF_COLORS_STALE;
  if (r.outcome != Receiver::kLit) return;
  const bool marked = !(l->flags & LIGHT_NO_UNSHOT) && gatherReceiver(r, pool);
  // After the gathering: the energy stays what the corners received.
  const bool direct = !(l->flags & LIGHT_NO_DIRECT);
  if (direct) hiddenVerticesApply(r.fills.data(), r.fills.size());
  releaseReferences(r, direct, pool);
  if (!marked) surfInvalidateVertexColors(surface, kStaleMask, 0);
  surface->flags |= SURF_COLORS_STALE;
}

// The second pass on every receiver: the large ones on this thread, each
// spread over the threads; the others each on the thread that lit it,
// whose caches hold its vertices and elements (moving them to another
// core costs more than the pass itself); the settled marks in receiver
// order.
void applyReceivers(light *l, std::vector<Receiver> &receivers, WorkPool *pool) {
  std::vector<std::vector<std::size_t>> byThread(pool ? std::size_t(pool->threads()) : 1);
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    Receiver &r = receivers[i];
    if (r.large)
      applyReceiver(l, r, pool);
    else if (r.outcome != Receiver::kNothing)
      byThread[std::size_t(r.thread) < byThread.size() ? std::size_t(r.thread) : 0].push_back(i);
  }
  if (pool)
    pool->runOwned(byThread, [&](std::size_t i, int) { applyReceiver(l, receivers[i]); });
  else
    for (std::size_t i : byThread[0]) applyReceiver(l, receivers[i]);
  for (Receiver &r : receivers)
    if (r.outcome == Receiver::kLit && r.settles) shotCullMarkSettled(r.surface);
}

void dropReceiver(Receiver &r) {
  for (vertexRef *ref = r.refs; ref; ref = ref->next) ref->vertex->reference = nullptr;
  r.refs = nullptr;
}

// A single receiver's shot, whole or dropped.
void shootOne(light *l, solSurface *surface, bool unreached) {
  if (!l || !surface) return;
  refsBegin(1);
  Receiver r(surface, unreached);
  if (computeReceiver(l, r)) {
    applyReceiver(l, r);
    if (r.settles) shotCullMarkSettled(surface);
  } else
    dropReceiver(r);
  refsEnd();
}

}  // namespace

vertexRef *shotRefAdd(elementVertex *v) {
  if (shotAllocationFails(SHOT_FAIL_REFERENCE) || !arena) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(vertexRef)));
    return nullptr;
  }
  auto *ref = static_cast<vertexRef *>(poolAlloc(&arena->refs));
  if (!ref) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(vertexRef)));
    return nullptr;
  }
  ref->hasValue = 0;
  ref->colour = kBlack;
  ref->flag = 0;
  ref->reserved = 0;
  ref->vertex = v;
  ref->next = *refList;
  *refList = ref;
  return ref;
}

bool shotAllocationFails(int point) {
  if (point != failPoint.load(std::memory_order_relaxed)) return false;
  const int64_t end = failEnd.load(std::memory_order_relaxed);
  if (failCountdown.load(std::memory_order_relaxed) <= end) return false;
  const int64_t n = failCountdown.fetch_sub(1);
  return n <= 0 && n > end;
}

void radFailAllocations(int point, int64_t count, int64_t times) {
  failPoint = count < 0 || times == 0 ? 0 : point;
  failEnd = times < 0 ? INT64_MIN / 2 : -times;
  failCountdown = count;
}

void radFailAllocationAfter(int point, int64_t count) { radFailAllocations(point, count, 1); }

namespace {

// shotRunMakingRefs with the task told its thread.
void runMakingRefs(WorkPool *threads, std::size_t count,
                   const std::function<void(std::size_t, int)> &task, std::size_t chunk) {
  // Each worker's references, newest first, and the oldest, which ends its
  // list; a cache line each, as every new reference writes its head.
  struct alignas(64) Chain {
    vertexRef *head = nullptr, *tail = nullptr;
  };
  std::vector<Chain> chains(std::size_t(threads->threads()));
  threads->run(
      count,
      [&](std::size_t i, int thread) {
        if (thread == 0) return task(i, thread);
        Chain &chain = chains[std::size_t(thread)];
        arena = arenas[std::size_t(thread)].get();
        refList = &chain.head;
        task(i, thread);
        if (!chain.tail)
          for (vertexRef *ref = chain.head; ref; ref = ref->next) chain.tail = ref;
        arena = nullptr;
        refList = nullptr;
      },
      chunk);
  for (std::size_t k = 1; k < chains.size(); ++k) {
    if (!chains[k].head) continue;
    chains[k].tail->next = *refList;
    *refList = chains[k].head;
  }
}

}  // namespace

void shotRunMakingRefs(WorkPool *threads, std::size_t count,
                       const std::function<void(std::size_t)> &task, std::size_t chunk) {
  runMakingRefs(threads, count, [&](std::size_t i, int) { task(i); }, chunk);
}

namespace {

// A worker's part of a batch on the caller's receiver: set up for it once
// per batch, and unlit as the caller's shot is.
struct ReceiverBatch {
  light *l;
  solSurface *surface;
  unsigned batch = ++pointBatch;
  bool unlit = unlitShot;

  void prepare(int thread) const {
    if (thread == 0 || preparedBatch == batch) return;
    unlitShot = unlit;
    setUpReceiver(l, surface);
    preparedBatch = batch;
  }
};

}  // namespace

void shotRunLighting(light *l, solSurface *surface, WorkPool *threads, std::size_t count,
                     const std::function<void(std::size_t)> &task, std::size_t chunk) {
  const ReceiverBatch on{l, surface};
  runMakingRefs(
      threads, count,
      [&](std::size_t i, int thread) {
        if (radWasAborted()) return;
        on.prepare(thread);
        task(i);
      },
      chunk);
}

void shotRunOnReceiver(light *l, solSurface *surface, WorkPool *threads, std::size_t count,
                       const std::function<void(std::size_t)> &task, std::size_t chunk) {
  const ReceiverBatch on{l, surface};
  threads->run(
      count,
      [&](std::size_t i, int thread) {
        on.prepare(thread);
        task(i);
      },
      chunk);
}

void shotLightClaimed(light *l, elementVertex *v, vertexRef *ref, shooterPair *pair) {
  // Black and without value where no ray reaches, as a light whose every
  // ray is blocked leaves it.
  if (!unlitShot) evaluatePoint(l, v, ref, pair);
}

int radShoot(light *l) {
  if (!l) return 0;
  radSetAborted(0);
  // A texture that cannot be loaded is looked for once in the whole shot.
  const int once = textureGetLoadPassOnce();
  textureNewLoadPass(1);
  int shot = 0;
  if (!occlUpdate()) {
    // The message is the rebuild's.
  } else if (!lightPrepare(l)) {
    messageSetLastError("qvmsg", 12860, l->name ? l->name : lightTypeName(l));
  } else {
    shotCullBegin(l);
    refineShotBegin();
    radShootSurfaces(l);
    shotCullEnd();
    lightFinish(l);
    shot = 1;
    if (!radWasAborted()) surfListMarkUnshotDirty();
  }
  shootSetReceiver(nullptr);  // the last receiver may be deleted before the next shot
  textureNewLoadPass(once);
  return shot;
}

namespace {

// A receiver estimated to hold this many points, and more than a thread's
// share of the shot, is lit by the shooting thread with its points spread
// over the threads, level by level; a smaller one is one piece of work.
constexpr uint32_t kLargeReceiver = 2048;

// The walk's receivers in order: the light's box culling, layers and exclusion.
std::vector<Receiver> walkReceivers(light *l, const surfTreeNode *base) {
  std::vector<Receiver> receivers;
  const surfTreeNode *end = base->skip;
  const surfTreeNode *unreachedEnd = nullptr;  // end of a subtree no ray reaches
  for (const surfTreeNode *node = base; node < end;) {
    if (lightCullsBox(l, &node->box)) {
      node = node->skip;
      continue;
    }
    if (node >= unreachedEnd && shotCullBox(&node->box)) unreachedEnd = node->skip;
    // Where no ray reaches, settled surfaces stay as they are: a subtree of
    // them costs nothing, so that a shot costs what it reaches.
    if (node < unreachedEnd && shotCullSubtreeSettled(node)) {
      node = node->skip;
      continue;
    }
    solSurface *s = node->surface;
    // A receiver the light cannot face is left as it is.
    if (s && layerIsOn(s) && !(s->flags & SURF_EXCLUDED) && !lightCannotReach(l, s))
      receivers.emplace_back(s, node < unreachedEnd);
    ++node;
  }
  return receivers;
}

uint64_t nodeCount(const solElement *node) {
  uint64_t count = 1;
  if (node->kind == ELEMENT_INNER)
    for (const solElement *child : node->children)
      if (child) count += nodeCount(child);
  return count;
}

// What lighting each receiver costs, roughly, in points: the nodes of its
// trees, or the leaves a patch may split into when that is more (up to
// what makes a receiver large, for each patch); a settled receiver where
// no ray reaches costs nothing. `nodes` becomes the count of the nodes.
// Counted on the calling thread: the trees were last written on the
// threads that lit them, and counting them side by side saved nothing on
// any model timed (on the 10k offices it took a quarter longer).
std::vector<uint32_t> receiverWork(const std::vector<Receiver> &receivers, uint64_t *nodes) {
  std::vector<uint32_t> work(receivers.size(), 0);
  const float minSize = receiverGetMinElementSize();
  *nodes = 0;
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    const solSurface *s = receivers[i].surface;
    if (receivers[i].unreached && shotCullSettled(s)) continue;
    uint64_t points = 0;
    for (const solPatch *p = s->patches; p; p = p->next) {
      const uint64_t held = nodeCount(p->root);
      *nodes += held;
      double split = 1.0;
      if (!receivers[i].unreached) {
        const double across = double(p->longestEdge * p->resolution) / std::max(minSize, 1e-6f);
        split = std::min(across * across, double(kLargeReceiver));
      }
      points += std::max<uint64_t>(held, static_cast<uint64_t>(split));
    }
    work[i] = static_cast<uint32_t>(std::min<uint64_t>(points, UINT32_MAX));
  }
  return work;
}

// What a point cost on the receivers lit whole by the last shot of the
// light's kind that lit enough of them, on the thread that lit it, with
// its share of the splits; 0 until one did. Spread level by level over the
// threads, a large receiver's points are lit side by side but its splits
// stay on one thread: that pays only where a point costs well above its
// splits. Kept for each kind: a lamp's points cost a fraction of a
// shooting patch's, and the lamps shoot first. Which receivers are spread
// changes no byte of the solution.
std::map<const lightClass *, double> nanosPerPointOf;
// What a unit of receiverWork took on the small receivers of the last
// shot of the light's kind that had several, on the threads that lit
// them: the next such shot calls the threads it is worth as it starts.
std::map<const lightClass *, double> nanosPerWorkOf;
constexpr double kPointWorthSpreading = 1000;
int spreadReceivers = 0;  // in the last shot over the surfaces
constexpr uint64_t kPointsMeasured = 512;  // fewer tell little

// Receivers handed to a thread at a time: few enough per batch that the
// threads end together, enough that taking them costs little.
std::size_t receiverChunk(std::size_t receivers, int threads) {
  const std::size_t share = receivers / (static_cast<std::size_t>(threads) * 64);
  return share > 1 ? share : 1;
}

// The first pass over the receivers from `first` to `end`: the small ones
// side by side, one thread each, largest first so that no thread starts a
// large one while the others run out of work (the pool calls the threads
// only when the receivers cost more than waking them, as the last shot of
// the light's kind measured them or as they turn out to); then
// each large one on this thread with its points spread over the threads.
// A receiver is large only where it alone would hold a thread up longer
// than the others take for the rest, or where it is lit `alone`. True when
// every receiver is ready.
bool computeReceivers(light *l, std::vector<Receiver> &receivers, const std::vector<uint32_t> &work,
                      WorkPool *pool, uint32_t first, uint32_t end, bool alone = false) {
  uint64_t total = 0;
  for (uint32_t i = first; i < end; ++i) total += work[i];
  const uint64_t threads = pool ? uint64_t(pool->threads()) : 1;
  double &nanosPerPoint = nanosPerPointOf[l ? l->kind : nullptr];
  const bool spreadPays = !(nanosPerPoint > 0 && nanosPerPoint < kPointWorthSpreading);
  std::vector<uint32_t> small, large;
  for (uint32_t i = first; i < end; ++i) {
    receivers[i].large = pool && spreadPays &&
                         (alone || (work[i] >= kLargeReceiver && work[i] * threads > total));
    (receivers[i].large ? large : small).push_back(i);
  }
  std::stable_sort(small.begin(), small.end(),
                   [&](uint32_t a, uint32_t b) { return work[a] > work[b]; });
  uint64_t smallWork = 0;
  for (uint32_t i : small) smallWork += work[i];
  double &nanosPerWork = nanosPerWorkOf[l ? l->kind : nullptr];
  std::vector<char> ready(receivers.size(), 0);
  std::atomic<int64_t> spent{0};  // the threads' nanoseconds on the small receivers
  auto computeTimed = [&](uint32_t i) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    ready[i] = static_cast<char>(computeReceiver(l, receivers[i]));
    spent += duration_cast<nanoseconds>(steady_clock::now() - start).count();
    return ready[i] != 0;
  };
  if (pool && small.size() > 1) {
    receiverGetContrastRatio();  // a cached value: made here, only read by the threads
    hiddenVerticesRefresh();     // the same for the hidden-vertex answers
    pool->run(
        small.size(),
        [&](std::size_t k, int thread) {
          if (radWasAborted()) return;
          arena = arenas[static_cast<std::size_t>(thread)].get();
          receivers[small[k]].thread = thread;
          computeTimed(small[k]);
          if (thread != 0) {
            shootSetReceiver(nullptr);
            arena = nullptr;
          }
          pointsDone += uncounted;
          uncounted = 0;
        },
        receiverChunk(small.size(), pool->threads()), WorkPool::Call::worthIt,
        std::chrono::nanoseconds(
            static_cast<int64_t>(std::min(nanosPerWork * double(smallWork), 1e15))));
    arena = arenas[0].get();
    if (smallWork > 0 && !radWasAborted()) nanosPerWork = double(spent) / double(smallWork);
  } else {
    for (uint32_t i : small)
      if (radWasAborted() || !computeTimed(i)) break;
  }
  flushPoints();
  if (pointsDone >= kPointsMeasured) nanosPerPoint = double(spent) / double(pointsDone);
  refineSetPointThreads(pool);
  for (uint32_t i : large)
    if (radWasAborted() || !(ready[i] = static_cast<char>(computeReceiver(l, receivers[i])))) break;
  refineSetPointThreads(nullptr);
  flushPoints();
  return std::find(ready.begin() + first, ready.begin() + end, 0) == ready.begin() + end;
}

bool settledUnreached(const Receiver &r) {
  return r.unreached && shotCullSettled(r.surface);
}

// Where the shot may fill the mesh, the room left goes to the receivers in
// the walk's order, as one thread lighting them in that order gives it, so
// that which elements split does not depend on which thread comes first.
// Receivers whose most possible splits fit in the room together are lit
// side by side: none of them can reach the budget, in any order. One that
// may reach it is lit alone, once those before it are done.
bool computeReceiversInOrder(light *l, std::vector<Receiver> &receivers,
                             const std::vector<uint32_t> &work, WorkPool *pool) {
  const uint32_t count = static_cast<uint32_t>(receivers.size());
  auto most = [&](uint32_t i, int countHeld) {
    return settledUnreached(receivers[i]) ? 0.0 : refineMostNewNodes(receivers[i].surface, countHeld);
  };
  // Far from the budget (or at it) the walk's trees are not counted.
  double wholeShot = 0.0;
  for (uint32_t i = 0; i < count; ++i) wholeShot += most(i, 0);
  if (wholeShot <= refineRoomLeft()) return computeReceivers(l, receivers, work, pool, 0, count);
  std::vector<double> bounds(count);
  for (uint32_t i = 0; i < count; ++i) bounds[i] = most(i, 1);
  for (uint32_t next = 0; next < count;) {
    if (radWasAborted()) return false;
    const double room = refineRoomLeft();
    uint32_t end = next;
    for (double taken = 0.0; end < count && taken + bounds[end] <= room; ++end) taken += bounds[end];
    const bool alone = end == next;
    if (alone) ++end;
    if (!computeReceivers(l, receivers, work, pool, next, end, alone)) return false;
    next = end;
  }
  return true;
}

}  // namespace

void radShootSurfaces(light *l) {
  const surfTreeNode *base = surfTreeGet();
  if (!l || !base) return;
  std::vector<Receiver> receivers;
  bool whole = false;
  WorkPool *pool = shootThreadsFor(l);
  shootingThread = true;
  refsBegin(pool ? pool->threads() : 1);
  largePieces.clear();
  largeRefs.clear();
  spreadReceivers = 0;
  try {
    receivers = walkReceivers(l, base);
    // Their unshot energy changes (once the shot is whole the sums read it);
    // a settled surface that no ray reaches keeps every sum, and reading its
    // patches again after each shot would cost a scan of the model.
    for (const Receiver &receiver : receivers)
      if (!receiver.unreached || !shotCullSettled(receiver.surface))
        surfListNoteUnshot(receiver.surface);
    uint64_t nodes = 0;
    const std::vector<uint32_t> work = receiverWork(receivers, &nodes);
    pointsDone = 0;
    pointsExpected = nodes;
    lastShare = 0.0f;
    lastReport = std::chrono::steady_clock::now();
    shotRunning = true;
    whole = computeReceiversInOrder(l, receivers, work, pool);
    spreadReceivers = int(std::count_if(receivers.begin(), receivers.end(),
                                        [](const Receiver &r) { return r.large; }));
  } catch (const std::bad_alloc &) {
    whole = false;  // dropped, also when every receiver was lit
    radSetMemoryRanOut(1);
    radSetAborted(1);
  }
  if (whole) {
    radSetAborted(0);  // an abort asked for after the last poll comes too late to matter
    applyReceivers(l, receivers, pool);
    lastShare = 1.0f;
  } else {
    for (Receiver &receiver : receivers) dropReceiver(receiver);
  }
  shotRunning = false;
  refsEnd();
  shootingThread = false;
}

void shotSetPointCost(const lightClass *kind, double nanos) { nanosPerPointOf[kind] = nanos; }

int shotSpreadReceivers(void) { return spreadReceivers; }

void radShotCostsForget(void) {
  nanosPerPointOf.clear();
  nanosPerWorkOf.clear();
}

void radShootSurface(light *l, solSurface *surface) {
  shootOne(l, surface, false);
}

void radShootUnreached(light *l, solSurface *surface) {
  shootOne(l, surface, true);
}

void radVertexIrradiance(light *l, elementVertex *v, shooterPair *pair) {
  if (v->reference) return;
  vertexRef *ref = shotRefAdd(v);
  if (!ref) {
    // The receiver cannot take the light: the shot stops as on an abort.
    radSetMemoryRanOut(1);
    radSetAborted(1);
    return;
  }
  v->reference = ref;
  shotLightClaimed(l, v, ref, pair);
}

int radShotIrradiance(light *l, elementVertex *v, shooterPair *pair, color *colour) {
  const lightClass *kind = l->kind;
  int lit = kind->irradianceAtVertex &&
            kind->irradianceAtVertex(l->record, pair, v, l->flags & LIGHT_NO_SHADOWS, colour);
  if (!lit) {
    *colour = kBlack;
    return 0;
  }
  if (l->flags & LIGHT_DELETED) colorNegate(colour, colour);
  return 1;
}

void radApplyVertexShot(vertexRef *reference, void *) {
  if (!reference->hasValue || !reference->vertex) return;
  elementVertex *v = reference->vertex;
  colorAdd(&v->colour, &v->colour, &reference->colour);
}

void radNodeGather(solElement *node, float area, const color *reflectance) {
  if (node->kind == ELEMENT_LEAF) {
    elementVertex *const *c = node->corners;
    color mean;
    if (c[3])
      colorAverage4(&mean, &shotColor(c[0]), &shotColor(c[1]), &shotColor(c[2]), &shotColor(c[3]));
    else
      colorAverage3(&mean, &shotColor(c[0]), &shotColor(c[1]), &shotColor(c[2]));
    colorAddMultiplyScaled(&node->unshot, &node->unshot, reflectance, &mean, area);
    return;
  }
  node->unshot = kBlack;
  for (solElement *child : node->children) {
    if (!child) continue;
    radNodeGather(child, area * 0.25f, reflectance);
    colorAdd(&node->unshot, &node->unshot, &child->unshot);
  }
}

int radLightIrradianceAt(light *l, solSurface *surface, const vec3 *point, const vec3 *normal,
                         color *colour) {
  *colour = kBlack;
  if (!l || !surface || lightCannotReach(l, surface)) return 0;
  shootSetReceiver(surface);
  shootSetReceiverNormal(normal);
  shooterPair pair;
  shooterPairSet(&pair, l, surface);
  const lightClass *kind = l->kind;
  int lit = kind->irradianceAt &&
            kind->irradianceAt(l->record, &pair, point, l->flags & LIGHT_NO_SHADOWS, colour);
  if (!lit) {
    *colour = kBlack;
    return 0;
  }
  if (l->flags & LIGHT_DELETED) colorNegate(colour, colour);
  return lit;
}

void radSetShotProgressCallback(radProgressFunc callback) {
  progressCallback = callback;
}

float radShotProgress(void) {
  return shotRunning ? shareDone() : lastShare;
}
