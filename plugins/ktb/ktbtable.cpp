// The entry table of the reader's options and entry.
#include "ktb.h"
#include "ktbreader.h"

ktbEntryTable ktbFunctionTable = {
    ktbSetScale, ktbSetCap, ktbSetArcSegments, ktbSetSmoothing,
    ktbSetBlockMode, ktbReadFile, ktbSetCreaseAngle,
};
