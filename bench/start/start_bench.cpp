// What zrrad costs before it works: on a preparation file of an empty model
// (which it reads and ends on, with nothing to mesh), the wall-clock time
// of a whole run (the median of --runs), and the address space and memory
// it holds once it has started, read from /proc while it waits to open its
// input (a FIFO); then the least address-space limit (ulimit -v, found to
// the MB by halving) under which the sample room's first step, on one
// thread, splits elements (a mesh budget above 0; the statistics of -q
// give the elements before and after). Not a test: it prints a
// table, one row per program (--baseline adds another build's zrrad).
//
//   start_bench [--runs 20] [--zrrad PROGRAM] [--baseline PROGRAM]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "benchfiles.h"
#include "benchoptions.h"
#include "model.h"
#include "prepfile.h"

extern char **environ;

namespace {

using benchFiles::median;
using benchFiles::programFolder;
using benchFiles::readFile;
using benchFiles::shellWord;

struct Program {
  std::string name, zrrad;
};

// Starts `argv` with its output to `output`; the child's pid, or -1.
pid_t start(const std::vector<std::string> &words, const std::string &output) {
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A field of /proc/<pid>/status in MB; -1 when it cannot be read.
double statusMB(pid_t pid, const std::string &field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
  return -1;
}

// Whether the process waits in openat (x86-64's 257), as on a FIFO no one writes.
bool waitsInOpen(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  return (in >> number) && number == "257";
}

struct Start {
  double seconds = -1, addressMB = -1, residentMB = -1;
  int leastLimitMB = -1;
};

double runSeconds(const Program &p, const std::string &folder, const std::string &input) {
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = start({p.zrrad, "-o", folder + "/empty.zr", input}, folder + "/out.txt");
  if (pid < 0 || finish(pid) < 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void measureHeld(const Program &p, const std::string &folder, Start &s) {
  const std::string fifo = folder + "/wait.zm";
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) return;
  const pid_t pid = start({p.zrrad, "-o", folder + "/wait.zr", fifo}, folder + "/out.txt");
  if (pid < 0) return;
  for (int tries = 0; tries < 2000 && !waitsInOpen(pid); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (waitsInOpen(pid)) {
    s.addressMB = statusMB(pid, "VmSize");
    s.residentMB = statusMB(pid, "VmRSS");
  }
  // Its input, so that it ends as on the empty model.
  const int fd = open(fifo.c_str(), O_WRONLY);
  if (fd >= 0) {
    const std::string text = readFile(folder + "/empty.zm");
    if (write(fd, text.data(), text.size()) < 0) kill(pid, SIGKILL);
    close(fd);
  } else {
    kill(pid, SIGKILL);
  }
  finish(pid);
}

// The elements zrrad's statistics give first (the mesh as made) and last.
bool elementsGrew(const std::string &output) {
  static const std::regex count("elements: ([0-9]+)");
  std::vector<long> counts;
  for (std::sregex_iterator it(output.begin(), output.end(), count), end; it != end; ++it)
    counts.push_back(std::atol((*it)[1].str().c_str()));
  return counts.size() >= 2 && counts.back() > counts.front();
}

bool splitsUnder(const Program &p, const std::string &folder, int limitMB) {
  const std::string command = "cd " + shellWord(folder) + " && ulimit -v " +
                              std::to_string(limitMB * 1024) + " && QV_THREADS=1 " +
                              shellWord(p.zrrad) + " -q -term 1 -o limit.zr room.zm >limit.txt 2>&1";
  return std::system(command.c_str()) == 0 && elementsGrew(readFile(folder + "/limit.txt"));
}

int leastLimit(const Program &p, const std::string &folder) {
  int low = 16, high = 4096;  // fails at low, splits at high
  if (splitsUnder(p, folder, low) || !splitsUnder(p, folder, high)) return -1;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    (splitsUnder(p, folder, mid) ? high : low) = mid;
  }
  return high;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 20;
  std::vector<Program> programs{{"this build", programFolder() + "/zrrad"}};
  const int status = benchOptions::parse(
      argc, argv, "start_bench", "usage: start_bench [--runs 20] [--zrrad PROGRAM] [--baseline PROGRAM]\n",
      {{"--runs", [&](const char *v) { runs = std::max(1, std::atoi(v)); }},
       {"--zrrad", [&](const char *v) { programs[0].zrrad = v; }},
       {"--baseline", [&](const char *v) { programs.push_back({"baseline", v}); }}});
  if (status >= 0) return status;
  char pattern[] = "/tmp/startbenchXXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  model empty;
  modelInit(&empty);
  const bool written = modelWriteAscii((folder + "/empty.zm").c_str(), &empty, nullptr, 0) == 1;
  modelFree(&empty);
  const std::string samplegen = programFolder() + "/samplegen";
  if (!written || std::system((shellWord(samplegen) + " room " + shellWord(folder) + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "start_bench: the inputs cannot be written in %s\n", folder.c_str());
    return 1;
  }

  std::printf("%-12s %10s %14s %12s %16s\n", "zrrad", "start s", "address MB", "memory MB",
              "least ulimit MB");
  for (const Program &p : programs) {
    Start s;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(runSeconds(p, folder, folder + "/empty.zm"));
    s.seconds = median(times);
    measureHeld(p, folder, s);
    s.leastLimitMB = leastLimit(p, folder);
    std::printf("%-12s %10.3f %14.1f %12.1f %16d\n", p.name.c_str(), s.seconds, s.addressMB,
                s.residentMB, s.leastLimitMB);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
