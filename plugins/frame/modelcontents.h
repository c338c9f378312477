// What a model holds, for telling what an import that failed halfway left
// in the host's model.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

struct QvModelContents {
  long polygons = 0;   // stored polygons, top level and in blocks
  long instances = 0;  // stored block placements
  long blocks = 0;
};

// The stored entities of every block and of the top level, each once.
QV_API QvModelContents qvModelContents(model *m);
