// Keyframe with its views, and the eye path that keeps its look-at curve in
// step with its knots and keys.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "animation.h"
#include "keyframe.h"
#include "view.h"

namespace {

using Point = std::array<float, 3>;
constexpr float kKeyPi = 3.14159265358979f;

// An index out of range reads as 0 on each axis, so a missing point would pass as the origin.
// Check the size first wherever (0, 0, 0) is the expected answer.
Point keyAt(const Spline &s, int i) { return {s.GetCoord(i, 0), s.GetCoord(i, 1), s.GetCoord(i, 2)}; }

void expectKeyPoint(const Point &got, const Point &want, const char *what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-5) << what << " axis " << k;
}

// A key in FixedPoint mode makes a KeyframeSpline put the look-at knot on this target instead of
// on the path's own knot, which is what the path tests below use it for.
Keyframe fixedAt(float x, float y, float z) {
  Keyframe k;
  k.SetLookatMode(Keyframe::FixedPoint);
  k.SetTarget(x, y, z);
  return k;
}

view keyPerspective() {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  return v;
}

}  // namespace

TEST(Keyframe, DefaultKeyGivesAStraightDownView) {
  Keyframe k;
  EXPECT_EQ(k.GetLookatMode(), Keyframe::Along);
  EXPECT_EQ(k.IsBanking(), 0);
  view v = keyPerspective();
  // Set to something other than perspective beforehand, so that the check below can only pass if
  // GetView writes the projection itself.
  v.projection = VIEW_TOP;
  k.GetView(&v);
  EXPECT_EQ(v.projection, VIEW_PERSPECTIVE);
  // Zoom is 1 / tan(fov / 2). The default key has a field of view of 45 degrees, and 1 / tan(22.5
  // degrees) = 2.4142136. The window's half width is then the near distance over the zoom, 0.1 /
  // 2.4142136 = 0.0414.
  EXPECT_NEAR(v.zoom, 2.4142136f, 1e-5);
  EXPECT_NEAR(v.nearClip, 0.1f, 1e-7);
  EXPECT_NEAR(v.farClip, 100.0f, 1e-5);
  EXPECT_NEAR(v.window[VIEW_XMAX], 0.1f / 2.4142136f, 1e-6);
  EXPECT_NEAR(v.azimuth, 0, 1e-5);
  EXPECT_NEAR(v.inclination, 0, 1e-5);
  EXPECT_NEAR(v.twist, 0, 1e-5);
}

TEST(Keyframe, ViewsRoundTripThroughKeys) {
  struct Case {
    float azimuth, inclination, twist, zoom, nearClip, farClip;
  } cases[] = {{30, 60, 20, 1.5f, 0.5f, 80}, {200, 120, 0, 1, 1, 10}, {90, 45, 350, 3, 0.2f, 40}};
  for (const Case &c : cases) {
    view v = keyPerspective();
    v.azimuth = c.azimuth;
    v.inclination = c.inclination;
    v.twist = c.twist;
    v.zoom = c.zoom;
    v.nearClip = c.nearClip;
    v.farClip = c.farClip;
    Keyframe k;
    k.SetView(&v);
    // The inverse of the zoom formula, in degrees: zoom 1 gives 2 * atan(1) = 90, zoom 1.5 gives
    // about 67.4.
    EXPECT_NEAR(k.GetFieldOfView(), 2 * std::atan(1 / c.zoom) * 180 / kKeyPi, 1e-4) << c.azimuth;
    // Views hold degrees, keys hold radians. A twist of 350 has to come back as 6.109 and not as
    // the equivalent -0.175, so the key must keep the given turn unwrapped.
    EXPECT_NEAR(k.GetTwist(), c.twist * kKeyPi / 180, 1e-5) << c.azimuth;
    view back = keyPerspective();
    // Set after SetView so that the center read back below is known to come from the key's target.
    k.SetTarget(1, 2, 3);
    k.GetView(&back);
    EXPECT_NEAR(back.azimuth, c.azimuth, 1e-3) << c.azimuth;
    EXPECT_NEAR(back.inclination, c.inclination, 1e-3) << c.azimuth;
    // GetView may answer with an equivalent angle: -10 for 350 differs by -360, whose remainder is
    // 0.
    EXPECT_NEAR(std::remainder(back.twist - c.twist, 360.0f), 0, 1e-3) << c.azimuth;
    EXPECT_NEAR(back.zoom, c.zoom, 1e-4) << c.azimuth;
    EXPECT_EQ(back.nearClip, c.nearClip);
    EXPECT_EQ(back.farClip, c.farClip);
    expectKeyPoint({back.center.x, back.center.y, back.center.z}, {1, 2, 3}, "center");
  }
}

