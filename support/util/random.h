// The one process-wide pseudo-random generator: the classic 15-bit runtime
// rule, so that seeded sequences (1234 for sample patterns, 0 for noise) are
// the same on every platform.
#pragma once

#include "qvapi.h"

#define RANDOM_MAX 0x7fff

QV_EXTERN_C_BEGIN
// Restarts the sequence.
QV_API void randomSeed(unsigned seed);
// The next number, 0..RANDOM_MAX.
QV_API int randomNext(void);
// Where the sequence stands: randomSeed of it goes on from there.
QV_API unsigned randomState(void);
QV_EXTERN_C_END
