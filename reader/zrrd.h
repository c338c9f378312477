// zrrd: reads a solution file into an application's importer without
// linking the rest of the system. See qvreader.h for the protocol.
#pragma once

#include "qvapi.h"
#include "qvreader.h"

QV_EXTERN_C_BEGIN

// Reads the solution file `path` (the standard input when null) into the
// importer that `host` gives for version 100. Returns 1 on success, 0 on
// failure; failures reach the importer through its Report slots, except when
// host gives no importer at all; success is told by the result alone (no
// closing report). The reader releases every reference it took before it
// returns. The reader parses the file up to its last surface record; what
// follows (the sections of doc/solution-files.md) is not read.
QV_API int rdReadSolution(const char *path, QvReaderObject *host);

// The newest solution format version the library reads: 11.
QV_API int rdNewestVersion(void);

QV_EXTERN_C_END
