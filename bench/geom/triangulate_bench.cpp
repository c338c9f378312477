// Triangulation of star-shaped polygons with holes, against the constrained
// Delaunay triangulation of CGAL on the same loops. Both sides end with the
// triangles inside the polygon: ours with its face list, CGAL's with the
// faces of the domain marked. Ratios and the growth of our time are printed
// at the end.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geompi.h"
#include "geomtriangulate.h"
#include "ratio_report.h"

namespace {

using qvgeom::kPi;
constexpr int kHoleVertices = 12;
// Up to a million outer vertices: the Delaunay plan must carry the large
// outlines too (it once gave up at some 45,000 and left them to the ear cutter).
const int kOuterVertices[] = {100, 1000, 5000, 20000, 60000, 200000, 1000000};
const int kHoles[] = {0, 10, 50};

struct Point {
  float x, y;
};
using Loop = std::vector<Point>;

// A star-shaped loop around (cx, cy) with radii in [minRadius, maxRadius].
Loop starLoop(std::mt19937 &rng, double cx, double cy, int n, double minRadius, double maxRadius) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Loop loop;
  for (int i = 0; i < n; ++i) {
    double angle = (i + 0.1 + 0.8 * unit(rng)) * 2 * kPi / n;
    double radius = minRadius + (maxRadius - minRadius) * unit(rng);
    loop.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
  }
  return loop;
}

// An outer loop of `vertices` points around the origin (radii 0.6 to 1, so
// the disc of radius 0.5 lies inside) and `holes` small holes on a grid in it.
std::vector<Loop> starPolygon(int vertices, int holes) {
  std::mt19937 rng(20240611);
  std::vector<Loop> loops = {starLoop(rng, 0, 0, vertices, 0.6, 1.0)};
  for (int row = -4; row <= 4 && int(loops.size()) <= holes; ++row)
    for (int col = -4; col <= 4 && int(loops.size()) <= holes; ++col) {
      double x = 0.1 * col, y = 0.1 * row;
      if (x * x + y * y > 0.42 * 0.42) continue;
      loops.push_back(starLoop(rng, x, y, kHoleVertices, 0.02, 0.04));
    }
  return loops;
}

contour *closedContour(const Loop &loop, int firstId) {
  contour *c = geomContourCreate();
  geomContourReset(c, 1);
  for (const Point &p : loop) {
    vec3 v = {p.x, p.y, 0};
    geomContourAddVertexId(c, &v, firstId++);
  }
  geomContourClose(c);
  return c;
}

contour *polygonContour(const std::vector<Loop> &loops) {
  contour *outer = closedContour(loops[0], 0);
  for (std::size_t i = 1; i < loops.size(); ++i)
    geomContourAddHole(outer, closedContour(loops[i], 100000 * int(i)));
  return outer;
}

void ours(benchmark::State &state) {
  contour *c = polygonContour(starPolygon(int(state.range(0)), int(state.range(1))));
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
  state.counters["faces"] = faces;
  geomContourFree(c);
}

// CGAL's side: a constrained Delaunay triangulation of every loop's points
// and edges, then the faces inside the polygon found by a walk from the
// outside that crosses one constraint more for each level of nesting.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
struct Nesting {
  int level = -1;
};
using FaceBase = CGAL::Constrained_triangulation_face_base_2<
    Kernel, CGAL::Triangulation_face_base_with_info_2<Nesting, Kernel>>;
using Tds =
    CGAL::Triangulation_data_structure_2<CGAL::Triangulation_vertex_base_2<Kernel>, FaceBase>;
using Cdt =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::No_constraint_intersection_tag>;

