// The solution's display tone map.
#pragma once

#include "qvapi.h"
#include "tonemap.h"

QV_EXTERN_C_BEGIN

// The display tone map, made on first use and brought up to date with the
// display brightness and contrast and the natural-light switches; lives
// until solFree. Null when memory is short.
QV_API toneMap *solGetToneMap(void);

QV_EXTERN_C_END

// Frees the tone map (solFree); the next solGetToneMap makes a new one.
void solToneMapFree(void);
