// Ranges of the mesh settings that files carry. Refinement splits an element
// while its size times its patch's resolution exceeds the largest element
// size, so a largest size near zero or a huge resolution would split until
// memory runs out: the readers refuse values outside these ranges.
#pragma once

#include <cmath>

// The largest receiver element, in meters: 0.1 mm to 1000 km.
inline bool meshMaxElementSizeInRange(float meters) {
  return std::isfinite(meters) && meters >= 1e-4f && meters <= 1e6f;
}

// A patch's (or a polygon's) resolution factor: 0 (never split by size) to 1000.
inline bool meshResolutionInRange(float resolution) {
  return std::isfinite(resolution) && resolution >= 0.0f && resolution <= 1000.0f;
}
