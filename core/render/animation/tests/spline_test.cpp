// Spline: knots and handles as points are added, moved, joined, selected and
// deleted; lengths, arc-length inversion and the derivatives of segments.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "spline.h"

namespace {

using Point = std::array<float, 3>;

// A spline of n knots has 3n - 2 points, so size + 2 is the next knot index: -2 + 2 = 0 for the
// empty spline, then 3, 6 and so on. Handles stay on their knots, which makes each segment a
// straight line that is not run at constant speed.
Spline straight(std::vector<Point> knots) {
  Spline s;
  for (const Point &p : knots) s.Add(s.GetSize() + 2, p.data());
  return s;
}

Point at(const Spline &s, int i) { return {s.GetCoord(i, 0), s.GetCoord(i, 1), s.GetCoord(i, 2)}; }

void expectPoint(const Point &got, const Point &want, const char *what, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tolerance) << what << " axis " << k;
}

}  // namespace

TEST(Spline, AppendingKnotsPutsHandlesOnTheirKnots) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  ASSERT_EQ(s.GetSize(), 7);
  EXPECT_EQ(s.GetNumControl(), 3);
  // Indices divisible by 3 are knots; the point before a knot is its incoming handle, the one
  // after it the outgoing handle. The first knot has no incoming and the last no outgoing handle,
  // hence 3 * 3 - 2 = 7 points.
  const Point expected[7] = {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 0}};
  for (int i = 0; i < 7; i++) expectPoint(at(s, i), expected[i], "point");
  for (int i = 0; i < 7; i += 3) EXPECT_EQ(s.IsJoined(i), 1) << i;
  EXPECT_NEAR(s.GetLength(), 20.0f, 1e-4);
  // The argument 1 yields 10 of the 20 units. Zero gives no length, and 3 is out of range for
  // knots numbered 0 to 2.
  EXPECT_NEAR(s.GetLength(1), 10.0f, 1e-4);
  EXPECT_EQ(s.GetLength(0), 0.0f);
  EXPECT_EQ(s.GetLength(3), 0.0f);
}

TEST(Spline, AddAcceptsKnotIndicesAndTheAppendIndexOnly) {
  struct Case {
    int index;
    int result;
  } cases[] = {{4, 0}, {-3, 0}, {9, 1}, {7, 0}, {3, 1}, {0, 1}};
  for (const Case &c : cases) {
    Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    const float p[3] = {5, 5, 0};
    EXPECT_EQ(s.Add(c.index, p), c.result) << c.index;
    // A refused index must leave the spline as it was; an accepted one adds a knot and two
    // handles, 7 + 3 = 10.
    EXPECT_EQ(s.GetSize(), c.result ? 10 : 7) << c.index;
    if (c.result) expectPoint(at(s, c.index), {5, 5, 0}, "new knot");
  }
}

TEST(Spline, InsertingAtTheFrontMirrorsTheOldFirstKnotsHandle) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}});
  const float handle[3] = {2, 1, 0}, front[3] = {-10, 0, 0};
  s.Move(1, handle);
  // The old first knot had no incoming handle and now needs one. Being joined, it gets the mirror
  // image of its outgoing handle: 2 * (0, 0, 0) - (2, 1, 0) = (-2, -1, 0).
  ASSERT_EQ(s.Add(0, front), 1);
  expectPoint(at(s, 3), {0, 0, 0}, "old first knot");
  expectPoint(at(s, 2), {-2, -1, 0}, "mirrored incoming handle");
  expectPoint(at(s, 4), {2, 1, 0}, "kept outgoing handle");
  expectPoint(at(s, 1), {-10, 0, 0}, "new knot's handle");
}

TEST(Spline, ClosingAddsACopyOfTheFirstKnotAndOpeningRemovesIt) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  s.SetLooped(1);
  ASSERT_EQ(s.IsLoop(), 1);
  EXPECT_EQ(s.GetNumControl(), 4);
  ASSERT_EQ(s.GetSize(), 10);
  expectPoint(at(s, 9), at(s, 0), "closing knot");
  // The closing knot only stands for knot 0 and cannot be selected itself; knot 6 is the last one
  // that can.
  EXPECT_EQ(s.ToggleSelection(9), 0);
  EXPECT_EQ(s.ToggleSelection(6), 1);
  // Moving knot 0 moves its copy.
  const float moved[3] = {1, 1, 1};
  s.Move(0, moved);
  expectPoint(at(s, 9), {1, 1, 1}, "closing knot after move");
  s.SetLooped(0);
  EXPECT_EQ(s.IsLoop(), 0);
  EXPECT_EQ(s.GetSize(), 7);
  expectPoint(at(s, 6), {10, 10, 0}, "last knot");
}

