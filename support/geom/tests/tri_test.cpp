// Triangle and quadrilateral measures, parameters and shape tests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "geomtri.h"

namespace {

// Compares measures of triangles and quadrilaterals with values known from elementary geometry,
// then checks that the functions turning a point into surface parameters undo those turning
// parameters into a point. Degenerate shapes are included, to fix what is returned and what is
// left unwritten when no normal exists. The last test does the same round trip on random convex
// quads in two planes and both windings.
constexpr float kTriPi = std::numbers::pi_v<float>;
const vec3 kUp = {0, 0, 1};

TEST(Triangle, Measures) {
  vec3 a = {0, 0, 0}, b = {2, 0, 0}, c = {0, 2, 0};
  EXPECT_FLOAT_EQ(geomTriArea(&a, &b, &c), 2);
  vec3 centroid;
  geomTriCentroid(&centroid, &a, &b, &c);
  EXPECT_FLOAT_EQ(centroid.x, 2.0f / 3);
  vec3 n;
  EXPECT_EQ(geomTriNormal(&n, &a, &b, &c), 1);
  EXPECT_FLOAT_EQ(n.z, 1);
  float d = 99;
  vec3 lifted[3] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  // The plane satisfies n . p + d = 0, so a triangle at z = 5 with normal (0, 0, 1) has d = -5.
  EXPECT_EQ(geomTriPlane(&n, &d, &lifted[0], &lifted[1], &lifted[2]), 1);
  EXPECT_FLOAT_EQ(d, -5);
  d = 99;
  // Two equal corners span no area and so give no normal; the call returns 0 and d keeps its old
  // value of 99.
  EXPECT_EQ(geomTriPlane(&n, &d, &a, &b, &b), 0);
  EXPECT_EQ(d, 99);

  float angles[3];
  geomTriAngles(&a, &b, &c, angles);
  EXPECT_NEAR(angles[0], kTriPi / 2, 1e-6f);
  EXPECT_NEAR(angles[1], kTriPi / 4, 1e-6f);
  EXPECT_NEAR(angles[2], kTriPi / 4, 1e-6f);

  EXPECT_FLOAT_EQ(geomTriLongestEdge(&a, &b, &c), std::sqrt(8.0f));
  // Edge i starts at corner i, so index 1 is the edge from b to c, of length sqrt(4 + 4).
  EXPECT_EQ(geomTriLongestEdgeIndex(&a, &b, &c), 1);
  vec3 e = {1, std::sqrt(3.0f), 0};
  EXPECT_EQ(geomTriLongestEdgeIndex(&a, &b, &e), 2);  // all equal: the later edge
}

TEST(Triangle, RightAngleIsAtTheMiddleCorner) {
  vec3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {1, 1, 0};
  EXPECT_EQ(geomTriIsRightAngled(&p0, &p1, &p2), 1);
  // Same triangle, but now the middle argument is p2, whose angle is 45 degrees.
  EXPECT_EQ(geomTriIsRightAngled(&p1, &p2, &p0), 0);
}

TEST(Triangle, BarycentricParametersAreClamped) {
  // s is the weight of p1 and t the weight of p2, so in this triangle they are simply x and y.
  vec3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0};
  // The expected values keep s within 0..1 and then t within 0..1 - s: (0.8, 0.6) becomes (0.8,
  // 0.2), and (1, 1) becomes (1, 0). This is not the nearest point of the triangle, which for (1,
  // 1) would be (0.5, 0.5). Reversing the normal must not change the result.
  struct Case {
    const char *name;
    vec3 p, n;
    float s, t;
  } cases[] = {
      {"inside", {0.25f, 0.5f, 0}, kUp, 0.25f, 0.5f},
      {"beyond p1p2", {1, 1, 0}, kUp, 1, 0},
      {"beyond p1p2 middle", {0.8f, 0.6f, 0}, kUp, 0.8f, 0.2f},
      {"behind p0", {-1, -1, 0}, kUp, 0, 0},
      {"normal down", {0.25f, 0.5f, 0}, {0, 0, -1}, 0.25f, 0.5f},
  };
  for (const Case &c : cases) {
    float s, t;
    geomTriBarycentric(&s, &t, &p0, &p1, &p2, &c.p, &c.n);
    EXPECT_NEAR(s, c.s, 1e-6f) << c.name;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
  }
  // A tilted triangle projected on its dominant axis.
  vec3 q0 = {0, 0, 0}, q1 = {0, 2, 1}, q2 = {0, 0, 3}, n = {1, 0, 0}, out, back;
  // Gives 0.3 * (0, 2, 1) + 0.4 * (0, 0, 3) = (0, 0.6, 1.5). All x are 0, so the parameters can be
  // recovered only from y and z.
  geomTriInterpolate(&out, &q0, &q1, &q2, 0.3f, 0.4f);
  float s, t;
  geomTriBarycentric(&s, &t, &q0, &q1, &q2, &out, &n);
  EXPECT_NEAR(s, 0.3f, 1e-6f);
  EXPECT_NEAR(t, 0.4f, 1e-6f);
  geomTriInterpolate(&back, &q0, &q1, &q2, s, t);
  EXPECT_NEAR(back.z, out.z, 1e-6f);
}

