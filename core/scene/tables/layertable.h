// Layers: switch surfaces on and off, give entities drawn by layer their
// material, and may carry a focus point their polygons face. The table is
// built on the named-table core; layer "0" always exists.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "named_table.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Layer flags.
enum {
  LAYER_FOCUS = 0x0001,    // focus point set
  LAYER_AWAY = 0x0002,     // polygons face away from the focus point
  LAYER_CURRENT = 0x0004,  // current-layer marker, only while written or read
  LAYER_VISIBLE = 0x0100,  // extents, picking, selection and the ray tracer's tree
  LAYER_ON = 0x0200,       // shooting, counts and display
  LAYER_FILE_BOTH = 0x2000,  // in files: stands for 0x0100 and 0x0200
};

struct layer {
  namedRecord base;  // name ("L%08x" when generated), sorted index, ring
  uint16_t flags;
  struct attr *attr;        // material of entities drawn by layer; null: ".Default Attr" in files
  vec3 focusPoint;
};

struct layerTable {
  namedTable core;
  layer *current;    // null after init
};

// Marks the radiosity engine's occluder trees for rebuilding when a layer's
// on (first argument) or visible (second) bit changes; defined by the
// radiosity engine (occltree.h).
QV_API void occlMarkDirty(int byClass, int allSurfaces);

// ---- Table ----

// Empties the table and adds layer "0", which it returns.
QV_API layer *layerTableInit(layerTable *table);
// Releases every layer and the pool; count 0, no current layer.
QV_API void layerTableFree(layerTable *table);
QV_API void layerTableSort(layerTable *table);
// The layer of that name or null; never rebuilds the index.
QV_API layer *layerTableFind(layerTable *table, const char *name);
// The layer of that name, or a new one (flags 0x0300); null when memory runs out.
QV_API layer *layerTableAdd(layerTable *table, const char *name);
// 1 after removing; 0 for null or layer "0". Clears the current layer when it goes.
QV_API int layerTableDelete(layerTable *table, layer *l);
// 1 after renaming; 0 for null, layer "0" or a taken name.
QV_API int layerRename(layerTable *table, layer *l, const char *name);
// Deletes every layer that is not on (layer "0" stays); 1 when all went.
QV_API int layerTableDeleteOff(layerTable *table);
QV_API int layerTableCount(layerTable *table);
QV_API layer *layerTableGet(layerTable *table, int i);
// Sorted position of a layer, -1 for null.
QV_API int32_t layerGetIndex(layerTable *table, layer *l);
QV_API unsigned layerTableMemSize(layerTable *table);
QV_API void layerTableSetCurrent(layerTable *table, layer *l);
QV_API layer *layerTableGetCurrent(layerTable *table);

// ---- One layer ----

// Sets (set nonzero) or clears bits; a change of 0x0200 or 0x0100 marks the occluder trees.
QV_API void layerSetFlags(layer *l, int set, int bits);
// Inverts 0x0100 and 0x0200 where `bits` has them.
QV_API void layerToggleFlags(layer *l, int bits);
// layerSetFlags on every layer whose name matches the wildcard pattern; 0 when it does not compile.
QV_API int layerTableSetFlagsMatching(layerTable *table, const char *pattern, int set, int bits);
// Null clears the focus bit only; else stores the point and the away bit.
QV_API void layerSetFocusPoint(layer *l, const vec3 *point, int away);
// 1 with the point and flags & 0x0002, or 0 for null or no focus point.
QV_API int layerGetFocusPoint(layer *l, vec3 *point, int *away);
// Every layer whose attr is `from` gets `to`.
QV_API void layerTableReplaceAttr(layerTable *table, attr *from, attr *to);
// With COPY_LAYERS clears every copied mark.
QV_API void layerTableClearMarks(layerTable *table, int copyFlags);

// ---- Copies ----

// Copies into the model's table by name (COPY_LAYERS overwrites once, COPY_KEEP_FOCUS keeps the point).
QV_API layer *layerCopyToModel(model *m, layer *l, int copyFlags);
// layerCopyToModel for every layer in ring order; 1.
QV_API int layerTableMerge(model *m, layerTable *table, int copyFlags);
// Finds or adds by name in other tables; bits 0x0303, the attr (copied) and the focus point.
QV_API layer *layerCopy(layer *l, layerTable *layers, attrTable *attrs, textureTable *textures);
// Adds the layers of src missing from dst; 0 when an add failed.
QV_API int layerTableMergeTable(layerTable *dst, layerTable *src);

// ---- Files ----

// The binary form: a u16 count and 144-byte records in ring order; 1 or 0.
QV_API int layerWriteTableBinary(FILE *f, layerTable *table);
// Reads the binary form anew; every layer gets the ".Default Attr" of `attrs`.
QV_API int layerReadTableBinary(FILE *f, layerTable *table, attrTable *attrs);
// The text form (marked layers only unless `all`); the result of the last write.
QV_API int layerWriteTableAscii(FILE *f, layerTable *table, int all);
QV_API int layerWriteAscii(FILE *f, layer *l, const char *prefix);
// Reads a text table into a table that holds nothing (zeroed or freed with
// layerTableFree): the table is set up anew, so layers it held would leak.
// 0 after a syntax error told through parseError.
QV_API int layerReadTableAscii(FILE *f, layerTable *table, attrTable *attrs);
// The layer file; 0 with message 6406 after a failed write.
QV_API int layerWriteFile(const char *name, layerTable *table);
// Reads the layer file as layerReadTableAscii does, into a table that holds
// nothing; 0 when the file cannot be opened (no message) or does not read.
QV_API int layerReadFile(const char *name, layerTable *table, attrTable *attrs);

QV_EXTERN_C_END