TEST(Spline, MovingPointsFollowsJoinsAndKnots) {
  struct Case {
    const char *name;
    bool joined;
    int index;
    Point to;
    int checked;
    Point expected;
  } cases[] = {
      {"incoming handle mirrors the outgoing one", true, 2, {8, 2, 0}, 4, {12, -2, 0}},
      {"outgoing handle mirrors the incoming one", true, 4, {12, 3, 0}, 2, {8, -3, 0}},
      {"unjoined knot leaves the partner", false, 2, {8, 2, 0}, 4, {10, 0, 0}},
      {"a knot carries its incoming handle", true, 3, {10, 5, 0}, 2, {10, 5, 0}},
      {"a knot carries its outgoing handle", false, 3, {11, 0, 0}, 4, {11, 0, 0}},
      {"the moved point itself", true, 2, {8, 2, 0}, 2, {8, 2, 0}},
  };
  for (const Case &c : cases) {
    Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    // The result is 1 even for the cases that join knot 3 again although it is joined from the
    // start, so it does not tell whether anything changed.
    EXPECT_EQ(s.SetJoined(3, c.joined), 1) << c.name;
    // A joined partner lands at 2 * knot - handle: (8, 2, 0) about (10, 0, 0) gives (12, -2, 0). A
    // moved knot instead adds its own displacement to both handles, joined or not, so (10, 5, 0)
    // shifts them by (0, 5, 0).
    s.Move(c.index, c.to.data());
    expectPoint(at(s, c.checked), c.expected, c.name);
  }
}

TEST(Spline, SetCoordMovesOneAxisAndRefusesBadIndices) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  s.SetCoord(2, 1, 4);  // joined knot 3: the outgoing handle mirrors
  expectPoint(at(s, 4), {10, -4, 0}, "mirrored");
  // Points run from 0 to 6 and axes from 0 to 2. Writes outside are ignored and reads give 0, so a
  // caller cannot tell a bad index from a true zero.
  s.SetCoord(7, 0, 1);
  s.SetCoord(1, 3, 1);
  EXPECT_EQ(s.GetCoord(7, 0), 0.0f);
  EXPECT_EQ(s.GetCoord(1, 3), 0.0f);
  EXPECT_EQ(s.GetCoord(-1, 0), 0.0f);
}

TEST(Spline, ToggleJoinedMirrorsTheOutgoingHandle) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  ASSERT_EQ(s.ToggleJoined(3), 1);
  EXPECT_EQ(s.IsJoined(3), 0);
  const float in[3] = {7, 1, 0};
  s.Move(2, in);
  expectPoint(at(s, 4), {10, 0, 0}, "unjoined");
  // Joining makes the outgoing handle give way: the incoming one at (7, 1, 0) stays, and its
  // mirror image about (10, 0, 0) is (13, -1, 0).
  ASSERT_EQ(s.ToggleJoined(3), 1);
  expectPoint(at(s, 4), {13, -1, 0}, "joined again");
  EXPECT_EQ(s.ToggleJoined(4), 0);
}

