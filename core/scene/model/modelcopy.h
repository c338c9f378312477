// Copying entities between models. The rest of copying and merging builds on
// these; while a merge or a cross-model block copy runs, the source model is
// remembered so that texture-mapped polygons take their orientations from it.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// The source model of the merge or block copy in progress (null for none).
QV_API void modelSetCopySource(model *source);
QV_API model *modelGetCopySource(void);
// Copies an entity of another model, with the layer, attr, block and lamps
// it uses, into the block (or the top level for null); 1, or 0 on failure.
QV_API int entityCopyToModel(model *m, block *b, entity *e, layer *inherited, int copyFlags);
// Copies a block of another model (with what it uses) into the model; null on failure.
QV_API block *blockCopyToModel(model *m, block *b, layer *l, int copyFlags);
// lampInstancesCopy of another model's list, copying the lamps and owner
// blocks into the model first.
QV_API int lampInstancesMerge(model *m, lampInstance **list, const lampInstance *source,
                              int copyFlags);

QV_EXTERN_C_END
