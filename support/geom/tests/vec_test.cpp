// Tolerances and vectors: the tests against the process-wide tolerances.
#include <gtest/gtest.h>

#include <cmath>

#include "geomvec.h"
#include "printed.h"
#include "qvnewprocess.h"

namespace {

// In a process of its own: the tolerances are process-wide.
TEST(Tolerances, StartWithTheirLoadValues) {
  qvInNewProcess([] {
    EXPECT_FLOAT_EQ(geomGetDistanceTol(), 0.0005f);
    EXPECT_FLOAT_EQ(geomGetAngleTol(), 0.0017453290f);
    EXPECT_FLOAT_EQ(geomGetAngleCos(), 0.99999845f);
    // For a small angle, 1 - cos(a) is close to a * a / 2, here 0.0017453 squared over 2, about
    // 1.523e-6.
    EXPECT_FLOAT_EQ(geomGetAngleOneMinusCos(), 1.523e-6f);
    EXPECT_FLOAT_EQ(geomGetRelativeTol(), 0.01f);
  });
}

TEST(Tolerances, SettersKeepTheDerivedValues) {
  geomSetAngleTol(0.5f);
  EXPECT_FLOAT_EQ(geomGetAngleCos(), std::cos(0.5f));
  EXPECT_FLOAT_EQ(geomGetAngleOneMinusCos(), 1.0f - std::cos(0.5f));
  geomSetDistanceTol(-3.0f);  // stored as it stands
  EXPECT_FLOAT_EQ(geomGetDistanceTol(), -3.0f);

  // Relative tolerances are clamped to 0..1. At 0 the comparison turns into plain equality, which
  // the next checks rely on.
  geomSetRelativeTol(2.0f);
  EXPECT_FLOAT_EQ(geomGetRelativeTol(), 1.0f);
  geomSetRelativeTol(-1.0f);
  EXPECT_FLOAT_EQ(geomGetRelativeTol(), 0.0f);
  EXPECT_TRUE(geomNearlyEqual(5.0f, 5.0f));
  EXPECT_FALSE(geomNearlyEqual(5.0f, 5.0001f));
  geomSetRelativeTol(0.1f);
  // With r = 0.1 the test is 1.01 * larger - smaller <= 0.2 * larger. For 81 that is 101 - 81 = 20
  // against 20, just on the limit; for 80 it is 21, too much.
  EXPECT_TRUE(geomNearlyEqualSq(100.0f, 81.0f));  // lengths 10 and 9
  EXPECT_FALSE(geomNearlyEqualSq(100.0f, 80.0f));

  // Other tests of this program may share the process.
  geomSetDistanceTol(0.0005f);
  // Going through the setter also brings the cosine values back in line with the angle.
  geomSetAngleTol(0.0017453290f);
  geomSetRelativeTol(0.01f);
}

TEST(Tolerances, NearlyEqualIsRelativeToTheLarger) {
  // The limit is 1 % of the larger value: 100 and 101 differ by 1 against 1.01, while 100 and 102
  // differ by 2 against 1.02. Against 0 the difference is the whole larger value, so even 1e-9 is
  // not nearly equal.
  struct Case {
    float a, b;
    int expected;
  } cases[] = {
      {100, 101, 1}, {101, 100, 1}, {100, 102, 0}, {0, 0, 1}, {0, 1e-9f, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(geomNearlyEqual(c.a, c.b), c.expected) << c.a << " " << c.b;
  // Squared form: lengths 100 and 101 agree, 100 and 102 do not.
  EXPECT_TRUE(geomNearlyEqualSq(10000.0f, 10201.0f));
  // 10404 * 1.0001 - 10000 is about 405, above the limit of 0.02 * 10404, about 208.
  EXPECT_FALSE(geomNearlyEqualSq(10000.0f, 10404.0f));
}

TEST(Vectors, EqualityIsPerComponent) {
  // b differs by exactly the distance tolerance in each component and still counts as equal,
  // though its distance from a is longer than that. c goes over it in one component, which is
  // enough to fail.
  vec3 a = {0, 0, 0}, b = {0.0005f, 0.0005f, 0.0005f}, c = {0.0006f, 0, 0};
  EXPECT_TRUE(geomVec3Equal(&a, &b));
  EXPECT_FALSE(geomVec3Equal(&a, &c));
  vec2 p = {1, 2}, q = {1.0004f, 2};
  EXPECT_TRUE(geomVec2Equal(&p, &q));
  vec4 r = {1, 2, 3, 4}, s = {1, 2, 3, 4.001f};
  EXPECT_FALSE(geomVec4Equal(&r, &s));
}

TEST(Vectors, ParallelAndOrthogonalTakeTheSignedDot) {
  vec3 x = {1, 0, 0}, minusX = {-1, 0, 0}, y = {0, 1, 0};
  // The angle tolerance is about 0.00175 radians, so 0.001 falls inside it and 0.01 outside.
  vec3 nearX = {std::cos(0.001f), std::sin(0.001f), 0};
  vec3 offX = {std::cos(0.01f), std::sin(0.01f), 0};
  EXPECT_TRUE(geomVec3Parallel(&x, &x));
  EXPECT_TRUE(geomVec3Parallel(&x, &nearX));
  EXPECT_FALSE(geomVec3Parallel(&x, &offX));
  EXPECT_FALSE(geomVec3Parallel(&x, &minusX));
  EXPECT_TRUE(geomVec3Orthogonal(&x, &y));
  // No absolute value is taken: opposite vectors have a dot of -1, which is too low for parallel
  // yet passes the upper limit for orthogonal. Callers that want either direction must handle the
  // sign themselves.
  EXPECT_TRUE(geomVec3Orthogonal(&x, &minusX));
  EXPECT_FALSE(geomVec3Orthogonal(&x, &nearX));
  vec2 u = {0, 1}, v = {0, -1};
  EXPECT_FALSE(geomVec2Parallel(&u, &v));
  vec4 w = {0, 0, 0, 1};
  EXPECT_TRUE(geomVec4Parallel(&w, &w));
}

TEST(Vectors, NormalizeFailsOnlyForZero) {
  vec3 v = {3, 0, 4};
  EXPECT_EQ(geomVec3Normalize(&v), 1);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);

  // dst starts at 7 to show that a failed call still writes it, with zeros.
  vec3 zero = {0, 0, 0}, dst = {7, 7, 7};
  EXPECT_EQ(geomVec3NormalizeTo(&dst, &zero), 0);
  EXPECT_EQ(dst.x, 0.0f);
  EXPECT_EQ(dst.y, 0.0f);
  EXPECT_EQ(dst.z, 0.0f);

  vec2 z2 = {0, 0};
  EXPECT_EQ(geomVec2Normalize(&z2), 0);
  vec4 q = {1, 1, 1, 1}, unit;
  EXPECT_EQ(geomVec4NormalizeTo(&unit, &q), 1);
  EXPECT_FLOAT_EQ(unit.w, 0.5f);
  // The source keeps its value; only the destination is normalized.
  EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(Vectors, SameLengthUsesTheRelativeTolerance) {
  // Directions play no part. 100.5 is within 1 % of 100, and 102 is not.
  vec3 a = {100, 0, 0}, b = {0, 100.5f, 0}, c = {0, 0, 102};
  EXPECT_TRUE(geomVec3SameLength(&a, &b));
  EXPECT_FALSE(geomVec3SameLength(&a, &c));
}

TEST(Vectors, DominantAxisTies) {
  // Magnitudes are compared, so -3 beats 2. Ties go to the later axis, which also sends the zero
  // vector to z.
  struct Case {
    vec3 v;
    int expected;
  } cases[] = {
      {{3, 1, 1}, 0}, {{-3, 1, 2}, 0}, {{1, -3, 1}, 1}, {{1, 1, 3}, 2},
      {{2, 2, 1}, 1},  // x and y tie: y
      {{2, 1, 2}, 2},  // x and z tie: z
      {{1, 2, 2}, 2},  // y and z tie: z
      {{0, 0, 0}, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(geomVec3DominantAxis(&c.v), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
  // The 2-D form settles ties the other way, for x.
  vec2 tie = {-2, 2}, y = {1, -3};
  EXPECT_EQ(geomVec2DominantAxis(&tie), 0);
  EXPECT_EQ(geomVec2DominantAxis(&y), 1);
}

TEST(Vectors, SignBits) {
  // Bit 0 stands for x, bit 1 for y and bit 2 for z. A zero component sets no bit in either mask,
  // and y and z together give 2 + 4 = 6.
  vec3 v = {1, -2, 0};
  EXPECT_EQ(geomVec3PositiveSigns(&v), 1);
  EXPECT_EQ(geomVec3NegativeSigns(&v), 2);
  vec3 w = {-1, 2, 3};
  EXPECT_EQ(geomVec3PositiveSigns(&w), 6);
  EXPECT_EQ(geomVec3NegativeSigns(&w), 1);
}

TEST(Vectors, PrintAndScan) {
  vec3 v = {1.5f, -2, 0.1f};
  // 0.1f is not exactly 0.1; printed with 16 significant digits it shows the float's own value,
  // enough to read the same float back.
  EXPECT_EQ(printed([&](FILE *f) { geomVec3Print(f, &v); }), "1.5 -2 0.1000000014901161");
  vec2 p = {1, 2};
  EXPECT_EQ(printed([&](FILE *f) { geomVec2Print(f, &p); }), "1 2");
  vec4 q = {1, 2, 3, 4};
  EXPECT_EQ(printed([&](FILE *f) { geomVec4Print(f, &q); }), "1 2 3 4");

  vec3 read;
  EXPECT_EQ(scanned("0.25 -1e3 7", [&](FILE *f) { return geomVec3Scan(f, &read); }), 1);
  EXPECT_EQ(read.y, -1000.0f);
  EXPECT_EQ(read.z, 7.0f);
  // Too few numbers, or text that is not a number, make the scan return 0.
  EXPECT_EQ(scanned("1 2", [&](FILE *f) { return geomVec3Scan(f, &read); }), 0);
  vec4 r4;
  EXPECT_EQ(scanned("1 2 3 4", [&](FILE *f) { return geomVec4Scan(f, &r4); }), 1);
  vec2 r2;
  EXPECT_EQ(scanned("1 x", [&](FILE *f) { return geomVec2Scan(f, &r2); }), 0);
}

}  // namespace
