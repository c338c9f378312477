// Copies within one model: entities, rings, the selection, blocks under a
// new name, and a private block for the instance at the hierarchy path.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// A copy of a polygon or instance entity in the block (top level for null)
// with the same own layer, attribute and texture mapping; null on failure.
QV_API entity *modelDuplicateEntity(model *m, block *b, entity *e);
// Duplicates every entity of the ring but `except` into the block; 0 at the first failure.
QV_API int modelDuplicateRing(model *m, block *b, entity *ring, entity *except);
// Duplicates the selected top-level entities into the block: 0 when all
// were and nothing is partly selected; -1 when some failed; -4 when partly
// selected instances were left out; -3 when only such instances are
// selected; -2 when nothing is.
QV_API int modelDuplicateSelected(model *m, block *b);
// A copy of the named block named "<name> <suffix>" (or with 2..99 after
// the suffix) with its entities, socket, lamp instances and a lamp of its
// own; null when the block is missing, every name is taken, or a copy fails.
QV_API block *modelDuplicateBlock(model *m, const char *name, const char *suffix);
// Gives the instance at the path a copy of its block named `name`: 0, or
// -1 no instance at the path, -2 the name is taken, -3 the block cannot be
// added, -4 its contents cannot be copied (the new block is removed).
QV_API int modelMakeInstanceUnique(model *m, const char *name);

QV_EXTERN_C_END
