// Display overlays drawn over a finished image: the analysis-grid values
// (a ring and a label per point) and the axes indicator of the view.
#pragma once

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Draws the analysis-grid values with the current projection; nothing when
// the grid is off or has no surface; labels only with a text callback.
QV_API void displayDrawGridValues(void);
// Draws the axes indicator for the view (perspective in a corner viewport,
// parallel as two strokes); the matrices and viewport are restored after.
QV_API void displayDrawAxes(const view *v);

QV_EXTERN_C_END
