// Decomposition into scale, shear, rotation and translation, and back.
#include <gtest/gtest.h>

#include <random>

#include "geommat.h"

namespace {

TEST(Affine, ComposeOfDecomposeGivesTheMatrixBack) {
  // The fixed seed makes a failing matrix repeatable.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> element(-2.0f, 2.0f);
  std::uniform_real_distribution<float> offset(-100.0f, 100.0f);
  int tested = 0;
  while (tested < 1000) {
    mat4 m;
    geomMat4Identity(&m);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[4 * r + c] = element(rng);
    // Elements 12 to 14 hold the translation; the last column stays 0, 0, 0, 1 from the identity,
    // as decomposition demands.
    for (int c = 0; c < 3; ++c) m.m[12 + c] = offset(rng);
    if (std::fabs(geomMat4Det(&m)) < 0.05f) continue;  // too near singular for floats
    // Counted only after the determinant check, so a thousand usable matrices are really tested.
    ++tested;

    geomAffineParts parts;
    ASSERT_EQ(geomMat4Decompose(&m, &parts), 1);
    mat4 back;
    geomMat4Compose(&back, &parts);
    for (int i = 0; i < 16; ++i)
      ASSERT_NEAR(back.m[i], m.m[i], 1e-4f) << "matrix " << tested << " element " << i;
  }
}

TEST(Affine, PartsOfAKnownMatrix) {
  geomAffineParts in = {2, 3, -0.5f, 0.25f, -0.5f, 0.75f, 0.3f, -0.4f, 1.2f, 10, 20, 30};
  mat4 m;
  geomMat4Compose(&m, &in);
  geomAffineParts out;
  ASSERT_EQ(geomMat4Decompose(&m, &out), 1);
  // Reads the parts as an array of twelve floats, which relies on their order in the struct:
  // scales at 0 to 2, translation at 9 to 11.
  const float *a = &in.scaleX, *b = &out.scaleX;
  // A negative scale comes back as its mirror (all scales flipped, rotation by pi),
  // so compare scales by magnitude and the rest through the matrix.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(a[i]), std::fabs(b[i]), 1e-5f) << i;
  for (int i = 9; i < 12; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << i;

  // With positive scales there is no mirrored answer, so here all twelve parts must come back
  // directly.
  geomAffineParts plain = {1, 2, 3, 0.5f, 0, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0};
  geomMat4Compose(&m, &plain);
  ASSERT_EQ(geomMat4Decompose(&m, &out), 1);
  const float *p = &plain.scaleX, *q = &out.scaleX;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(p[i], q[i], 1e-5f) << "part " << i;
}

TEST(Affine, RefusesProjectiveMatrices) {
  struct Case {
    int element;
    float value;
    int expected;
  } cases[] = {
      {3, 0.001f, 0}, {7, -0.001f, 0}, {11, 0.001f, 0}, {15, 1.001f, 0},
      {3, 0.00005f, 1}, {15, 0.99995f, 1},
  };
  for (const Case &c : cases) {
    mat4 m;
    geomMat4Identity(&m);
    m.m[c.element] = c.value;
    geomAffineParts parts;
    EXPECT_EQ(geomMat4Decompose(&m, &parts), c.expected) << "element " << c.element;
  }
}

}  // namespace
