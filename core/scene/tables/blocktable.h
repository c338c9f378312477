// Blocks: named, reusable groups of entities with a base point, an optional
// focus point, lamp socket and lamp instances; placed by instances. The
// table is built on the named-table core; its text form and the block file
// carry every texture, attr, layer and lamp the blocks use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "named_table.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Block flags.
enum {
  BLOCK_DEFAULT_LAMP = 0x0001,  // a default lamp was attached to its socket after reading
  BLOCK_COPIED_IN = 0x0002,     // copied from another model
  BLOCK_FOCUS = 0x0004,         // polygons face the focus point
  BLOCK_VISITED = 0x0008,       // visited by the flip or orient pass in progress
  BLOCK_WELD_WHOLE = 0x0020,    // welded whole whatever the selection
  BLOCK_FOCUS_AWAY = 0x0800,    // polygons face away from the focus point
  BLOCK_FILE_FLAGS = 0x3f55,    // what the text form keeps
};

struct block {
  namedRecord base;              // name ("BLK%08x" when generated), ring
  uint16_t flags;
  int32_t referenceCount;        // instances placing it; deletion refused while above 0
  vec3 basePoint;
  vec3 focusPoint;
  lampSocket *socket;            // or null
  lampInstance *lampInstances;   // newest first
  entity *entities;              // head of the block's ring
};

struct blockTable {
  namedTable core;
};

// ---- Table ----

QV_API void blockTableInit(blockTable *table);
// Clears and releases every block of the model's table.
QV_API void blockTableFree(model *m);
// Forgets every block without releasing its records one by one (the caller
// releases the model's pools next).
QV_API void blockTableFreeBulk(model *m);
// The same as blockTableFree, but lamps whose last instance goes are kept.
QV_API void blockTableFreeKeepLamps(model *m);
QV_API void blockTableSort(blockTable *table);
QV_API block *blockTableFind(blockTable *table, const char *name);
// The block of that name or a new empty one; null when memory runs out.
QV_API block *blockTableAdd(blockTable *table, const char *name);
// 0 while instances refer to the block; else removed.
QV_API int blockTableDelete(blockTable *table, block *b);
// 0 when the name is taken.
QV_API int blockRename(blockTable *table, block *b, const char *name);
QV_API int blockTableCount(blockTable *table);
QV_API block *blockTableGet(blockTable *table, int i);
QV_API unsigned blockTableMemSize(blockTable *table);
QV_API void blockTableClearMarks(blockTable *table, int copyFlags);

// ---- Contents ----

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
QV_API void blockWeldVertices(model *m, block *b, float tolerance, float angle, int selectedOnly);
QV_API void blockWeldEntities(model *m, block *b, int flag);
QV_API void blockTransformEntities(block *b, float sx, float sy, float sz);
// Copies a block of another model (with what it uses) into the model; null on failure.
QV_API block *blockCopyToModel(model *m, block *b, layer *l, int copyFlags);
QV_API int blockTableMerge(model *m, blockTable *table, int copyFlags);

// ---- Text form and block files ----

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
