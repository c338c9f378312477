// Accessors of the navigation settings that an interactive host changes.
#include "viewprops.h"

// The mode value itself is not checked; an unknown id leaves both buttons as they were.
int viewSetButtonMode(view *v, int id, uint16_t mode) {
  if (!v) return 0;
  if (id == VIEW_BUTTON1) v->button1Mode = mode;
  else if (id == VIEW_BUTTON2) v->button2Mode = mode;
  else return 0;
  return 1;
}

// A mode stored as 65535 comes out as -1, while 32767 and below come out unchanged.
int viewGetButtonMode(const view *v, int id, int *out) {
  if (!v || !out) return 0;
  // The modes are handed out sign-extended, as the host's 16-bit words were.
  if (id == VIEW_BUTTON1) *out = static_cast<int16_t>(v->button1Mode);
  else if (id == VIEW_BUTTON2) *out = static_cast<int16_t>(v->button2Mode);
  else {
    *out = 0;
    return 0;
  }
  return 1;
}

int viewSetNavAxes(view *v, uint16_t mask) {
  if (!v) return 0;
  v->navAxes = mask;
  return 1;
}

int viewGetNavAxes(const view *v, uint16_t *out) {
  if (!v || !out) return 0;
  *out = v->navAxes;
  return 1;
}

int viewSetWindowLock(view *v, uint16_t locked) {
  if (!v || locked > 1) return 0;
  v->windowLocked = locked;
  return 1;
}

int viewGetWindowLock(const view *v, uint16_t *out) {
  if (!v || !out) return 0;
  *out = v->windowLocked;
  return 1;
}

// No limit is applied, so a relative call can reach zero or go negative: 1.5 with -2 becomes -0.5.
// A speed of exactly 0 does not survive the 192-byte record, because viewRead turns it into 1.5.
int viewSetMoveSpeed(view *v, float speed, int relative) {
  if (!v) return 0;
  v->moveSpeed = relative ? v->moveSpeed + speed : speed;
  return 1;
}

int viewGetMoveSpeed(const view *v, float *out) {
  if (!v || !out) return 0;
  *out = v->moveSpeed;
  return 1;
}

// Works as viewSetMoveSpeed does, except that viewRead turns a stored 0 into 1.0.
int viewSetRotateSpeed(view *v, float speed, int relative) {
  if (!v) return 0;
  v->rotateSpeed = relative ? v->rotateSpeed + speed : speed;
  return 1;
}

int viewGetRotateSpeed(const view *v, float *out) {
  if (!v || !out) return 0;
  *out = v->rotateSpeed;
  return 1;
}
