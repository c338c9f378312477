// The current OpenGL viewport as views use it: its size and bounds, and
// views made or fitted to its aspect.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Width + 1 and height + 1 of the current viewport (1 and 1 without a GL
// context); either pointer may be null.
QV_API void viewViewportSize(float *width, float *height);
// x, x + w, y, y + h of the current viewport (zeros without a GL context).
QV_API void viewViewportBounds(float *x0, float *x1, float *y0, float *y1);
// (width + 1) / (height + 1) of the current OpenGL viewport; 1 without a context.
QV_API float viewViewportAspect(void);
// viewInit, then the aspect of the current viewport (1 without a GL context);
// 0 when viewInit fails.
QV_API int viewInitForViewport(view *v, uint16_t projection, float size);
// viewSetAspect with the current viewport's aspect.
QV_API int viewSetAspectFromViewport(view *v);

QV_EXTERN_C_END
