// What the solution API's source files share beyond solapi.h.
#pragma once

// Creates the solution's two search-path lists anew, empty (photometric
// first); solInit calls it before the processing defaults fill them.
void solPathListsBegin();
// Destroys both lists; the getters make empty ones again when asked.
void solPathListsEnd();
