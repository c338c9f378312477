// The attribute table's text form (preparation, block and attribute files)
// and big-endian binary form (solution files), and the attribute file.
#pragma once

#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Header (version 8, name, count), then the records in ring order with each
// texture's position in `textures`; 1, or 0 at the first failed write.
QV_API int attrWriteTableBinary(FILE *f, attrTable *table, textureTable *textures);
// Reads the binary form anew (with no texture table: the 130-byte header and
// version-1 records); with `dropDefault`, ".Default Attr" is deleted first.
// 0, and the table freed, on a short read.
QV_API int attrReadTableBinary(FILE *f, attrTable *table, textureTable *textures,
                               int dropDefault);
QV_API int attrWriteHeaderAscii(FILE *f, const char *name);
// Header, the attrs in sorted order (only marked ones unless `all`), the end lines.
QV_API int attrWriteTableAscii(FILE *f, attrTable *table, int all);
QV_API int attrWriteAscii(FILE *f, attr *a, const char *prefix);
// Reads a text table anew (versions 0 to 8); textures are found by name in `textures`.
QV_API int attrReadTableAscii(FILE *f, attrTable *table, textureTable *textures);
// Reads one attr after the word "Attr:" under the current read version.
QV_API int attrReadAscii(FILE *f, attrTable *table);
// The "Flags:" word of the last attr attrReadAscii read, as the file had it
// (the attr keeps only the bits it knows).
QV_API unsigned attrLastReadFlags(void);
// Warns that a material named at `position` of the stream (a line of an
// entity or a layer) is not in the table and the default one stands in:
// once per name for a file's read (parseWarningFirst).
QV_API void attrWarnUnknownName(FILE *f, long position, const char *name);
// The attribute file: the texture table, then the attribute table.
QV_API int attrWriteFile(const char *name, attrTable *table, textureTable *textures);
QV_API int attrReadFile(const char *name, attrTable *table, textureTable *textures);

QV_EXTERN_C_END
