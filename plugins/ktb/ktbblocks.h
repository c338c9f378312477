// Blocks of the drawing: the block context stack that tells the entity
// readers which block receives their entities, the BLOCKS section, the
// block creation modes, INSERT entities and focus points.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "scenetypes.h"

// Context flags.
enum {
  KTB_FOCUS_SET = 0x1,     // a focus point was given in this block
  KTB_FOCUS_AWAY = 0x2,    // polygons face away from it
  KTB_SPACE_BLOCK = 0x8,   // a name that never becomes a block: entities are dropped
  KTB_DISCARD = 0x100,     // the block came from a library: its entities are read and ignored
};

struct ktbBlockContext {
  uint16_t flags;
  block *receiver;  // null at the top level and for space blocks
  vec3 focusPoint;
};

// Level 0, no block open: every read starts here.
void ktbResetBlocks();
ktbBlockContext &ktbCurrentContext();
// The block receiving entities, null at the top level.
block *ktbCurrentBlock();

// The model's block of that name in any case; null when it has none.
block *ktbFindBlock(const char *name);
// Null for a never-block name; else the model's block, a library's copy, or
// (for a non-empty name) a new block, placed by an identity instance in the
// current block when `withInstance` is set.
block *ktbFindOrCreateBlock(const char *name, int withInstance);
int ktbBeginNamedBlock(const char *name);
void ktbBeginEntityBlock(const char *word, int ordinal);
void ktbEndEntityBlock();
void ktbPushBlock(block *b, const char *name);
void ktbPopBlock();
void ktbEndBlock(const char *layerName, const char *blockName, const vec3 *basePoint);
block *ktbSubstituteBlock(const char *name);
// 1 for "FOC_" names and the model-space and paper-space names ('*' or
// '$' first), in any case.
int ktbIsNeverBlock(const char *name);
// 1 when two block names are equal without regard to case.
int ktbSameBlockName(const char *a, const char *b);
void ktbReadBlock(FILE *f);

// The INSERT handler; inserts of the paper-space sheet are dropped. A name
// with a leading '*' is read with '_' unless the drawing defined that block.
int ktbReadInsert(FILE *f, int16_t firstCode, int blockMode, int ordinal);
void ktbInsertBlock(int blockMode, int ordinal);
int ktbColorIsMappedBlock(const char *colour);
void ktbInsertMappedBlock(const char *colour, const vec3 *point);
void ktbFocusInsert(const char *blockName, const char *layerName, const vec3 *point);
void ktbSetFocus(const char *blockName, const char *layerName, const vec3 *point);
