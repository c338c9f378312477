// The surface list's life cycle and edits: the mesh modules begun and ended
// with the list, surfaces added and taken away, material and layer changes,
// and the resets of energy and mesh. Each edit tells the modules that keep
// state about the list what it voided, through surfListChanged; they stand
// below it. What everything reads of the list is in surflist.h.
#pragma once

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- The notification ----

// What an edit changed (bits).
enum {
  SURFLIST_MESH = 1,     // elements or energy of surfaces: culling's marks are void
  SURFLIST_ENERGY = 2,   // unshot energy: the energy sums go stale
  SURFLIST_MEMBERS = 4,  // surfaces came or went: every sum and every occluder tree, and
                         // culling's marks
  SURFLIST_LAYER = 8,    // a surface's layer turned on or off: the occluder trees the
                         // all-layers switch lets it reach
  SURFLIST_SHADOWS = 16, // a surface entered or left the occluder trees by class
};
// Tells every module that keeps state about the list of the changes:
// receiver culling's epoch, the energy and area sums, the occluder trees'
// dirty marks.
QV_API void surfListChanged(unsigned changes);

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

// ---- Material and layer changes ----

// Gives every surface of the old attr the new one, re-reflecting its light.
QV_API void surfReplaceAttr(struct attr *oldAttr, struct attr *newAttr);
// Gives the surface a new attr, re-reflecting its light; nothing on a layer that is off.
QV_API void surfSetAttr(solSurface *surface, struct attr *a);
// Moves the surface to a layer (null does nothing), marking the occluders on a change of visibility.
QV_API void surfSetLayer(solSurface *surface, struct layer *l);

// ---- Resets of the surfaces ----

// Clears every patch's unshot energy and refinement record; with
// keepRefinement every node goes black and every leaf's corners are reset,
// without it each root becomes a black leaf again (its old subtree is left
// for the caller to release in bulk). Clears SURF_RESERVED.
QV_API void surfResetEnergy(solSurface *surface, int keepRefinement);
// Frees the surface's refinement vertices and subdivision nodes; every
// root becomes a black leaf with reset corners. Clears SURF_RESERVED.
QV_API void surfResetMesh(solSurface *surface);
// surfInvalidateColors (surface, 0xFFFE, 0) for every surface of the list.
QV_API void surfListInvalidateColors(void);
// Only sets SURF_COLORS_STALE on every surface of the list: what is left of
// surfListInvalidateColors after surfPrepareGeometry, which has cleared the
// display colour of every vertex of the leaves.
QV_API void surfListMarkColorsStale(void);

// ---- The hierarchy and memory ----

// The box of the hierarchy's top entry; 0 when there is none.
QV_API int surfListTopBox(box3 *box);
QV_API int surfListMemSize(void);
QV_API double surfListMemEstimate(float elementSize);

QV_EXTERN_C_END
