// Plain functions over the camera-animation classes, for callers that build
// camera paths without knowing the class layouts. Objects made by a New
// function belong to the caller until splineDelete or keyframeDelete. The
// functions check nothing: only the two deletes accept null.
#pragma once

#include "qvapi.h"

#ifdef __cplusplus
class Spline;
class KeyframeSpline;
class MotionSpline;
class Keyframe;
#else
typedef struct Spline Spline;
typedef struct KeyframeSpline KeyframeSpline;
typedef struct MotionSpline MotionSpline;
typedef struct Keyframe Keyframe;
#endif

struct view;

QV_EXTERN_C_BEGIN

// A new empty path with one default key slot; null when memory runs out.
QV_API KeyframeSpline *keyframeSplineNew(void);
// A new empty timing curve; null when memory runs out.
QV_API MotionSpline *motionSplineNew(void);
// Destroys any spline (a path with its keys and look-at curve); null ignored.
QV_API void splineDelete(Spline *spline);
QV_API void splineSetLooped(Spline *spline, int loop);
// 1 when closed.
QV_API int splineIsLoop(const Spline *spline);
// The spline's Add; 1, 0 for a refused index.
QV_API int splineAdd(Spline *spline, int index, const float point[3]);
// The path's keyed Add; 1, 0 for a refused index.
QV_API int keyframeSplineAdd(KeyframeSpline *spline, int index, const float point[3], const Keyframe *key);
// The spline's Delete and DeleteSelected; 1, 0 when refused.
QV_API int splineDeletePoint(Spline *spline, int index);
QV_API int splineDeleteSelected(Spline *spline);
QV_API void splineSetCoord(Spline *spline, int index, int axis, float value);
// The coordinate; 0 for an index or axis out of range.
QV_API float splineGetCoord(const Spline *spline, int index, int axis);
// Length of the segment ending at knot number k; 0 outside 1..n-1.
QV_API float splineGetSegmentLength(const Spline *spline, int knot);
// The key of a knot index; null for an index that is not a knot.
QV_API Keyframe *keyframeSplineGetKeyframe(KeyframeSpline *spline, int index);
// Copies the key into the knot and brings the look-at curve's knot, join and
// neighbouring handles to it; 1, 0 for an index that is not a knot.
QV_API int keyframeSplineSetKeyframe(KeyframeSpline *spline, int index, const Keyframe *key);

// A new key with the defaults; null when memory runs out.
QV_API Keyframe *keyframeNew(void);
// Null ignored.
QV_API void keyframeDelete(Keyframe *key);
// Copies source into destination; the destination.
QV_API Keyframe *keyframeCopy(Keyframe *destination, const Keyframe *source);
// Look-at mode of index 0..3 (Along, Anticipate, FixedDirection, FixedPoint);
// other indices change nothing.
QV_API void lookatModeFromIndex(Keyframe *key, int index);
QV_API void keyframeSetFieldOfView(Keyframe *key, float degrees);
QV_API void keyframeSetNear(Keyframe *key, float distance);
QV_API void keyframeSetFar(Keyframe *key, float distance);
QV_API void keyframeSetTarget(Keyframe *key, float x, float y, float z);
// Keyframe::GetView and Keyframe::SetView.
QV_API void keyframeGetView(const Keyframe *key, struct view *v);
QV_API void keyframeSetView(Keyframe *key, const struct view *v);

QV_EXTERN_C_END
