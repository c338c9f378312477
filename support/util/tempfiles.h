// Temporary files being written, listed where a signal handler can read
// them: an interrupted program removes them instead of leaving them beside
// its outputs. Adding and forgetting are for the program's own threads;
// tempFilesRemoveAll is async-signal-safe.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Lists the name; its slot, or -1 when the name is too long or the names
// listed would take more than 64 MB (the file is then only left behind by
// an interrupt, as before).
QV_API int tempFileAdd(const char *name);
// Drops a slot of tempFileAdd (negative slots are ignored).
QV_API void tempFileForget(int slot);
// Unlinks every listed file; safe inside a signal handler.
QV_API void tempFilesRemoveAll(void);

QV_EXTERN_C_END
