// Shooting: the shot, the walk over the surface hierarchy, the work on one
// receiver surface and the gathering of unshot energy.
#include "shoot.h"

#include <algorithm>
#include <new>
#include <vector>

#include "attrtable.h"
#include "hiddenvertex.h"
#include "layertable.h"
#include "mesh.h"
#include "occltree.h"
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

// Where an aborted shot stopped, kept for the shooter it belongs to: a shot
// of another shooter in between starts at the beginning and leaves it be.
struct ResumePoint {
  const void *owner;          // the light, or the patch of a ShootingPatch light
  uint32_t serial;            // the light's, so that a new light at a freed light's
                              // address is not taken for it; 0 for a patch
  const surfTreeNode *base;   // the hierarchy walked
  const surfTreeNode *entry;  // the entry whose surface was interrupted
  // Entries after it that hold the light already: threads shoot receivers
  // side by side, and some may have ended before the abort. In order.
  std::vector<const surfTreeNode *> done;
};

std::vector<ResumePoint> resumePoints;

// The shot in progress: where its walk starts shooting, the entries after
// that already shot, where it stopped and what it shot after that.
const surfTreeNode *resumeEntry = nullptr;
std::vector<const surfTreeNode *> resumeDone;
const surfTreeNode *stoppedAt = nullptr;
std::vector<const surfTreeNode *> doneAfterStop;

// Set while a receiver no shadow ray can reach is shot: its vertices get
// no light without asking the light. Per thread, as each shoots its own.
thread_local bool unlitShot = false;
// True on a pool thread lighting a receiver. Other threads' occlusion tests
// read the receivers' flags meanwhile, so the shot marks them stale before
// the threads start instead of each thread writing its own.
thread_local bool inPool = false;

void markColorsStale(solSurface *surface) {
  if (!inPool) surface->flags |= SURF_COLORS_STALE;
}

ResumePoint *findResume(const void *owner, uint32_t serial) {
  for (ResumePoint &point : resumePoints)
    if (point.owner == owner && point.serial == serial) return &point;
  return nullptr;
}

// Every point of the owner goes: one left by a freed light at the same
// address can never be used again.
void forgetResume(const void *owner) {
  std::erase_if(resumePoints, [owner](const ResumePoint &point) { return point.owner == owner; });
}

bool layerIsOn(const solSurface *s) {
  return !s->layer || (s->layer->flags & LAYER_ON);
}

const color kBlack = {0.0f, 0.0f, 0.0f};

const color &shotColor(const elementVertex *v) {
  return v && v->reference ? v->reference->colour : kBlack;
}

}  // namespace

int radShootOwned(light *l, const void *owner, uint32_t serial) {
  if (!l) return 0;
  radSetAborted(0);
  const surfTreeNode *base = surfTreeGet();
  resumeEntry = nullptr;
  resumeDone.clear();
  stoppedAt = nullptr;
  doneAfterStop.clear();
  if (const ResumePoint *point = findResume(owner, serial); point && base && point->base == base) {
    resumeEntry = point->entry;
    resumeDone = point->done;
  }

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
    if (radWasAborted()) {
      ResumePoint *point = findResume(owner, serial);
      if (!point) point = &resumePoints.emplace_back();
      *point = ResumePoint{owner, serial, base, stoppedAt, doneAfterStop};
    } else {
      forgetResume(owner);
      surfListMarkUnshotDirty();
    }
  }
  resumeEntry = nullptr;
  resumeDone.clear();
  doneAfterStop.clear();
  shootSetReceiver(nullptr);  // the last receiver may be deleted before the next shot
  textureNewLoadPass(once);
  return shot;
}

int radShoot(light *l) {
  return l ? radShootOwned(l, l, l->serial) : 0;
}

