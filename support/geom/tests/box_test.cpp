// Axis-aligned boxes: building, growing, measuring and testing.
#include <gtest/gtest.h>

#include <cfloat>

#include "geomvec.h"
#include "printed.h"

namespace {

box3 makeBox(vec3 min, vec3 max) { return {min, max}; }

// The label names the failing step, since one test calls this many times.
void expectVec(const vec3 &v, float x, float y, float z, const char *what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(Box, BuiltFromPoints) {
  // The smallest and largest coordinates are spread over the points, so a point left out shows:
  // with three points the minimum takes x from s, y from q and z from p, and t then lowers z to
  // -5.
  vec3 p = {1, 5, -1}, q = {3, 2, 0}, s = {0, 4, 4}, t = {2, 2, -5};
  box3 b;
  geomBoxFromPoint(&b, &p);
  expectVec(b.min, 1, 5, -1, "from point");
  geomBoxFrom2Points(&b, &p, &q);
  expectVec(b.min, 1, 2, -1, "2 min");
  expectVec(b.max, 3, 5, 0, "2 max");
  geomBoxFrom3Points(&b, &p, &q, &s);
  expectVec(b.min, 0, 2, -1, "3 min");
  expectVec(b.max, 3, 5, 4, "3 max");
  geomBoxFrom4Points(&b, &p, &q, &s, &t);
  expectVec(b.min, 0, 2, -5, "4 min");
  geomBoxAroundPoint(&b, &p, 0.5f);
  expectVec(b.min, 0.5f, 4.5f, -1.5f, "around min");
  expectVec(b.max, 1.5f, 5.5f, -0.5f, "around max");
}

TEST(Box, GrowsInPlace) {
  box3 b = makeBox({0, 0, 0}, {1, 1, 1});
  vec3 p = {2, -1, 0.5f};
  // Input and output are the same box here, and in the union below the output is the second
  // operand; both must work in place.
  geomBoxAddPoint(&b, &b, &p);
  expectVec(b.min, 0, -1, 0, "add min");
  expectVec(b.max, 2, 1, 1, "add max");

  box3 other = makeBox({-1, 0, 0}, {0, 0, 3});
  geomBoxUnion(&b, &other, &b);
  expectVec(b.min, -1, -1, 0, "union min");
  expectVec(b.max, 2, 1, 3, "union max");

  box3 inside = makeBox({0, 0, 0}, {1, 1, 1});
  // The result tells whether the box grew: one already covered gives 0, while a top at z = 4 over
  // the present 3 gives 1.
  EXPECT_EQ(geomBoxExtend(&b, &inside), 0);
  box3 outside = makeBox({0, 0, 0}, {1, 1, 4});
  EXPECT_EQ(geomBoxExtend(&b, &outside), 1);
  EXPECT_FLOAT_EQ(b.max.z, 4);
}

TEST(Box, SweepOpensTheTrailingSide) {
  box3 b = makeBox({0, 0, 0}, {1, 1, 1}), swept;
  // A positive component opens the minimum side and a negative one the maximum side; the zero y
  // component leaves both y bounds alone.
  vec3 dir = {1, 0, -2};
  geomBoxSweep(&swept, &b, &dir);
  expectVec(swept.min, -FLT_MAX, 0, 0, "sweep min");
  expectVec(swept.max, 1, 1, FLT_MAX, "sweep max");
}

TEST(Box, CornersAndFaceCentres) {
  box3 b = makeBox({0, 0, 0}, {2, 4, 6});
  // The nines are a marker: an index outside 0..7 must leave the output as it was.
  vec3 out = {9, 9, 9};
  geomBoxCorner(&b, 8, &out);
  expectVec(out, 9, 9, 9, "corner 8 writes nothing");
  geomBoxCorner(&b, -1, &out);
  expectVec(out, 9, 9, 9, "corner -1 writes nothing");
  // The index bits choose the maximum on x, y and z from the lowest up: 5 is binary 101, so x and
  // z are at their maximum and y at its minimum.
  geomBoxCorner(&b, 5, &out);
  expectVec(out, 2, 0, 6, "corner 5");
  geomBoxCorner(&b, 0, &out);
  expectVec(out, 0, 0, 0, "corner 0");

  // Face numbers are twice the axis, plus one for the maximum side: face 3 is the upper y face.
  // Numbers outside 0..5 give the centre of the box.
  struct Case {
    int face;
    vec3 expected;
  } cases[] = {
      {0, {0, 2, 3}}, {1, {2, 2, 3}}, {2, {1, 0, 3}}, {3, {1, 4, 3}},
      {4, {1, 2, 0}}, {5, {1, 2, 6}}, {6, {1, 2, 3}}, {-1, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    geomBoxFaceCenter(&b, c.face, &out);
    std::string what = "face " + std::to_string(c.face);
    expectVec(out, c.expected.x, c.expected.y, c.expected.z, what.c_str());
  }
  geomBoxCenter(&b, &out);
  expectVec(out, 1, 2, 3, "centre");
}

TEST(Box, Measures) {
  struct Case {
    box3 box;
    int longest;
    float area, volume;
  } cases[] = {
      {makeBox({0, 0, 0}, {1, 2, 3}), 2, 22, 6},
      {makeBox({0, 0, 0}, {3, 3, 1}), 0, 30, 9},   // tie x and y: x
      {makeBox({0, 0, 0}, {1, 3, 3}), 1, 30, 9},   // tie y and z: y
      {makeBox({0, 0, 0}, {2, 1, 2}), 0, 16, 4},   // tie x and z: x
  };
  for (const Case &c : cases) {
    EXPECT_EQ(geomBoxLongestAxis(&c.box), c.longest);
    EXPECT_FLOAT_EQ(geomBoxSurfaceArea(&c.box), c.area);
    EXPECT_FLOAT_EQ(geomBoxVolume(&c.box), c.volume);
  }
}

TEST(Box, OverlapAndContainment) {
  box3 a = makeBox({0, 0, 0}, {1, 1, 1});
  box3 touching = makeBox({1, 0, 0}, {2, 1, 1});
  box3 overlapping = makeBox({0.5f, 0.5f, 0.5f}, {2, 2, 2});
  box3 inner = makeBox({0.2f, 0.2f, 0.2f}, {0.8f, 1, 0.8f});
  // Boxes that merely share a face count as disjoint, whereas containment below includes the
  // boundary: a contains itself, and a point on its face.
  EXPECT_EQ(geomBoxDisjoint(&a, &touching), 1);
  EXPECT_EQ(geomBoxDisjoint(&a, &overlapping), 0);
  EXPECT_EQ(geomBoxContainsBox(&a, &a), 1);
  EXPECT_EQ(geomBoxContainsBox(&a, &inner), 1);
  EXPECT_EQ(geomBoxContainsBox(&inner, &a), 0);

  vec3 onFace = {1, 0.5f, 0.5f}, above = {0.5f, 0.5f, 5};
  EXPECT_EQ(geomBoxContainsPoint(&a, &onFace), 1);
  EXPECT_EQ(geomBoxContainsPoint(&a, &above), 0);
  // The last argument is the axis to ignore. Without z the point lies inside; without x its z = 5
  // still rules it out. Axis 3 gives the same answer as axis 2 here.
  EXPECT_EQ(geomBoxContainsPointProjected(&a, &above, 2), 1);
  EXPECT_EQ(geomBoxContainsPointProjected(&a, &above, 0), 0);
  EXPECT_EQ(geomBoxContainsPointProjected(&a, &above, 3), 1);
}

TEST(Box, PlaneOutsideUsesTheFarthestCorner) {
  box3 a = makeBox({0, 0, 0}, {1, 1, 1});
  vec3 up = {0, 0, 1}, down = {0, 0, -1};
  // The box is outside when its farthest corner along the normal has n . p + d <= 0. For the
  // upward normal that is 1 - 1 = 0, which still counts, and 1 - 0.5 = 0.5, which does not.
  EXPECT_EQ(geomBoxPlaneOutside(&a, &up, -1), 1);   // z <= 1 plane touches the top
  EXPECT_EQ(geomBoxPlaneOutside(&a, &up, -0.5f), 0);
  EXPECT_EQ(geomBoxPlaneOutside(&a, &down, 0), 1);   // farthest along -z is z = 0
  EXPECT_EQ(geomBoxPlaneOutside(&a, &down, 0.1f), 0);
}

TEST(Box, Distances) {
  box3 a = makeBox({0, 0, 0}, {1, 1, 1});
  box3 b = makeBox({3, 0, -4}, {4, 1, -2});
  // Gaps are measured per axis: 3 - 1 = 2 on x, none on y where the boxes overlap, and 0 - (-2) =
  // 2 on z. The order of the boxes must not matter.
  EXPECT_FLOAT_EQ(geomBoxDistance2(&a, &b), 4 + 4);
  EXPECT_FLOAT_EQ(geomBoxDistance2(&b, &a), 8);
  EXPECT_FLOAT_EQ(geomBoxDistance2(&a, &a), 0);
  vec3 p = {-1, 3, 0.5f};
  // The point is 1 below the box on x, 2 above it on y and within its range on z.
  EXPECT_FLOAT_EQ(geomBoxPointDistance2(&a, &p), 1 + 4);
}

TEST(Box, Print) {
  box3 b = makeBox({0, 0, 0}, {1, 2, 3});
  // The exact text matters: minimum corner first, and whole numbers without decimals.
  EXPECT_EQ(printed([&](FILE *f) { geomBoxPrint(f, &b); }), "[0 0 0] [1 2 3]");
}

}  // namespace
