// A console reporter that also keeps every benchmark's time per iteration,
// so that a benchmark program can print how it fares against a rival at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  TimesReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      double seconds = run.real_accumulated_time / double(run.iterations);
      std::string key = run.run_name.function_name + "/" + run.run_name.args;
      // With repetitions, the fastest one: the machine's noise only ever adds.
      auto [it, added] = times_.emplace(key, seconds);
      if (!added) it->second = std::min(it->second, seconds);
    }
  }

  // Seconds per iteration of function/args, or 0 when it did not run.
  double seconds(const std::string &function, const std::string &args) const {
    auto it = times_.find(function + "/" + args);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects through the reporter; false
// when the command line holds words the library does not know.
inline bool runBenchmarks(int &argc, char **argv, TimesReporter &reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}