int markInside(Cdt &cdt) {
  std::vector<Cdt::Face_handle> level, next;
  int inside = 0;
  cdt.infinite_face()->info().level = 0;
  level.push_back(cdt.infinite_face());
  for (int depth = 0; !level.empty(); ++depth) {
    // Flood the faces of this level; faces across a constraint wait for the next.
    while (!level.empty()) {
      Cdt::Face_handle f = level.back();
      level.pop_back();
      if (depth % 2 == 1) ++inside;
      for (int i = 0; i < 3; ++i) {
        Cdt::Face_handle n = f->neighbor(i);
        if (n->info().level != -1) continue;
        if (cdt.is_constrained({f, i})) {
          next.push_back(n);
        } else {
          n->info().level = depth;
          level.push_back(n);
        }
      }
    }
    for (Cdt::Face_handle f : next)
      if (f->info().level == -1) {
        f->info().level = depth + 1;
        level.push_back(f);
      }
    next.clear();
  }
  return inside;
}

void cgal(benchmark::State &state) {
  std::vector<std::vector<Kernel::Point_2>> loops;
  for (const Loop &loop : starPolygon(int(state.range(0)), int(state.range(1)))) {
    loops.emplace_back();
    for (const Point &p : loop) loops.back().emplace_back(p.x, p.y);
  }
  int faces = 0;
  for (auto _ : state) {
    // Loop by loop, each point with the edge to it: of the ways of filling
    // CGAL's triangulation tried, the fastest on these outlines (all points
    // first, then the edges, takes about three times as long).
    Cdt cdt;
    for (const auto &loop : loops) cdt.insert_constraint(loop.begin(), loop.end(), true);
    faces = markInside(cdt);
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = faces;
}

void sizes(benchmark::internal::Benchmark *b) {
  b->ArgNames({"vertices", "holes"})->Unit(benchmark::kMillisecond);
  for (int holes : kHoles)
    for (int vertices : kOuterVertices) b->Args({vertices, holes});
}

BENCHMARK(ours)->Apply(sizes);
BENCHMARK(cgal)->Apply(sizes);

std::string args(int vertices, int holes) {
  return "vertices:" + std::to_string(vertices) + "/holes:" + std::to_string(holes);
}

// The ratio ours / CGAL for every size, and the exponent of our growth
// between outer vertex counts (log time against log vertices).
void printRatios(const TimesReporter &times) {
  std::printf("\nTriangulation, ours against CGAL (ms per polygon)\n");
  std::printf("%9s %6s %10s %10s %7s\n", "vertices", "holes", "ours", "CGAL", "ratio");
  for (int holes : kHoles)
    for (int vertices : kOuterVertices) {
      double mine = times.seconds("ours", args(vertices, holes));
      double theirs = times.seconds("cgal", args(vertices, holes));
      if (mine <= 0 || theirs <= 0) continue;
      std::printf("%9d %6d %10.3f %10.3f %7.2f\n", vertices, holes, mine * 1e3, theirs * 1e3,
                  mine / theirs);
    }
  const int spans[][2] = {{5000, 20000}, {20000, 200000}, {200000, 1000000}};
  std::printf("\nGrowth exponent between outer vertex counts (log time / log vertices)\n");
  std::printf("%6s %17s %8s %8s\n", "holes", "vertices", "ours", "CGAL");
  for (int holes : kHoles)
    for (const auto &span : spans) {
      double grown = std::log(double(span[1] + holes * kHoleVertices) /
                              (span[0] + holes * kHoleVertices));
      double exponent[2] = {0, 0};
      const char *sides[2] = {"ours", "cgal"};
      for (int s = 0; s < 2; ++s) {
        double small = times.seconds(sides[s], args(span[0], holes));
        double large = times.seconds(sides[s], args(span[1], holes));
        if (small > 0 && large > 0) exponent[s] = std::log(large / small) / grown;
      }
      std::printf("%6d %8d-%-8d %8.2f %8.2f\n", holes, span[0], span[1], exponent[0],
                  exponent[1]);
    }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter times;
  benchmark::RunSpecifiedBenchmarks(&times);
  printRatios(times);
  benchmark::Shutdown();
  return 0;
}