TEST(Spline, SelectionKeepsCurrentAndFocus) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  EXPECT_EQ(s.GetCurrent(), Spline::NONE);
  EXPECT_EQ(s.GetFirstSelected(), Spline::NONE);
  EXPECT_EQ(s.ToggleSelection(4), 0);
  ASSERT_EQ(s.ToggleSelection(3), 1);
  EXPECT_EQ(s.GetCurrent(), 3);
  EXPECT_EQ(s.SetFocus(4), 1);
  // Setting the same focus again reports 0, so here the result does mean a change.
  EXPECT_EQ(s.SetFocus(4), 0);
  ASSERT_EQ(s.ToggleSelection(9), 1);  // a second knot drops the focus on a handle
  EXPECT_EQ(s.GetCurrent(), Spline::SEVERAL);
  EXPECT_EQ(s.GetFocus(), Spline::NONE);
  EXPECT_EQ(s.GetFirstSelected(), 3);
  EXPECT_EQ(s.GetLastSelected(), 9);
  EXPECT_EQ(s.GetNextSelected(3), 9);
  EXPECT_EQ(s.GetNextSelected(9), Spline::NONE);
  ASSERT_EQ(s.ToggleSelection(3), 1);
  // With one knot left selected, the current knot is that knot again instead of SEVERAL.
  EXPECT_EQ(s.GetCurrent(), 9);
  EXPECT_EQ(s.IsSelected(9), 1);
  EXPECT_EQ(s.IsSelected(3), 0);

  // SetCurrent keeps a focus within one point of the new current knot.
  s.SetFocus(7);
  // Replaces the selection of knot 9 by knot 6. The focus at 7 is the outgoing handle of knot 6
  // and so survives.
  EXPECT_EQ(s.SetCurrent(6), 1);
  EXPECT_EQ(s.GetFocus(), 7);
  EXPECT_EQ(s.SetCurrent(6), 0);
  EXPECT_EQ(s.IsSelected(9), 0);
  s.SetCurrent(-1);  // invalid: clears the selection, keeps only a knot focus
  EXPECT_EQ(s.GetCurrent(), Spline::NONE);
  EXPECT_EQ(s.GetFocus(), Spline::NONE);
}

TEST(Spline, MoveWithoutIndexMovesTheFocusAndTheOtherSelectedKnots) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  const float nowhere[3] = {5, 5, 5};
  s.Move(nowhere);  // no focus: nothing
  expectPoint(at(s, 0), {0, 0, 0}, "untouched");

  s.ToggleSelection(0);
  s.ToggleSelection(6);
  s.SetFocus(0);
  const float to[3] = {0, 2, 0};
  // The focus goes to the given position, and the other selected knots move by the same
  // displacement, not to the same place: (0, 2, 0) takes knot 6 from (20, 0, 0) to (20, 2, 0).
  s.Move(to);
  expectPoint(at(s, 0), {0, 2, 0}, "focus knot");
  expectPoint(at(s, 6), {20, 2, 0}, "other selected knot");
  expectPoint(at(s, 3), {10, 0, 0}, "unselected knot");

  // One selected knot with the focus on its handle: the handle alone moves.
  s.SetCurrent(3);
  s.SetFocus(4);
  const float handle[3] = {12, 1, 0};
  s.Move(handle);
  expectPoint(at(s, 4), {12, 1, 0}, "handle");
  expectPoint(at(s, 2), {8, -1, 0}, "mirrored handle");
  expectPoint(at(s, 3), {10, 0, 0}, "knot stays");
}

TEST(Spline, DeletingKnotsKeepsTheOthersWithTheirHandles) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  EXPECT_EQ(s.DeleteSelected(), 0);
  EXPECT_EQ(s.Delete(4), 0);
  // A knot leaves together with its two handles, 10 - 3 = 7 points, and the neighbours keep
  // theirs.
  ASSERT_EQ(s.Delete(3), 1);
  ASSERT_EQ(s.GetSize(), 7);
  const Point afterMiddle[7] = {{0, 0, 0}, {0, 0, 0}, {20, 0, 0}, {20, 0, 0}, {20, 0, 0}, {30, 0, 0}, {30, 0, 0}};
  for (int i = 0; i < 7; i++) expectPoint(at(s, i), afterMiddle[i], "after deleting knot 1");
  // The next knot becomes the first and loses its incoming handle, since the curve must begin with
  // a knot.
  ASSERT_EQ(s.Delete(0), 1);
  expectPoint(at(s, 0), {20, 0, 0}, "new first knot");
  EXPECT_EQ(s.GetSize(), 4);

  Spline t = straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  t.ToggleSelection(3);
  t.ToggleSelection(9);
  // Both knots are removed in one call. Their indices refer to the curve before the deletion, so
  // removing knot 3 must not make index 9 miss its knot. The selection is empty afterwards.
  ASSERT_EQ(t.DeleteSelected(), 1);
  ASSERT_EQ(t.GetSize(), 4);
  expectPoint(at(t, 0), {0, 0, 0}, "first kept");
  expectPoint(at(t, 3), {20, 0, 0}, "second kept");
  EXPECT_EQ(t.GetCurrent(), Spline::NONE);
}

