// Welding an N x N grid of quads: the vertices come in row order, the case
// that turns a naive search tree into a list.
#include <benchmark/benchmark.h>

#include <vector>

#include "entity.h"
#include "model.h"
#include "modelapi.h"
#include "weld.h"

namespace {

void buildGrid(model *m, int n, std::vector<entity *> &quads) {
  layer *l = modelFindLayer(m, "0");
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Normals from the start, so every pass welds the same records.
      entity *e = modelAddPolygon(m, nullptr, 4, 1, 0, 1.0f, nullptr, l);
      const vec3 v[4] = {{float(i), float(j), 0},
                         {float(i + 1), float(j), 0},
                         {float(i + 1), float(j + 1), 0.5f},
                         {float(i), float(j + 1), 0.5f}};
      for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &v[k], nullptr, nullptr);
      modelFinishPolygon(e, 1, 0);
      quads.push_back(e);
    }
}

void BM_WeldGrid(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  model m;
  modelInit(&m);
  std::vector<entity *> quads;
  buildGrid(&m, n, quads);
  for (auto _ : state) {
    weldBegin(0.01f, 0.5f);
    for (entity *e : quads) modelWeldEntity(&m, e);
    weldEnd(0);
  }
  state.SetComplexityN(static_cast<int64_t>(n) * n);
  modelFree(&m);
}

BENCHMARK(BM_WeldGrid)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
