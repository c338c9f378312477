// Progressive refinement: the iteration counter.
#include "progressive.h"

// Keeps the completed step count, initially zero; asking for the next number leaves it unchanged.
static int iterationCount;

void radSetIterationCount(int n) {
  iterationCount = n;
}

int radGetIterationCount(void) {
  return iterationCount;
}

int radNextIterationNumber(void) {
  return iterationCount + 1;
}
