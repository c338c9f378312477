// The surface list's life cycle and edits: the mesh modules begun and ended
// with the list, surfaces added and taken away, and the one notification
// that tells every module keeping state about the list what an edit voided.
#include "surflistedit.h"

#include "geomvec.h"
#include "lightlists.h"
#include "mesh.h"
#include "occltree.h"
#include "refine.h"
#include "shoot.h"
#include "shotcull.h"
#include "surflist.h"
#include "surflist_private.h"
#include "surftree.h"
#include "vertex.h"

using surflist::state;

void surfListChanged(unsigned changes) {
  // Culling's marks of settled surfaces are void.
  if (changes & (SURFLIST_MESH | SURFLIST_MEMBERS)) shotCullNewEpoch();
  if (changes & SURFLIST_MEMBERS)
    surflist::markSums();
  else if (changes & SURFLIST_ENERGY)
    surfListMarkEnergyDirty();
  if (changes & SURFLIST_MEMBERS)
    occlMarkDirty(1, 1);
  else if (changes & SURFLIST_LAYER)
    occlMarkDirty(occlGetAllLayers() ? 0 : 1, 1);
  else if (changes & SURFLIST_SHADOWS)
    occlMarkDirty(1, 0);
}

// The cached sums belonged to the surfaces forgotten: a new list with no
// surface would otherwise report the old list's area and energy.
static void forgetSurfaces() {
  state.head = state.tail = nullptr;
  state.prepared.clear();
  surflist::markSums();
}

void surfListBegin(int hiddenLayers) {
  surfListChanged(SURFLIST_MEMBERS);
  state.hiddenLayers = hiddenLayers;
  forgetSurfaces();
  vertexPoolsInit();
  meshPoolsBegin();
  vertexRefsBegin();
  refineBegin();
  surfTreeBegin();
  shooterQueueClear();
  radShotCostsForget();
}

void surfListEnd(void) {
  refineEnd();
  vertexRefsEnd();
  meshPoolsEnd();
  vertexPoolsEnd();
  surfTreeEnd();
  shooterQueueClear();
  radShotCostsForget();
  forgetSurfaces();
}

void surfListReset(void) {
  surfListChanged(SURFLIST_MEMBERS);
  vertexPoolsInit();
  meshPoolsBegin();
  vertexRefsBegin();
  refineReset();
  shooterQueueClear();
  radShotCostsForget();
  forgetSurfaces();
}

// Left out of the hierarchy: on a hidden layer while hidden layers are not wanted.
static bool outOfHierarchy(const solSurface *s) {
  if (s->removed) return true;
  return !state.hiddenLayers && s->layer && !(s->layer->flags & (LAYER_VISIBLE | LAYER_ON));
}

int surfListPrepare(void) {
  surfListChanged(SURFLIST_MESH);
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
  for (solSurface *s = state.head; s; s = s->next) surfResetEnergy(s, keepRefinement);
  if (!keepRefinement) {
    meshNodesReset();
    vertexRefineReset();
  }
  refineClear();
  vertexRefsReset();
  shooterQueueClear();
  surfListChanged(SURFLIST_MESH | SURFLIST_ENERGY);
}

void surfListAdd(solSurface *surface) {
  if (!surface) return;
  surfListChanged(SURFLIST_MEMBERS);
  surface->next = nullptr;
  if (state.tail)
    state.tail->next = surface;
  else
    state.head = surface;
  state.tail = surface;
}

void surfListRemove(solSurface *surface) {
  if (!surface || !state.head) return;
  if (surface->flags & SURF_WINDOW) lightListsRemoveWindows(surface);
  surfTreeRemoveSurface(surface);
  surface->removed = 1;
}

void surfListPurge(void) {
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
  surfListChanged(SURFLIST_MEMBERS);
  shooterQueueClear();
}

void surfListDelete(solSurface *surface) {
  if (!surface || !state.head) return;
  surfListChanged(SURFLIST_MEMBERS);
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
}

int surfListTopBox(box3 *box) {
  const surfTreeNode *top = surfTreeTop();
  if (!top) return 0;
  *box = top->box;
  return 1;
}
