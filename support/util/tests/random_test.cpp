#include <gtest/gtest.h>

#include "random.h"

namespace {

TEST(Random, ClassicFifteenBitSequence) {
  // The classic runtime's first numbers for seeds 1 and 1234.
  randomSeed(1);
  EXPECT_EQ(randomNext(), 41);
  EXPECT_EQ(randomNext(), 18467);
  EXPECT_EQ(randomNext(), 6334);
  randomSeed(1234);
  int first = randomNext();
  randomSeed(1234);
  EXPECT_EQ(randomNext(), first);
  for (int i = 0; i < 1000; ++i) {
    int n = randomNext();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, RANDOM_MAX);
  }
}

}  // namespace
