// Selection sets: a stack of null-terminated sets of top-level entities,
// pushed from the selection, that walks and measures take in place of the
// whole top level while one is pushed.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Pushes the selected top-level entities as a set: 1 (also with no
// entities), 0 when nothing is selected or memory runs out.
QV_API int modelPushSelectionSet(model *m);
// Drops the top set; 0 when the stack is empty.
QV_API int modelPopSelectionSet(model *m);
QV_API int32_t modelSelectionSetDepth(model *m);
// Removes an entity from every set.
QV_API void modelRemoveFromSelectionSets(model *m, entity *e);
// The entities a walk considers: the top selection set (null-terminated)
// when one is pushed, else null (walk the ring).
QV_API entity **modelTopSelectionSet(model *m);

QV_EXTERN_C_END
