/*
 * Tests the frames that orient light distributions: building them from a direction, an axis, a
 * target or a polygon, carrying them through matrices, and evaluating a lid in one. A frame is
 * nine floats whose columns are the reference, second and main axes. The tests pull columns out
 * with a shared helper and compare them with vectors worked out by hand, or check that the axes
 * are orthonormal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geommat.h"
#include "lidframe.h"
#include "photo_test_util.h"

namespace {

using namespace phototest;

// The matrix is stored row by row, so an axis takes every third entry: the main axis, column 2, is
// m[2], m[5], m[8].
vec3 col(const lidFrame &f, int c) { return {f.m[c], f.m[3 + c], f.m[6 + c]}; }

void expectVec(const vec3 &got, const vec3 &want, const char *what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

// Orthonormal and right-handed: reference x second = main.
void expectOrthonormal(const lidFrame &f, const char *what) {
  vec3 r = col(f, 0), s = col(f, 1), m = col(f, 2);
  vec3 c = {r.y * s.z - r.z * s.y, r.z * s.x - r.x * s.z, r.x * s.y - r.y * s.x};
  expectVec(c, m, what);
  EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-5) << what;
  EXPECT_NEAR(s.x * m.x + s.y * m.y + s.z * m.z, 0.0f, 1e-5) << what;
}

TEST(LidFrame, FromNullDirection) {
  lidFrame f;
  lidFrameFromDirection(&f, nullptr);
  expectVec(col(f, 2), {0, 0, -1}, "main");
  expectVec(col(f, 1), {-1, 0, 0}, "second");
  expectVec(col(f, 0), {0, -1, 0}, "reference");
}

TEST(LidFrame, BuildersAreOrthonormal) {
  // Not all inputs are unit length, and (0, 0, 5) is also parallel to the up vector used below,
  // where a cross product with up is zero.
  const vec3 dirs[] = {{1, 2, 3}, {0, 0, 5}, {-1, 0, 0}, {1, 1, 1}, {0.2f, -3, 0.1f}};
  for (const vec3 &d : dirs) {
    lidFrame f;
    lidFrameFromDirection(&f, &d);
    expectOrthonormal(f, "direction");
    lidFrameFromAxisUp(&f, &d, nullptr);
    expectOrthonormal(f, "axis");
    vec3 origin = {1, 1, 1}, target = {1 + d.x, 1 + d.y, 1 + d.z}, up = {0, 0, 1};
    lidFrameFromTarget(&f, &origin, &target, &up, 1);
    expectOrthonormal(f, "target 1");
    // The last argument picks the axis that is aimed: 1 points the main axis at the target, 0 the
    // second axis.
    lidFrameFromTarget(&f, &origin, &target, &up, 0);
    expectOrthonormal(f, "target 0");
    expectVec(col(f, 1), {d.x / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z),
                          d.y / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z),
                          d.z / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)},
              "target 0 aims the second axis");
  }
}

TEST(LidFrame, AxisUp) {
  lidFrame f;
  // Second is main x up, (0, 0, -1) x (0, 1, 0) = (1, 0, 0). Reference is second x main, which
  // gives up back because up is already perpendicular to main.
  vec3 d = {0, 0, -1}, up = {0, 1, 0};
  lidFrameFromAxisUp(&f, &d, &up);
  expectVec(col(f, 1), {1, 0, 0}, "second");
  expectVec(col(f, 0), {0, 1, 0}, "reference");
}

TEST(LidFrame, TargetWithParallelUpFallsBack) {
  lidFrame f;
  // Up lies along the line to the target, so it can't settle the turn about the main axis; the aim
  // must hold all the same.
  vec3 p = {0, 0, 0}, t = {0, 0, -4}, up = {0, 0, 2};
  lidFrameFromTarget(&f, &p, &t, &up, 1);
  expectVec(col(f, 2), {0, 0, -1}, "main");
  expectOrthonormal(f, "fallback");
}

TEST(LidFrame, ApplyAngleAndAxes) {
  lidFrame f;
  vec3 d = {1, 2, 2};
  lidFrameFromDirection(&f, &d);
  vec3 main, out;
  lidFrameAxis(&f, &main);
  lidFrameApply(&f, &main, &out);
  expectVec(out, {0, 0, 1}, "main in frame");
  vec3 second = col(f, 1);
  // The second axis lies a quarter turn from the reference; the third argument decides whether
  // that counts as +90 or -90 degrees.
  EXPECT_NEAR(lidFrameAngle(&f, &second, 1), kPi / 2, 1e-5);
  EXPECT_NEAR(lidFrameAngle(&f, &second, 0), -kPi / 2, 1e-5);
  vec3 ref;
  lidFrameRefAxis(&f, &ref);
  expectVec(ref, col(f, 0), "reference");
}

TEST(LidFrame, AlongAxis) {
  lidFrame f;
  vec3 z = {0, 0, 1};
  lidFrameFromDirection(&f, &z);
  vec3 p = {0, 0, 0};
  // Unit vectors tilted 30 and 40 degrees from the main axis bracket the limit for being along it.
  vec3 at30 = {std::sin(30 * kDeg), 0, std::cos(30 * kDeg)};
  vec3 at40 = {std::sin(40 * kDeg), 0, std::cos(40 * kDeg)};
  EXPECT_EQ(lidFrameAlongAxis(&f, &p, &at30), 1);
  EXPECT_EQ(lidFrameAlongAxis(&f, &p, &at40), 0);
}

TEST(LidFrame, PolygonNormalAndLongestEdge) {
  // The corners run counterclockwise seen from +z. Two edges have length 4, along +x and -x; the
  // expected reference needs the first, as -x would give +y.
  const vec3 square[] = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
  lidFrame f;
  lidFrameFromPolygon(&f, 4, square);
  expectVec(col(f, 2), {0, 0, 1}, "main");
  // Longest edge along +x: reference = x cross z = -y.
  expectVec(col(f, 0), {0, -1, 0}, "reference");
  expectOrthonormal(f, "polygon");
}

TEST(LidFrame, Transforms) {
  lidFrame f;
  vec3 d = {1, 1, 0.5f};
  lidFrameFromDirection(&f, &d);
  mat4 scale;
  geomMat4Identity(&scale);
  vec3 s = {3, 3, 3};
  geomMat4ScaleVec(&scale, &s);
  lidFrame out;
  lidFrameTransform(&out, &f, &scale);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(out.m[k], f.m[k], 1e-5);

  // A polygon's frame carried by a non-uniform scale as a normal stays
  // perpendicular to the scaled polygon.
  const vec3 tri[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
  lidFrameFromPolygon(&f, 3, tri);
  mat4 m;
  geomMat4Identity(&m);
  // The triangle's normal (-1, -1, 1) must be divided by the scale to (-1, -0.25, 2): against the
  // scaled edge (1, 0, 0.5) that gives -1 + 1 = 0. Multiplying instead gives (-1, -4, 0.5) and
  // -0.75.
  vec3 ns = {1, 4, 0.5f};
  geomMat4ScaleVec(&m, &ns);
  lidFrameTransformNormal(&out, &f, &m);
  vec3 main = col(out, 2);
  vec3 e1 = {1 * ns.x, 0, 1 * ns.z}, e2 = {0, 1 * ns.y, 1 * ns.z};
  EXPECT_NEAR(main.x * e1.x + main.y * e1.y + main.z * e1.z, 0.0f, 1e-5);
  EXPECT_NEAR(main.x * e2.x + main.y * e2.y + main.z * e2.z, 0.0f, 1e-5);
  expectOrthonormal(out, "normal transform");
}

// A frame is carried with its own handedness: one written left-handed
// (0 along +x, 90 along +y, aimed down) keeps its second axis where it was
// written, through a turn and through a mirror; a right-handed one stays
// right-handed under a mirror, as it always has.
TEST(LidFrame, TransformsKeepTheFramesHandedness) {
  mat4 identity, turn, mirror;
  geomMat4Identity(&identity);
  geomMat4Identity(&turn);
  geomMat4RotZ(&turn, kPi / 2);
  geomMat4Identity(&mirror);
  mirror.m[0] = -1;  // x -> -x
  struct Case {
    const char *name;
    // In the mirrored left-handed case the second axis ends at -y, although the mirror itself
    // leaves y alone: the reference turns to -x, main stays, and only -y keeps the frame
    // left-handed.
    lidFrame frame;
    const mat4 *m;
    vec3 reference, second, main;
  } cases[] = {
      {"left-handed, as it is", {{1, 0, 0, 0, 1, 0, 0, 0, -1}}, &identity, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"left-handed, turned", {{1, 0, 0, 0, 1, 0, 0, 0, -1}}, &turn, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
      {"left-handed, mirrored", {{1, 0, 0, 0, 1, 0, 0, 0, -1}}, &mirror, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {"right-handed, as it is", {{1, 0, 0, 0, -1, 0, 0, 0, -1}}, &identity, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {"right-handed, mirrored", {{1, 0, 0, 0, -1, 0, 0, 0, -1}}, &mirror, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
  };
  for (const Case &c : cases) {
    // A turn and a mirror equal their own inverse transpose, so the normal transform must agree
    // with the other two.
    for (auto transform : {lidFrameTransform, lidFrameTransformAlias, lidFrameTransformNormal}) {
      lidFrame out;
      transform(&out, &c.frame, c.m);
      expectVec(col(out, 0), c.reference, c.name);
      expectVec(col(out, 1), c.second, c.name);
      expectVec(col(out, 2), c.main, c.name);
    }
  }
}

TEST(LidFrame, TableLidEvaluatesInItsFrame) {
  // A table bright only near its main axis, turned to look along +x.
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 19, 1, 3, 0));
  for (int i = 0; i < 19; ++i) lidTableSetIntensity(&t, i, 0, i == 0 ? 100.0f : 0.0f);
  ASSERT_TRUE(lidTableFinish(&t));
  lidFrame f;
  vec3 x = {1, 0, 0};
  lidFrameFromDirection(&f, &x);
  Lid l;
  // With 0 as the second argument the table's values stay unscaled: the 100 set above is read back
  // as 100.
  lidMakeGoniometric(&l, 0.0f, &f, &t);
  vec3 alongX = {2, 0, 0}, alongZ = {0, 0, 1};
  EXPECT_NEAR(lidIntensityAt(&l, &alongX), 100.0f, 1e-3);
  EXPECT_NEAR(lidIntensityAt(&l, &alongZ), 0.0f, 1e-3);
  lidFrame got;
  EXPECT_EQ(lidGetFrame(&l, &got), 0);
}

}  // namespace
