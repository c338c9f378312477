// Table files read into a model: the model keeps its search lists while
// the readers set its tables up anew.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Reads a block file (its directory searched for photometric files) into a
// model set up with modelInit, replacing its tables; 1, or 0 when the file
// cannot be read (the model is then left empty, as after modelInit).
QV_API int modelReadBlockFile(const char *name, model *m, progressFunc progress, int updates);

QV_EXTERN_C_END
