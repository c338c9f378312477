// The system's own two forms of a lid: the big-endian binary record (inside
// lamp tables and solution files) and the "lid(...) {...}" text form (inside
// lamp tables). The Replace functions read into a temporary and exchange it
// into the caller's lid only on success, so a failed read leaves it as it was.
#pragma once

#include <cstdio>

#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct pathList pathList;

// Writes the record (version 5); 1, or 0 on a short write.
QV_API int lidBinaryWrite(const lid *l, FILE *f);
// The same into a named file (standard output for a null name); 0 when it cannot be written.
QV_API int lidBinaryWriteFile(const lid *l, const char *name);
// Reads one record (versions 1 to 5); 1, or 0 with the reason recorded.
QV_API int lidBinaryRead(lid *l, FILE *f);
// The same from a named file (standard input for a null name); a file that
// cannot be opened empties the lid.
QV_API int lidBinaryReadFile(lid *l, const char *name);
QV_API int lidReplaceFromBinary(lid *l, FILE *f);
QV_API int lidReplaceFromBinaryFile(lid *l, const char *name);

// Writes the text form; always 1 (lidTextWriteFile checks the stream).
QV_API int lidTextWrite(const lid *l, FILE *f);
// The same into a named file (standard output for a null name); 0 when writing failed.
QV_API int lidTextWriteFile(const lid *l, const char *name);
// Reads one text-form distribution; a general distribution's file is looked
// up along `paths`, and a placeholder table stands in when it cannot be read.
// 0 on a syntax error (message 19683).
QV_API int lidTextRead(lid *l, FILE *f, const pathList *paths);
// The same from a named file (standard input for a null name); a file that
// cannot be opened empties the lid.
QV_API int lidTextReadFile(lid *l, const char *name, const pathList *paths);
QV_API int lidReplaceFromText(lid *l, FILE *f, const pathList *paths);
QV_API int lidReplaceFromTextFile(lid *l, const char *name, const pathList *paths);
// 1 when the last lidTextRead gave a general distribution a placeholder table.
QV_API int lidTextFellBack(void);

QV_EXTERN_C_END
