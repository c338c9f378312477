// Material, layer and flag changes of surfaces, with the invalidations each
// asks for: light already received is re-reflected with a new material, and
// patches whose material changed after shooting began shoot first.
#include "attrtable.h"
#include "measures.h"
#include "occltree.h"
#include "progressive.h"
#include "shotcull.h"
#include "surflist.h"
#include "surflist_private.h"

using surflist::state;

// The see-through occluder tree changes when a material starts or stops transmitting.
static void transmissionTest(const attr *oldAttr, const attr *newAttr) {
  bool before = oldAttr && oldAttr->specularTransmittance > 0.0f;
  bool after = newAttr && newAttr->specularTransmittance > 0.0f;
  if (before != after) occlMarkDirty(1, 0);
}

void surfSetAttr(solSurface *surface, attr *a) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  if (!surface || !surflist::layerIsOn(surface)) return;
  transmissionTest(surface->attr, a);
  surfChangeAttr(surface, a);
  if (radGetIterationCount() > 0) surfQueuePatches(surface);
  state.energyDirty = true;
}

void surfReplaceAttr(attr *oldAttr, attr *newAttr) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  bool changed = false;
  for (solSurface *s = state.head; s; s = s->next) {
    if (s->attr != oldAttr) continue;
    surfChangeAttr(s, newAttr);
    if (radGetIterationCount() > 0) surfQueuePatches(s);
    state.energyDirty = true;
    changed = true;
  }
  if (changed) transmissionTest(oldAttr, newAttr);
}

int surfAttrInUse(const attr *a) {
  for (solSurface *s = state.head; s; s = s->next)
    if (s->attr == a) return 1;
  return 0;
}

int surfLayerInUse(const layer *l) {
  for (solSurface *s = state.head; s; s = s->next)
    if (s->layer == l) return 1;
  return 0;
}

void surfSetLayer(solSurface *surface, layer *l) {
  if (!surface || !l) return;
  bool wasOn = surflist::layerIsOn(surface);
  bool willBeOn = (l->flags & LAYER_ON) != 0;
  if (wasOn != willBeOn) {
    if (occlGetAllLayers())
      occlMarkDirty(0, 1);
    else
      occlMarkDirty(1, 1);
  }
  surface->layer = l;
}

void surfSetFlags(solSurface *surface, uint16_t flags) {
  if (!surface) return;
  uint16_t changed = surface->flags ^ flags;
  if (changed & SURF_EXCLUDED) state.energyDirty = true;
  if (changed & SURF_NO_SHADOW) occlMarkDirty(1, 0);
  surface->flags = flags;
}
