// Blocks: named, reusable groups of entities with a base point, an optional
// focus point, lamp socket and lamp instances; placed by instances. The
// table is built on the named-table core. What a block holds is edited
// through blockcontents.h; its text form is in blockfile.h.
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

QV_EXTERN_C_END
