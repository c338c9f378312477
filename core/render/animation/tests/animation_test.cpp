// The camera animation: its settings and ownership, and the views it gives
// at a time and at a key.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "animation.h"
#include "keyframe.h"
#include "motionspline.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

using Vec = std::array<float, 3>;
constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180;

// Near and far are derived from the field of view, so one number tells the keys apart in all three
// lens values: 40 gives near 0.4 and far 400. The twist comes in degrees and is stored in radians.
Keyframe key(Keyframe::LookatMode mode, float fieldOfView, float twistDegrees = 0) {
  Keyframe k;
  k.SetLookatMode(mode);
  k.SetFieldOfView(fieldOfView);
  k.SetNear(fieldOfView / 100);
  k.SetFar(fieldOfView * 10);
  k.SetTwist(twistDegrees * kDeg);
  return k;
}

// The append index is size + 2, which is 3n for n knots: 0 on an empty curve (size -2), 3 after
// one knot, 6 after two.
void append(KeyframeSpline *path, Vec at, const Keyframe &k) { path->Add(path->GetSize() + 2, at.data(), &k); }

// A two-knot timing curve, distance linear in time.
void linearMotion(MotionSpline *motion, float seconds, float distance) {
  // In a timing curve x is the time in seconds and y the distance travelled. The knots are
  // appended to what the curve already holds, so the callers pass a motion that is still empty.
  const float from[3] = {0, 0, 0}, to[3] = {seconds, distance, 0};
  motion->Add(motion->GetSize() + 2, from);
  motion->Add(motion->GetSize() + 2, to);
}

// GetView and GetKeyframeView fill in a view that exists already, and GetView keeps its aspect, so
// the tests start from an initialised one.
view perspective(float aspect = 1) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  viewSetAspect(&v, aspect, 0);
  return v;
}

// The eye has to be worked out, because the view's center is the point looked at and the eye lies
// `distance` away from it.
Vec eyeOf(const view &v) {
  vec3 eye, target;
  viewGetEyeTarget(&v, &eye, &target);
  return {eye.x, eye.y, eye.z};
}

// The unit viewing direction.
Vec sightOf(const view &v) {
  vec3 eye, target;
  viewGetEyeTarget(&v, &eye, &target);
  Vec d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  // Eye and target must differ, or this divides by zero; views from GetView have a distance of 1.
  float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float &c : d) c /= n;
  return d;
}

// The vector must not be zero; there is no guard for it.
Vec unit(Vec d) {
  float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float &c : d) c /= n;
  return d;
}

// Zoom is the cotangent of half the angle, so a zoom of 1 means 90 degrees.
float fieldOfViewOf(const view &v) { return 2 * std::atan(1 / v.zoom) / kDeg; }

void expectVec(const Vec &got, const Vec &want, float tolerance, const std::string &what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tolerance) << what << " axis " << k;
}

// The roll between two angles, folded into (-180, 180].
float angleDifference(float a, float b) {
  // fmod keeps the sign of a - b and leaves it between -360 and 360, so a single correction is
  // enough: -170 against 20 gives -190, which becomes 170.
  float d = std::fmod(a - b, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

}  // namespace

TEST(Animation, NewAnimationHasTheDefaults) {
  Animation a;
  EXPECT_EQ(a.GetFPS(), 30);
  EXPECT_EQ(a.GetStartTime(), 0);
  EXPECT_EQ(a.GetEndTime(), 0);
  EXPECT_EQ(a.GetUseMotion(0), 1);
  EXPECT_EQ(a.GetUseMotion(1), 0);
  EXPECT_EQ(a.GetCurrentMotion(), 0);
  ASSERT_NE(a.GetPath(), nullptr);
  EXPECT_EQ(a.GetPath()->GetNumControl(), 0);
  // The look-at curve belongs to the path; the animation hands out that same object and not a
  // second curve.
  EXPECT_EQ(a.GetLookat(), a.GetPath()->GetLookatSpline());
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(a.GetMotion(i), nullptr);
    EXPECT_EQ(a.GetMotion(i)->GetNumControl(), 0);
  }
}

