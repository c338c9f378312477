// Navigation settings of a view (button modes, axes, window lock, speeds).
// The accessors return 1, or
// 0 for a null view (an output is then not written); `relative` adds.
#pragma once

#include <cstdint>

#include "qvapi.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Ids of the two mouse buttons.
enum { VIEW_BUTTON1 = 101, VIEW_BUTTON2 = 102 };

// Sets the mode of button id 101 or 102; 0 for any other id.
QV_API int viewSetButtonMode(view *v, int id, uint16_t mode);
// out = the mode of button id 101 or 102; any other id writes 0 and returns 0.
QV_API int viewGetButtonMode(const view *v, int id, int *out);
QV_API int viewSetNavAxes(view *v, uint16_t mask);
QV_API int viewGetNavAxes(const view *v, uint16_t *out);
// Takes 0 or 1 only; any other value returns 0 and keeps the lock.
QV_API int viewSetWindowLock(view *v, uint16_t locked);
QV_API int viewGetWindowLock(const view *v, uint16_t *out);
QV_API int viewSetMoveSpeed(view *v, float speed, int relative);
QV_API int viewGetMoveSpeed(const view *v, float *out);
QV_API int viewSetRotateSpeed(view *v, float speed, int relative);
QV_API int viewGetRotateSpeed(const view *v, float *out);

QV_EXTERN_C_END
