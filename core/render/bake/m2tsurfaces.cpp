// The surfaces a bake works on: the walk over the chosen surfaces, their
// occluder tree, and the bracket of shading set-up around every bake.
#include <unordered_set>

#include "m2t_private.h"
#include "occltree.h"
#include "shade.h"
#include "sunlight.h"
#include "surflist.h"
#include "tonemap.h"

namespace {

// The patches already in the settings' tree: a caller that collects before
// a projected bake (which collects by itself) adds nothing twice.
const occluderTree *collectedTree = nullptr;
std::unordered_set<const solPatch *> collectedPatches;

}  // namespace

void m2tIterInit(m2tIter *iter, const m2tSettings *settings, m2tSurfaceLink *list) {
  *iter = m2tIter{};
  iter->everySurface = settings->surfaceSource == 0;
  iter->first = iter->link = list;
}

solSurface *m2tIterNext(m2tIter *iter) {
  if (iter->done) return nullptr;
  if (iter->everySurface) {
    iter->surface = surfListNext(iter->started ? iter->surface : nullptr);
    iter->started = 1;
    if (!iter->surface) iter->done = 1;
    return iter->surface;
  }
  if (!iter->link || (iter->started && iter->link == iter->first)) {
    iter->done = 1;
    return nullptr;
  }
  iter->started = 1;
  solSurface *surface = iter->link->surface;
  iter->link = iter->link->next;
  if (!iter->link) iter->link = iter->first;  // an open chain ends as a ring would
  return surface;
}

int m2tCollectSurfaces(m2tSettings *settings, m2tSurfaceLink *list) {
  occlEnsureElements();  // the leaves are the patches' records
  m2tIter iter;
  int count = 0;
  m2tIterInit(&iter, settings, list);
  while (solSurface *s = m2tIterNext(&iter))
    for (solPatch *p = s->patches; p; p = p->next) ++count;
  if (count == 0) return 1;
  if (!settings->occluders) {
    settings->occluders = occlTreeCreate(count);
    if (!settings->occluders) return 0;
  }
  if (collectedTree != settings->occluders) {
    collectedPatches.clear();
    collectedTree = settings->occluders;
  }
  m2tIterInit(&iter, settings, list);
  while (solSurface *s = m2tIterNext(&iter))
    for (solPatch *p = s->patches; p; p = p->next) {
      if (!collectedPatches.insert(p).second) continue;
      if (!occlTreeAdd(settings->occluders, p)) return 0;
    }
  return 1;
}

int m2tHasVertexUVs(m2tSurfaceLink *list) {
  m2tSettings fromList{};
  fromList.surfaceSource = 1;
  m2tIter iter;
  m2tIterInit(&iter, &fromList, list);
  while (solSurface *s = m2tIterNext(&iter))
    if (s->flags & SURF_UVS) return 1;
  return 0;
}

int m2tBegin(m2tSettings *settings) {
  // Texel rays meet the patches' records, also on a solution just read.
  occlEnsureElements();
  displayColorMappingBegin();
  sunLightSetSoftShadows(settings->softSunShadows);
  shadeSetMode(settings->shadeMode);
  shadeBegin(settings->reflectionDepth, settings->artificialLights, settings->naturalLights,
             settings->allLayers, settings->textures, 1);
  if (settings->occluders) return occlTreeBuild(settings->occluders);
  return 1;
}

void m2tEnd(m2tSettings *settings) {
  shadeEnd();
  displayColorMappingEnd();
  if (settings->occluders) {
    if (collectedTree == settings->occluders) {
      collectedTree = nullptr;
      collectedPatches.clear();
    }
    occlTreeFree(settings->occluders);
    settings->occluders = nullptr;
  }
}
