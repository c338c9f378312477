// Times zrrad on 1 and on 4 threads on the models samplegen makes (offices
// of 10k and 200k patches, the sample room, the hall at the README's room
// settings: its 64 lamp steps, and its shooting steps 65 to 100), with the
// machine's own ratio beside them: one-thread runs of the 10k offices,
// four at once against one alone. Four threads can give at most about
// 4 x that ratio here; the table reads each model's speedup against it.
// Not a test: it prints a table of medians over the rounds, in which the
// runs of every configuration take turns so that a host whose load drifts
// compares them at the same moments. Each model's solutions on 1, 2 and 4
// threads must be the same bytes.
// Every run is held to the first 4 cores the bench may use: the threads
// runs on all of them, a one-thread run on one, a different one each round,
// so that cores of unequal speed (a virtual machine's, say) weigh the same
// on both sides; rounds come in multiples of the cores.
//
//   threads_bench [--rounds 4] [--threads 4] [--models 0,1,2,3,4] [--zrrad PROGRAM]
//                 [--baseline PROGRAM] [--keep FOLDER]
//
// --baseline adds another build's zrrad (an unchanged one, say), timed in
// the same rounds.
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Model {
  const char *name;
  const char *folder;     // under the bench's folder
  const char *generate;   // samplegen's words before the folder
  const char *input;
  const char *options;    // zrrad's stop rule and settings
  const char *lampsDone;  // the line after which the shooting patches' steps are timed
};

const char kRoomDefaults[] =
    "#Helvantrix KIV Defaults (Version 10)\n"
    "receiverMaxElementSize: 0.25\nreceiverMinElementSize: 0.125\n"
    "receiverSubdivisionContrastThreshold: 0.5\n";

const Model kModels[] = {
    {"large 10000 to 50%", "l10k", "large", "large.zm", "-termp 50", nullptr},
    {"large 200000 to 20%", "l200k", "large", "large.zm", "-termp 20", nullptr},
    {"sample room to 95%", "room", "room", "room.zm", "-termp 95", nullptr},
    {"hall, 64 lamp steps", "hall", "hall", "hall.zm", "-term 64 -df room.df", nullptr},
    {"hall, steps 65-100", "hall", "hall", "hall.zm", "-term 100 -df room.df", "Step 64:"},
};
const char *const kModelSize[] = {"10000", "200000", "", "", ""};

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  bool ok = false;
  double seconds = 0;    // wall clock
  double cpu = 0;        // user and system
  double afterMark = 0;  // seconds after the marked line came (0 without one)
  std::string output;
};

double cpuSeconds(const rusage &usage) {
  auto s = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

using Cores = std::vector<int>;

// The first `count` cores the bench may run on (all of them when fewer).
Cores coresToUse(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  Cores cores;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cores;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cores.size()) < count; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  return cores;
}

// Starts `command` under sh with its output on a pipe, held to `cores`
// (none: where the bench runs).
pid_t start(const std::string &command, int *readEnd, const Cores &cores) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!cores.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu : cores) CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  *readEnd = fds[0];
  return pid;
}

// Runs the commands at once, command k held to cores[k]; each one's times,
// and when the line that begins with `mark` came.
std::vector<Run> runTogether(const std::vector<std::string> &commands,
                             const std::vector<Cores> &cores, const char *mark = nullptr) {
  std::vector<Run> runs(commands.size());
  std::vector<pid_t> pids(commands.size());
  std::vector<FILE *> outputs(commands.size());
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < commands.size(); ++k) {
    int readEnd = -1;
    pids[k] = start(commands[k], &readEnd, k < cores.size() ? cores[k] : Cores{});
    outputs[k] = pids[k] > 0 ? fdopen(readEnd, "r") : nullptr;
  }
  // One reader at a time: zrrad writes little, and a full pipe only waits.
  for (std::size_t k = 0; k < commands.size(); ++k) {
    if (!outputs[k]) continue;
    char line[4096];
    double markAt = -1;
    while (std::fgets(line, sizeof line, outputs[k])) {
      if (mark && markAt < 0 && std::strncmp(line, mark, std::strlen(mark)) == 0) markAt = since(begin);
      runs[k].output += line;
    }
    fclose(outputs[k]);
    int status = 0;
    rusage usage{};
    if (wait4(pids[k], &status, 0, &usage) == pids[k]) {
      runs[k].ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      runs[k].cpu = cpuSeconds(usage);
    }
    runs[k].seconds = since(begin);
    if (markAt >= 0) {
      runs[k].afterMark = runs[k].seconds - markAt;
    } else if (mark) {
      // Nothing to time from (a zrrad without its message catalogues says
      // no step): a failed run, not a time of 0.
      runs[k].ok = false;
      runs[k].output += std::string("(no line began with \"") + mark + "\")\n";
    }
  }
  return runs;
}