namespace {

constexpr int kThreadsFromPatches = 32;

// A receiver of the walk: its entry and whether no shadow ray reaches it.
struct Receiver {
  const surfTreeNode *node;
  bool unreached;
};

// The walk's receivers in order: the light's box culling, layers, exclusion
// and the entries an interrupted shot of this shooter had already lit.
std::vector<Receiver> walkReceivers(light *l, const surfTreeNode *base) {
  std::vector<Receiver> receivers;
  const surfTreeNode *end = base->skip;
  const surfTreeNode *resume = resumeEntry;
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
    // Entries before the resume point hold this light already; comparing
    // positions also resumes after an interrupted surface that was removed.
    // A receiver the light cannot face is left as it is.
    if (s && layerIsOn(s) && !(s->flags & SURF_EXCLUDED) && !(resume && node < resume) &&
        !std::binary_search(resumeDone.begin(), resumeDone.end(), node) &&
        !lightCannotReach(l, s))
      receivers.push_back(Receiver{node, node < unreachedEnd});
    ++node;
  }
  return receivers;
}

// What lighting each receiver costs, roughly: its patches; a settled
// receiver where no ray reaches costs nothing.
std::vector<uint32_t> receiverWork(const std::vector<Receiver> &receivers) {
  std::vector<uint32_t> work(receivers.size(), 0);
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    const solSurface *s = receivers[i].node->surface;
    if (receivers[i].unreached && shotCullSettled(s)) continue;
    for (const solPatch *p = s->patches; p; p = p->next) ++work[i];
  }
  return work;
}

// Waking the threads costs more than a shot onto a few patches.
bool worthThreads(const std::vector<uint32_t> &work) {
  if (work.size() < 2) return false;
  uint64_t patches = 0;
  for (uint32_t w : work) patches += w;
  return patches >= kThreadsFromPatches;
}

// The receivers largest first, so that no thread starts a large one while
// the others run out of work (a room's floor may hold a fifth of its patches).
std::vector<uint32_t> largestFirst(const std::vector<uint32_t> &work) {
  std::vector<uint32_t> order(work.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return work[a] > work[b]; });
  return order;
}

// Receivers handed to a thread at a time: few enough per batch that the
// threads end together, enough that taking them costs little.
std::size_t receiverChunk(std::size_t receivers, int threads) {
  const std::size_t share = receivers / (static_cast<std::size_t>(threads) * 64);
  return share > 1 ? share : 1;
}

// 1 when the receiver holds the light (or needs none), 0 when an abort
// left it without.
int lightReceiver(light *l, const Receiver &receiver);

}  // namespace

void radShootSurfaces(light *l) {
  const surfTreeNode *base = surfTreeGet();
  if (!l || !base) return;
  const std::vector<Receiver> receivers = walkReceivers(l, base);
  // Their unshot energy changes (once the shot is whole the sums read it);
  // a settled surface that no ray reaches keeps every sum, and reading its
  // patches again after each shot would cost a scan of the model.
  for (const Receiver &receiver : receivers)
    if (!receiver.unreached || !shotCullSettled(receiver.node->surface))
      surfListNoteUnshot(receiver.node->surface);
  const std::vector<uint32_t> work = receiverWork(receivers);
  WorkPool *pool = worthThreads(work) ? shootThreadsFor(l) : nullptr;
  if (!pool) {
    for (const Receiver &receiver : receivers)
      if (!lightReceiver(l, receiver)) {
        stoppedAt = receiver.node;
        return;
      }
    return;
  }
  // Each receiver is lit by one thread alone; its vertices and elements
  // belong to it, so the order in which they end changes nothing.
  receiverGetContrastRatio();  // a cached value: made here, only read by the threads
  hiddenVerticesRefresh();     // the same for the hidden-vertex answers
  for (const Receiver &receiver : receivers) receiver.node->surface->flags |= SURF_COLORS_STALE;
  std::vector<char> done(receivers.size(), 0);
  const std::vector<uint32_t> order = largestFirst(work);
  pool->run(
      receivers.size(),
      [&](std::size_t k, int thread) {
        const std::size_t i = order[k];
        inPool = true;
        if (!radWasAborted()) done[i] = static_cast<char>(lightReceiver(l, receivers[i]));
        inPool = false;
        if (thread != 0) shootSetReceiver(nullptr);
      },
      receiverChunk(receivers.size(), pool->threads()));
  if (!radWasAborted()) return;
  const auto first = std::find(done.begin(), done.end(), 0);
  if (first == done.end()) {
    radSetAborted(0);  // every receiver ended before the abort: the shot is whole
    return;
  }
  const std::size_t stop = static_cast<std::size_t>(first - done.begin());
  stoppedAt = receivers[stop].node;
  for (std::size_t i = stop + 1; i < receivers.size(); ++i)
    if (done[i]) doneAfterStop.push_back(receivers[i].node);
  // Lit before an earlier interruption and still ahead of the new resume point.
  for (const surfTreeNode *node : resumeDone)
    if (node > stoppedAt) doneAfterStop.push_back(node);
  std::sort(doneAfterStop.begin(), doneAfterStop.end());
}