TEST(Triangle, Quality) {
  // The measure is the inscribed radius over the circumscribed radius, which peaks at 0.5 for an
  // equilateral triangle. The right isosceles one has 0.293 / 0.707, about 0.414. Triangles
  // without area must give 0 rather than a division by zero.
  struct Case {
    const char *name;
    vec3 p0, p1, p2;
    float expected;
  } cases[] = {
      {"equilateral", {0, 0, 0}, {1, 0, 0}, {0.5f, std::sqrt(3.0f) / 2, 0}, 0.5f},
      {"right isosceles", {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
       float((2 - std::sqrt(2.0)) / 2 / (std::sqrt(2.0) / 2))},
      {"collinear", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0},
      {"coincident", {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, 0},
      // Acute but not equilateral: sides 2, sqrt 5, sqrt 5; r = 0.618, R = 1.25.
      {"acute", {0, 0, 0}, {2, 0, 0}, {1, 2, 0}, float(4 / (2 + 2 * std::sqrt(5.0)) / 1.25)},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(geomTriQuality(&c.p0, &c.p1, &c.p2, &kUp), c.expected, 1e-5f) << c.name;
}

TEST(Quad, Measures) {
  vec3 p0 = {0, 0, 0}, p1 = {2, 0, 0}, p2 = {2, 1, 0}, p3 = {0, 1, 0};
  EXPECT_FLOAT_EQ(geomQuadArea(&p0, &p1, &p2, &p3, nullptr), 2);
  vec3 tilted = {0, 1, 1}, tilted2 = {2, 1, 1};
  vec3 along = {0, 0, 1};
  EXPECT_FLOAT_EQ(geomQuadArea(&p0, &p1, &tilted2, &tilted, nullptr), 2 * std::sqrt(2.0f));
  // With a direction, the area is that of the quad's projection along it: the 2 by sqrt(2)
  // rectangle shrinks to 2 by 1 when seen along z. With null it is the full area.
  EXPECT_FLOAT_EQ(geomQuadArea(&p0, &p1, &tilted2, &tilted, &along), 2);

  vec3 centroid, n;
  geomQuadCentroid(&centroid, &p0, &p1, &p2, &p3);
  EXPECT_FLOAT_EQ(centroid.x, 1);
  EXPECT_FLOAT_EQ(centroid.y, 0.5f);
  EXPECT_EQ(geomQuadNormal(&n, &p0, &p1, &p2, &p3), 1);
  EXPECT_FLOAT_EQ(n.z, 1);
  float d;
  vec3 q[4] = {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}};
  EXPECT_EQ(geomQuadPlane(&n, &d, &q[0], &q[1], &q[2], &q[3]), 1);
  EXPECT_FLOAT_EQ(d, -3);

  vec3 line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  EXPECT_EQ(geomQuadNormal(&n, &line[0], &line[1], &line[2], &line[3]), 0);

  float angles[4];
  // A trapezoid whose slanted sides move 0.5 across for 1 up. The base angles are therefore
  // atan2(1, 0.5), about 1.107, and the upper ones make up the rest of pi.
  vec3 t[4] = {{0, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, {0.5f, 1, 0}};
  geomQuadAngles(&t[0], &t[1], &t[2], &t[3], angles);
  float base = std::atan2(1.0f, 0.5f);
  EXPECT_NEAR(angles[0], base, 1e-6f);
  EXPECT_NEAR(angles[1], base, 1e-6f);
  EXPECT_NEAR(angles[2], kTriPi - base, 1e-6f);
  EXPECT_NEAR(angles[3], kTriPi - base, 1e-5f);
  EXPECT_FLOAT_EQ(geomQuadLongestEdge(&t[0], &t[1], &t[2], &t[3]), 2);
}

TEST(Quad, RectangleAndQuality) {
  // The tilted rectangle has sides (3, 4, 0) and (-4, 3, 5), whose dot product is 0. The scores of
  // the parallelogram and the rhombus equal the ratios of their squared diagonals, 2 / 10 and 4 /
  // 12. The trapezoid has equal diagonals and still scores 0.25, so they alone do not decide the
  // value.
  struct Case {
    const char *name;
    vec3 p[4];
    int rectangle;
    float quality;
  } cases[] = {
      {"rectangle 2 x 1", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 1, 1},
      {"tilted rectangle", {{0, 0, 0}, {3, 4, 0}, {-1, 7, 5}, {-4, 3, 5}}, 1, 1},
      {"parallelogram", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}}, 0, 0.2f},
      {"rhombus", {{0, 0, 0}, {2, 0, 0}, {3, std::sqrt(3.0f), 0}, {1, std::sqrt(3.0f), 0}}, 0,
       1.0f / 3},
      {"trapezoid", {{0, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, {0.5f, 1, 0}}, 0, 0.25f},
      {"three collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(geomQuadIsRectangle(&c.p[0], &c.p[1], &c.p[2], &c.p[3]), c.rectangle) << c.name;
    EXPECT_NEAR(geomQuadQuality(&c.p[0], &c.p[1], &c.p[2], &c.p[3]), c.quality, 1e-6f)
        << c.name;
  }
}

TEST(Quad, InverseBilinearOfTheUnitSquare) {
  vec3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {1, 1, 0}, p3 = {0, 1, 0};
  // s runs from p0 to p1 and t from p0 to p3, so here they are x and y, each clamped to 0..1.
  struct Case {
    vec3 p;
    float s, t;
  } cases[] = {
      {{0.3f, 0.7f, 0}, 0.3f, 0.7f},
      {{-2, 0.5f, 0}, 0, 0.5f},
      {{0.5f, 3, 0}, 0.5f, 1},
      {{0.25f, 0.5f, 4}, 0.25f, 0.5f},  // off the plane: projected along n
  };
  for (const Case &c : cases) {
    float s, t;
    geomQuadInverseBilinear(&s, &t, &p0, &p1, &p2, &p3, &c.p, &kUp);
    EXPECT_NEAR(s, c.s, 1e-6f) << c.p.x << " " << c.p.y;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.p.x << " " << c.p.y;
  }
  float s, t;
  vec3 p = {0.3f, 0.7f, 0};
  // The normal may be null; the result must agree with the first case above.
  geomQuadInverseBilinear(&s, &t, &p0, &p1, &p2, &p3, &p, nullptr);
  EXPECT_NEAR(s, 0.3f, 1e-6f);
}

// Random convex quads, in and out of the xy plane, both windings.
TEST(Quad, InverseBilinearUndoesBilinear) {
  // A fixed seed repeats the same sequence on each run, so a failing quad can be found again by
  // its number.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int checked = 0;
  while (checked < 500) {
    // Four angles in order around a circle give a convex quad.
    float angle[4];
    float start = unit(rng) * 2 * kTriPi;
    // Corner i lies between i + 0.2 and i + 0.8 quarter turns, so neighbours are 36 to 144 degrees
    // apart. They can neither coincide nor leave a gap of half a turn.
    for (int i = 0; i < 4; ++i) angle[i] = start + (i + 0.2f + 0.6f * unit(rng)) * kTriPi / 2;
    vec3 p[4];
    float radius = 0.5f + 2 * unit(rng);
    for (int i = 0; i < 4; ++i)
      p[i] = {radius * std::cos(angle[i]), radius * std::sin(angle[i]), 0};
    vec3 n = {0, 0, 1};
    if (checked % 2) {  // wind the other way round
      std::swap(p[1], p[3]);
      // Swapping p1 and p3 reverses the winding, so the normal has to flip with it.
      n.z = -1;
    }
    // Thin quads are skipped, since tiny rounding errors would shift s and t too far there. They
    // are not counted, so 500 accepted quads are still tested.
    if (geomQuadQuality(&p[0], &p[1], &p[2], &p[3]) < 0.05f) continue;
    if (checked % 3 == 0) {  // stand the quad in the yz plane
      // Moving x to y and y to z is a cyclic shift, which keeps the orientation; the normal moves
      // from z to x with its sign unchanged.
      for (vec3 &q : p) q = {5.0f, q.x, q.y};
      n = {n.z, 0, 0};
    }
    ++checked;
    // Staying within 0.05..0.95 keeps the parameters off the borders, where clamping could hide an
    // error.
    float s = 0.05f + 0.9f * unit(rng), t = 0.05f + 0.9f * unit(rng);
    vec3 point;
    geomQuadBilinear(&point, &p[0], &p[1], &p[2], &p[3], s, t);
    float s2, t2;
    geomQuadInverseBilinear(&s2, &t2, &p[0], &p[1], &p[2], &p[3], &point, &n);
    ASSERT_NEAR(s2, s, 2e-4f) << "quad " << checked;
    ASSERT_NEAR(t2, t, 2e-4f) << "quad " << checked;
  }
}

}  // namespace
