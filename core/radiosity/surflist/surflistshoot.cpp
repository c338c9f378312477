// The surface list's choice of the next shooting patch, and the queue of
// patches to shoot first (those whose material changed after shooting began).
#include <cmath>
#include <cstdint>

#include "surflist.h"
#include "surflist_private.h"

using surflist::state;

static bool canShoot(const solSurface *s) {
  return s && !(s->flags & (SURF_EXCLUDED | SURF_ONE_SIDED | SURF_NO_SHOOT));
}

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The first of the two in list order unless the second is larger, as a
// scan keeps its best.
uint32_t winner(uint32_t first, uint32_t second) {
  if (first == kNone) return second;
  if (second == kNone) return first;
  return state.shootValues[second] > state.shootValues[first] ? second : first;
}

// A value that is not a number takes no part in the tournament (the scan
// decides while there is one).
uint32_t leafOf(uint32_t patch) {
  if (patch >= state.shootValues.size()) return kNone;
  if (!state.sumsSurfaces[state.shootOwners[patch]].shoots) return kNone;
  return std::isnan(state.shootValues[patch]) ? kNone : patch;
}

void settle(uint32_t node) {
  for (node >>= 1; node; node >>= 1)
    state.shootTree[node] = winner(state.shootTree[2 * node], state.shootTree[2 * node + 1]);
}

// Brings the values and the right to shoot up to date: the noted surfaces'
// patches, and every surface's layer and flags, which change without telling.
void refreshChoice() {
  if (state.energyDirty || state.shooterReread) surflist::readAllPatches();
  for (solSurface *s : state.shooterNoted)
    if (!surflist::readNotedPatches(s, false, true)) {
      surflist::readAllPatches();
      break;
    }
  state.shooterNoted.clear();
  for (surflist::State::SumsSurface &entry : state.sumsSurfaces) {
    const bool shoots = surflist::shoots(entry.surface);
    if (shoots == entry.shoots) continue;
    entry.shoots = shoots;
    surflist::shooterTreeUpdate(entry);
  }
}

// Every patch looked at in list order: the choice while a value is not a number.
int scanMaxUnshot(solSurface **surface, solPatch **patch) {
  solSurface *bestSurface = nullptr;
  solPatch *bestPatch = nullptr;
  float best = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::layerIsOn(s) || !canShoot(s)) continue;
    for (solPatch *p = s->patches; p; p = p->next) {
      if (!bestPatch || p->unshot > best) {
        best = p->unshot;
        bestSurface = s;
        bestPatch = p;
      }
    }
  }
  if (!bestPatch || !(best > 0.0f)) return 0;
  *surface = bestSurface;
  *patch = bestPatch;
  return 1;
}

}  // namespace

void surflist::shooterTreeBuild() {
  const uint32_t count = static_cast<uint32_t>(state.shootValues.size());
  uint32_t leaves = 1;
  while (leaves < count) leaves *= 2;
  state.shootLeaves = leaves;
  state.shootTree.assign(2 * leaves, kNone);
  for (uint32_t i = 0; i < count; ++i) state.shootTree[leaves + i] = leafOf(i);
  for (uint32_t node = leaves - 1; node; --node)
    state.shootTree[node] = winner(state.shootTree[2 * node], state.shootTree[2 * node + 1]);
}

void surflist::shooterTreeUpdate(const State::SumsSurface &entry) {
  for (uint32_t i = entry.first; i < entry.first + entry.count; ++i) {
    state.shootTree[state.shootLeaves + i] = leafOf(i);
    settle(state.shootLeaves + i);
  }
}

int surfMaxUnshotPatch(solSurface **surface, solPatch **patch) {
  if (shooterQueuePop(surface, patch)) return 1;
  refreshChoice();
  if (state.shootNaNs) return scanMaxUnshot(surface, patch);
  const uint32_t best = state.shootTree[1];
  if (best == kNone || !(state.shootValues[best] > 0.0f)) return 0;
  *surface = state.sumsSurfaces[state.shootOwners[best]].surface;
  *patch = state.shootPatches[best];
  return 1;
}

static void clearTree(solElement *e) {
  e->unshot = color{0, 0, 0};
  if (e->kind == ELEMENT_LEAF) return;
  for (int i = 0; i < 4; i++)
    if (e->children[i]) clearTree(e->children[i]);
}

void patchClearUnshot(solSurface *surface, solPatch *patch) {
  if (!patch) return;
  if (patch->root) clearTree(patch->root);
  patch->unshot = 0.0f;
  if (surface) {
    surfListNoteUnshot(surface);
    state.unshotDirty = true;
  } else {
    state.energyDirty = true;
  }
}

void surfQueuePatches(solSurface *surface) {
  if (!canShoot(surface)) return;
  for (solPatch *p = surface->patches; p; p = p->next)
    if (!shooterQueueHas(surface, p)) shooterQueuePush(surface, p);
}

int shooterQueueHas(const solSurface *surface, const solPatch *patch) {
  for (int i = state.queueHead; i != state.queueTail; i = (i + 1) % 8)
    if (state.queue[i].surface == surface && state.queue[i].patch == patch) return 1;
  return 0;
}

void shooterQueuePush(solSurface *surface, solPatch *patch) {
  state.queue[state.queueTail] = {surface, patch};
  state.queueTail = (state.queueTail + 1) % 8;
  if (state.queueTail == state.queueHead) state.queueHead = (state.queueHead + 1) % 8;
}

int shooterQueuePop(solSurface **surface, solPatch **patch) {
  if (state.queueHead == state.queueTail) return 0;
  state.queueTail = (state.queueTail + 7) % 8;
  *surface = state.queue[state.queueTail].surface;
  *patch = state.queue[state.queueTail].patch;
  return 1;
}

void shooterQueueClear(void) {
  state.queueHead = state.queueTail = 0;
}
