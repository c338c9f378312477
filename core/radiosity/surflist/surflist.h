// The surface list: the solution's surfaces in order, and everything that
// follows from the set of surfaces as a whole: the life cycle of the mesh
// modules, list edits, attr, layer and flag changes with their
// invalidations, cached energy and area sums, the next shooting patch with
// the queue of patches to shoot first, the scene box, and memory figures.
// The occluder dirty marks are kept by the occluder trees (occltree.h).
#pragma once

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- Life cycle ----

// Stores the hidden-layers flag (0: surfaces on layers with neither 0x100
// nor 0x200 stay out of the hierarchy), empties the list and sets up the
// vertex, mesh and reference pools and the surface hierarchy.
QV_API void surfListBegin(int hiddenLayers);
// Releases every pool, the hierarchy and the list.
QV_API void surfListEnd(void);
// Empties the list with its pools for a new solution; every mark set.
QV_API void surfListReset(void);
// Prepares every surface's geometry, builds the hierarchy and marks the
// intersection records out of date (occlMarkElementsStale). 1, or 0 after
// messageSetLastError when memory ran out.
QV_API int surfListPrepare(void);
// Notes that the surface in the list was prepared as surfPrepareGeometryBounds
// does (a reader prepares each surface while it is in hand), with bounds
// grown by tolerance: the next surfListPrepare takes them instead of
// preparing the surface again. Notes are kept in list order; that
// surfListPrepare, the list's resets and surfListForgetPrepared drop them.
QV_API void surfListNotePrepared(solSurface *surface, const box3 *bounds, float tolerance);
QV_API void surfListForgetPrepared(void);
// Resets the energy of every surface, keeping or dropping the refinement.
QV_API void surfListResetEnergy(int keepRefinement);

// ---- List edits ----

// Appends a surface; null does nothing.
QV_API void surfListAdd(solSurface *surface);
// Takes a surface out of the hierarchy (with its window lights) and marks it
// removed; it stays on the list until surfListPurge.
QV_API void surfListRemove(solSurface *surface);
// Destroys every removed surface; surfaces that are only hidden stay.
QV_API void surfListPurge(void);
// Unlinks and destroys a surface.
QV_API void surfListDelete(solSurface *surface);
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

// ---- Attribute, layer and flag changes ----

// Gives every surface of the old attr the new one, re-reflecting its light.
QV_API void surfReplaceAttr(struct attr *oldAttr, struct attr *newAttr);
// 1 when a surface of the list has the attr / the layer.
QV_API int surfAttrInUse(const struct attr *a);
QV_API int surfLayerInUse(const struct layer *l);
// Gives the surface a new attr, re-reflecting its light; nothing on a layer that is off.
QV_API void surfSetAttr(solSurface *surface, struct attr *a);
// Moves the surface to a layer (null does nothing), marking the occluders on a change of visibility.
QV_API void surfSetLayer(solSurface *surface, struct layer *l);
// Replaces the surface's flags with the invalidations their changes ask for.
QV_API void surfSetFlags(solSurface *surface, uint16_t flags);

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
// The box of the hierarchy's top entry; 0 when there is none.
QV_API int surfListTopBox(box3 *box);
// The scene box: remembered, or recomputed from the first patch of each visible surface.
QV_API void surfListSceneBox(int recompute, vec3 *min, vec3 *max);
// Elements the mesh would have at that element size (0: the largest element size).
QV_API int surfListEstimateElements(float size);
// Area of the visible surfaces (or of the windows) facing the direction, weighted by the cosine.
QV_API float surfListProjectedArea(const vec3 *direction, int windowsOnly);
// Area of the visible window surfaces.
QV_API float surfListWindowArea(void);

// ---- Memory ----

QV_API int surfListMemSize(void);
QV_API double surfListMemEstimate(float elementSize);

QV_EXTERN_C_END
