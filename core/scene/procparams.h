// Processing parameters: the flat set of named settings that the programs
// and the defaults files steer a solution with. Most forward to the
// radiosity module that owns the setting; a few are held here.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Shadow testing: 0 every shadow ray is traced, 1 only light sources are
// occluded (shooting patches are not), 2 no shadow rays at all.
QV_API void solSetVisibilityMode(int mode);
QV_API int solGetVisibilityMode(void);

QV_EXTERN_C_END
