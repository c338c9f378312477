// MotionSpline: distance and velocity at a time, inside and outside the curve.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "motionspline.h"

namespace {

using Knot = std::array<float, 2>;  // time, distance

// Knots with their handles at one and two thirds towards the neighbours, so
// that every segment runs at constant speed.
MotionSpline linear(std::vector<Knot> knots) {
  MotionSpline m;
  for (const Knot &k : knots) {
    const float p[3] = {k[0], k[1], 0};
    m.Add(m.GetSize() + 2, p);
  }
  for (size_t n = 0; n + 1 < knots.size(); n++) {
    const Knot &a = knots[n], &b = knots[n + 1];
    int s = 3 * int(n);
    m.SetJoined(s, 0);
    m.SetJoined(s + 3, 0);
    m.SetCoord(s + 1, 0, a[0] + (b[0] - a[0]) / 3);
    m.SetCoord(s + 1, 1, a[1] + (b[1] - a[1]) / 3);
    m.SetCoord(s + 2, 0, a[0] + 2 * (b[0] - a[0]) / 3);
    m.SetCoord(s + 2, 1, a[1] + 2 * (b[1] - a[1]) / 3);
  }
  return m;
}

}  // namespace

TEST(MotionSpline, DistanceAndVelocityAtTimes) {
  MotionSpline one = linear({{0, 0}, {10, 100}});
  MotionSpline two = linear({{0, 0}, {10, 100}, {20, 150}});
  struct Case {
    const char *name;
    const MotionSpline *curve;
    float time, distance, velocity;
  } cases[] = {
      {"middle", &one, 5, 50, 10},
      {"start", &one, 0, 0, 10},
      {"end", &one, 10, 100, 10},
      {"before the start", &one, -3, 0, 10},
      {"after the end", &one, 12, 100, 10},
      {"quarter", &one, 2.5f, 25, 10},
      {"second segment", &two, 15, 125, 5},
      {"on the inner knot", &two, 10, 100, 5},  // the segment after the knot answers
      {"just after the inner knot", &two, 10.5f, 102.5f, 5},
      {"after the end of two", &two, 30, 150, 5},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(c.curve->GetDistance(c.time), c.distance, 1e-3) << c.name;
    EXPECT_NEAR(c.curve->GetVelocity(c.time), c.velocity, 1e-3) << c.name;
    EXPECT_EQ(c.curve->GetAcceleration(c.time), 0.0f) << c.name;
  }
  EXPECT_EQ(one.GetStart(), 0.0f);
  EXPECT_EQ(two.GetEnd(), 20.0f);
}

TEST(MotionSpline, HandlesAtTheirKnotsTakeTheSlopeFromTheNextPoint) {
  // Appended knots keep their handles on them: the end slopes look past them.
  MotionSpline m;
  const float a[3] = {2, 10, 0}, b[3] = {6, 30, 0};
  m.Add(0, a);
  m.Add(3, b);
  EXPECT_NEAR(m.GetVelocity(2), 5, 1e-5);
  EXPECT_NEAR(m.GetVelocity(6), 5, 1e-5);
  EXPECT_NEAR(m.GetDistance(4), 20, 1e-3);  // symmetric ease in and out
  EXPECT_EQ(m.GetStart(), 2.0f);
}

TEST(MotionSpline, EmptyAndSingleKnotCurves) {
  MotionSpline empty;
  EXPECT_EQ(empty.GetStart(), 0.0f);
  EXPECT_EQ(empty.GetEnd(), 0.0f);
  EXPECT_EQ(empty.GetDistance(3), 0.0f);
  MotionSpline one;
  const float p[3] = {4, 7, 0};
  one.Add(0, p);
  EXPECT_EQ(one.GetStart(), 4.0f);
  EXPECT_EQ(one.GetEnd(), 4.0f);
  EXPECT_EQ(one.GetDistance(9), 7.0f);
  MotionSpline copy(one);
  EXPECT_EQ(copy.GetDistance(0), 7.0f);
}
