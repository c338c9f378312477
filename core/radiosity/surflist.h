// The surface list: the solution's surfaces in order, and everything that
// follows from the set of surfaces as a whole: the life cycle of the mesh
// modules, list edits, attr, layer and flag changes with their
// invalidations, the occluder dirty marks, cached energy and area sums, the
// next shooting patch with the queue of patches to shoot first, the scene
// box, and memory figures.
#pragma once

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- Life cycle ----

// Stores the hidden-layers flag (0: surfaces on layers with neither 0x100
// nor 0x200 stay out of the hierarchy), empties the list and sets up the
// vertex, mesh, reference and refinement pools and the surface hierarchy.
QV_API void surfListBegin(int hiddenLayers);
// Releases every pool, the hierarchy and the list.
QV_API void surfListEnd(void);
// Empties the list with its pools for a new solution; every mark set.
QV_API void surfListReset(void);
// Prepares every surface's geometry, builds the hierarchy and the
// intersection records. 1, or 0 after messageSetLastError when memory ran out.
QV_API int surfListPrepare(void);
// Resets the energy of every surface (keeping or dropping the refinement).
QV_API void surfListResetEnergy(int keepRefinement);

// ---- List edits ----

// Appends a surface; null does nothing.
QV_API void surfListAdd(solSurface *surface);
// Takes a surface out of the hierarchy and marks it removed; it stays on the
// list until surfListPurge.
QV_API void surfListRemove(solSurface *surface);
// Destroys every removed surface; hidden ones stay.
QV_API void surfListPurge(void);
// Unlinks and destroys a surface.
QV_API void surfListDelete(solSurface *surface);
// The surface after this one, the first for null; null at the end.
QV_API solSurface *surfListNext(const solSurface *surface);

QV_EXTERN_C_END