TEST(Spline, DeletingOnAClosedCurveRemakesTheClosingKnot) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  s.SetLooped(1);
  ASSERT_EQ(s.Delete(9), 1);  // the closing knot means knot 0
  // Two knots remain and the closing copy is made anew from the new first knot, giving 3 * 3 - 2 =
  // 7 points.
  ASSERT_EQ(s.GetSize(), 7);
  expectPoint(at(s, 0), {10, 0, 0}, "new knot 0");
  expectPoint(at(s, 6), {10, 0, 0}, "closing copy");
  EXPECT_EQ(s.IsLoop(), 1);

  Spline t = straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  t.SetLooped(1);
  t.ToggleSelection(0);
  t.ToggleSelection(3);
  ASSERT_EQ(t.DeleteSelected(), 1);  // one knot would stay: all go
  EXPECT_EQ(t.GetNumControl(), 0);
  EXPECT_EQ(t.IsLoop(), 0);

  Spline u = straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  u.SetLooped(1);
  u.ToggleSelection(0);
  ASSERT_EQ(u.DeleteSelected(), 1);
  // Four knots and the copy were 13 points. Three knots and a fresh copy are 10; keeping the old
  // copy would leave the curve ending at the deleted (0, 0, 0).
  ASSERT_EQ(u.GetSize(), 10);
  expectPoint(at(u, 0), {10, 0, 0}, "new knot 0");
  expectPoint(at(u, 9), {10, 0, 0}, "new closing knot");
}

TEST(Spline, GetParameterInvertsArcLength) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}});
  struct Case {
    float distance;
    int segment;
    float t;
  } cases[] = {{5, 0, 0.5f}, {0, 0, 0}, {-1, 0, 0}, {10, 0, 1}, {50, 0, 1}};
  for (const Case &c : cases) {
    // Preset to values that no case expects, so an output left unwritten is noticed.
    int i = -1;
    float t = -1;
    s.GetParameter(c.distance, &i, &t);
    EXPECT_EQ(i, c.segment) << c.distance;
    // With the handles on the knots the distance is 10 * (3t^2 - 2t^3), which is 5 at t = 0.5.
    // Distances below 0 or beyond the length are clamped to the ends.
    EXPECT_NEAR(t, c.t, 0.0002) << c.distance;
  }
  Spline two = straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  int i;
  float t;
  // The first segment uses up 10 of the 15 units, and the remaining 5 are half of the second. The
  // segment is reported as the point index of its first knot, 3.
  two.GetParameter(15, &i, &t);
  EXPECT_EQ(i, 3);
  EXPECT_NEAR(t, 0.5f, 0.0002);
  // GetDistance counts knots, not points, and measures from the given knot: halfway along the
  // second segment is 5, not 15.
  EXPECT_NEAR(two.GetDistance(1, 0.5f), 5.0f, 1e-4);
  EXPECT_NEAR(two.GetDistance(2, 0), 10.0f, 1e-4);  // the last knot: the whole previous segment
}

