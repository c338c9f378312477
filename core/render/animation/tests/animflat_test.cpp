// The plain functions: objects made and released on the heap, and calls
// forwarded to the classes through their virtual operations.
#include <gtest/gtest.h>

#include "animflat.h"
#include "keyframe.h"
#include "motionspline.h"
#include "view.h"

TEST(AnimationFunctions, LookatModeFromIndexMapsEachIndexToItsMode) {
  struct Case {
    int index;
    Keyframe::LookatMode mode;
  } cases[] = {{0, Keyframe::Along}, {1, Keyframe::Anticipate}, {2, Keyframe::FixedDirection},
               {3, Keyframe::FixedPoint}, {4, Keyframe::Anticipate}, {-1, Keyframe::Anticipate}};
  for (const Case &c : cases) {
    Keyframe *key = keyframeNew();
    ASSERT_NE(key, nullptr);
    // The key is first put in mode 1, Anticipate. For 4 and -1 that mode must survive, which is
    // why those rows expect it.
    lookatModeFromIndex(key, 1);
    lookatModeFromIndex(key, c.index);  // indices outside 0..3 change nothing
    EXPECT_EQ(key->GetLookatMode(), c.mode) << c.index;
    keyframeDelete(key);
  }
}

TEST(AnimationFunctions, KeysThroughThePlainSetters) {
  Keyframe *key = keyframeNew();
  keyframeSetFieldOfView(key, 90);
  keyframeSetNear(key, 1);
  keyframeSetFar(key, 50);
  keyframeSetTarget(key, 1, 2, 3);
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  keyframeGetView(key, &v);
  // The tangent of half of 90 degrees is 1, so the zoom comes out as 1.
  EXPECT_NEAR(v.zoom, 1.0f, 1e-6);
  EXPECT_EQ(v.nearClip, 1.0f);
  EXPECT_EQ(v.farClip, 50.0f);
  EXPECT_EQ(v.center.x, 1.0f);
  viewSetTwist(&v, 30, 0);
  keyframeSetView(key, &v);
  // The view takes the twist in degrees and the key holds radians: 30 degrees are about 0.5236.
  EXPECT_NEAR(key->GetTwist(), 30 * 3.14159265f / 180, 1e-5);
  Keyframe *copy = keyframeNew();
  // The copy goes into the first argument, which is also what is returned.
  EXPECT_EQ(keyframeCopy(copy, key), copy);
  EXPECT_EQ(copy->GetFieldOfView(), key->GetFieldOfView());
  EXPECT_EQ(copy->GetTarget()[2], 3.0f);
  keyframeDelete(copy);
  keyframeDelete(key);
  // Both delete functions must accept null.
  keyframeDelete(nullptr);
  splineDelete(nullptr);
}

TEST(AnimationFunctions, PathsAndTimingThroughThePlainCalls) {
  KeyframeSpline *path = keyframeSplineNew();
  MotionSpline *timing = motionSplineNew();
  ASSERT_NE(path, nullptr);
  ASSERT_NE(timing, nullptr);
  Keyframe *key = keyframeNew();
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {20, 0, 0};
  EXPECT_EQ(keyframeSplineAdd(path, 0, a, key), 1);
  EXPECT_EQ(keyframeSplineAdd(path, 3, b, key), 1);
  // New knots go in at multiples of three. Index 5 is a handle's place, so the call returns 0 and
  // adds nothing; the next knot still fits at 6.
  EXPECT_EQ(keyframeSplineAdd(path, 5, c, key), 0);
  EXPECT_EQ(keyframeSplineAdd(path, 6, c, key), 1);
  EXPECT_NEAR(splineGetSegmentLength(path, 1), 10.0f, 1e-4);
  // Segment 1 runs from the first knot to the second, 10 long. No segment ends at the first knot,
  // so number 0 has length 0.
  EXPECT_EQ(splineGetSegmentLength(path, 0), 0.0f);

  // A fixed target moves the look-at knot and its outgoing handle there.
  lookatModeFromIndex(key, 3);
  keyframeSetTarget(key, 5, 5, 0);
  EXPECT_EQ(keyframeSplineSetKeyframe(path, 3, key), 1);
  EXPECT_EQ(keyframeSplineGetKeyframe(path, 3)->GetLookatMode(), Keyframe::FixedPoint);
  // Index 2 is a handle, and handles have no key.
  EXPECT_EQ(keyframeSplineGetKeyframe(path, 2), nullptr);
  Spline *lookat = path->GetLookatSpline();
  for (int i : {3, 4})
    for (int axis = 0; axis < 2; axis++) EXPECT_EQ(splineGetCoord(lookat, i, axis), 5.0f) << i << axis;
  // The fixed target moves the look-at curve alone; the eye path's knot stays at 10.
  EXPECT_EQ(splineGetCoord(path, 3, 0), 10.0f);

  // Virtual calls reach the path's own operations.
  splineSetCoord(path, 6, 1, 2);
  EXPECT_EQ(splineGetCoord(lookat, 6, 1), 2.0f);
  splineSetLooped(path, 1);
  EXPECT_EQ(splineIsLoop(path), 1);
  EXPECT_EQ(lookat->IsLoop(), 1);
  EXPECT_EQ(splineDeletePoint(path, 3), 1);
  // Closing made four knots out of three, so deleting one leaves three, on the look-at curve as
  // well.
  EXPECT_EQ(lookat->GetNumControl(), 3);
  // Nothing is selected, so nothing is deleted and the result is 0.
  EXPECT_EQ(splineDeleteSelected(path), 0);

  EXPECT_EQ(splineAdd(timing, 0, a), 1);
  EXPECT_EQ(splineAdd(timing, 3, b), 1);
  // On a timing curve the first coordinate is time, so the end is the 10 of the second point.
  EXPECT_EQ(timing->GetEnd(), 10.0f);
  // The key was handed to several adds but still belongs to the caller, who deletes it apart from
  // the path.
  keyframeDelete(key);
  // Deleting through the base releases the keys and the look-at curve too
  // (the sanitizer build reports any leak).
  splineDelete(path);
  splineDelete(timing);
}