namespace {

// radShootSurface, telling whether the receiver ended up holding the light.
int shootSurface(light *l, solSurface *surface) {
  if (!l || !surface || lightCannotReach(l, surface)) return 1;
  shootSetReceiver(surface);
  if (!unlitShot) {
    l->kind->receiverSetup(l->record, surface, l->flags & LIGHT_NO_SHADOWS);
    shotCullForget(surface);
  }
  shooterPair pair;
  shooterPairSet(&pair, l, surface);
  if (refineShootSurface(l, surface, &pair)) {
    // Elements split so far stay split; none of the light stays.
    vertexRefsClear();
    shotCullForget(surface);
    return 0;
  }
  if (!(l->flags & LIGHT_NO_UNSHOT)) {
    const color &reflectance = surface->attr ? surface->attr->effectiveReflectance : kBlack;
    for (solPatch *p = surface->patches; p; p = p->next) {
      radNodeGather(p->root, p->area, &reflectance);
      p->unshot = colorMagnitude(&p->root->unshot);
    }
  }
  if (l->flags & LIGHT_NO_DIRECT) {
    vertexRefsClear();
  } else {
    // After the gathering: the energy stays what the corners received.
    if (!unlitShot) hiddenVerticesFill(l, &pair, surface);
    vertexRefsApply(nullptr, radApplyVertexShot);
  }
  surfInvalidateVertexColors(surface, 0xFFFE, 0);
  markColorsStale(surface);
  return 1;
}

int shootUnreached(light *l, solSurface *surface) {
  if (!l || !surface || lightCannotReach(l, surface)) return 1;
  // An unlit shot that split nothing leaves the surface as it found it,
  // and so would the next one.
  if (shotCullSettled(surface)) {
    markColorsStale(surface);
    return 1;
  }
  const int splits = refineSplitCountHere();
  unlitShot = true;
  const int shot = shootSurface(l, surface);
  unlitShot = false;
  if (shot && splits == refineSplitCountHere()) shotCullMarkSettled(surface);
  return shot;
}

int lightReceiver(light *l, const Receiver &receiver) {
  solSurface *s = receiver.node->surface;
  try {
    return receiver.unreached ? shootUnreached(l, s) : shootSurface(l, s);
  } catch (const std::bad_alloc &) {
    // As an abort: the receiver keeps none of the light (a pool thread
    // must not let the exception out).
    vertexRefsClear();
    shotCullForget(s);
    radSetMemoryRanOut(1);
    radSetAborted(1);
    return 0;
  }
}

}  // namespace

void radShootSurface(light *l, solSurface *surface) {
  shootSurface(l, surface);
}

void radShootUnreached(light *l, solSurface *surface) {
  shootUnreached(l, surface);
}

void radVertexIrradiance(light *l, elementVertex *v, shooterPair *pair) {
  if (v->reference) return;
  if (unlitShot) {
    // Black and without value, as a light whose every ray is blocked leaves it.
    if (vertexRef *ref = vertexRefAdd(v)) {
      v->reference = ref;
    } else {
      radSetMemoryRanOut(1);
      radSetAborted(1);
    }
    return;
  }
  // Null (no normal part) goes back to the surface's plane normal.
  shootSetReceiverNormal(vertexNormalPart(v));
  vertexRef *ref = vertexRefAdd(v);
  if (!ref) {
    // The receiver cannot take the light: the shot stops as on an abort.
    radSetMemoryRanOut(1);
    radSetAborted(1);
    return;
  }
  v->reference = ref;
  ref->hasValue = radShotIrradiance(l, v, pair, &ref->colour) ? 1 : 0;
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

void radClearResume(void) {
  resumePoints.clear();
  resumeEntry = nullptr;
  resumeDone.clear();
  stoppedAt = nullptr;
  doneAfterStop.clear();
}
