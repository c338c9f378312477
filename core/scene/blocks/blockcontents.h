// What a block holds: its entities, lamp socket and lamp instances, and the
// model's blocks released together; the ring edits that keep the model's
// top level and the blocks' rings right.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Clears and releases every block of the model's table.
QV_API void blockTableFree(model *m);
// Forgets every block without releasing its records one by one (the caller
// releases the model's pools next).
QV_API void blockTableFreeBulk(model *m);
// The same as blockTableFree, but lamps whose last instance goes are kept.
QV_API void blockTableFreeKeepLamps(model *m);
// Frees the socket, the lamp instances (trying to delete their lamps) and the entities; 0 when a removal fails.
QV_API int blockClear(model *m, block *b);
QV_API int blockDelete(model *m, block *b);
// Links an entity in front of the block's ring; 0 for null or one that has an owner.
QV_API int blockAddEntity(block *b, entity *e);
// 0 when the entity belongs to another block.
QV_API int blockRemoveEntity(block *b, entity *e);
QV_API int blockDeleteMarkedEntities(model *m, block *b);
QV_API int blockDeleteEntitiesOfLayer(model *m, block *b, layer *l);
QV_API void blockSetFocusPoint(block *b, const vec3 *point, int away);
QV_API void blockOrientByLayers(block *b);
// Gives the block's lamp instance of `owner` a lamp (null removes it).
QV_API lampInstance *blockSetLamp(model *m, block *b, lamp *l, block *owner);
// For a block with a socket: a lamp named after the block; 1 or 0.
QV_API int blockAttachDefaultLamp(model *m, block *b);
QV_API void blockTransformEntities(block *b, float sx, float sy, float sz);

// Unlinks a top-level entity (and drops it from the selection sets); 0 otherwise.
QV_API int modelUnlinkEntity(model *m, entity *e);
// Unlinks an entity from its block or the top level and frees it; 0 when the unlink fails.
QV_API int modelDeleteEntity(model *m, entity *e);

QV_EXTERN_C_END