TEST(Keyframe, TwistAndOrientationAgree) {
  struct Case {
    float twist;
  } cases[] = {{0.4f}, {-1.0f}, {1.2f}};
  for (const Case &c : cases) {
    Keyframe k;
    // The angles are azimuth, inclination and roll in radians. The matrix has to start as the
    // identity because EulerToMatrix fills only the upper 3x3 part.
    float e[3] = {0.5f, 1.0f, 0.1f}, m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, q[4];
    Animation::EulerToMatrix(e, m);
    Animation::MatrixToQuaternion(m, q);
    k.SetOrientation(q);
    // SetOrientation also refreshes the twist, here to the roll of 0.1 contained in the
    // quaternion.
    EXPECT_NEAR(k.GetTwist(), 0.1f, 1e-5);
    k.SetTwist(c.twist);
    // Exact equality holds because the twist is handed back as it was given, not recomputed from
    // the quaternion.
    EXPECT_EQ(k.GetTwist(), c.twist);
    Animation::QuaternionToMatrix(k.GetOrientation(), m);
    Animation::MatrixToEuler(m, e);
    // SetTwist must rewrite the quaternion too, replacing the roll and leaving azimuth and
    // inclination alone. The twists in the table stay within pi/2 either way, since MatrixToEuler
    // folds larger rolls and the comparison would fail.
    EXPECT_NEAR(e[2], c.twist, 1e-4);
    EXPECT_NEAR(e[0], 0.5f, 1e-4);
    EXPECT_NEAR(e[1], 1.0f, 1e-4);
  }
}

