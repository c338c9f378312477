// Sample patterns and the per-pixel sampling state.
#include <gtest/gtest.h>

#include <cmath>

#include "random.h"
#include "sample.h"

namespace {

struct Set {
  Set() = default;
  ~Set() { samplePatternFree(&set); }
  samplePatternSet set{};
};

TEST(SamplePattern, FewerThanOneSampleMeansOneAtTheCentre) {
  Set s;
  ASSERT_EQ(samplePatternInit(&s.set, 0, 0.5f, 0, 1.0f, 0), 1);
  EXPECT_EQ(s.set.count, 1);
  EXPECT_EQ(sampleGetWeight(&s.set), 1.0f);
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) {
    EXPECT_EQ(s.set.x[p][0], 0.0f);
    EXPECT_EQ(s.set.y[p][0], 0.0f);
  }
}

// 100,000 a side once overflowed n x n; every side above the largest is refused.
TEST(SamplePattern, SidesAboveTheLargestAreRefusedAndLeaveTheSetEmpty) {
  for (int side : {SAMPLE_PATTERN_MAX_SIDE + 1, 46341, 100000, 2147483647}) {
    Set s;
    EXPECT_EQ(samplePatternInit(&s.set, side, 0.5f, 0, 1.0f, 0), 0) << side;
    EXPECT_EQ(s.set.count, 0) << side;
    EXPECT_EQ(s.set.x[0], nullptr) << side;
  }
  Set largest;
  EXPECT_EQ(samplePatternInit(&largest.set, SAMPLE_PATTERN_MAX_SIDE, 0.5f, 0, 1.0f, 1), 1);
  EXPECT_EQ(largest.set.count, SAMPLE_PATTERN_MAX_SIDE * SAMPLE_PATTERN_MAX_SIDE);
}

TEST(SamplePattern, UnjitteredGridSitsAtCellCentres) {
  struct Case {
    int doubleHeight;
    float x[4], y[4];
  } cases[] = {
      {0, {-0.25f, -0.25f, 0.25f, 0.25f}, {-0.25f, 0.25f, -0.25f, 0.25f}},
      {1, {-0.25f, -0.25f, 0.25f, 0.25f}, {-0.5f, 0.5f, -0.5f, 0.5f}},
  };
  for (const Case &c : cases) {
    Set s;
    ASSERT_EQ(samplePatternInit(&s.set, 2, 0.5f, c.doubleHeight, 0.0f, 1), 1);
    EXPECT_EQ(s.set.count, 4);
    EXPECT_EQ(s.set.weight, 0.25f);
    for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p)
      for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.set.x[p][i], c.x[i]) << "pattern " << p << " sample " << i;
        EXPECT_FLOAT_EQ(s.set.y[p][i], c.y[i]) << "pattern " << p << " sample " << i;
      }
  }
}

TEST(SamplePattern, JitteredSamplesStayInTheirCellsAndRepeatExactly) {
  Set a, b;
  ASSERT_EQ(samplePatternInit(&a.set, 3, 0.5f, 0, 1.0f, 1), 1);
  ASSERT_EQ(samplePatternInit(&b.set, 3, 0.5f, 0, 1.0f, 1), 1);
  bool patternsDiffer = false;
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        float x = a.set.x[p][i * 3 + j], y = a.set.y[p][i * 3 + j];
        EXPECT_GE(x, i / 3.0f - 0.5f - 1e-6f);
        EXPECT_LT(x, (i + 1) / 3.0f - 0.5f);
        EXPECT_GE(y, j / 3.0f - 0.5f - 1e-6f);
        EXPECT_LT(y, (j + 1) / 3.0f - 0.5f);
        EXPECT_EQ(x, b.set.x[p][i * 3 + j]);
        EXPECT_EQ(y, b.set.y[p][i * 3 + j]);
        if (x != a.set.x[0][i * 3 + j]) patternsDiffer = true;
      }
  EXPECT_TRUE(patternsDiffer);
}