Run runAlone(const std::string &command, const Cores &cores = {}, const char *mark = nullptr) {
  return runTogether({command}, {cores}, mark)[0];
}

struct Program {
  std::string label, zrrad;
};

std::string solveCommand(const std::string &folder, const Model &m, const std::string &zrrad,
                         int threads, const std::string &output) {
  return "cd " + shellWord(folder + "/" + m.folder) + " && QV_THREADS=" + std::to_string(threads) +
         " " + shellWord(zrrad) + " -v -nr " + m.options + " -o " + shellWord(output) + " " +
         m.input;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 4, threads = 4;
  const int modelCount = static_cast<int>(sizeof kModels / sizeof kModels[0]);
  std::vector<int> models;
  for (int k = 0; k < modelCount; ++k) models.push_back(k);
  std::vector<Program> programs{{"this build", programFolder() + "/zrrad"}};
  std::string keep;
  const int status = benchOptions::parse(
      argc, argv, "threads_bench",
      "usage: threads_bench [--rounds 4] [--threads 4] [--models 0,1,2,3,4]\n"
      "                     [--zrrad PROGRAM] [--baseline PROGRAM] [--keep FOLDER]\n",
      {{"--rounds", [&](const char *v) { rounds = std::max(1, std::atoi(v)); }},
       {"--threads", [&](const char *v) { threads = std::max(2, std::atoi(v)); }},
       {"--models", [&](const char *v) { models = numbers(v); }},
       {"--zrrad", [&](const char *v) { programs[0].zrrad = v; }},
       {"--baseline", [&](const char *v) { programs.push_back({"baseline", v}); }},
       {"--keep", [&](const char *v) { keep = v; }}});
  if (status >= 0) return status;
  for (int index : models)
    if (index < 0 || index >= modelCount) {
      std::fprintf(stderr, "threads_bench: no model %d (0 to %d)\n", index, modelCount - 1);
      return 2;
    }
  char folderTemplate[] = "/tmp/threads_benchXXXXXX";
  const char *madeFolder = keep.empty() ? mkdtemp(folderTemplate) : keep.c_str();
  if (!madeFolder) {
    std::perror("threads_bench: /tmp/threads_benchXXXXXX");
    return 1;
  }
  const std::string folder = madeFolder;
  std::error_code ignored;
  const std::string samplegen = programFolder() + "/samplegen";
  for (std::size_t k = 0; k < sizeof kModels / sizeof kModels[0]; ++k) {
    const Model &m = kModels[k];
    const std::string at = folder + "/" + m.folder;
    if (std::filesystem::exists(at + "/" + m.input)) continue;
    std::filesystem::create_directories(at, ignored);
    const std::string command = shellWord(samplegen) + " " + m.generate + " " + shellWord(at) + " " +
                                kModelSize[k];
    if (!runAlone(command).ok) {
      std::fprintf(stderr, "threads_bench: %s failed\n", command.c_str());
      return 1;
    }
    std::ofstream(at + "/room.df") << kRoomDefaults;
  }

  const Cores cores = coresToUse(threads);
  const int coreCount = std::max<int>(1, static_cast<int>(cores.size()));
  rounds = (rounds + coreCount - 1) / coreCount * coreCount;
  auto oneCore = [&](int round) { return cores.empty() ? Cores{} : Cores{cores[round % coreCount]}; };
  std::string coreList;
  for (int cpu : cores) coreList += (coreList.empty() ? "" : ",") + std::to_string(cpu);

  // The machine: the 10k offices on one thread alone, and four at once.
  const Model &yardstick = kModels[0];
  std::vector<double> machine;
  for (int round = 0; round < rounds; ++round) {
    const Run alone = runAlone(solveCommand(folder, yardstick, programs[0].zrrad, 1, folder + "/alone.zr"),
                               oneCore(round));
    std::vector<std::string> four;
    std::vector<Cores> fourCores;
    for (int k = 0; k < 4; ++k) {
      four.push_back(solveCommand(folder, yardstick, programs[0].zrrad, 1,
                                  folder + "/four" + std::to_string(k) + ".zr"));
      fourCores.push_back(oneCore(k));
    }
    double together = 0;
    for (const Run &r : runTogether(four, fourCores)) together += r.seconds / 4;
    if (alone.ok && together > 0) machine.push_back(alone.seconds / together);
  }
  const double each = median(machine);
  std::printf("cores %s, %d rounds\n", coreList.empty() ? "(any)" : coreList.c_str(), rounds);
  std::printf("four independent one-thread runs at once: each at %.2f of one alone, so %d threads "
              "can give about %.2fx; 0.6 of that is %.2fx\n\n",
              each, threads, threads * each, 0.6 * threads * each);

  std::printf("| model | zrrad | 1 thread (s) | %d threads (s) | speedup | against the machine | "
              "CPU, %d threads against 1 | same bytes 1, 2, %d |\n|---|---|---|---|---|---|---|---|\n",
              threads, threads, threads);
  int failed = 0;
  for (int index : models) {
    const Model &m = kModels[index];
    for (const Program &program : programs) {
      std::vector<double> one, many, cpuOne, cpuMany, ratios;
      bool same = true;
      for (int round = 0; round < rounds; ++round) {
        double seconds[2] = {0, 0};
        int k = 0;
        for (int n : {1, threads}) {
          const std::string output = folder + "/out" + std::to_string(n) + ".zr";
          const Run r = runAlone(solveCommand(folder, m, program.zrrad, n, output),
                                 n == 1 ? oneCore(round) : cores, m.lampsDone);
          if (!r.ok) {
            std::fprintf(stderr, "threads_bench: %s on %d threads failed:\n%s\n", m.name, n,
                         r.output.c_str());
            ++failed;
          }
          seconds[k] = m.lampsDone ? r.afterMark : r.seconds;
          (k ? many : one).push_back(seconds[k]);
          (k ? cpuMany : cpuOne).push_back(r.cpu);
          ++k;
        }
        if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
      }
      // The bytes on 1, 2 and the count asked for, once.
      const std::string two = folder + "/out2.zr";
      if (!runAlone(solveCommand(folder, m, program.zrrad, 2, two), cores).ok) ++failed;
      const std::string bytes = readFile(folder + "/out1.zr");
      same = !bytes.empty() && bytes == readFile(two) &&
             bytes == readFile(folder + "/out" + std::to_string(threads) + ".zr");
      const double speedup = median(ratios);
      std::printf("| %s | %s | %.2f | %.2f | %.2fx | %.2f | %.2f | %s |\n", m.name,
                  program.label.c_str(), median(one), median(many), speedup,
                  each > 0 ? speedup / (threads * each) : 0.0,
                  median(cpuOne) > 0 ? median(cpuMany) / median(cpuOne) : 0.0, same ? "yes" : "NO");
      std::fflush(stdout);
      if (!same) ++failed;
    }
  }
  if (keep.empty()) std::filesystem::remove_all(folder, ignored);
  return failed ? 1 : 0;
}
