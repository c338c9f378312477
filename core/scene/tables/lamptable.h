// Lamps: named luminaire definitions (kind, distribution, filter and colour)
// in the model's table, built on the named-table core, with the table's
// binary form (solution files) and text form (preparation and block files).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lid.h"
#include "named_table.h"
#include "pathlist.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Lamp kinds (0 and 2 never stay in a table).
enum {
  LAMP_NONE = 0,
  LAMP_POINT = 1,
  LAMP_SPOT = 2,
  LAMP_LINEAR = 3,
  LAMP_AREA = 4,
  LAMP_DIRECTIONAL = 5,
};

// Lamp flags.
enum {
  LAMP_BUILT_IN = 0x0002,
  LAMP_OLD_0004 = 0x0004,  // cleared when read from tables older than V5
};

struct lamp {
  namedRecord base;          // name ("L%08x" when generated), sorted index, ring
  uint16_t flags;
  uint16_t kind;
  int32_t referenceCount;    // lamp instances on it; deletion refused while above 0
  lid distribution;
  color filter;
  struct color color;
};

struct lampTable {
  namedTable core;
  char *name;  // owned; generated when none is given
};

// The name of a kind ("None" for numbers outside 0..5).
QV_API const char *lampKindName(int kind);

// ---- Table ----

// Sets the name, empties the table and adds the three built-in lamps.
QV_API void lampTableInit(lampTable *table, const char *name);
QV_API void lampTableFree(lampTable *table);
QV_API void lampTableSort(lampTable *table);
QV_API lamp *lampTableFind(lampTable *table, const char *name);
// The lamp of that name, or a new one of the kind (0, 2 and unknown kinds
// become points) with a distribution of flux 1; null when memory runs out.
QV_API lamp *lampTableAdd(lampTable *table, const char *name, int kind);
// 0 while lamp instances refer to it; else removed.
QV_API int lampTableDelete(lampTable *table, lamp *l);
// 0 when the name is taken.
QV_API int lampRename(lampTable *table, lamp *l, const char *name);
QV_API int lampTableCount(lampTable *table);
QV_API lamp *lampTableGet(lampTable *table, int i);
QV_API int32_t lampGetIndex(lampTable *table, lamp *l);
QV_API unsigned lampTableMemSize(lampTable *table);
QV_API void lampTableClearMarks(lampTable *table, int copyFlags);

// Copies filter, colour and distribution; 0 for a null lamp or when the copy fails.
QV_API int lampSetDistribution(lamp *l, const color *filter, const color *colour, const lid *d);
QV_API lamp *lampCopyToModel(model *m, lamp *l, int copyFlags);
QV_API int lampTableMergeModel(model *m, lampTable *table, int copyFlags);
// Adds the lamps of src missing from dst; 0 when one could not be added.
QV_API int lampTableMerge(lampTable *dst, lampTable *src);
QV_API lamp *lampCopy(lampTable *table, lamp *l);
QV_API void lampDump(FILE *f, lamp *l);

// ---- Files ----

// The lamp table version read last (0..5); the socket reader follows it.
QV_API int lampGetReadVersion(void);
QV_API void lampSetReadVersion(int version);
// The binary form: a 132-byte header (version 5), then records in ring order.
QV_API int lampWriteTableBinary(FILE *f, lampTable *table);
// Reads the binary form anew (a 130-byte header and version-2 records for
// solution formats before 7); 0 and the table freed on failure.
QV_API int lampReadTableBinary(FILE *f, lampTable *table, int solutionFormat);
QV_API int lampWriteHeaderAscii(FILE *f, const char *name);
QV_API int lampWriteTableAscii(FILE *f, lampTable *table, int all);
QV_API int lampWriteAscii(FILE *f, lamp *l, const char *prefix);
// Reads a text table anew; distributions naming a file are found along `paths`.
QV_API int lampReadTableAscii(FILE *f, lampTable *table, const pathList *paths);

QV_EXTERN_C_END
