// The hierarchy path: the chain of entities from a top-level entity down
// through instances (path[0] at the top, one entry per level, at most
// MODEL_PATH_DEPTH) that interactive editing addresses, with its current
// level and the layer and attribute in effect there. Stepping marks what it
// lands on as selected (entity flag 0x0020; instances above it 0x0040).
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Empties the path (level -1); path layer and attr from the current layer.
QV_API void modelPathReset(model *m);
// Copies the entries and the level to the saved copy, or back.
QV_API void modelPathSave(model *m);
QV_API void modelPathRestore(model *m);
// The matrix from the entity at the path (inside its block for an
// instance) to model coordinates; identity at level -1. 0 when an entry is
// missing or is neither an instance nor the polygon at the current level.
QV_API int modelPathMatrix(model *m, mat4 *matrix);
// Steps along the ring at the current level to the next (previous) entity
// of the same kind and selects it; from level -1 selects the first
// top-level entity. 0 when there is nothing to step to.
QV_API int modelPathNext(model *m);
QV_API int modelPathPrev(model *m);
// Steps out to the parent level, selecting it whole; 0 at level 0 or -1.
QV_API int modelPathUp(model *m);
// Steps into the instance at the path when the next entry is an instance; 0 otherwise.
QV_API int modelPathDown(model *m);
// Sets the level to the selected entry along the path: 1, or 0 with the
// level at the last entry when none is selected. Sets the path layer and attr.
QV_API int modelPathToSelected(model *m);
// Sets the level to the last entry (at most MODEL_PATH_DEPTH - 1) with its layer and attr.
QV_API void modelPathToDeepest(model *m);
// Deselects the selected entity along the path (1), or marks the path's
// last entry selected and those above it partly selected (0).
QV_API int modelToggleSelectionAtPath(model *m);
// Turns the instance at the path so that its block's -Z axis points at the
// target (model coordinates); 0 for no instance or a singular placement.
QV_API int modelAimPathInstance(model *m, const vec3 *target);

// The layer and attribute in effect at a level of the path, resolved from
// the current layer down; entries missing on the way end the descent.
QV_API void modelPathInEffect(model *m, int level, layer **l, attr **a);

QV_EXTERN_C_END
