// Merging one model into another, and copying single table records across
// models. Copy flags (scenetypes.h) say which existing records of the same
// name are overwritten, each once; the copied marks they leave are cleared
// before these functions return.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Merges the source's tables by name, then copies its top-level entities
// and merges its search paths; 1, or 0 when a table or entity copy fails.
QV_API int modelMergeEntities(model *m, model *source, int copyFlags);
// Copies every block of another model's table into the model (blockCopyToModel); 1.
QV_API int blockTableMerge(model *m, blockTable *table, int copyFlags);
// Clears the copied marks of the layer, attribute, texture, lamp and block
// tables, each when the flags hold its bit.
QV_API void modelClearMarks(model *m, int copyFlags);
// The model's copy of a record of another model (null on failure).
QV_API attr *modelCopyAttr(model *m, attr *a, int copyFlags);
QV_API layer *modelCopyLayer(model *m, layer *l, int copyFlags);
QV_API lamp *modelCopyLamp(model *m, lamp *l, int copyFlags);
// Copies a block of the source model with everything it uses; the source
// lends texture orientations to the copied polygons.
QV_API block *modelCopyBlock(model *m, model *source, block *b, int copyFlags);
// modelCopyBlock, then every copied mark cleared.
QV_API block *modelCopyBlockMarked(model *m, model *source, block *b, int copyFlags);

QV_EXTERN_C_END