TEST(Spline, EvaluationOfEmptySingleAndCurvedSplines) {
  Spline empty;
  float v[3] = {9, 9, 9};
  empty.GetValue(0, 0.5f, v);
  expectPoint({v[0], v[1], v[2]}, {0, 0, 0}, "empty");
  EXPECT_EQ(empty.GetSize(), -2);
  Spline one = straight({{1, 2, 3}});
  one.GetValue(0, 0.5f, v);
  expectPoint({v[0], v[1], v[2]}, {1, 2, 3}, "single knot");
  // A single knot has no direction, so the x axis stands in for the tangent.
  one.GetTangent(0, 0.5f, v);
  expectPoint({v[0], v[1], v[2]}, {1, 0, 0}, "single knot tangent");

  // A quarter-circle-like segment: (0,0,0) (1,0,0) (2,1,0) (2,2,0).
  Spline c = straight({{0, 0, 0}, {2, 2, 0}});
  const float h1[3] = {1, 0, 0}, h2[3] = {2, 1, 0};
  c.Move(1, h1);
  c.Move(2, h2);
  struct Case {
    float t;
  } cases[] = {{0.25f}, {0.5f}, {0.8f}};
  for (const Case &k : cases) {
    float t = k.t;
    // P' and P'' of the Bezier by hand.
    float d[3], dd[3];
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0}};
    for (int a = 0; a < 3; a++) {
      // At t = 0.5 this gives P' = (2.25, 2.25) and, below, P'' = (-3, 3).
      d[a] = 3 * (1 - t) * (1 - t) * (p[1][a] - p[0][a]) + 6 * (1 - t) * t * (p[2][a] - p[1][a]) +
             3 * t * t * (p[3][a] - p[2][a]);
      dd[a] = 6 * (1 - t) * (p[2][a] - 2 * p[1][a] + p[0][a]) + 6 * t * (p[3][a] - 2 * p[2][a] + p[1][a]);
    }
    // The curve lies in the xy plane, so only the z part of P' x P'' is nonzero. At t = 0.5 it is
    // 2.25 * 3 + 2.25 * 3 = 13.5, positive for a left turn.
    float cz = d[0] * dd[1] - d[1] * dd[0];
    float speed = std::hypot(d[0], d[1]);
    // The expected value is 1.5 times |P' x P''| / |P'|^3: about 0.629 at t = 0.5, where the plain
    // quotient is 0.419.
    EXPECT_NEAR(c.GetCurvature(0, t), 1.5f * std::fabs(cz) / (speed * speed * speed), 1e-4) << t;
    float T[3], N[3], B[3];
    ASSERT_EQ(c.GetFrenetFrame(0, t, T, N, B), 1);
    expectPoint({T[0], T[1], T[2]}, {d[0] / speed, d[1] / speed, 0}, "tangent");
    expectPoint({B[0], B[1], B[2]}, {0, 0, 1}, "binormal (turning left)");
    // The normal is B x T, the tangent turned a quarter to the left.
    expectPoint({N[0], N[1], N[2]}, {-d[1] / speed, d[0] / speed, 0}, "normal");
  }
  c.GetValue(6, 0, v);  // the last knot is the end of the previous segment
  expectPoint({v[0], v[1], v[2]}, {2, 2, 0}, "end");
}

TEST(Spline, TangentsAtEndsSkipCoincidentHandles) {
  // Handles on their knots: the tangent at the ends looks to the next point that differs.
  Spline s = straight({{0, 0, 0}, {0, 10, 0}});
  float v[3];
  // The derivative at t = 0 is 3 * (P1 - P0), which is zero with the handle on its knot, so
  // normalizing it would fail. At t = 1 the same holds for the last two points.
  s.GetTangent(0, 0, v);
  expectPoint({v[0], v[1], v[2]}, {0, 1, 0}, "start");
  s.GetTangent(0, 1, v);
  expectPoint({v[0], v[1], v[2]}, {0, 1, 0}, "end");
  Spline same = straight({{1, 1, 1}, {1, 1, 1}});
  same.GetTangent(0, 0, v);
  expectPoint({v[0], v[1], v[2]}, {1, 0, 0}, "no point differs");
  float T[3], N[3], B[3];
  // The call succeeds on a straight segment although B is zero, so a result of 1 does not promise
  // a binormal of length 1.
  EXPECT_EQ(s.GetFrenetFrame(0, 0.5f, T, N, B), 1);
  expectPoint({B[0], B[1], B[2]}, {0, 0, 0}, "straight: no binormal");
}

TEST(Spline, CopiesAreIndependent) {
  Spline s = straight({{0, 0, 0}, {10, 0, 0}});
  Spline copy(s);
  const float p[3] = {0, 5, 0};
  copy.Move(3, p);
  expectPoint(at(s, 3), {10, 0, 0}, "original");
  expectPoint(at(copy, 3), {0, 5, 0}, "copy");
  s = copy;
  // The length of 5 instead of 10 shows that assignment replaced the points and that no earlier
  // length lingers.
  EXPECT_NEAR(s.GetLength(), 5.0f, 1e-4);
}
