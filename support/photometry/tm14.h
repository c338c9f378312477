// CIBSE TM14 photometric files ("CIBSE/1"). Values are candela per 1000
// lumens, so every distribution read from such a file has a flux of 1000.
#pragma once

#include <cstdio>

#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct pathList pathList;

// Parses and converts; 1, or 0 with the reason in photoGetError and an empty lid.
QV_API int cibseReadStream(lid *l, FILE *f);
// Finds the name along `paths`, reads it (standard input for a null name) and
// stores the name passed in as the lid's file name.
QV_API int cibseReadFile(lid *l, const char *name, const pathList *paths);
// Read into a temporary, exchanged into l on success; l unchanged on failure.
QV_API int cibseReplaceFromStream(lid *l, FILE *f);
QV_API int cibseReplaceFromFile(lid *l, const char *name, const pathList *paths);
// Converts the lid and writes it; 0 with message 19980 when the stream reports an error.
QV_API int cibseWriteStream(const lid *l, FILE *f);
QV_API int cibseWriteFile(const lid *l, const char *name);  // standard output for a null name
// 1 when the stream begins with "CIBSE/1"; the position is restored.
QV_API int cibseIsFile(FILE *f);

QV_EXTERN_C_END
