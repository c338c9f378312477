// Mouse navigation and walking.
#include "viewnav.h"

#include <cmath>
#include <cstdint>

#include "geompi.h"
#include "geomvec.h"
#include "viewmatrix.h"
#include "viewport.h"
#include "viewprops.h"

namespace {

using qvgeom::kPi;
constexpr float kRadians = static_cast<float>(kPi / 180.0);

// The state of the drag in progress.
struct DragState {
  // Holding whole pixels, these compare equal to a new position only when that position is whole
  // too.
  int16_t lastX = 0, lastY = 0;  // pointer, truncated toward zero
  // The unit depends on the mode: degrees for orbit, radians for look, window units for shift,
  // center units for pan, and a share of the zoom factor or an exponent in ky alone.
  float kx = 0, ky = 0;          // per-pixel factors of the begin
  float lastAngle = 0;           // twist: the pointer's angle
  float centerX = 0, centerY = 0;  // zoom: the window centre at the begin
  int16_t beginY = 0;            // dolly: y at the begin
  // Kept for the whole drag, so each dolly step starts from the same geometry instead of from the
  // previous step's result.
  vec3 eye{}, target{}, offset{};  // dolly: eye, target, eye - target at the begin
};

// Until viewWalkSetup runs, the defaults mean no turn and a step of length 0.
struct WalkState {
  float cosTurn = 1, sinTurn = 0;
  float step = 0;
  float width = 0;
};

// One instance serves the whole process and does not record its view or mode. Each drag handler
// relies on the fields its own begin handler filled, so a begin must come first, with the same
// view and mode.
DragState drag;
WalkState walk;

// Converting through int first drops the fraction; positions must then fit 16 bits, that is -32768
// to 32767.
void storePointer(float x, float y) {
  drag.lastX = static_cast<int16_t>(static_cast<int>(x));
  drag.lastY = static_cast<int16_t>(static_cast<int>(y));
}

bool unmoved(float x, float y) { return x == drag.lastX && y == drag.lastY; }

// Turns the target about the vertical line through the eye.
void turnAboutEye(const vec3 &eye, vec3 *target, float cosA, float sinA) {
  float dx = target->x - eye.x, dy = target->y - eye.y;
  target->x = eye.x + dx * cosA - dy * sinA;
  target->y = eye.y + dy * cosA + dx * sinA;
}

// Passing the horizontal offset first makes 0 point up and 90 right. Each offset is divided by its
// own side, so the angle is that of the viewport stretched to a square: in 400 x 300, the point
// (300, 250) gives atan2(0.25, 0.333), about 36.9 degrees, not 45.
float pointerAngle(float x, float y, float width, float height) {
  return static_cast<float>(std::atan2((x - width / 2) / width, (y - height / 2) / height) * 180.0 /
                            kPi);
}

// ---- Begin handlers ----

int beginOrbit(view *v, float x, float y) {
  float width, height;
  viewViewportSize(&width, &height);
  // At a rotateSpeed of 1 the full width is a whole turn and the full height half a turn. For 400
  // x 300 that is -0.9 and 0.6 degrees per pixel.
  drag.kx = v->rotateSpeed * -360.0f / width;
  drag.ky = v->rotateSpeed * 180.0f / height;
  storePointer(x, y);
  return 1;
}

int beginTwist(view *, float x, float y) {
  float width, height;
  viewViewportSize(&width, &height);
  storePointer(x, y);
  // Twist has no per-pixel factor; it works from the change of this angle between steps.
  drag.lastAngle = pointerAngle(x, y, width, height);
  return 1;
}

int beginZoom(view *v, float x, float y) {
  float width, height;
  viewViewportSize(&width, &height);
  // With a moveSpeed of 1.5 and a height of 300, each pixel adds 0.005 to the zoom factor.
  drag.ky = v->moveSpeed / height;
  // Remembered because each zoom step scales the window about 0 and must then put its centre back
  // here.
  drag.centerX = (v->window[VIEW_XMIN] + v->window[VIEW_XMAX]) / 2;
  drag.centerY = (v->window[VIEW_YMIN] + v->window[VIEW_YMAX]) / 2;
  storePointer(x, y);
  return 1;
}

int beginWindowShift(view *v, float x, float y) {
  float width, height;
  viewViewportSize(&width, &height);
  // The factors are fixed here, so a window size changed during the drag does not alter the speed.
  drag.kx = (v->window[VIEW_XMAX] - v->window[VIEW_XMIN]) * v->moveSpeed / width;
  drag.ky = (v->window[VIEW_YMAX] - v->window[VIEW_YMIN]) * v->moveSpeed / height;
  storePointer(x, y);
  return 1;
}

int beginPan(view *v, float x, float y) {
  if (v->kind != VIEW_KIND_PERSPECTIVE) return 0;
  float width, height;
  viewViewportSize(&width, &height);
  // The window is measured at the near plane, while the center lies at the view distance, where
  // the same pixel spans distance / near times as much. With 20 and 4 the ratio is 5. Ratios below
  // 1 are raised to 1, so the pan does not slow down for close views.
  float ratio = v->distance / v->nearClip;
  float k = (ratio > 1.0f ? ratio : 1.0f) * v->moveSpeed;
  drag.kx = (v->window[VIEW_XMAX] - v->window[VIEW_XMIN]) * k / width;
  drag.ky = (v->window[VIEW_YMAX] - v->window[VIEW_YMIN]) * k / height;
  storePointer(x, y);
  return 1;
}

int beginDolly(view *v, float x, float y) {
  if (v->kind != VIEW_KIND_PERSPECTIVE) return 0;
  float width, height;
  viewViewportSize(&width, &height);
  viewGetEyeTarget(v, &drag.eye, &drag.target);
  drag.offset = vec3{drag.eye.x - drag.target.x, drag.eye.y - drag.target.y,
                     drag.eye.z - drag.target.z};
  // A drag over the whole height scales the offset by e^4.6, about 100.
  drag.ky = 4.6f / height;
  storePointer(x, y);
  // Must follow storePointer, so that the begin value is truncated in the same way as the later
  // ones.
  drag.beginY = drag.lastY;
  return 1;
}

int beginLook(view *v, float x, float y) {
  beginOrbit(v, x, y);
  // dragLook passes its angles to sin and cos, so the orbit's degrees become radians here.
  drag.kx *= kRadians;
  drag.ky *= kRadians;
  return 1;
}

// ---- Drag handlers ----

int dragOrbit(view *v, float x, float y) {
  int changed = 0;
  // The axes are handled separately. An axis masked out by navAxes leaves its last position alone
  // and does not count as a change.
  if ((v->navAxes & 1) && x != drag.lastX) {
    viewSetAzimuth(v, (x - drag.lastX) * drag.kx, 1);
    drag.lastX = static_cast<int16_t>(static_cast<int>(x));
    changed = 1;
  }
  if ((v->navAxes & 2) && y != drag.lastY) {
    viewSetInclination(v, (y - drag.lastY) * drag.ky, 1);
    drag.lastY = static_cast<int16_t>(static_cast<int>(y));
    changed = 1;
  }
  return changed;
}

int dragTwist(view *v, float x, float y) {
  if (unmoved(x, y)) return 0;
  float width, height;
  viewViewportSize(&width, &height);
  float angle = pointerAngle(x, y, width, height);
  // Crossing the jump at 180 degrees does no harm: from 179 to -179 the difference is -358, which
  // is the same turn as +2.
  viewSetTwist(v, angle - drag.lastAngle, 1);
  storePointer(x, y);
  drag.lastAngle = angle;
  return 1;
}

int dragZoom(view *v, float x, float y) {
  if (y == drag.lastY) {
    drag.lastX = static_cast<int16_t>(static_cast<int>(x));
    return 0;
  }
  // The factor is linear in the length of the step, so it depends on how the motion is split: 20
  // pixels at 0.005 give 1.10, two steps of 10 give 1.1025.
  float f = 1.0f + std::fabs(drag.lastY - y) * drag.ky;
  // The reciprocal makes a step down undo an equal step up.
  if (y > drag.lastY) f = 1.0f / f;
  viewSetZoom(v, f, 1);
  // The zoom scales the window about 0; bring its centre back.
  float cx = (v->window[VIEW_XMIN] + v->window[VIEW_XMAX]) / 2;
  float cy = (v->window[VIEW_YMIN] + v->window[VIEW_YMAX]) / 2;
  // viewPanWindow shifts the window against its arguments, so passing the drift of the centre
  // removes it.
  viewPanWindow(v, cx - drag.centerX, cy - drag.centerY, 1);
  storePointer(x, y);
  return 1;
}

int dragWindowShift(view *v, float x, float y) {
  // The lock is tested at each step because the begin handler accepts a locked view.
  if (v->windowLocked || unmoved(x, y)) return 0;
  viewPanWindow(v, (x - drag.lastX) * drag.kx, (y - drag.lastY) * drag.ky, 1);
  storePointer(x, y);
  return 1;
}

int dragPan(view *v, float x, float y) {
  if (v->kind != VIEW_KIND_PERSPECTIVE || unmoved(x, y)) return 0;
  viewPan(v, (x - drag.lastX) * drag.kx, (y - drag.lastY) * drag.ky);
  storePointer(x, y);
  return 1;
}

int dragDolly(view *v, float x, float y) {
  if (v->kind != VIEW_KIND_PERSPECTIVE) return 0;
  int result = 0;
  if (y != drag.lastY) {
    // Measured from the begin of the drag, so that returning restores the view.
    float s = std::exp(drag.ky * (y - drag.beginY));
    vec3 eye{drag.target.x + drag.offset.x * s, drag.target.y + drag.offset.y * s,
             drag.target.z + drag.offset.z * s};
    // The target trails the eye by the unscaled offset, so both slide along the sight line and the
    // distance stays as it was. At s = 1 this gives the eye and target of the begin.
    vec3 target{eye.x - drag.offset.x, eye.y - drag.offset.y, eye.z - drag.offset.z};
    result = viewSetEyeTarget(v, &eye, &target);
    drag.lastY = static_cast<int16_t>(static_cast<int>(y));
  }
  drag.lastX = static_cast<int16_t>(static_cast<int>(x));
  return result;
}

int dragLook(view *v, float x, float y) {
  if (unmoved(x, y)) return 0;
  vec3 eye, target;
  // Both turns below act on this one target, and the view is written once at the end.
  viewGetEyeTarget(v, &eye, &target);
  bool changed = false;
  if ((v->navAxes & 1) && x != drag.lastX) {
    float a = (x - drag.lastX) * drag.kx;
    turnAboutEye(eye, &target, std::cos(a), std::sin(a));
    drag.lastX = static_cast<int16_t>(static_cast<int>(x));
    changed = true;
  }
  if ((v->navAxes & 2) && y != drag.lastY) {
    float b = (y - drag.lastY) * drag.ky;
    vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float h = std::sqrt(d.x * d.x + d.y * d.y);
    // Rotates the pair (horizontal length, height) by b in the upright plane through the sight
    // line. A level line of length 20 tilted by 18 degrees becomes about 19.02 across and 6.18 up,
    // still 20 long.
    float tilted = h * std::cos(b) - d.z * std::sin(b);
    target.z = eye.z + h * std::sin(b) + d.z * std::cos(b);
    // A vertical sight line has no heading to scale, and dividing by h would fail; then only the
    // height changes.
    if (h > 0.0f) {
      target.x = eye.x + d.x / h * tilted;
      target.y = eye.y + d.y / h * tilted;
    }
    drag.lastY = static_cast<int16_t>(static_cast<int>(y));
    changed = true;
  }
  if (!changed) return 0;
  return viewSetEyeTarget(v, &eye, &target);
}

// Pairs the handlers of one mode; both pointers are called without a null check, so an entry needs
// both.
struct NavMode {
  int mode;
  int (*begin)(view *, float, float);
  int (*drag)(view *, float, float);
};

const NavMode kNavModes[] = {
    {VIEW_NAV_ORBIT, beginOrbit, dragOrbit},
    {VIEW_NAV_TWIST, beginTwist, dragTwist},
    {VIEW_NAV_ZOOM, beginZoom, dragZoom},
    {VIEW_NAV_WINDOW_SHIFT, beginWindowShift, dragWindowShift},
    {VIEW_NAV_PAN, beginPan, dragPan},
    {VIEW_NAV_DOLLY, beginDolly, dragDolly},
    {VIEW_NAV_LOOK, beginLook, dragLook},
};

// Returns a pointer into the static table, or null for a number without an entry, which both
// callers turn into a result of 0.
const NavMode *findMode(int mode) {
  for (const NavMode &m : kNavModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

}  // namespace

int viewNavBegin(view *v, int buttons, float x, float y) {
  if (!v) return 0;
  // `buttons` is a mask and button 1 wins: with both held, a value of 3 uses button1Mode.
  const NavMode *mode = findMode((buttons & 1) ? v->button1Mode : v->button2Mode);
  return mode ? mode->begin(v, x, y) : 0;
}

int viewNavDrag(view *v, int button, float x, float y) {
  if (!v) return 0;
  int modeNumber;
  // Unlike the begin, this takes a button number. The caller must name the button whose mode the
  // drag began with, since the stored factors belong to that mode.
  if (button == 1) modeNumber = v->button1Mode;
  else if (button == 2) modeNumber = v->button2Mode;
  else return 0;
  const NavMode *mode = findMode(modeNumber);
  return mode ? mode->drag(v, x, y) : 0;
}

int viewWalkSetup(view *, float degrees, float step, float width, float) {
  float angle = degrees * kRadians;
  // Sine and cosine are computed once here; the steps reuse them, with the sine negated for a
  // right turn.
  walk.cosTurn = std::cos(angle);
  walk.sinTurn = std::sin(angle);
  walk.step = step;
  walk.width = width;
  return 1;
}

int viewWalkStep(view *v, float x) {
  if (!v) return 0;
  vec3 eye, target;
  viewGetEyeTarget(v, &eye, &target);
  // The turn comes first, so the step already follows the new direction. A positive angle is
  // counterclockwise seen from above, which is left.
  if (x < walk.width * 0.3333f) turnAboutEye(eye, &target, walk.cosTurn, walk.sinTurn);
  else if (x > walk.width * 0.666f) turnAboutEye(eye, &target, walk.cosTurn, -walk.sinTurn);
  vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  // Unit length makes the step independent of the view distance. The direction keeps its vertical
  // part, so a tilted view climbs or sinks.
  geomVec3Normalize(&d);
  d = vec3{d.x * walk.step, d.y * walk.step, d.z * walk.step};
  eye = vec3{eye.x + d.x, eye.y + d.y, eye.z + d.z};
  target = vec3{target.x + d.x, target.y + d.y, target.z + d.z};
  return viewSetEyeTarget(v, &eye, &target);
}
