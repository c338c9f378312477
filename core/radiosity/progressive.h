// Progressive refinement: the step driver, its termination test, the
// iteration counter and the loop settings.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Steps completed; 0 after a reset, set from a solution file when one is read.
QV_API void radSetIterationCount(int n);
QV_API int radGetIterationCount(void);
// The number the next step will carry.
QV_API int radNextIterationNumber(void);

QV_EXTERN_C_END
