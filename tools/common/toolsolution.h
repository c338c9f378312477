// The solution file a program writes: to a temporary file first, which
// then takes the output's name in one rename, so that the output is never
// half written.
#pragma once

#include "scenetypes.h"

// Writes the loaded solution to `temporary` (message 12 first with -v) and
// renames it over `output`. A failed write is told as message 75 (program
// name and output) in `failureCategory`, a failed rename in category 6,
// each followed by its reason; false then, with the temporary file left
// for the caller to remove. With `holdAfter`, interrupts are held from the
// rename on, so that an interrupt never tells of the output as it was once
// it is replaced: the run then ends as it would have.
bool toolSaveSolution(const char *temporary, const char *output, progressFunc progress,
                      int failureCategory, bool holdAfter = false);
