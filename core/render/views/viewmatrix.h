// Projection of a view: the OpenGL projection and model-view loads, with a
// sub-pixel jitter and an eye offset, and the same matrices without OpenGL
// (row vectors, p' = p x M). The offsets of the last load are module state
// that the matrix functions read, so that they match what OpenGL holds.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Loads the view into OpenGL's projection and model-view matrices with no
// offsets, leaving the model-view current. 1, 0 for a null view.
QV_API int viewLoadProjection(const view *v);
// The same with the window shifted by (px, py) pixels of the current viewport.
QV_API int viewLoadProjectionJitter(const view *v, float px, float py);
// The same, and for perspective views the eye moved by (ex, ey) model units
// across the line of sight, keeping points at the view distance in place.
QV_API int viewLoadProjectionOffset(const view *v, float px, float py, float ex, float ey);
// The pixel and eye offsets of the last load; any pointer may be null.
QV_API void viewGetJitter(float *px, float *py, float *ex, float *ey);
// The projection (frustum or orthographic) of the last load's window offsets.
// 1, 0 for a null view (m untouched).
QV_API int viewProjectionMatrix(const view *v, mat4 *m);
// World to eye: the center first, then the angles, then the pan (or the
// oblique shear of a parallel view). 1, 0 for a null view.
QV_API int viewModelMatrix(const view *v, mat4 *m);
// World to clip: viewModelMatrix x viewProjectionMatrix. 1, 0 for a null view.
QV_API int viewClipMatrix(const view *v, mat4 *m);
// The eye and a target at the view distance toward the center; for a parallel
// view a stand-in eye one model size back from the center, and the center as
// target. 1, 0 for a null view.
QV_API int viewGetEyeTarget(const view *v, vec3 *eye, vec3 *target);
// Moves the center by (dx, dy) along the eye's x and y axes; 0 for a null or
// parallel view or a singular model matrix (the view is then unchanged).
QV_API int viewPan(view *v, float dx, float dy);

QV_EXTERN_C_END
