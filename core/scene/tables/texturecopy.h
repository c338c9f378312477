// Copying textures into a model's texture table.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// The model's texture of the same name, added or (copy flag 0x40, once)
// overwritten; null for a null texture or when memory runs out.
QV_API texture *textureCopyToModel(model *m, const texture *t, int copyFlags);
// textureCopyToModel for every texture of the table; 1.
QV_API int textureTableCopyToModel(model *m, textureTable *table, int copyFlags);

QV_EXTERN_C_END
