// Intensity of a measured distribution toward many directions: the inner
// loop of shooting from a goniometric light.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geompi.h"
#include "lid.h"

namespace {

using qvgeom::kPiF;

// A type C table of 181 vertical by 73 horizontal angles (every 1 and 5 degrees).
void makeTable(lid *l) {
  lidTable t{};
  lidTableCreate(&t, 181, 73, LID_SYM_NONE, 0);
  for (int i = 0; i < 181; ++i) lidTableSetVertical(&t, i, i * kPiF / 180.0f);
  for (int j = 0; j < 73; ++j) {
    lidTableSetHorizontal(&t, j, j * 5 * kPiF / 180.0f);
    for (int i = 0; i < 181; ++i)
      lidTableSetIntensity(&t, i, j, 1000.0f * (1.2f + std::cos(i * kPiF / 180.0f)) * (1.1f + std::sin(j * 0.2f)));
  }
  lidTableFinish(&t);
  lidMakeGoniometric(l, 0.0f, nullptr, &t);
}

void BM_LidIntensityAtTable(benchmark::State &state) {
  lid l;
  lidInit(&l);
  makeTable(&l);
  // Directions spread over the sphere (a spiral), evaluated in turn.
  std::vector<vec3> directions(4096);
  for (std::size_t k = 0; k < directions.size(); ++k) {
    float z = 1.0f - 2.0f * (k + 0.5f) / directions.size();
    float r = std::sqrt(1.0f - z * z), a = 2.399963f * k;
    directions[k] = {r * std::cos(a), r * std::sin(a), z};
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lidIntensityAt(&l, &directions[k]));
    k = (k + 1) & (directions.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
  lidFree(&l);
}
BENCHMARK(BM_LidIntensityAtTable);

}  // namespace

BENCHMARK_MAIN();
