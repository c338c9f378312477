// The system's own fixed-column luminaire files, tagged "QVLI" in columns
// 36-39 of the header line: every number a right-aligned field of four
// characters, candela per 1000 lumens on a regular angle grid.
#pragma once

#include <cstdio>

#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct pathList pathList;

// 1 when the first 72 bytes can be read and bytes 36-39 are "QVLI"; position restored.
QV_API int qvliIsFile(FILE *f);
// Parses and converts (flux 1000); 0 with the reason in photoGetError and an empty lid.
QV_API int qvliReadStream(lid *l, FILE *f);
// Finds the name along `paths`, reads it (standard input for a null name) and
// stores the name passed in as the lid's file name.
QV_API int qvliReadFile(lid *l, const char *name, const pathList *paths);
// Read into a temporary, exchanged into l on success; l unchanged on failure.
QV_API int qvliReplaceFromStream(lid *l, FILE *f);
QV_API int qvliReplaceFromFile(lid *l, const char *name, const pathList *paths);
// Samples the lid on a grid and writes it; values above 9999 are capped with
// a warning. 0 with 19884 when the stream reports an error.
QV_API int qvliWriteStream(const lid *l, FILE *f);
QV_API int qvliWriteFile(const lid *l, const char *name);  // standard output for a null name

QV_EXTERN_C_END
