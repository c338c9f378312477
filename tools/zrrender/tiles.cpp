// The tiling and antialiasing rules of the drawing surface.
#include <algorithm>
#include <cmath>

#include "renderstate.h"

renderTiles renderTileLayout(int width, int height, int screenWidth, int usableHeight) {
  auto ceilDiv = [](int a, int b) { return b > 0 ? (a + b - 1) / b : 1; };
  const int columns = std::max(ceilDiv(width, screenWidth), 1);
  const int rows = std::max(ceilDiv(height, usableHeight), 1);
  return {columns, rows, ceilDiv(width, columns), ceilDiv(height, rows), width, height};
}

int renderTileStart(int size, int count, int index) {
  return static_cast<int>(static_cast<long long>(size) * index / count);
}

int renderLimitPasses(int passes, int redBits, int greenBits, int blueBits) {
  const int k = std::max(redBits + greenBits + blueBits - 24, 0);
  // Each doubling of the passes per axis takes 6 more bits of the three channels.
  const int allowed = static_cast<int>(std::pow(2.0, k / 6) + 0.5);
  return passes > allowed ? allowed : passes;
}
