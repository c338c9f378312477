// The surface list: life cycle of the mesh modules, order and edits.
#include "surflist.h"

#include "geomvec.h"
#include "lightlists.h"
#include "mesh.h"
#include "occltree.h"
#include "refine.h"
#include "shotcull.h"
#include "surflist_private.h"
#include "surftree.h"
#include "vertex.h"

namespace surflist {
State state;
}
using surflist::state;

// The cached sums belonged to the surfaces forgotten: a new list with no
// surface would otherwise report the old list's area and energy.
static void forgetSurfaces() {
  state.head = state.tail = nullptr;
  state.prepared.clear();
  surflist::markSums();
}

void surfListBegin(int hiddenLayers) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  state.hiddenLayers = hiddenLayers;
  occlMarkDirty(1, 1);
  forgetSurfaces();
  vertexPoolsInit();
  meshPoolsBegin();
  vertexRefsBegin();
  refineBegin();
  surfTreeBegin();
  shooterQueueClear();
}

void surfListEnd(void) {
  refineEnd();
  vertexRefsEnd();
  meshPoolsEnd();
  vertexPoolsEnd();
  surfTreeEnd();
  shooterQueueClear();
  forgetSurfaces();
}

void surfListReset(void) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  surflist::markSums();
  occlMarkDirty(1, 1);
  vertexPoolsInit();
  meshPoolsBegin();
  vertexRefsBegin();
  refineReset();
  shooterQueueClear();
  forgetSurfaces();
}

// Left out of the hierarchy: on a hidden layer while hidden layers are not wanted.
static bool outOfHierarchy(const solSurface *s) {
  if (s->removed) return true;
  return !state.hiddenLayers && s->layer && !(s->layer->flags & (LAYER_VISIBLE | LAYER_ON));
}

int surfListPrepare(void) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  int count = 0;
  for (solSurface *s = state.head; s; s = s->next) count++;
  const std::vector<surflist::State::Prepared> prepared = std::move(state.prepared);
  state.prepared.clear();
  if (!surfTreeAlloc(count)) return 0;
  size_t noted = 0;
  for (solSurface *s = state.head; s; s = s->next) {
    box3 bounds;
    if (noted < prepared.size() && prepared[noted].surface == s) {
      bounds = prepared[noted].bounds;
      // The boxes are grown by the tolerance, which what was read since
      // (the defaults beside an old file) may have changed.
      if (prepared[noted++].tolerance != geomGetDistanceTol()) surfBounds(s, &bounds);
    } else {
      surfPrepareGeometryBounds(s, &bounds);
    }
    if (!outOfHierarchy(s)) surfTreeAddSurfaceBounds(s, &bounds);
  }
  // The records are built by the first ray test or tree that needs them: a
  // solution read for display never does.
  occlMarkElementsStale();
  if (!surfTreeBuild()) return 0;
  return 1;
}

void surfListNotePrepared(solSurface *surface, const box3 *bounds, float tolerance) {
  state.prepared.push_back({surface, *bounds, tolerance});
}

void surfListForgetPrepared(void) { state.prepared.clear(); }

void surfListResetEnergy(int keepRefinement) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  for (solSurface *s = state.head; s; s = s->next) surfResetEnergy(s, keepRefinement);
  if (!keepRefinement) {
    meshNodesReset();
    vertexRefineReset();
  }
  refineClear();
  vertexRefsReset();
  shooterQueueClear();
  state.energyDirty = true;
}

void surfListAdd(solSurface *surface) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  if (!surface) return;
  surflist::markSums();
  occlMarkDirty(1, 1);
  surface->next = nullptr;
  if (state.tail)
    state.tail->next = surface;
  else
    state.head = surface;
  state.tail = surface;
}

solSurface *surfListNext(const solSurface *surface) {
  return surface ? surface->next : state.head;
}

void surfListRemove(solSurface *surface) {
  if (!surface || !state.head) return;
  if (surface->flags & SURF_WINDOW) lightListsRemoveWindows(surface);
  surfTreeRemoveSurface(surface);
  surface->removed = 1;
}

void surfListPurge(void) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  solSurface *kept = nullptr;
  solSurface *last = nullptr;
  for (solSurface *s = state.head, *next; s; s = next) {
    next = s->next;
    if (s->removed) {
      surfDestroy(s);
      continue;
    }
    s->next = nullptr;
    if (last)
      last->next = s;
    else
      kept = s;
    last = s;
  }
  state.head = kept;
  state.tail = last;
  surflist::markSums();
  occlMarkDirty(1, 1);
  shooterQueueClear();
}

void surfListDelete(solSurface *surface) {
  shotCullNewEpoch();  // culling's marks of settled surfaces are void
  if (!surface || !state.head) return;
  surflist::markSums();
  if (surface->flags & SURF_WINDOW) lightListsRemoveWindows(surface);
  solSurface *before = nullptr;
  solSurface *s = state.head;
  while (s && s != surface) {
    before = s;
    s = s->next;
  }
  if (s) {
    if (before)
      before->next = s->next;
    else
      state.head = s->next;
    if (state.tail == s) state.tail = before;
  }
  shooterQueueClear();
  surfTreeRemoveSurface(surface);
  surfDestroy(surface);
  occlMarkDirty(1, 1);
}
