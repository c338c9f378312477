// Solid noise: the table, the lattice noise and its gradient, turbulence
// and bumps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "noise.h"
#include "random.h"

namespace {

// Checks solid noise from the bottom up: table values, spline weights, lattice noise with its
// gradient, then the turbulence and bumps built on them. Higher layers are compared with values
// worked out from noiseLattice, so a fault there can show up in several tests. The table is shared
// state, and the fixture rebuilds it before each test so that none depends on what another left
// behind.
class NoiseTest : public ::testing::Test {
 protected:
  void SetUp() override { noiseInitTable(); }
};

TEST_F(NoiseTest, TableIsTheSharedGeneratorSeededWithZero) {
  // SetUp has already built the table, so reseeding replays the first draw that went into it.
  randomSeed(0);
  float first = static_cast<float>(randomNext()) / 32768.0f;
  // Lattice point (0, 0, 0) hashes to entry 0.
  EXPECT_FLOAT_EQ(noiseLatticeValue(0, 0, 0), first);
  float again = noiseLatticeValue(3, -7, 11);
  // The generator has moved on by one draw since the reseeding, so an equal value shows that the
  // table does not depend on the generator's state at the call.
  noiseInitTable();
  EXPECT_FLOAT_EQ(noiseLatticeValue(3, -7, 11), again);
}

TEST_F(NoiseTest, LatticeValuesStayInTheTableEvenWhenTheHashOverflows) {
  const int points[][3] = {{0, 0, 0},         {1, 2, 3},       {-1, -2, -3},
                           {INT_MAX, 0, 0},   {INT_MIN, 0, 0}, {0, INT_MIN, INT_MIN},
                           {INT_MAX, INT_MAX, INT_MAX}};
  for (const auto &p : points) {
    float v = noiseLatticeValue(p[0], p[1], p[2]);
    EXPECT_GE(v, 0.0f) << p[0] << " " << p[1] << " " << p[2];
    // The upper bound is strict, since a draw divided by 32768 stays below 1.
    EXPECT_LT(v, 1.0f) << p[0] << " " << p[1] << " " << p[2];
  }
}

TEST_F(NoiseTest, SplineWeightsSumToOneAndSlopesToZero) {
  // The weights must sum to 1 at any offset for a constant lattice to interpolate to itself, and
  // the slopes to 0 for its gradient to vanish.
  for (float u : {0.0f, 0.25f, 0.5f, 0.9f}) {
    float w[4], d[4];
    noiseSplineWeights(u, w);
    noiseSplineSlopes(u, d);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f) << u;
    EXPECT_NEAR(d[0] + d[1] + d[2] + d[3], 0.0f, 1e-6f) << u;
  }
}

TEST_F(NoiseTest, NoiseLiesInZeroToOne) {
  for (int i = -20; i <= 20; ++i) {
    float x = i * 0.37f, y = i * -1.3f + 0.5f, z = i * 2.0f;  // lattice and other points
    float n = noiseLattice(x, y, z);
    EXPECT_GE(n, 0.0f) << i;
    EXPECT_LE(n, 1.0f) << i;
    float whole = noiseLattice(static_cast<float>(i), 0.0f, static_cast<float>(-i));
    EXPECT_GE(whole, 0.0f) << i;
    EXPECT_LE(whole, 1.0f) << i;
  }
}

TEST_F(NoiseTest, GradientMatchesFiniteDifferences) {
  // Points where the noise is not clamped, so that its slope is the gradient's.
  int checked = 0;
  for (int i = 0; i < 40 && checked < 5; ++i) {
    float x = 0.31f + i * 0.53f, y = 1.7f - i * 0.29f, z = 0.11f * i;
    float n = noiseLattice(x, y, z);
    // The margin of 0.05 keeps the points a step of 0.001 away from being clamped as well.
    if (n < 0.05f || n > 0.95f) continue;
    float gx, gy, gz;
    noiseGradient(x, y, z, &gx, &gy, &gz);
    const float e = 1e-3f;
    EXPECT_NEAR(gx, (noiseLattice(x + e, y, z) - noiseLattice(x - e, y, z)) / (2 * e), 2e-2f) << i;
    EXPECT_NEAR(gy, (noiseLattice(x, y + e, z) - noiseLattice(x, y - e, z)) / (2 * e), 2e-2f) << i;
    EXPECT_NEAR(gz, (noiseLattice(x, y, z + e) - noiseLattice(x, y, z - e)) / (2 * e), 2e-2f) << i;
    ++checked;
  }
  // Without this the test would pass even if every point had been skipped.
  EXPECT_EQ(checked, 5);
}

TEST_F(NoiseTest, TurbulenceOctaves) {
  const float P[3] = {0.7f, -1.2f, 3.4f};
  const float f = 1.5f, m = 0.8f;
  const float x = f * P[0], y = f * P[1], z = f * P[2];
  // With magnitude 0 the formula (n - 0.5) * m + 1 is exactly 1, whatever the noise.
  EXPECT_EQ(noiseTurbulence(P, f, 0.0f, 3), 1.0f);
  EXPECT_FLOAT_EQ(noiseTurbulence(P, f, m, 1), (noiseLattice(x, y, z) - 0.5f) * m + 1.0f);
  // The second octave has 2.05 times the frequency and 1 / 2.05 of the weight. Dividing by the sum
  // of the weights keeps the result within 0 to 1.
  float two = (noiseLattice(x, y, z) + noiseLattice(2.05f * x, 2.05f * y, 2.05f * z) / 2.05f) /
              (1.0f + 1.0f / 2.05f);
  EXPECT_NEAR(noiseTurbulence(P, f, m, 2), (two - 0.5f) * m + 1.0f, 1e-6f);
  // No octave: no noise at all rather than 0 / 0.
  EXPECT_EQ(noiseFractal(x, y, z, 0), 0.0f);
  // An empty sum counts as noise 0, giving 1 - 0.5 * 0.8 = 0.6.
  EXPECT_FLOAT_EQ(noiseTurbulence(P, f, m, 0), 1.0f - 0.5f * m);
}

TEST_F(NoiseTest, BumpClamp) {
  const float P[3] = {0.4f, 0.9f, -0.3f};
  const float width = 2.0f;
  float n = noiseLattice(width * P[0], width * P[1], width * P[2]);
  // The clamp 0 case relies on this, because noise of exactly 0 would bump there too.
  ASSERT_GT(n, 0.0f);
  struct Case {
    const char *name;
    float clamp;
    bool bumps;
  } cases[] = {
      {"clamp 1 always bumps", 1.0f, true},
      {"clamp above 1 always bumps", 5.0f, true},
      {"clamp at the noise bumps", n, true},
      {"clamp 0 bumps only where the noise is 0", 0.0f, false},
  };
  for (const Case &c : cases) {
    float normal[3] = {0, 0, 1};
    // The starting value of -1 is one that neither outcome accepts, so it shows that the call
    // writes the factor even when the normal stays as it was.
    float factor = -1;
    noiseBumpNormal(normal, P, width, 0.5f, c.clamp, &factor);
    bool changed = normal[0] != 0 || normal[1] != 0 || normal[2] != 1;
    EXPECT_EQ(changed, c.bumps) << c.name;
    EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-5f)
        << c.name;
    if (!c.bumps) {
      EXPECT_EQ(factor, 1.0f) << c.name;
    } else {
      EXPECT_GT(factor, 0.0f) << c.name;
    }
  }
}

}  // namespace
