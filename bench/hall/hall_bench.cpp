// Times zrrad on the hall of `samplegen hall`, to step 100 (the 64 lamps,
// then 36 shooting patches, the first of which is the single-polygon floor
// or ceiling), at the hall's own settings, with a visibility grid of 16,
// and at the README's three mesh settings, on 1 and on 4 threads. Not a
// test: it prints a table (seconds of the whole run and of steps 65 to
// 100, the shooting patches', timed from zrrad's "Step 64" line; the
// speedup of the last thread count over the first; and whether the
// solutions' bytes agree across the thread counts). With --rounds N the
// thread counts take turns N times and the table gives the median times
// and the median of the rounds' speedups: on a host whose speed drifts,
// runs made one after another compare better than runs minutes apart.
//
//   hall_bench [--steps 100] [--threads 1,4] [--settings 0,1,2,3,4]
//              [--rounds 1] [--zrrad PROGRAM] [--keep FOLDER]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "benchoptions.h"

namespace {

using benchFiles::median;
using benchFiles::numbers;
using benchFiles::programFolder;
using benchFiles::readFile;
using benchFiles::shellWord;

struct Setting {
  const char *name;
  const char *defaults;  // lines of the defaults file; empty: the hall's own
};

const Setting kSettings[] = {
    {"hall's own (defaults)", ""},
    {"grid 16", "visibilityGridSize: 16\n"},
    {"0.25 / 0.125 / 0.5",
     "receiverMaxElementSize: 0.25\nreceiverMinElementSize: 0.125\n"
     "receiverSubdivisionContrastThreshold: 0.5\n"},
    {"0.25 / 0.0625 / 0.5",
     "receiverMaxElementSize: 0.25\nreceiverMinElementSize: 0.0625\n"
     "receiverSubdivisionContrastThreshold: 0.5\n"},
    {"0.125 / 0.03 / 0.25",
     "receiverMaxElementSize: 0.125\nreceiverMinElementSize: 0.03\n"
     "receiverSubdivisionContrastThreshold: 0.25\n"},
};

struct Run {
  bool ok = false;
  double seconds = 0;
  double lampsDone = -1;  // when the line naming the last lamp step came
  std::string output;
};

// Runs the command, timing it and the arrival of the line that begins
// with `mark`.
Run run(const std::string &command, const std::string &mark = "") {
  Run r;
  const auto start = std::chrono::steady_clock::now();
  auto since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    if (!mark.empty() && r.lampsDone < 0 && std::string(line).rfind(mark, 0) == 0)
      r.lampsDone = since();
    r.output += line;
  }
  r.ok = pclose(pipe) == 0;
  r.seconds = since();
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  int steps = 100, rounds = 1;
  std::vector<int> threads{1, 4}, settings{0, 1, 2, 3, 4};
  std::string zrrad = programFolder() + "/zrrad", keep;
  const int settingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);
  const int status = benchOptions::parse(
      argc, argv, "hall_bench",
      "usage: hall_bench [--steps 100] [--threads 1,4] [--settings 0,1,2,3,4]\n"
      "                  [--rounds 1] [--zrrad PROGRAM] [--keep FOLDER]\n",
      {{"--steps", [&](const char *v) { steps = std::atoi(v); }},
       {"--threads", [&](const char *v) { threads = numbers(v); }},
       {"--settings", [&](const char *v) { settings = numbers(v); }},
       {"--rounds", [&](const char *v) { rounds = std::max(1, std::atoi(v)); }},
       {"--zrrad", [&](const char *v) { zrrad = v; }},
       {"--keep", [&](const char *v) { keep = v; }}});
  if (status >= 0) return status;
  for (int index : settings)
    if (index < 0 || index >= settingCount) {
      std::fprintf(stderr, "hall_bench: no setting %d (0 to %d)\n", index, settingCount - 1);
      return 2;
    }
  if (threads.empty() || *std::min_element(threads.begin(), threads.end()) < 1) {
    std::fprintf(stderr, "hall_bench: --threads takes counts of 1 or more\n");
    return 2;
  }
  char folderTemplate[] = "/tmp/hall_benchXXXXXX";
  const char *madeFolder = keep.empty() ? mkdtemp(folderTemplate) : keep.c_str();
  if (!madeFolder) {
    std::perror("hall_bench: /tmp/hall_benchXXXXXX");
    return 1;
  }
  const std::string folder = madeFolder;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (!run(shellWord(programFolder() + "/samplegen") + " hall " + shellWord(folder)).ok) {
    std::fprintf(stderr, "hall_bench: samplegen hall %s failed\n", folder.c_str());
    return 1;
  }
  std::printf("hall to step %d, %s; seconds of the whole run (of steps 65 to %d)\n\n| setting |",
              steps, zrrad.c_str(), steps);
  for (int n : threads) std::printf(" %d thread%s |", n, n == 1 ? "" : "s");
  std::printf(" speedup (65 to %d) | same bytes |\n|---|", steps);
  for (size_t k = 0; k < threads.size(); ++k) std::printf("---|");
  std::printf("---|---|\n");
  int failed = 0;
  for (int index : settings) {
    const Setting &setting = kSettings[index];
    const std::string defaults = folder + "/setting" + std::to_string(index) + ".df";
    std::ofstream(defaults) << "#Helvantrix KIV Defaults (Version 10)\n" << setting.defaults;
    std::printf("| %s |", setting.name);
    std::fflush(stdout);
    // Per thread count, each round's seconds of the whole run and of the
    // shooting patches' steps.
    std::vector<std::vector<double>> seconds(threads.size()), patchSteps(threads.size());
    std::string first;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < threads.size(); ++k) {
        const int n = threads[k];
        const std::string output =
            folder + "/setting" + std::to_string(index) + "-" + std::to_string(n) + ".zr";
        const std::string command = "cd " + shellWord(folder) + " && QV_THREADS=" + std::to_string(n) + " " +
                                    shellWord(zrrad) + " -v -nr -term " + std::to_string(steps) +
                                    (*setting.defaults ? " -df " + shellWord(defaults) : std::string()) +
                                    " -o " + shellWord(output) + " hall.zm";
        const Run r = run(command, "Step 64:");
        if (!r.ok) {
          std::fprintf(stderr, "hall_bench: %s failed:\n%s\n", command.c_str(), r.output.c_str());
          ++failed;
        }
        // Anything told beyond the run's progress (a limit acting, say) is shown.
        static const char *const progress[] = {"Step ",      "Writing",    "Reading",
                                               "Meshing",    "Cumulative", "Processing",
                                               "Applied the defaults", "Lighting simulation"};
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line, '\n');) {
          if (line.find_first_not_of(" \r\t") == std::string::npos) continue;
          bool told = true;
          for (const char *word : progress) told = told && line.find(word) == std::string::npos;
          if (told) std::fprintf(stderr, "%s (%d threads): %s\n", setting.name, n, line.c_str());
        }
        seconds[k].push_back(r.seconds);
        patchSteps[k].push_back(r.lampsDone >= 0 ? r.seconds - r.lampsDone : 0);
        const std::string bytes = readFile(output);
        if (first.empty()) first = bytes;
        else same = same && bytes == first;
      }
    }
    for (std::size_t k = 0; k < threads.size(); ++k)
      std::printf(" %.2f (%.2f) |", median(seconds[k]), median(patchSteps[k]));
    // The first thread count's time over the last's, round by round.
    auto speedup = [&](const std::vector<std::vector<double>> &t) {
      std::vector<double> ratios;
      for (int round = 0; round < rounds; ++round)
        ratios.push_back(t.size() > 1 && t.back()[round] > 0 ? t.front()[round] / t.back()[round]
                                                             : 1.0);
      return median(ratios);
    };
    std::printf(" %.2f (%.2f) | %s |\n", speedup(seconds), speedup(patchSteps), same ? "yes" : "NO");
    std::fflush(stdout);
  }
  if (keep.empty()) std::filesystem::remove_all(folder, ignored);
  return failed ? 1 : 0;
}