TEST(Animation, AccessorsAndMotionIndices) {
  Animation a;
  a.SetCurrentMotion(1);
  // Index -1 stands for the current motion.
  EXPECT_EQ(a.GetMotion(-1), a.GetMotion(1));
  EXPECT_NE(a.GetMotion(0), a.GetMotion(1));
  EXPECT_EQ(a.GetMotion(2), nullptr);
  a.SetCurrentMotion(5);
  // An out-of-range current motion is not replaced by a valid one: asking for it through -1 gives
  // null.
  EXPECT_EQ(a.GetMotion(-1), nullptr);
  a.ToggleUseMotion(0);
  a.ToggleUseMotion(1);
  EXPECT_EQ(a.GetUseMotion(0), 0);
  EXPECT_EQ(a.GetUseMotion(1), 1);
  // There are two motions, so toggling index 7 must have no effect that GetUseMotion can see.
  a.ToggleUseMotion(7);
  EXPECT_EQ(a.GetUseMotion(7), 0);
}

namespace {
// Does nothing, as the test compares only its address.
void progress(float) {}
}  // namespace

TEST(Animation, ProgressSettingsNeedAFunctionAndUpdates) {
  struct Case {
    const char *name;
    AnimationProgressFn callback;
    int updates;
    AnimationProgressFn expected;
    int expectedUpdates;
  } cases[] = {
      {"both", progress, 4, progress, 4},
      {"no updates", progress, 0, nullptr, 0},
      {"no function", nullptr, 4, nullptr, 0},
  };
  for (const Case &c : cases) {
    // Each case starts from a valid setting with 9 updates, so a half-filled one has to clear both
    // values and not merely leave the old ones standing.
    Animation::SetIOCallback(progress, 9);
    Animation::SetIOCallback(c.callback, c.updates);
    EXPECT_EQ(Animation::GetIOCallback(), c.expected) << c.name;
    EXPECT_EQ(Animation::GetIOUpdates(), c.expectedUpdates) << c.name;
  }
  // The callback is static, shared by all animations, and would otherwise carry over into later
  // tests.
  Animation::SetIOCallback(nullptr, 0);
}

TEST(Animation, CopiesAreDeep) {
  Animation a;
  append(a.GetPath(), {0, 0, 0}, Keyframe());
  linearMotion(a.GetMotion(0), 4, 1);
  a.SetFPS(12);
  a.SetEndTime(4);
  Animation copy(a);
  Animation assigned;
  assigned = a;
  Animation &same = assigned;  // through a reference, so that clang does not refuse a self-assignment
  // Assigning to itself must leave the curves and settings intact; the loop below checks the
  // contents afterwards.
  assigned = same;
  for (Animation *other : {&copy, &assigned}) {
    EXPECT_NE(other->GetPath(), a.GetPath());
    EXPECT_NE(other->GetMotion(0), a.GetMotion(0));
    EXPECT_EQ(other->GetPath()->GetNumControl(), 1);
    EXPECT_EQ(other->GetMotion(0)->GetNumControl(), 2);
    EXPECT_EQ(other->GetFPS(), 12);
    EXPECT_EQ(other->GetEndTime(), 4);
  }
  // Growing the copy's path must not reach the source, which still has its one knot.
  append(copy.GetPath(), {1, 0, 0}, Keyframe());
  EXPECT_EQ(a.GetPath()->GetNumControl(), 1);
}

