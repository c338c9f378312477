// The plain functions over the camera-animation classes.
#include "animflat.h"

#include <new>

#include "keyframe.h"
#include "motionspline.h"

namespace {

// Index to look-at mode.
const Keyframe::LookatMode kLookatModes[] = {Keyframe::Along, Keyframe::Anticipate, Keyframe::FixedDirection,
                                             Keyframe::FixedPoint};

}  // namespace

// Lets callers build and edit camera paths through opaque pointers, passing their arguments on to
// the methods of the spline and key classes. Creation uses the nothrow form of new, so a failed
// allocation of the object comes back as null instead of an exception. Pointers are used unchecked
// outside the two deletes, so a caller must test a new object for null before handing it on.
KeyframeSpline *keyframeSplineNew(void) { return new (std::nothrow) KeyframeSpline(); }

MotionSpline *motionSplineNew(void) { return new (std::nothrow) MotionSpline(); }

// Deletes a path or a timing curve through its base class, which requires Spline's destructor to
// be virtual.
void splineDelete(Spline *spline) { delete spline; }

void splineSetLooped(Spline *spline, int loop) { spline->SetLooped(loop); }

int splineIsLoop(const Spline *spline) { return spline->IsLoop(); }

int splineAdd(Spline *spline, int index, const float point[3]) { return spline->Add(index, point); }

int keyframeSplineAdd(KeyframeSpline *spline, int index, const float point[3], const Keyframe *key) {
  return spline->Add(index, point, key);
}

int splineDeletePoint(Spline *spline, int index) { return spline->Delete(index); }

int splineDeleteSelected(Spline *spline) { return spline->DeleteSelected(); }

void splineSetCoord(Spline *spline, int index, int axis, float value) { spline->SetCoord(index, axis, value); }

float splineGetCoord(const Spline *spline, int index, int axis) { return spline->GetCoord(index, axis); }

float splineGetSegmentLength(const Spline *spline, int knot) { return spline->GetLength(knot); }

Keyframe *keyframeSplineGetKeyframe(KeyframeSpline *spline, int index) { return spline->GetKeyframe(index); }

int keyframeSplineSetKeyframe(KeyframeSpline *spline, int index, const Keyframe *key) {
  return spline->SetKeyframe(index, key, 7);
}

Keyframe *keyframeNew(void) { return new (std::nothrow) Keyframe(); }

void keyframeDelete(Keyframe *key) { delete key; }

// Assigns over an existing key, so the destination must already be a constructed Keyframe and not
// raw memory.
Keyframe *keyframeCopy(Keyframe *destination, const Keyframe *source) {
  *destination = *source;
  return destination;
}

void lookatModeFromIndex(Keyframe *key, int index) {
  // The bound matches the four entries of the table and must change with it; index 2 gives
  // FixedDirection, while -1 or 4 leaves the key's mode as it was.
  if (index >= 0 && index < 4) key->SetLookatMode(kLookatModes[index]);
}

void keyframeSetFieldOfView(Keyframe *key, float degrees) { key->SetFieldOfView(degrees); }

void keyframeSetNear(Keyframe *key, float distance) { key->SetNear(distance); }

void keyframeSetFar(Keyframe *key, float distance) { key->SetFar(distance); }

void keyframeSetTarget(Keyframe *key, float x, float y, float z) { key->SetTarget(x, y, z); }

void keyframeGetView(const Keyframe *key, view *v) { key->GetView(v); }

void keyframeSetView(Keyframe *key, const view *v) { key->SetView(v); }
