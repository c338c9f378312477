// Process-wide state of the read or write in progress: the version of the
// preparation file (block-table headers set it too), and progress.
#pragma once

#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// The version the entity, polygon and instance readers follow (6 until a read sets it).
QV_API int modelGetFileVersion(void);
QV_API void modelSetFileVersion(int version);

// Starts read progress over the stream's size: reports at most `updates`
// times over what is left of it; reports 0.0. Nothing without a function.
QV_API void modelProgressBegin(FILE *f, progressFunc progress, int updates);
// Reports position / size when the stream moved on by more than a step, never above 0.985.
QV_API void modelProgressTick(FILE *f);

// Write progress over an estimated total: reports 0.0; each tick adds to the amount done.
QV_API void modelWriteProgressBegin(progressFunc progress, int updates, double total);
// Reports done / total once per step, and 1.0 once the total is reached.
QV_API void modelWriteProgressTick(int amount);

QV_EXTERN_C_END