// A straight path along +y through three keys, the eye at 2 units a second.
class StraightPath : public ::testing::Test {
 protected:
  // 20 units in 10 seconds puts the eye on the knots at 0, 5 and 10 seconds, as the knots are 10
  // units apart.
  void SetUp() override {
    append(a.GetPath(), {0, 0, 0}, key(Keyframe::Along, 40));
    append(a.GetPath(), {0, 10, 0}, key(Keyframe::Along, 60));
    append(a.GetPath(), {0, 20, 0}, key(Keyframe::Along, 80));
    linearMotion(a.GetMotion(0), 10, 20);
  }
  Animation a;
};

TEST_F(StraightPath, ViewsAtKeyTimesAreTheKeys) {
  struct Case {
    float time;
    Vec eye;
    float fieldOfView;
  } cases[] = {{0, {0, 0, 0}, 40}, {5, {0, 10, 0}, 60}, {10, {0, 20, 0}, 80}};
  for (const Case &c : cases) {
    view v = perspective();
    a.GetView(c.time, &v);
    const std::string what = "time " + std::to_string(c.time);
    expectVec(eyeOf(v), c.eye, 1e-3f, what + " eye");
    expectVec(sightOf(v), {0, 1, 0}, 1e-4f, what + " direction");
    EXPECT_NEAR(fieldOfViewOf(v), c.fieldOfView, 1e-3) << what;
    EXPECT_NEAR(v.nearClip, c.fieldOfView / 100, 1e-5) << what;
    EXPECT_NEAR(v.farClip, c.fieldOfView * 10, 1e-3) << what;
    // Azimuth 0 with inclination 90 is the level view along +y, the path's own direction.
    EXPECT_NEAR(v.azimuth, 0, 1e-3) << what;
    EXPECT_NEAR(v.inclination, 90, 1e-3) << what;
    EXPECT_NEAR(v.twist, 0, 1e-3) << what;
  }
}

TEST_F(StraightPath, LensFollowsTheSplineParameterNotTheArcLength) {
  // The handles lie on the knots: the parameter runs slower than the arc
  // near the knots, so at a quarter of the first segment u is well above 1/4.
  view v = perspective();
  // At 2 units a second this is 2.5 units along a 10-unit segment. The position there is 10(3u² -
  // 2u³), so u is about 0.326 and the field of view about 46.5, where blending by arc length would
  // give 45.
  a.GetView(1.25f, &v);
  int seg;
  float u;
  a.GetPath()->GetParameter(2.5f, &seg, &u);
  ASSERT_EQ(seg, 0);
  // Makes sure that u is far enough from 1/4 for the checks below to tell the two ways of blending
  // apart.
  ASSERT_GT(u, 0.3f);
  EXPECT_NEAR(fieldOfViewOf(v), 40 * (1 - u) + 60 * u, 1e-3);
  EXPECT_NEAR(v.nearClip, 0.4f * (1 - u) + 0.6f * u, 1e-5);
  expectVec(eyeOf(v), {0, 2.5f, 0}, 1e-2f, "eye at a quarter");
}

TEST_F(StraightPath, ViewIsPerspectiveWithItsOwnAspect) {
  view v = perspective(2);
  // The kind is made wrong on purpose, so that GetView has to set it, while the aspect and the
  // move speed must come through unchanged.
  v.kind = VIEW_KIND_PARALLEL;
  v.foreshortening = 7;
  v.intersectionAngle = 30;
  v.moveSpeed = 3;
  a.GetView(2, &v);
  EXPECT_EQ(v.kind, VIEW_KIND_PERSPECTIVE);
  EXPECT_EQ(v.distance, 1);
  EXPECT_EQ(v.pan.x, 0);
  EXPECT_EQ(v.pan.y, 0);
  EXPECT_EQ(v.pan.z, 0);
  EXPECT_EQ(v.aspect, 2);
  EXPECT_EQ(v.moveSpeed, 3);
  // The window's height follows from its width and the aspect of 2.
  EXPECT_NEAR(v.window[VIEW_YMAX], v.window[VIEW_XMAX] / 2, 1e-7);
}