TEST(Keyframe, UpdateTargetKeepsTheDistanceOnTheLineOfSight) {
  struct Case {
    const char *name;
    Point target;
    float azimuth, inclination;
    Point expected;
  } cases[] = {
      {"horizontal along +y", {3, 4, 0}, 0, 90, {0, 5, 0}},
      {"straight down", {0, 0, 2}, 0, 0, {0, 0, -2}},
      {"along -x", {0, 0, 1}, 90, 90, {-1, 0, 0}},
      {"on the eye: distance 1", {0, 0, 0}, 0, 90, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    Keyframe k;
    k.SetTarget(c.target.data());
    view v = keyPerspective();
    v.azimuth = c.azimuth;
    v.inclination = c.inclination;
    const float eye[3] = {0, 0, 0};
    // The new target is the eye plus the old eye-to-target distance times the viewing direction.
    // For target (3, 4, 0) the distance is 5, and azimuth 0 with inclination 90 looks along +y,
    // giving (0, 5, 0). A target on the eye has no distance to keep, so 1 is used.
    k.UpdateTarget(eye, &v);
    expectKeyPoint({k.GetTarget()[0], k.GetTarget()[1], k.GetTarget()[2]}, c.expected, c.name);
  }
}

TEST(KeyframeSpline, KeyedAddsGrowKeysAndTheLookatCurve) {
  KeyframeSpline path;
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {20, 0, 0};
  Keyframe wide;
  wide.SetFieldOfView(90);
  // An empty path has size -2, so the append index, size + 2, is 0. Index 2 is refused and must
  // leave neither a knot nor a key behind, or the next Add would not land on knot 0.
  ASSERT_EQ(path.Add(2, a, &wide), 0);
  ASSERT_EQ(path.Add(0, a, &wide), 1);
  Keyframe fixed = fixedAt(5, 5, 5);
  ASSERT_EQ(path.Add(3, b, &fixed), 1);
  // Without a key the new knot gets a default one, which shows below as a field of view of 45.
  ASSERT_EQ(path.AddQuick(6, c, nullptr), 1);
  // Fetched once and read after all later edits, so the path has to change this same spline in
  // place.
  Spline *lookat = path.GetLookatSpline();
  ASSERT_EQ(lookat->GetSize(), 7);
  expectKeyPoint(keyAt(*lookat, 0), {0, 0, 0}, "lookat follows");
  expectKeyPoint(keyAt(*lookat, 3), {5, 5, 5}, "lookat at the fixed target");
  expectKeyPoint(keyAt(*lookat, 6), {20, 0, 0}, "lookat follows");
  EXPECT_EQ(path.GetKeyframe(0)->GetFieldOfView(), 90.0f);
  EXPECT_EQ(path.GetKeyframe(3)->GetLookatMode(), Keyframe::FixedPoint);
  EXPECT_EQ(path.GetKeyframe(6)->GetFieldOfView(), 45.0f);
  // Keys are addressed by the point index of their knot: 4 is a handle and 9 lies past the end,
  // and both give null.
  EXPECT_EQ(path.GetKeyframe(4), nullptr);
  EXPECT_EQ(path.GetKeyframe(9), nullptr);

  // Moving the fixed knot leaves the look-at curve; the others drag it.
  const float moved[3] = {10, 3, 0};
  path.Move(3, moved);
  expectKeyPoint(keyAt(*lookat, 3), {5, 5, 5}, "fixed stays");
  const float first[3] = {0, 1, 0};
  path.Move(0, first);
  expectKeyPoint(keyAt(*lookat, 0), {0, 1, 0}, "follows the move");
  path.SetCoord(6, 2, 4);
  expectKeyPoint(keyAt(*lookat, 6), {20, 0, 4}, "follows the coordinate");

  // Inserting in front moves the keys up.
  Keyframe narrow;
  narrow.SetFieldOfView(20);
  ASSERT_EQ(path.Add(3, b, &narrow), 1);
  // The new knot takes index 3 with its own key, and the fixed key moves with its knot from 3 to
  // 6.
  EXPECT_EQ(path.GetKeyframe(3)->GetFieldOfView(), 20.0f);
  EXPECT_EQ(path.GetKeyframe(6)->GetLookatMode(), Keyframe::FixedPoint);
  EXPECT_EQ(lookat->GetSize(), 10);
}

TEST(KeyframeSpline, DeletingKnotsDeletesTheirKeys) {
  KeyframeSpline path;
  for (int n = 0; n < 4; n++) {
    const float p[3] = {10.0f * n, 0, 0};
    Keyframe k;
    k.SetFieldOfView(10.0f * (n + 1));
    path.Add(path.GetSize() + 2, p, &k);
  }
  // The fields of view are 10, 20, 30, 40 at knots 0, 3, 6, 9. Removing knot 3 leaves 10, 30, 40,
  // so the key of 30 slides down to index 3.
  ASSERT_EQ(path.Delete(3), 1);
  EXPECT_EQ(path.GetKeyframe(3)->GetFieldOfView(), 30.0f);
  EXPECT_EQ(path.GetLookatSpline()->GetSize(), 7);
  path.ToggleSelection(0);
  path.ToggleSelection(6);
  // Knots 0 and 6 now hold 10 and 40. Both go in one call, and keys and look-at knots must drop
  // the same entries, which leaves 30 and the look-at knot at x = 20.
  ASSERT_EQ(path.DeleteSelected(), 1);
  EXPECT_EQ(path.GetSize(), 1);
  EXPECT_EQ(path.GetKeyframe(0)->GetFieldOfView(), 30.0f);
  EXPECT_EQ(path.GetLookatSpline()->GetSize(), 1);
  expectKeyPoint(keyAt(*path.GetLookatSpline(), 0), {20, 0, 0}, "kept lookat knot");
  EXPECT_EQ(path.DeleteSelected(), 0);
}

TEST(KeyframeSpline, JoinsFollowExceptAtFixedKeys) {
  KeyframeSpline path;
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {20, 0, 0};
  Keyframe fixed = fixedAt(1, 1, 1);
  path.Add(0, a, nullptr);
  path.Add(3, b, nullptr);
  path.Add(6, c, &fixed);
  ASSERT_EQ(path.ToggleJoined(3), 1);
  EXPECT_EQ(path.IsJoined(3), 0);
  EXPECT_EQ(path.GetLookatSpline()->IsJoined(3), 0);
  ASSERT_EQ(path.SetJoined(6, 0), 1);
  EXPECT_EQ(path.IsJoined(6), 0);
  // The fixed key cuts the link: the path's knot is unjoined while the look-at knot keeps its
  // join.
  EXPECT_EQ(path.GetLookatSpline()->IsJoined(6), 1);
  EXPECT_EQ(path.SetJoined(6, 0), 0);  // nothing changed
}

TEST(KeyframeSpline, SetKeyframeOnAClosedPathSetsBothEnds) {
  KeyframeSpline path;
  const float p[3][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  for (const auto &q : p) path.Add(path.GetSize() + 2, q, nullptr);
  path.SetLooped(1);
  ASSERT_EQ(path.GetNumControl(), 4);
  Spline *lookat = path.GetLookatSpline();
  ASSERT_EQ(lookat->GetNumControl(), 4);
  Keyframe fixed = fixedAt(3, 4, 5);
  // Knots 0 and 9 are the same place on a closed path, so both keys and both look-at knots have to
  // change together. The outgoing handle at index 1 lay on its knot and travels with it.
  ASSERT_EQ(path.SetKeyframe(0, &fixed, 7), 1);
  EXPECT_EQ(path.GetKeyframe(0)->GetLookatMode(), Keyframe::FixedPoint);
  EXPECT_EQ(path.GetKeyframe(9)->GetLookatMode(), Keyframe::FixedPoint);
  expectKeyPoint(keyAt(*lookat, 0), {3, 4, 5}, "lookat knot 0");
  expectKeyPoint(keyAt(*lookat, 9), {3, 4, 5}, "lookat closing knot");
  expectKeyPoint(keyAt(*lookat, 1), {3, 4, 5}, "lookat outgoing handle");
  expectKeyPoint(keyAt(path, 0), {0, 0, 0}, "path knot stays");
  EXPECT_EQ(path.SetKeyframe(4, &fixed, 7), 0);

  // Back to following: the look-at knot returns to the path's.
  Keyframe along;
  // Addressing the closing knot works the same way and updates knot 0 as well.
  ASSERT_EQ(path.SetKeyframe(9, &along, 7), 1);
  expectKeyPoint(keyAt(*lookat, 0), {0, 0, 0}, "lookat knot 0 again");
  expectKeyPoint(keyAt(*lookat, 9), {0, 0, 0}, "lookat closing knot again");
}

TEST(KeyframeSpline, ClosingCopiesTheFirstKeyAndAppendsGoBeforeIt) {
  KeyframeSpline path;
  Keyframe first, other;
  first.SetFieldOfView(10);
  other.SetFieldOfView(70);
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {10, 10, 0};
  path.Add(0, a, &first);
  path.Add(3, b, &other);
  path.SetLooped(1);
  EXPECT_EQ(path.GetKeyframe(6)->GetFieldOfView(), 10.0f);
  // Two knots and the closing copy make 7 points, so the append index is 9. The new knot still
  // lands at 6 and the closing one moves up to 9 with its key, keeping the path closed.
  ASSERT_EQ(path.Add(path.GetSize() + 2, c, &other), 1);
  ASSERT_EQ(path.GetSize(), 10);
  expectKeyPoint(keyAt(path, 6), {10, 10, 0}, "appended before the closing knot");
  EXPECT_EQ(path.GetKeyframe(6)->GetFieldOfView(), 70.0f);
  EXPECT_EQ(path.GetKeyframe(9)->GetFieldOfView(), 10.0f);
}

TEST(KeyframeSpline, ConstructionFromASplineAndCopies) {
  Spline plain;
  const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
  plain.Add(0, a);
  plain.Add(3, b);
  KeyframeSpline path(plain);
  EXPECT_EQ(path.GetSize(), 4);
  EXPECT_EQ(path.GetLookatSpline()->GetSize(), 4);
  EXPECT_EQ(path.GetKeyframe(3)->GetFieldOfView(), 45.0f);
  Keyframe wide;
  wide.SetFieldOfView(80);
  path.SetKeyframe(3, &wide, 0);
  KeyframeSpline copy(path);
  const float moved[3] = {4, 4, 0};
  copy.Move(3, moved);
  expectKeyPoint(keyAt(*path.GetLookatSpline(), 3), {4, 0, 0}, "original lookat");
  expectKeyPoint(keyAt(*copy.GetLookatSpline(), 3), {4, 4, 0}, "copy's lookat");
  EXPECT_EQ(copy.GetKeyframe(3)->GetFieldOfView(), 80.0f);
  // Assigning a plain spline discards the key of 80, and the knots start again with default keys.
  copy = plain;
  EXPECT_EQ(copy.GetKeyframe(3)->GetFieldOfView(), 45.0f);
}
