// Progressive refinement: the step driver, the termination test, the
// iteration counter, the loop settings and the abort flag.
#include "progressive.h"

#include <atomic>
#include <cfloat>
#include <new>

#include "lightlists.h"
#include "mesh.h"
#include "qvmessage.h"
#include "refine.h"
#include "shoot.h"
#include "spatch.h"
#include "surflist.h"
#include "windowlight.h"

namespace {

int iterationCount = 0;
int iterationLimit = 1000000;
float stopFraction = 0.0f;
int ignoreTermination = 0;
int sourcesDone = 0;
std::atomic<int> memoryShort{0};
std::atomic<int> aborted{0};  // set by whichever thread asked the callback
radAbortFunc abortCallback = nullptr;

// The mesh's figures are kept from step to step while no element splits.
int shootNotingSplits(light *l) {
  const int splitsBefore = refineSplitCount();
  const int shot = radShoot(l);
  if (refineSplitCount() != splitsBefore) meshNoteChange();
  return shot;
}

// A light that has shot leaves the pending list and counts as a step; an
// aborted one stays pending and uncounted, its shot left no light.
int shootLight(light *l) {
  const int shot = shootNotingSplits(l);
  if (!shot) return 0;
  if (aborted) return 1;
  int moved = lightListsMarkShot(l);
  ++iterationCount;
  // Still pending (the shot list could not take it): it would shoot twice.
  return moved;
}

// The patch shoots through a ShootingPatch light made for this one shot;
// an aborted one keeps its unshot energy, and no receiver has any of it.
int shootPatch(solSurface *surface, solPatch *patch) {
  light *l = spatchNew(surface, patch);
  if (!l) return 0;
  int shot = shootNotingSplits(l);
  lightFree(l);
  if (!shot) return 0;
  if (aborted) return 1;
  patchClearUnshot(surface, patch);
  ++iterationCount;
  return 1;
}

// Compares addresses only: the description may name a destroyed patch.
bool patchIsListed(const solSurface *surface, const solPatch *patch) {
  for (const solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (s != surface) continue;
    if (s->removed) return false;
    for (const solPatch *p = s->patches; p; p = p->next)
      if (p == patch) return true;
    return false;
  }
  return false;
}

}  // namespace

// ---- Iteration counter ----

void radSetIterationCount(int n) {
  iterationCount = n;
}

int radGetIterationCount(void) {
  return iterationCount;
}

int radNextIterationNumber(void) {
  return iterationCount + 1;
}

// ---- Termination settings ----

void radSetIterationLimit(int n) {
  iterationLimit = n < 0 ? 0 : n;
}

int radGetIterationLimit(void) {
  return iterationLimit;
}

void radSetStopFraction(float fraction) {
  if (!(fraction >= 0.0f))
    fraction = 0.0f;
  else if (fraction > 1.0f)
    fraction = 1.0f;
  stopFraction = fraction;
}

float radGetStopFraction(void) {
  return stopFraction;
}

void radSetIgnoreTermination(int flag) {
  ignoreTermination = flag;
}

void radSetSourcesDone(int flag) {
  sourcesDone = flag;
}

void solSetTermination(int limit, float fraction) {
  radSetIterationLimit(limit);
  radSetStopFraction(fraction);
}

void solGetTermination(int *limit, float *fraction) {
  if (limit) *limit = iterationLimit;
  if (fraction) *fraction = stopFraction;
}

void solSetTerminationIgnore(int flag) {
  radSetIgnoreTermination(flag);
}

// ---- Abort ----

void radSetAbortCallback(radAbortFunc callback) {
  abortCallback = callback;
}

radAbortFunc radGetAbortCallback(void) {
  return abortCallback;
}

int radWasAborted(void) {
  return aborted;
}

void radSetAborted(int flag) {
  aborted = flag;
  if (flag) meshNoteChange();  // the broken-off receiver keeps its splits
}

int radMemoryRanOut(void) {
  return memoryShort;
}

void radSetMemoryRanOut(int flag) {
  if (flag == 0 || memoryShort < flag) memoryShort = flag;
}

// ---- Steps ----

// Besides the stop fraction, the loop is done once what is left is at most
// FLT_EPSILON of the light power.
int radIsDone(void) {
  color net, gross;
  lightListsTotalPower(&net, &gross);
  float total = colorMagnitude(&gross);
  if (!(total > 0.0f)) return 1;
  if (ignoreTermination) return 0;
  if (iterationCount >= iterationLimit) return 1;
  color pendingNet, pendingGross, unshotNet, unshotGross;
  lightListsPendingPower(&pendingNet, &pendingGross);
  surfListColorSums(&unshotNet, &unshotGross);
  color left;
  colorAdd(&left, &pendingGross, &unshotGross);
  // What is left below single precision relative to the light power no
  // longer changes any colour: shooting it only walks the energy down into
  // denormals, where areas and powers underflow. Written so that a sum that
  // is not a number ends the loop too.
  const float fraction = stopFraction > FLT_EPSILON ? stopFraction : FLT_EPSILON;
  return colorMagnitude(&left) > fraction * total ? 0 : 1;
}

int radStep(void) {
  aborted = 0;
  if (radIsDone()) return 0;
  try {
    if (!sourcesDone) {
      if (light *l = pendingListBrightest()) return shootLight(l);
    }
    solSurface *surface = nullptr;
    solPatch *patch = nullptr;
    if (!surfMaxUnshotPatch(&surface, &patch)) return 0;
    return shootPatch(surface, patch);
  } catch (const std::bad_alloc &) {
    // Broken off outside the shot's receivers.
    memoryShort = 2;
    aborted = 1;
    meshNoteChange();
    return 1;
  }
}

int radNextShooter(shooterInfo *info) {
  if (!info) return 0;
  info->set = 0;
  if (radIsDone()) return 0;
  info->shooter = sourcesDone ? nullptr : pendingListBrightest();
  info->surface = nullptr;
  info->patch = nullptr;
  info->serial = info->shooter ? info->shooter->serial : 0;
  if (!info->shooter && !surfMaxUnshotPatch(&info->surface, &info->patch)) return 0;
  info->set = 1;
  return 1;
}

int radShootShooter(shooterInfo *info) {
  aborted = 0;
  if (radIsDone() || !info || !info->set) return 0;
  if (info->shooter) {
    // A light shot or deleted since the description was made is no longer
    // pending; its record may be gone, or hold a newer light.
    if (!pendingListHas(info->shooter) ||
        (info->serial && info->serial != info->shooter->serial)) {
      info->set = 0;
      messageSetLastError("qvmsg", 12861);
      return 0;
    }
    return shootLight(info->shooter);
  }
  if (!info->surface || !info->patch) return 0;
  if (!patchIsListed(info->surface, info->patch)) {
    info->set = 0;
    messageSetLastError("qvmsg", 12862);
    return 0;
  }
  return shootPatch(info->surface, info->patch);
}

void radClearShooter(void) {
  sourcesDone = 0;
  aborted = 0;
}

void radReset(void) {
  iterationCount = 0;
  radClearShooter();
}

solSurface *solShooterWindowSurface(const shooterInfo *info) {
  if (!info || !info->shooter || info->shooter->kind != &windowLightClass) return nullptr;
  return static_cast<const windowLight *>(info->shooter->record)->surface;
}