TEST(AnimationView, FollowsACurvedPathBetweenKeys) {
  Animation a;
  KeyframeSpline *path = a.GetPath();
  append(path, {0, 0, 0}, key(Keyframe::Along, 50));
  append(path, {10, 10, 0}, key(Keyframe::Along, 50));
  append(path, {20, 0, 5}, key(Keyframe::Along, 50));
  const float handle[3] = {6, 0, 0};
  // Point 1 is the outgoing handle of knot 0; moving it off the knot bends the first segment and
  // makes the curve leave along +x.
  path->Move(1, handle);
  // The length is read after the handle has moved, since the move changes it; the motion then ends
  // exactly at the end of the path.
  linearMotion(a.GetMotion(0), 8, path->GetLength());
  for (float time : {0.5f, 2.0f, 3.7f, 6.1f}) {
    view v = perspective();
    a.GetView(time, &v);
    int seg;
    float u, at[3], tangent[3];
    // The expected view is built by hand along the same chain: time to distance, distance to
    // segment and parameter, then the point and the tangent there.
    path->GetParameter(a.GetMotion(0)->GetDistance(time), &seg, &u);
    path->GetValue(seg, u, at);
    path->GetTangent(seg, u, tangent);
    const std::string what = "time " + std::to_string(time);
    expectVec(eyeOf(v), {at[0], at[1], at[2]}, 1e-3f, what + " eye");
    expectVec(sightOf(v), {tangent[0], tangent[1], tangent[2]}, 1e-3f, what + " direction");
  }
}

namespace {

// An along key with a twist at the origin, then a key looking along +x (the
// matrix of azimuth -90, inclination 90) with its own roll, 10 units on +y.
void alongThenFixed(Animation &a, float twist0, float twist1) {
  append(a.GetPath(), {0, 0, 0}, key(Keyframe::Along, 50, twist0));
  Keyframe fixed = key(Keyframe::FixedDirection, 50);
  // The angles are azimuth, inclination and twist, in radians. Setting the corner to 1 makes m a
  // whole 4x4 rotation even if only its 3x3 part is filled in.
  float euler[3] = {-90 * kDeg, 90 * kDeg, twist1 * kDeg}, m[4][4] = {}, q[4];
  m[3][3] = 1;
  Animation::EulerToMatrix(euler, m);
  Animation::MatrixToQuaternion(m, q);
  // This key's roll is part of the quaternion, so it is given no twist of its own.
  fixed.SetOrientation(q);
  append(a.GetPath(), {0, 10, 0}, fixed);
  linearMotion(a.GetMotion(0), 1, 10);
}

}  // namespace

TEST(AnimationView, AlongThenFixedDirectionTurnsFromTangentToOrientation) {
  Animation a;
  alongThenFixed(a, 20, 10);
  view start = perspective(), end = perspective();
  a.GetView(0, &start);
  a.GetView(1, &end);
  expectVec(sightOf(start), {0, 1, 0}, 1e-4f, "start along the tangent");
  EXPECT_NEAR(angleDifference(start.twist, 20), 0, 1e-2) << "rolled by the first key's twist";
  expectVec(sightOf(end), {1, 0, 0}, 1e-4f, "end along the orientation");
  // Compared through angleDifference because -90 and 270 are the same azimuth.
  EXPECT_NEAR(angleDifference(end.azimuth, -90), 0, 1e-2);
  EXPECT_NEAR(end.inclination, 90, 1e-2);
  EXPECT_NEAR(angleDifference(end.twist, 10), 0, 1e-2);

  // Without rolls, half way by arc length the camera has turned half way.
  Animation level;
  // With both rolls zero the turn from +y to +x is 90 degrees about the vertical axis alone, so
  // its half is 45 degrees and both components are the root of 1/2.
  alongThenFixed(level, 0, 0);
  view middle = perspective();
  level.GetView(0.5f, &middle);
  expectVec(sightOf(middle), {std::sqrt(0.5f), std::sqrt(0.5f), 0}, 1e-3f, "half way");
}

