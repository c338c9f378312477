// Times zrrad on the hall of `samplegen hall`, to step 100 (the 64 lamps,
// then 36 shooting patches, the first of which is the single-polygon floor
// or ceiling), at the hall's own settings, with a visibility grid of 16,
// and at the README's three mesh settings, on 1 and on 4 threads. Not a
// test: it prints a table (seconds, the 4-thread speedup, and whether the
// solutions' bytes agree across the thread counts).
//
//   hall_bench [--steps 100] [--threads 1,4] [--settings 0,1,2,3,4]
//              [--zrrad PROGRAM] [--keep FOLDER]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

std::string programFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  const std::string s(path);
  return s.substr(0, s.rfind('/'));
}

std::vector<int> numbers(const std::string &list) {
  std::vector<int> out;
  std::stringstream in(list);
  std::string word;
  while (std::getline(in, word, ',')) out.push_back(std::atoi(word.c_str()));
  return out;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Run {
  bool ok = false;
  double seconds = 0;
  std::string output;
};

Run run(const std::string &command) {
  Run r;
  const auto start = std::chrono::steady_clock::now();
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, got);
  r.ok = pclose(pipe) == 0;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  int steps = 100;
  std::vector<int> threads{1, 4}, settings{0, 1, 2, 3, 4};
  std::string zrrad = programFolder() + "/zrrad", keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--steps") steps = std::atoi(argv[i + 1]);
    else if (word == "--threads") threads = numbers(argv[i + 1]);
    else if (word == "--settings") settings = numbers(argv[i + 1]);
    else if (word == "--zrrad") zrrad = argv[i + 1];
    else if (word == "--keep") keep = argv[i + 1];
    else {
      std::fprintf(stderr, "hall_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  char folderTemplate[] = "/tmp/hall_benchXXXXXX";
  const std::string folder = keep.empty() ? std::string(mkdtemp(folderTemplate)) : keep;
  std::system(("mkdir -p " + folder).c_str());
  if (!run(programFolder() + "/samplegen hall " + folder).ok) {
    std::fprintf(stderr, "hall_bench: samplegen hall %s failed\n", folder.c_str());
    return 1;
  }
  std::printf("hall to step %d, %s\n\n| setting |", steps, zrrad.c_str());
  for (int n : threads) std::printf(" %d thread%s s |", n, n == 1 ? "" : "s");
  std::printf(" speedup | same bytes |\n|---|");
  for (size_t k = 0; k < threads.size(); ++k) std::printf("---|");
  std::printf("---|---|\n");
  int failed = 0;
  for (int index : settings) {
    const Setting &setting = kSettings[index];
    const std::string defaults = folder + "/setting" + std::to_string(index) + ".df";
    std::ofstream(defaults) << "#Helvantrix KIV Defaults (Version 10)\n" << setting.defaults;
    std::printf("| %s |", setting.name);
    std::fflush(stdout);
    std::vector<double> seconds;
    std::string first;
    bool same = true;
    for (int n : threads) {
      const std::string output =
          folder + "/setting" + std::to_string(index) + "-" + std::to_string(n) + ".zr";
      const std::string command = "cd " + folder + " && QV_THREADS=" + std::to_string(n) + " " +
                                  zrrad + " -nr -term " + std::to_string(steps) +
                                  (*setting.defaults ? " -df " + defaults : std::string()) +
                                  " -o " + output + " hall.zm";
      const Run r = run(command);
      if (!r.ok) {
        std::fprintf(stderr, "hall_bench: %s failed:\n%s\n", command.c_str(), r.output.c_str());
        ++failed;
      } else if (!r.output.empty()) {
        std::fprintf(stderr, "%s (%d threads): %s", setting.name, n, r.output.c_str());
      }
      seconds.push_back(r.seconds);
      std::printf(" %.2f |", r.seconds);
      std::fflush(stdout);
      const std::string bytes = readFile(output);
      if (first.empty()) first = bytes;
      else same = same && bytes == first;
    }
    const double speedup = seconds.size() > 1 && seconds.back() > 0 ? seconds.front() / seconds.back() : 1;
    std::printf(" %.2f | %s |\n", speedup, same ? "yes" : "NO");
  }
  if (keep.empty()) std::system(("rm -rf " + folder).c_str());
  return failed ? 1 : 0;
}
