// Scaling a whole model: every coordinate multiplied by one factor.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Multiplies the focus points, top-level geometry and every block by the
// factor; a factor of exactly 0 does nothing.
QV_API void modelScale(model *m, float factor);
// The block part of the scaling in progress (nothing outside modelScale,
// for null, or for a block copied from another model).
QV_API void blockScale(block *b);

QV_EXTERN_C_END