TEST(AnimationView, AnticipatingKeysLookAtWhereTheEyeWillBe) {
  Animation a;
  KeyframeSpline *path = a.GetPath();
  Keyframe ahead = key(Keyframe::Anticipate, 50);
  ahead.SetAnticipateTime(0.5f);
  append(path, {0, 0, 0}, ahead);
  append(path, {10, 10, 0}, ahead);
  append(path, {20, 0, 0}, ahead);
  const float handle[3] = {5, 0, 0};
  path->Move(1, handle);
  linearMotion(a.GetMotion(0), 4, path->GetLength());
  // Half a second after the latest time is 3.1, still inside the 4-second motion, so the point
  // looked at stays short of the path's end.
  for (float time : {0.2f, 1.0f, 2.6f}) {
    view v = perspective();
    a.GetView(time, &v);
    Vec eye = eyeOf(v);
    int seg;
    float u, later[3];
    path->GetParameter(a.GetMotion(0)->GetDistance(time + 0.5f), &seg, &u);
    path->GetValue(seg, u, later);
    expectVec(sightOf(v), unit({later[0] - eye[0], later[1] - eye[1], later[2] - eye[2]}), 1e-3f,
              "time " + std::to_string(time));
  }
}

TEST(AnimationView, FixedPointLooksAtTheLookatCurve) {
  Animation a;
  KeyframeSpline *path = a.GetPath();
  Keyframe k0 = key(Keyframe::FixedPoint, 50), k1 = key(Keyframe::FixedPoint, 50);
  k0.SetTarget(5, 5, 0);
  k1.SetTarget(15, 5, 0);
  append(path, {0, 0, 0}, k0);
  append(path, {20, 0, 0}, k1);
  linearMotion(a.GetMotion(0), 1, 20);
  for (float time : {0.0f, 0.3f, 1.0f}) {
    view v = perspective();
    a.GetView(time, &v);
    Vec eye = eyeOf(v);
    int seg;
    float u, target[3];
    path->GetParameter(a.GetMotion(0)->GetDistance(time), &seg, &u);
    // The second motion is off by default, so the look-at curve is evaluated at the eye's own
    // segment and parameter and not at a distance of its own.
    a.GetLookat()->GetValue(seg, u, target);
    expectVec(sightOf(v), unit({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}), 1e-3f,
              "time " + std::to_string(time));
  }
}

TEST(AnimationView, StandingEyeBlendsByTheLookatCurve) {
  // The eye stands still while the look-at point moves on: the roll from
  // one key's twist to the other's follows the look-at curve.
  Animation a;
  KeyframeSpline *path = a.GetPath();
  Keyframe k0 = key(Keyframe::FixedPoint, 50, 0), k1 = key(Keyframe::FixedPoint, 50, 60);
  k0.SetTarget(-10, 10, 0);
  k1.SetTarget(10, 10, 0);
  // Both knots share one place, so the path has no length and the eye's distance cannot tell how
  // far the blend has come.
  append(path, {0, 0, 0}, k0);
  append(path, {0, 0, 0}, k1);
  linearMotion(a.GetMotion(0), 1, 0);
  // The look-at curve runs straight from x = -10 to x = 10, so 20 units cover it in one second;
  // its motion counts only once it is switched on below.
  linearMotion(a.GetMotion(1), 1, 20);
  a.ToggleUseMotion(1);
  for (float time : {0.0f, 0.25f, 0.5f, 1.0f}) {
    view v = perspective();
    a.GetView(time, &v);
    int seg;
    float u;
    a.GetLookat()->GetParameter(a.GetMotion(1)->GetDistance(time), &seg, &u);
    // GetParameter gives a point index while GetDistance takes a knot number, hence seg / 3. At
    // 0.25 seconds the distance is 5 of 20, so f is 0.25 and the twist 15 degrees.
    float f = a.GetLookat()->GetDistance(seg / 3, u) / a.GetLookat()->GetLength(1);
    const std::string what = "time " + std::to_string(time);
    EXPECT_NEAR(angleDifference(v.twist, 60 * f), 0, 0.05) << what;
    float target[3];
    a.GetLookat()->GetValue(seg, u, target);
    // The eye is at the origin, so the target's coordinates are already the direction.
    expectVec(sightOf(v), unit({target[0], target[1], target[2]}), 1e-3f, what);
  }
}

