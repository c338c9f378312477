// Fog: one process-wide atmosphere setting read by the display and the ray tracer.
#pragma once

#include "qvapi.h"
#include "qvcolor.h"

QV_EXTERN_C_BEGIN

// Stores f when it is 0 (no fog) to 3; any other value stores 0.
QV_API void fogSetFunction(int f);
QV_API int fogGetFunction(void);
QV_API void fogSetColor(const color *c);
QV_API void fogGetColor(color *c);
// Stores d limited to 0..1 (0 for a value that is not a number).
QV_API void fogSetDensity(float d);
QV_API float fogGetDensity(void);
// 2 d^3, or 0 without density.
QV_API double fogGetEffectiveDensity(void);

QV_EXTERN_C_END
