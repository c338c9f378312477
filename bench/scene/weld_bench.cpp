// Welding an N x N grid of quads (a sheet bent along one direction, so that
// the normals turn slowly): our weld with a tolerance against a small flat
// hash weld written here with the same probe rule, and our exact weld
// (tolerance 0) against meshoptimizer's vertex remap. The vertices come in
// row order, the case that turns a naive search tree into a list. Ratios are
// printed at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entity.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "ratio_report.h"
#include "weld.h"

namespace {

constexpr float kTolerance = 0.01f;
constexpr float kAngle = 0.5f;  // radians: normals are averaged in groups
const int kSizes[] = {100, 300, 1000};

float height(int i) { return 5.0f * std::sin(0.05f * i); }

// The grid as a model of quads with per-vertex normals from the start, so
// that every pass welds the same records.
struct Grid {
  model m;
  std::vector<entity *> quads;
  explicit Grid(int n) {
    modelInit(&m);
    layer *l = modelFindLayer(&m, "0");
    quads.reserve(std::size_t(n) * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        entity *e = modelAddPolygon(&m, nullptr, 4, 1, 0, 1.0f, nullptr, l);
        const vec3 v[4] = {{float(i), float(j), height(i)},
                           {float(i + 1), float(j), height(i + 1)},
                           {float(i + 1), float(j + 1), height(i + 1)},
                           {float(i), float(j + 1), height(i)}};
        for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &v[k], nullptr, nullptr);
        modelFinishPolygon(e, 1, 0);
        quads.push_back(e);
      }
  }
  ~Grid() { modelFree(&m); }

  // Every vertex's position, and its polygon's plane normal, in weld order.
  void flatten(std::vector<vec3> &positions, std::vector<vec3> &planes) const {
    for (entity *e : quads) {
      polygon *p = e->geometry.polygon;
      for (int k = 0; k < polygonVertexCount(p); ++k) {
        positions.push_back(polygonVertices(p)[k]);
        planes.push_back({p->plane[0], p->plane[1], p->plane[2]});
      }
    }
  }
};

// Every side welds once before it is timed, so that what the first weld of a
// process pays for its memory is left out on both sides.
void weldGrid(benchmark::State &state, float tolerance) {
  Grid grid(int(state.range(0)));
  auto weldAll = [&] {
    weldBegin(tolerance, kAngle);
    for (entity *e : grid.quads) modelWeldEntity(&grid.m, e);
    weldEnd(0);
  };
  weldAll();
  for (auto _ : state) weldAll();
}

void ours(benchmark::State &state) { weldGrid(state, kTolerance); }
void oursExact(benchmark::State &state) { weldGrid(state, 0); }

// The yardstick of the weld with a tolerance: flat arrays in and out, an
// open-addressing table of nodes with the position in the slot, cells twice
// the tolerance wide, the neighbour cells within reach probed and the
// nearest node within the tolerance taken; then each node's normal is the
// normalised sum of the plane normals within the angle of its first vertex's.
class HashWeld {
 public:
  void run(const std::vector<vec3> &positions, const std::vector<vec3> &planes, float d,
           float cosLimit, std::vector<vec3> &normals) {
    std::size_t size = 1024;
    while (size < 2 * positions.size()) size *= 2;
    table_.assign(size, Slot{});
    mask_ = size - 1;
    cellsPerUnit_ = 1.0 / (2.0 * d);
    nodes_.clear();
    node_.resize(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
      const vec3 &p = positions[v];
      int best = nearest(p, d);
      if (best < 0) {
        best = int(nodes_.size());
        nodes_.push_back({planes[v], {0, 0, 0}});
        std::size_t i = hash(cell(p.x), cell(p.y), cell(p.z)) & mask_;
        while (table_[i].node) i = (i + 1) & mask_;
        table_[i] = {p, uint32_t(best) + 1};
      }
      node_[v] = best;
      const vec3 &seed = nodes_[best].seed, &n = planes[v];
      if (n.x * seed.x + n.y * seed.y + n.z * seed.z > cosLimit) {
        vec3 &sum = nodes_[best].sum;
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
      }
    }
    for (Node &node : nodes_) {
      float length = std::sqrt(node.sum.x * node.sum.x + node.sum.y * node.sum.y +
                               node.sum.z * node.sum.z);
      if (length > 0) node.sum = {node.sum.x / length, node.sum.y / length, node.sum.z / length};
    }
    normals.resize(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
      const Node &node = nodes_[node_[v]];
      const vec3 &n = planes[v];
      bool grouped = n.x * node.seed.x + n.y * node.seed.y + n.z * node.seed.z > cosLimit;
      normals[v] = grouped ? node.sum : n;
    }
  }

