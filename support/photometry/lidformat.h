// Reading a distribution from a photometric file of any supported format
// (CIBSE TM14, QVLI, IESNA LM-63), the format told by the content.
#pragma once

#include <cstdio>

#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct pathList pathList;

// Detects the format and reads; 1, or 0 with the reason in photoGetError
// (19680 for an unknown format, 19685 for a CIE file). The stream position
// is restored between the tests; a stream that cannot seek is copied first.
QV_API int lidReadAnyStream(lid *l, FILE *f, const pathList *paths);
// Finds the name along `paths` (then the process-wide photometric paths),
// reads it (standard input for a null name) and stores the name passed in
// as the lid's file name; a file not found or not opened empties the lid.
QV_API int lidReadAnyFile(lid *l, const char *name, const pathList *paths);
// The same into a temporary, exchanged into l on success; l unchanged on failure.
QV_API int lidReplaceFromAnyStream(lid *l, FILE *f, const pathList *paths);
QV_API int lidReplaceFromAnyFile(lid *l, const char *name, const pathList *paths);
// Where a photometric file named in a luminaire description is read from:
// found as the readers find it, along `paths` (then the process-wide
// photometric paths) and then in `beside` (the folder of the file that
// named it; null: none). A heap string to free, or null when not found.
QV_API char *lidFindFile(const char *name, const pathList *paths, const char *beside);

QV_EXTERN_C_END
