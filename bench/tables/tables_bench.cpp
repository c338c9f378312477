// Layer tables as the drawing readers fill them: every layer added, and
// looked up again at once, while the sorted index is stale. Beside it, a
// std::unordered_map of the same names doing the same, and a layer file of
// 50,000 layers read into a table beside a plain scan of its names into a
// map. At the end: the table against the map, the cost per layer at 50,000
// against 5,000 (1 when a lookup costs the same whatever the table holds,
// 10 when it walks the table), and the file read against the scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "ratio_report.h"

namespace {

const std::vector<std::string> &names(size_t count) {
  static std::vector<std::string> all;
  while (all.size() < count) all.push_back("A-WALL-" + std::to_string(all.size() * 7919 % 1000003));
  return all;
}

void tableAddFind(benchmark::State &state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<std::string> &layerNames = names(count);
  for (auto _ : state) {
    layerTable table{};
    layerTableInit(&table);
    for (size_t i = 0; i < count; ++i) {
      layerTableAdd(&table, layerNames[i].c_str());
      benchmark::DoNotOptimize(layerTableFind(&table, layerNames[i].c_str()));
    }
    layerTableFree(&table);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * count));
}

void mapAddFind(benchmark::State &state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<std::string> &layerNames = names(count);
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < count; ++i) {
      map.emplace(layerNames[i], int(i));
      benchmark::DoNotOptimize(map.find(layerNames[i]));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * count));
}

constexpr int kFileLayers = 50000;

const std::string &layerFile() {
  static const std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/tables_bench_" + std::to_string(getpid()) + ".lay";
    layerTable table{};
    layerTableInit(&table);
    for (const std::string &name : names(kFileLayers)) layerTableAdd(&table, name.c_str());
    if (!layerWriteFile(p.c_str(), &table)) std::fprintf(stderr, "cannot write %s\n", p.c_str());
    layerTableFree(&table);
    return p;
  }();
  return path;
}

void layerFileRead(benchmark::State &state) {
  attrTable attrs{};
  attrTableInit(&attrs, nullptr);
  for (auto _ : state) {
    layerTable table{};
    if (!layerReadFile(layerFile().c_str(), &table, &attrs)) state.SkipWithError("layer file not read");
    if (layerTableCount(&table) != kFileLayers + 1) state.SkipWithError("layers missing");
    layerTableFree(&table);
  }
  attrTableFree(&attrs);
  state.SetItemsProcessed(int64_t(state.iterations() * kFileLayers));
}

// The same file's lines, each layer's name put in a map: the reading
// without the table.
void layerFileScan(benchmark::State &state) {
  for (auto _ : state) {
    std::ifstream in(layerFile());
    std::unordered_map<std::string, int> map;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("\tLayer: ", 0) == 0) map.emplace(line.substr(8), int(map.size()));
    if (map.size() != kFileLayers + 1) state.SkipWithError("layers missing");
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFileLayers));
}

}  // namespace

BENCHMARK(tableAddFind)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(mapAddFind)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(layerFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(layerFileScan)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  TimesReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;

  const double table5k = reporter.seconds("tableAddFind", "5000"), table50k = reporter.seconds("tableAddFind", "50000");
  const double map50k = reporter.seconds("mapAddFind", "50000");
  const double read = reporter.seconds("layerFileRead", ""), scan = reporter.seconds("layerFileScan", "");
  if (table5k > 0 && table50k > 0 && map50k > 0)
    std::printf("\nadd and find, 50,000 layers: table %.2f ms, unordered_map %.2f ms, ratio %.2f\n"
                "table cost per layer at 50,000 over 5,000: %.2f (1 constant, 10 linear)\n",
                table50k * 1e3, map50k * 1e3, table50k / map50k, (table50k / 50000) / (table5k / 5000));
  if (read > 0 && scan > 0)
    std::printf("layer file of 50,000 layers: read %.2f ms, scan into a map %.2f ms, ratio %.2f\n", read * 1e3,
                scan * 1e3, read / scan);
  unlink(layerFile().c_str());
  return 0;
}
