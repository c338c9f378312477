// What the selection's source files and the solution API share beyond solsel.h.
#pragma once

#include "solsel.h"

// On a layer that is on, or on none.
bool selLayerIsOn(const solSurface *s);
// The link after this one in ring order, null after the last.
solSelLink *selNextLink(const solSelLink *link);
// Releases the links whose item was cleared, keeping the order of the
// others (the first becomes the head); clears the undo record.
void selKeepItems();
// Forgets the surface (every link holding it, and an undo record naming
// it): for callers that destroy a surface outside solSelDelete.
void selDropSurface(const solSurface *item);
