// Matrices: products, inverses, builders and their order, the axis texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "geommat.h"
#include "printed.h"

namespace {
namespace mat_test {

// Checks the matrix functions against values worked out by hand, mostly with small integers so
// that many comparisons can be exact. The 4 x 4 matrices act on row vectors: elements 12 to 14
// hold the translation, and a builder puts its step in front of those already in the matrix. Tests
// start from identity() or sample() and compare through expectMat and expectVec, which add a label
// to each failure. Several calls pass the same object as source and destination, so that in-place
// use is covered too.
constexpr float kPi = std::numbers::pi_v<float>;

mat4 identity() {
  mat4 m;
  geomMat4Identity(&m);
  return m;
}

// An affine matrix with translation (5, 6, 7) and determinant 25, so it can be inverted. It is not
// symmetric, which makes a mix-up of rows and columns visible.
mat4 sample() {
  return {{2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1}};
}

// A tolerance of 0 demands equal elements, which suits copies and small integer sums.
void expectMat(const mat4 &a, const mat4 &b, float tol, const std::string &what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " element " << i;
}

void expectVec(const vec3 &v, float x, float y, float z, const std::string &what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST(Mat3, RotationsAndProducts) {
  mat3 rz, ry, product, id;
  geomMat3RotZ(&rz, kPi / 2);
  // The sine is at index 3 and its negative at index 1. This is the transpose of the mat4 layout,
  // where RotZ has to send the row vector (1, 0, 0) to (0, 1, 0).
  EXPECT_NEAR(rz.m[3], 1, 1e-6f);
  EXPECT_NEAR(rz.m[1], -1, 1e-6f);
  EXPECT_EQ(rz.m[8], 1.0f);
  geomMat3RotY(&ry, kPi / 2);
  EXPECT_NEAR(ry.m[2], 1, 1e-6f);
  EXPECT_NEAR(ry.m[6], -1, 1e-6f);
  EXPECT_EQ(ry.m[4], 1.0f);
  geomMat3Identity(&id);
  geomMat3Mul(&product, &rz, &id);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(product.m[i], rz.m[i]);

  double d[9];
  // Each float fits in a double without loss, so the round trip must return identical elements.
  geomMat3ToDouble(&rz, d);
  mat3 back;
  geomMat3FromDouble(&back, d);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back.m[i], rz.m[i]);
}

TEST(Mat4, ElementWiseAndCopies) {
  mat4 a = sample(), b, sum;
  geomMat4Fill(&b, 2);
  geomMat4Add(&sum, &a, &b);
  EXPECT_EQ(sum.m[12], 7.0f);
  geomMat4Sub(&sum, &sum, &b);  // in place
  expectMat(sum, a, 0, "sub");
  geomMat4Zero(&b);
  EXPECT_EQ(b.m[15], 0.0f);

  // Copy takes the source first, Assign the destination first.
  mat4 x = sample(), y = identity();
  geomMat4Copy(&x, &y);
  expectMat(y, sample(), 0, "copy");
  y = identity();
  geomMat4Assign(&x, &y);
  expectMat(x, identity(), 0, "assign");
}

TEST(Mat4, ProductTransposeAndDeterminant) {
  mat4 a = sample(), t, tt, product;
  geomMat4Transpose(&t, &a);
  // Element 12, the x translation of 5, moves to element 3.
  EXPECT_EQ(t.m[3], 5.0f);
  geomMat4Transpose(&tt, &t);
  expectMat(tt, a, 0, "transpose twice");
  mat4 id = identity();
  geomMat4Mul(&product, &a, &id);
  expectMat(product, a, 0, "times identity");
  EXPECT_FLOAT_EQ(geomMat4Det(&a), 2 * 12 - 0 + 1 * 1);  // upper 3 x 3 by hand
  // The identity with its first two rows swapped; one swap flips the sign of the determinant.
  mat4 p = {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_FLOAT_EQ(geomMat4Det(&p), -1);
  // The 2 in the fourth column makes this matrix non-affine. It is upper triangular, so the
  // determinant is the product of the diagonal, 1.
  mat4 projective = {{1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_FLOAT_EQ(geomMat4Det(&projective), 1);
  mat4 full = {{1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2}};
  EXPECT_FLOAT_EQ(geomMat4Det(&full), 17);  // by permutations
}

TEST(Mat4, InverseAndItsThreshold) {
  mat4 a = sample(), inverse, product;
  ASSERT_EQ(geomMat4Invert(&inverse, &a), 1);
  geomMat4Mul(&product, &a, &inverse);
  expectMat(product, identity(), 1e-5f, "a x inverse");

  mat4 full = {{1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2}};
  ASSERT_EQ(geomMat4Invert(&inverse, &full), 1);
  geomMat4Mul(&product, &inverse, &full);
  expectMat(product, identity(), 1e-5f, "inverse x full");

  mat4 adjoint;
  geomMat4Adjoint(&adjoint, &full);
  // The inverse is the adjoint divided by the determinant, so multiplying it by 17 must give the
  // adjoint back.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(adjoint.m[i], inverse.m[i] * 17, 1e-5f);

  mat4 tiny = identity();
  // The determinant becomes 1e-17, which geomMat4Invert rejects: it returns 0 and leaves the
  // destination alone, as the fill of 42 shows. The unchecked version divides regardless.
  tiny.m[0] = 1e-17f;
  mat4 untouched;
  geomMat4Fill(&untouched, 42);
  EXPECT_EQ(geomMat4Invert(&untouched, &tiny), 0);
  expectMat(untouched, [] { mat4 m; geomMat4Fill(&m, 42); return m; }(), 0, "untouched");
  geomMat4InvertUnchecked(&untouched, &tiny);
  // 1 / 1e-17 is 1e17, where neighbouring floats are billions apart; the tolerance of 1e11 is one
  // part in a million.
  EXPECT_NEAR(untouched.m[0], 1e17f, 1e11f);
  EXPECT_EQ(untouched.m[5], 1.0f);
}

TEST(Mat4, BuildersPreMultiply) {
  // Translate first, rotate after: the point is rotated, then moved.
  mat4 m = identity();
  geomMat4Translate(&m, 1, 2, 3);
  geomMat4RotZ(&m, kPi / 2);
  vec3 out;
  // The rotation takes (1, 0, 0) to (0, 1, 0), and the translation then adds (1, 2, 3), giving (1,
  // 3, 3).
  geomPointTransform(&out, 1, 0, 0, &m);
  expectVec(out, 1, 3, 3, "translate then RotZ");

  struct Case {
    const char *name;
    void (*build)(mat4 *);
    vec3 in, expected;
  } cases[] = {
      {"RotX", [](mat4 *m) { geomMat4RotX(m, kPi / 2); }, {0, 1, 0}, {0, 0, 1}},
      {"RotY", [](mat4 *m) { geomMat4RotY(m, kPi / 2); }, {1, 0, 0}, {0, 0, -1}},
      {"RotY z", [](mat4 *m) { geomMat4RotY(m, kPi / 2); }, {0, 0, 1}, {1, 0, 0}},
      {"RotZ", [](mat4 *m) { geomMat4RotZ(m, kPi / 2); }, {1, 0, 0}, {0, 1, 0}},
      {"Scale then move",
       [](mat4 *m) {
         // The scale is added last but acts first: (1, 1, 1) becomes (2, 3, 4), then moves to (3,
         // 4, 5). The opposite order would give (4, 6, 8).
         vec3 t = {1, 1, 1}, s = {2, 3, 4};
         geomMat4TranslateV(m, &t);
         geomMat4ScaleVec(m, &s);
       },
       {1, 1, 1}, {3, 4, 5}},
      {"Post-translate acts last",
       [](mat4 *m) {
         // Post-translation goes behind the rotation: (1, 0, 0) turns to (0, 1, 0) and moves to
         // (1, 1, 0). Placed in front, it would give (0, 2, 0).
         vec3 t = {1, 0, 0};
         geomMat4RotZ(m, kPi / 2);
         geomMat4PostTranslateV(m, &t);
       },
       {1, 0, 0}, {1, 1, 0}},
  };
  for (const Case &c : cases) {
    mat4 built = identity();
    c.build(&built);
    vec3 p = c.in;
    // Input and output are the same vector, so a component must not be overwritten while it is
    // still needed.
    geomPointTransformV(&p, &p, &built);  // in place
    expectVec(p, c.expected.x, c.expected.y, c.expected.z, c.name);
  }
}

TEST(Mat4, TransformsOfDirectionsAndHomogeneousVectors) {
  mat4 m = identity();
  geomMat4Translate(&m, 5, 5, 5);
  geomMat4RotZ(&m, kPi / 2);
  vec3 d = {1, 0, 0};
  geomDirTransform(&d, &d, &m);
  expectVec(d, 0, 1, 0, "direction ignores translation");
  geomDirTransformXYZ(&d, 0, 2, 0, &m);
  expectVec(d, -2, 0, 0, "xyz");

  mat4 a = sample();
  vec4 v = {1, 2, 3, 1};
  // Each result is the vector times one column; for x that is 1*2 + 2*1 + 3*0 + 1*5 = 9.
  geomVec4Transform(&v, &v, &a);
  EXPECT_FLOAT_EQ(v.x, 2 + 2 + 0 + 5);
  EXPECT_FLOAT_EQ(v.z, 1 + 0 + 12 + 7);
  EXPECT_FLOAT_EQ(v.w, 1);
  vec4 w = {1, 2, 3, 1};
  // The transposed form multiplies by rows instead, so w comes from the last row: 1*5 + 2*6 + 3*7
  // + 1*1 = 39.
  geomVec4TransformT(&w, &w, &a);
  EXPECT_FLOAT_EQ(w.x, 2 + 0 + 3 + 0);
  EXPECT_FLOAT_EQ(w.w, 5 + 12 + 21 + 1);

  // The fourth column divides.
  mat4 projective = identity();
  projective.m[15] = 2;
  vec3 p;
  geomPointTransform(&p, 2, 4, 6, &projective);
  expectVec(p, 1, 2, 3, "perspective divide");
}

TEST(Mat4, FromNormalBuildsAnOrthonormalFrame) {
  // None of these has length 1, so the builder must normalise. The first lies along z, where a
  // frame built by crossing with the z axis would collapse.
  vec3 normals[] = {{0, 0, 2}, {3, 1, 0}, {0.2f, -5, 1}, {1, 1, 1}};
  for (const vec3 &n : normals) {
    mat4 m;
    geomMat4FromNormal(&m, &n);
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    EXPECT_NEAR(m.m[8], n.x / len, 1e-6f);
    EXPECT_NEAR(m.m[10], n.z / len, 1e-6f);
    EXPECT_NEAR(geomMat4Det(&m), 1, 1e-5f);  // right-handed rotation
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        // Rows r and s must have dot product 1 when they are the same row and 0 otherwise.
        float dot = 0;
        for (int k = 0; k < 3; ++k) dot += m.m[4 * r + k] * m.m[4 * s + k];
        EXPECT_NEAR(dot, r == s ? 1 : 0, 1e-6f);
      }
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[12], 0.0f);
  }
}

TEST(Mat4, FromAxesTexts) {
  // A valid text names x, y and z once each in lower case, each with at most one minus sign in
  // front, and nothing else. Rejected texts must leave the matrix as it was.
  struct Case {
    const char *text;
    int ok;
  } cases[] = {
      {"xyz", 1},  {"-x-y-z", 1}, {"z-xy", 1}, {"xxy", 0}, {"xy", 0},  {"xyzz", 0},
      {"XYZ", 0},  {"x y z", 0},  {"", 0},     {"--xyz", 0}, {"xyz-", 0}, {"xya", 0},
  };
  for (const Case &c : cases) {
    mat4 m = sample();
    EXPECT_EQ(geomMat4FromAxes(c.text, &m, 1), c.ok) << c.text;
    if (!c.ok) expectMat(m, sample(), 0, c.text);
  }
  mat4 m;
  EXPECT_EQ(geomMat4FromAxes(nullptr, &m, 1), 0);
  EXPECT_EQ(geomMat4FromAxes("xyz", nullptr, 1), 0);
}

TEST(Mat4, FromAxesMapsRowVectors) {
  // With flag 1 the text lists where each output comes from: "yzx" turns (1, 2, 3) into (y, z, x)
  // = (2, 3, 1). With flag 0 it lists where each input goes: x to y, y to z and z to x, giving (3,
  // 1, 2).
  struct Case {
    const char *text;
    int flag;
    vec3 expected;
  } cases[] = {
      {"yzx", 1, {2, 3, 1}}, {"yzx", 0, {3, 1, 2}},  {"xyz", 0, {1, 2, 3}},
      {"z-xy", 1, {3, -1, 2}}, {"-x-y-z", 0, {-1, -2, -3}},
  };
  for (const Case &c : cases) {
    mat4 m;
    ASSERT_EQ(geomMat4FromAxes(c.text, &m, c.flag), 1);
    vec3 out;
    geomPointTransform(&out, 1, 2, 3, &m);
    std::string what = std::string(c.text) + " flag " + std::to_string(c.flag);
    expectVec(out, c.expected.x, c.expected.y, c.expected.z, what);
  }
}

TEST(Mat4, PrintAndScan) {
  mat4 m = sample();
  std::string text = printed([&](FILE *f) { geomMat4Print(f, &m); });
  EXPECT_EQ(text, "2 0 1 0\n1 3 0 0\n0 1 4 0\n5 6 7 1\n");
  mat4 back;
  // A complete matrix returns 4, the number of values read in its last row, not 16.
  EXPECT_EQ(scanned(text, [&](FILE *f) { return geomMat4Scan(f, &back); }), 4);
  expectMat(back, m, 0, "scan");
  // The count is the last row's: a short last row says so.
  EXPECT_EQ(scanned("1 0 0 0\n0 1 0 0\n0 0 1 0\n1 2",
                    [&](FILE *f) { return geomMat4Scan(f, &back); }),
            2);
}

}  // namespace mat_test
}  // namespace
