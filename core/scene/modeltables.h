// Copies of single records between models with the copied marks cleared
// afterwards, and block files read into a model that was set up with
// modelInit. The importers use these to take attributes and blocks from
// material maps and block libraries.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Clears the copied marks of the layer, attribute, texture, lamp and block
// tables, each table only when its copy flag is given.
QV_API void modelClearMarks(model *m, int copyFlags);
// attrCopyToModel, then the attribute and texture marks cleared; null for a
// null attr or when memory runs out.
QV_API attr *modelCopyAttr(model *m, attr *a, int copyFlags);
// blockCopyToModel with the source remembered as the copy source and the
// model's current layer; the copy (flag 0x0002 set), or null on failure.
QV_API block *modelCopyBlock(model *m, model *source, block *b, int copyFlags);
// modelCopyBlock, then every copied mark cleared.
QV_API block *modelCopyBlockMarked(model *m, model *source, block *b, int copyFlags);
// Reads a block file (its directory searched for photometric files) into a
// model set up with modelInit, replacing its tables; 1, or 0 when the file
// cannot be read (the model is then left empty, as after modelInit).
QV_API int modelReadBlockFile(const char *name, model *m, progressFunc progress, int updates);

QV_EXTERN_C_END
