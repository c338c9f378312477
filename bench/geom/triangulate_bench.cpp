// Triangulation of large star-shaped polygons with many holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geomtriangulate.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A closed star-shaped loop around (cx, cy) with radii in [minRadius, maxRadius].
contour *starContour(std::mt19937 &rng, double cx, double cy, int n, double minRadius,
                     double maxRadius, int firstId) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  contour *c = geomContourCreate();
  geomContourReset(c, 1);
  for (int i = 0; i < n; ++i) {
    double angle = (i + 0.1 + 0.8 * unit(rng)) * 2 * kPi / n;
    double radius = minRadius + (maxRadius - minRadius) * unit(rng);
    vec3 p = {float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle)), 0};
    geomContourAddVertexId(c, &p, firstId + i);
  }
  geomContourClose(c);
  return c;
}

// An outer loop of `vertices` points around the origin (radii 0.6 to 1, so
// the disc of radius 0.5 lies inside) and `holes` small holes on a grid in it.
contour *polygonWithHoles(int vertices, int holes) {
  std::mt19937 rng(20240611);
  contour *outer = starContour(rng, 0, 0, vertices, 0.6, 1.0, 0);
  int added = 0;
  for (int row = -4; row <= 4 && added < holes; ++row)
    for (int col = -4; col <= 4 && added < holes; ++col) {
      double x = 0.1 * col, y = 0.1 * row;
      if (x * x + y * y > 0.42 * 0.42) continue;
      contour *hole = starContour(rng, x, y, 12, 0.02, 0.04, 100000 * (added + 1));
      geomContourAddHole(outer, hole);
      ++added;
    }
  return outer;
}

void triangulate(benchmark::State &state) {
  contour *c = polygonWithHoles(int(state.range(0)), int(state.range(1)));
  int faces = 0;
  for (auto _ : state) {
    triangulation *t = geomTriangulate(c);
    if (!t) {
      state.SkipWithError("the triangulation failed");
      break;
    }
    faces = geomTriFaceCount(t);
    geomTriFree(t);
  }
  state.counters["holes"] = geomContourHoleCount(c);
  state.counters["faces"] = faces;
  geomContourFree(c);
}

BENCHMARK(triangulate)
    ->ArgNames({"vertices", "holes"})
    ->ArgsProduct({{1000, 5000}, {10, 50}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