TEST(SamplePattern, GaussianSpreadStaysWithinItsRadius) {
  Set a, b;
  ASSERT_EQ(samplePatternInit(&a.set, 4, 0.5f, 1, 0.9f, 0), 1);
  ASSERT_EQ(samplePatternInit(&b.set, 4, 0.5f, 1, 0.9f, 0), 1);
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p)
    for (int k = 0; k < 16; ++k) {
      float x = a.set.x[p][k] / 0.5f, y = a.set.y[p][k] / 1.0f;
      EXPECT_LE(std::sqrt(x * x + y * y), 1.3f + 1e-4f);
      EXPECT_EQ(a.set.x[p][k], b.set.x[p][k]);
      EXPECT_EQ(a.set.y[p][k], b.set.y[p][k]);
    }
}

TEST(SampleState, PixelsPickPatternsFromTheSharedGenerator) {
  Set s;
  ASSERT_EQ(samplePatternInit(&s.set, 2, 0.5f, 0, 0.0f, 1), 1);
  randomSeed(77);
  int expected = static_cast<int>(randomNext() / 32768.0 * 67);
  randomSeed(77);
  sampleState state;
  ASSERT_EQ(sampleBeginPixel(&state, &s.set), 1);
  EXPECT_EQ(state.pattern, expected);
  int taken = 0;
  float x, y;
  while (sampleHasMore(&state)) {
    sampleNextOffset(&state, &x, &y);
    EXPECT_EQ(x, s.set.x[state.pattern][taken]);
    ++taken;
  }
  EXPECT_EQ(taken, 4);
}

TEST(SampleState, SumsAreWeightedAndQuartered) {
  Set s;
  ASSERT_EQ(samplePatternInit(&s.set, 2, 0.5f, 0, 0.0f, 1), 1);
  sampleState state;
  sampleBeginPixel(&state, &s.set);
  const float red[3] = {1, 0, 0}, grey[3] = {0.5f, 0.5f, 0.5f}, one[3] = {1, 1, 1};
  sampleAccumulate(&state, red, one, 3, 0);
  sampleAccumulate(&state, grey, one, 3, 1);
  float colour[3], second[3];
  sampleGetResult(&state, colour, second);
  EXPECT_FLOAT_EQ(colour[0], 0.25f + 0.0625f * 0.5f);
  EXPECT_FLOAT_EQ(colour[1], 0.0625f * 0.5f);
  EXPECT_FLOAT_EQ(second[2], 0.25f + 0.0625f);
  EXPECT_EQ(state.minimum[0], 0.5f);
  EXPECT_EQ(state.maximum[1], 0.5f);
}

TEST(SampleState, NeedsMoreWhenSamplesDisagree) {
  struct Case {
    const char *what;
    float a[3], b[3];
    int objectB;
    float threshold;
    int expected;
  } cases[] = {
      {"black, one object", {0, 0, 0}, {0, 0, 0}, 1, 0.0f, 0},
      {"threshold 0, any light", {0.2f, 0, 0}, {0.2f, 0, 0}, 1, 0.0f, 1},
      {"another object", {0, 0, 0}, {0, 0, 0}, 2, 1.0f, 1},
      {"small spread", {0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 1, 0.1f, 0},
      {"spread reaches the threshold", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.75f}, 1, 0.19f, 1},
  };
  Set s;
  ASSERT_EQ(samplePatternInit(&s.set, 2, 0.5f, 0, 0.0f, 1), 1);
  const float none[3] = {0, 0, 0};
  for (const Case &c : cases) {
    sampleState state;
    sampleBeginPixel(&state, &s.set);
    sampleAccumulate(&state, c.a, none, 1, 0);
    sampleAccumulate(&state, c.b, none, c.objectB, 0);
    EXPECT_EQ(sampleNeedsMore(&state, c.threshold), c.expected) << c.what;
  }
}

}  // namespace
