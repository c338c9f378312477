// The block table's text form and block files: every texture, attr, layer
// and lamp the blocks use travels with them.
#pragma once

#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

QV_API int blockWriteTableAscii(FILE *f, blockTable *table, texOrientHash *hash, int all,
                                void (*progress)(int amount));
QV_API int blockWriteAscii(FILE *f, block *b, texOrientHash *hash, const char *prefix,
                           void (*progress)(int amount));
// Reads a block table into the model (after the tables it uses); 0 on failure.
// Like every table reader it sets its table up anew: the table starts empty.
// Where each instance was read stays known (instancePosition) for the checks
// the caller makes once the file is read.
QV_API int blockReadTableAscii5(FILE *f, model *m, void (*tick)(FILE *f));
QV_API int blockReadAscii(FILE *f, model *m);
// Resolves the pending block names of the model's instances and lamp instances;
// the caller forgets the instances' read positions (instanceForgetPositions).
QV_API void blockResolveNames(model *m);
QV_API int blockWriteFile(const char *name, model *m);
// Reads a block file into a model whose tables are freed (modelFree).
QV_API int blockReadTableAscii(const char *name, model *m, progressFunc progressA, int progressB,
                               int useFileDirectory);
QV_API int blockReadAttrTable(const char *name, attrTable *attrs, textureTable *textures);

QV_EXTERN_C_END