TEST(AnimationView, KeyframeViewsAndRefusedIndices) {
  Animation a;
  KeyframeSpline *path = a.GetPath();
  Keyframe fixedPoint = key(Keyframe::FixedPoint, 70, 30);
  fixedPoint.SetTarget(10, 13, 4);
  append(path, {0, 0, 0}, key(Keyframe::Along, 40));
  append(path, {10, 0, 0}, fixedPoint);
  append(path, {20, 0, 0}, key(Keyframe::Along, 80));

  view v = perspective(), untouched = v;
  // Three knots occupy points 0, 3 and 6: 1, 2 and 4 are handles, 9 lies past the end and -3
  // before the start. A refused index must leave the view untouched, which the byte comparison
  // checks.
  for (int index : {1, 2, 4, 9, -3}) {
    EXPECT_EQ(a.GetKeyframeView(index, &v), 0) << index;
    EXPECT_EQ(std::memcmp(&v, &untouched, sizeof v), 0) << index;
  }
  // The middle key looks from (10, 0, 0) to (10, 13, 4), an offset of (0, 13, 4) with length √185
  // = 13.6015. The outer two follow the path, which runs along +x.
  struct Case {
    int index;
    float fieldOfView;
    Vec eye, sight;
  } cases[] = {
      {0, 40, {0, 0, 0}, {1, 0, 0}},
      {3, 70, {10, 0, 0}, {0, 13.0f / 13.6015f, 4 / 13.6015f}},
      {6, 80, {20, 0, 0}, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    view kv = perspective();
    ASSERT_EQ(a.GetKeyframeView(c.index, &kv), 1) << c.index;
    EXPECT_NEAR(fieldOfViewOf(kv), c.fieldOfView, 1e-3) << c.index;
    expectVec(eyeOf(kv), c.eye, 1e-3f, "key " + std::to_string(c.index));
    expectVec(sightOf(kv), c.sight, 1e-3f, "key " + std::to_string(c.index));
  }
  view kv = perspective();
  a.GetKeyframeView(3, &kv);
  // A key with a fixed point keeps its real target as the center and the true distance to it,
  // unlike GetView, whose distance is 1.
  EXPECT_NEAR(kv.center.y, 13, 1e-4);
  EXPECT_NEAR(kv.distance, 13.6015f, 1e-3);
  EXPECT_NEAR(kv.twist, 30, 1e-3);
}

TEST(AnimationView, EmptyAndSingleKnotPathsGiveAView) {
  Animation empty;
  view v = perspective();
  // With no knots and an empty motion the view falls back to 45 degrees and an eye at the origin,
  // whatever the time.
  empty.GetView(3, &v);
  EXPECT_NEAR(fieldOfViewOf(v), 45, 1e-3);
  expectVec(eyeOf(v), {0, 0, 0}, 1e-5f, "empty");

  Animation single;
  append(single.GetPath(), {1, 2, 3}, key(Keyframe::Along, 70));
  single.GetView(0, &v);
  EXPECT_NEAR(fieldOfViewOf(v), 70, 1e-3);
  expectVec(eyeOf(v), {1, 2, 3}, 1e-4f, "single knot");
  // One knot makes no segment and so gives no tangent to look along; the direction is left open
  // here, but the angles must not become NaN or infinite.
  EXPECT_TRUE(std::isfinite(v.azimuth) && std::isfinite(v.inclination) && std::isfinite(v.twist));
}
