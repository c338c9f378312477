// The surface list: the solution's surfaces in order, and what follows from
// the set of surfaces as a whole: cached energy and area sums, the next
// shooting patch with the queue of patches to shoot first, the scene box.
// What everything reads; the list's life cycle and edits, which tell the
// modules above of their changes, are in surflistedit.h.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// The surface after this one, the first for null; null at the end.
QV_API solSurface *surfListNext(const solSurface *surface);

// ---- Next shooting patch ----

// The newest queued (surface, patch), else the patch with the largest
// positive unshot value of the shooting surfaces, the first in list order
// on ties. A patch's value is read again once surfListNoteUnshot or
// surfListMarkEnergyDirty tells of a change. 1, or 0 when none.
QV_API int surfMaxUnshotPatch(solSurface **surface, solPatch **patch);
// Blackens the unshot colours of the patch's tree; the energy sums go stale.
QV_API void patchClearUnshot(solSurface *surface, solPatch *patch);
// Queues every patch of a shooting surface not queued yet.
QV_API void surfQueuePatches(solSurface *surface);
// 1 when the queue holds the pair.
QV_API int shooterQueueHas(const solSurface *surface, const solPatch *patch);
// Queues a pair, dropping the oldest of eight.
QV_API void shooterQueuePush(solSurface *surface, solPatch *patch);
// The newest queued pair; 0 when the queue is empty.
QV_API int shooterQueuePop(solSurface **surface, solPatch **patch);
QV_API void shooterQueueClear(void);

// ---- Attributes, layers and flags ----

// 1 when a surface of the list has the attr / the layer.
QV_API int surfAttrInUse(const struct attr *a);
QV_API int surfLayerInUse(const struct layer *l);
// Replaces the surface's flags with the invalidations their changes ask
// for: the energy sums, and the occluder trees by class, which compare the
// count of such changes (surfListShadowFlagChanges) when they update.
QV_API void surfSetFlags(solSurface *surface, uint16_t flags);
// The number of flag changes so far that moved a surface into or out of the
// occluder trees by class (SURF_NO_SHADOW).
QV_API uint32_t surfListShadowFlagChanges(void);

// ---- Sums and measures of the whole list ----

// The unshot energy changed (a shot completed): the energy sums go stale.
QV_API void surfListMarkEnergyDirty(void);
// The unshot energy of the surface's patches may have changed (it received
// a shot, or its patch shot); nothing else did. The sums take it in once
// surfListMarkUnshotDirty is called, just as surfListMarkEnergyDirty would,
// reading only the surfaces noted.
QV_API void surfListNoteUnshot(solSurface *surface);
QV_API void surfListMarkUnshotDirty(void);
// Net and gross unshot colour of the shooting surfaces (cached).
QV_API void surfListColorSums(color *net, color *gross);
// Area of the shooting surfaces (cached).
QV_API float surfListTotalArea(void);
// Area-weighted effective reflectance of the shooting surfaces; black when
// they have no area. Never cached.
QV_API void surfListColorAverage(color *average);
QV_API float surfListLogAverageLuminance(void);
// Largest reflected luminance / illuminance of the visible surfaces; 0 when none.
QV_API float surfListMaxLuminance(void);
QV_API float surfListMaxIlluminance(void);
// The scene box: remembered, or recomputed from the first patch of each visible surface.
QV_API void surfListSceneBox(int recompute, vec3 *min, vec3 *max);
// The box of every surface's patch corners, whatever its layer (no
// tolerance added): 1, or 0 when no surface has a patch.
QV_API int surfListExtent(box3 *box);
// Elements the mesh would have at that element size (0: the largest element size).
QV_API int surfListEstimateElements(float size);
// Area of the visible surfaces (or of the windows) facing the direction, weighted by the cosine.
QV_API float surfListProjectedArea(const vec3 *direction, int windowsOnly);
// Area of the visible window surfaces.
QV_API float surfListWindowArea(void);

QV_EXTERN_C_END
