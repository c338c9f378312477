// What the solution API's source files share beyond solapi.h.
#pragma once

#include "scenetypes.h"

// Creates the solution's two search-path lists anew, empty (photometric
// first); solInit calls it before the processing defaults fill them.
void solPathListsBegin();
// Destroys both lists; the getters make empty ones again when asked.
void solPathListsEnd();
// The progress callback solPrepare reports 0.93, 0.96 and 1.0 through
// (null: none); a solution read sets it for its preparation.
void solSetPrepareProgress(progressFunc progress);
