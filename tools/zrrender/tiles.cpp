// The tiling and antialiasing rules of the drawing surface.
#include <algorithm>
#include <cmath>

#include "renderstate.h"

renderTiles renderTileLayout(int width, int height, int screenWidth, int usableHeight) {
  auto ceilDiv = [](int a, int b) { return b > 0 ? (a + b - 1) / b : 1; };
  const int n = std::max({ceilDiv(width, screenWidth), ceilDiv(height, usableHeight), 1});
  return {n, width / n, height / n};
}

int renderLimitPasses(int passes, int redBits, int greenBits, int blueBits) {
  const int k = std::max(redBits + greenBits + blueBits - 24, 0);
  // Each doubling of the passes per axis takes 6 more bits of the three channels.
  const int allowed = static_cast<int>(std::pow(2.0, k / 6) + 0.5);
  return passes > allowed ? allowed : passes;
}
