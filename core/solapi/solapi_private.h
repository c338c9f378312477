// What the solution API's source files share beyond solapi.h.
#pragma once

#include "scenetypes.h"

// The progress callback solPrepare reports 0.93, 0.96 and 1.0 through
// (null: none); a solution read sets it for its preparation.
void solSetPrepareProgress(progressFunc progress);
