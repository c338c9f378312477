// Material and layer changes of surfaces, with the invalidations each asks
// for: light already received is re-reflected with a new material, and
// patches whose material changed after shooting began shoot first.
#include "attrtable.h"
#include "measures.h"
#include "progressive.h"
#include "surflist.h"
#include "surflist_private.h"
#include "surflistedit.h"

using surflist::state;

// The see-through occluder tree changes when a material starts or stops transmitting.
static bool transmissionChanges(const attr *oldAttr, const attr *newAttr) {
  bool before = oldAttr && oldAttr->specularTransmittance > 0.0f;
  bool after = newAttr && newAttr->specularTransmittance > 0.0f;
  return before != after;
}

void surfSetAttr(solSurface *surface, attr *a) {
  if (!surface || !surflist::layerIsOn(surface)) return;
  const bool shadows = transmissionChanges(surface->attr, a);
  surfChangeAttr(surface, a);
  if (radGetIterationCount() > 0) surfQueuePatches(surface);
  surfListChanged(SURFLIST_MESH | SURFLIST_ENERGY | (shadows ? SURFLIST_SHADOWS : 0));
}

void surfReplaceAttr(attr *oldAttr, attr *newAttr) {
  bool changed = false;
  for (solSurface *s = state.head; s; s = s->next) {
    if (s->attr != oldAttr) continue;
    surfChangeAttr(s, newAttr);
    if (radGetIterationCount() > 0) surfQueuePatches(s);
    changed = true;
  }
  unsigned changes = SURFLIST_MESH;
  if (changed) changes |= SURFLIST_ENERGY;
  if (changed && transmissionChanges(oldAttr, newAttr)) changes |= SURFLIST_SHADOWS;
  surfListChanged(changes);
}

void surfSetLayer(solSurface *surface, layer *l) {
  if (!surface || !l) return;
  bool wasOn = surflist::layerIsOn(surface);
  bool willBeOn = (l->flags & LAYER_ON) != 0;
  if (wasOn != willBeOn) surfListChanged(SURFLIST_LAYER);
  surface->layer = l;
}
