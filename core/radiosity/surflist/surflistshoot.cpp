// The surface list's choice of the next shooting patch, and the queue of
// patches to shoot first (those whose material changed after shooting began).
#include "surflist.h"
#include "surflist_private.h"

using surflist::state;

static bool canShoot(const solSurface *s) {
  return s && !(s->flags & (SURF_EXCLUDED | SURF_ONE_SIDED | SURF_NO_SHOOT));
}

int surfMaxUnshotPatch(solSurface **surface, solPatch **patch) {
  if (shooterQueuePop(surface, patch)) return 1;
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

static void clearTree(solElement *e) {
  e->unshot = color{0, 0, 0};
  if (e->kind == ELEMENT_LEAF) return;
  for (int i = 0; i < 4; i++)
    if (e->children[i]) clearTree(e->children[i]);
}

void patchClearUnshot(solSurface *, solPatch *patch) {
  if (!patch) return;
  if (patch->root) clearTree(patch->root);
  patch->unshot = 0.0f;
  state.energyDirty = true;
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
