#include "random.h"

#include <cstdint>

namespace {
uint32_t state = 1;  // the classic runtime starts as if seeded with 1
}

void randomSeed(unsigned seed) { state = seed; }

int randomNext(void) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & RANDOM_MAX);
}

unsigned randomState(void) { return state; }