 private:
  struct Slot {
    vec3 position;
    uint32_t node;  // node + 1; 0 empty
  };
  struct Node {
    vec3 seed, sum;
  };

  int64_t cell(float c) const { return int64_t(std::floor(c * cellsPerUnit_)); }
  static uint64_t hash(int64_t x, int64_t y, int64_t z) {
    uint64_t h = uint64_t(x) * 0x9e3779b97f4a7c15ull ^ uint64_t(y) * 0xc2b2ae3d27d4eb4full ^
                 uint64_t(z) * 0x165667b19e3779f9ull;
    h ^= h >> 31;
    h *= 0xd6e8feb86659fd93ull;
    return h ^ (h >> 32);
  }

  int nearest(const vec3 &p, float d) const {
    double margin = d * 1.001;
    int64_t lo[3] = {cell(p.x - margin), cell(p.y - margin), cell(p.z - margin)};
    int64_t hi[3] = {cell(p.x + margin), cell(p.y + margin), cell(p.z + margin)};
    int best = -1;
    float bestDistance2 = 0;
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z)
          for (std::size_t i = hash(x, y, z) & mask_; table_[i].node; i = (i + 1) & mask_) {
            const vec3 &q = table_[i].position;
            float ex = q.x - p.x, ey = q.y - p.y, ez = q.z - p.z;
            float d2 = ex * ex + ey * ey + ez * ez;
            if (d2 <= d * d && (best < 0 || d2 < bestDistance2)) {
              best = int(table_[i].node) - 1;
              bestDistance2 = d2;
            }
          }
    return best;
  }

  std::vector<Slot> table_;
  std::size_t mask_ = 0;
  double cellsPerUnit_ = 0;
  std::vector<Node> nodes_;
  std::vector<int> node_;  // per vertex
};

void hashWeld(benchmark::State &state) {
  std::vector<vec3> positions, planes, normals;
  Grid(int(state.range(0))).flatten(positions, planes);
  HashWeld weld;
  weld.run(positions, planes, kTolerance, std::cos(kAngle), normals);
  for (auto _ : state) {
    weld.run(positions, planes, kTolerance, std::cos(kAngle), normals);
    benchmark::DoNotOptimize(normals.data());
  }
}

void meshoptRemap(benchmark::State &state) {
  std::vector<vec3> positions, planes;
  Grid(int(state.range(0))).flatten(positions, planes);
  std::vector<unsigned> remap(positions.size());
  meshopt_generateVertexRemap(remap.data(), nullptr, positions.size(), positions.data(),
                              positions.size(), sizeof(vec3));
  for (auto _ : state) {
    std::size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, positions.size(),
                                                     positions.data(), positions.size(),
                                                     sizeof(vec3));
    benchmark::DoNotOptimize(unique);
  }
}

void sizes(benchmark::internal::Benchmark *b) {
  b->ArgName("n")->Unit(benchmark::kMillisecond);
  for (int n : kSizes) b->Arg(n);
}

BENCHMARK(ours)->Apply(sizes);
BENCHMARK(hashWeld)->Apply(sizes);
BENCHMARK(oursExact)->Apply(sizes);
BENCHMARK(meshoptRemap)->Apply(sizes);

void printRatios(const TimesReporter &times) {
  struct Pair {
    const char *title, *mine, *theirs;
  } pairs[] = {
      {"Weld with tolerance 0.01, ours against the hash weld", "ours", "hashWeld"},
      {"Exact weld, ours against meshoptimizer's remap", "oursExact", "meshoptRemap"},
  };
  for (const Pair &pair : pairs) {
    std::printf("\n%s (ms per weld)\n", pair.title);
    std::printf("%11s %10s %10s %7s\n", "quads", "ours", "theirs", "ratio");
    for (int n : kSizes) {
      std::string args = "n:" + std::to_string(n);
      double mine = times.seconds(pair.mine, args), theirs = times.seconds(pair.theirs, args);
      if (mine <= 0 || theirs <= 0) continue;
      std::string quads = std::to_string(n) + " x " + std::to_string(n);
      std::printf("%11s %10.2f %10.2f %7.2f\n", quads.c_str(), mine * 1e3, theirs * 1e3,
                  mine / theirs);
    }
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
