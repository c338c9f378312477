// Rays per second of the image tracer as zrray drives it: every pixel of a
// 640 x 480 image through traceImageRow and traceImagePixel, in this
// process, with the eye, secondary (reflected and transmitted) and shadow
// rays counted. The scenes are made by samplegen and solved by zrrad, both
// beside this program: the sample room (5 steps) and the large model
// (about 50k patches, its lights shot). A second set runs the zrray program
// itself on the same images and divides the same ray counts by its wall
// time, file writing and start-up included. Times are CPU seconds (this
// thread's, or the program's user and system time), so that other work on
// the machine does not count; "wall" gives the program's wall time. The
// shadow rows ("sh") also give the shadow rays per second, and fail when
// the scene casts none.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "raycount.h"
#include "solapi.h"
#include "toolinput.h"
#include "traceimage.h"
#include "view.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string programDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

std::string scratch() {
  static const std::string dir = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/zrray_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// User and system seconds of the finished child processes so far.
double childSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

bool run(const std::string &command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The solved scene's file: "room" or "large".
std::string solved(const std::string &scene) {
  const std::string dir = scratch() + "/" + scene, bin = programDir();
  const std::string solution = dir + "/" + scene + ".zr";
  if (std::filesystem::exists(solution)) return solution;
  const std::string steps = scene == "room" ? "-term 5" : "-do";
  if (!run(bin + "/samplegen " + scene + " " + dir) ||
      !run(bin + "/zrrad " + steps + " " + dir + "/" + scene + ".zm"))
    return "";
  return solution;
}

struct Traced {
  rayCounts rays{};
  double seconds = 0;
};

// One image traced in this process, as zrray's row loop does.
Traced traceImage(const std::string &solution, int level, int directByRays) {
  Traced t;
  if (!solInit(0)) return t;
  if (solReadFile(solution.c_str(), nullptr, 100) == -1) {
    solFree();
    return t;
  }
  toolPrepareTextures(solution.c_str(), solGetTexturePathList());
  view camera = *solGetView();
  viewSetAspect(&camera, static_cast<float>(kWidth) / kHeight, 0);
  traceAntialias aa;
  traceSetAntialias(level, 0, &aa);
  if (traceImageBegin(10, &aa, 1, directByRays, directByRays, 0, 1, 0) &&
      traceFrameBegin(kWidth, kHeight, &camera)) {
    const double start = threadSeconds();
    rayCountStart();
    float colour[3], transmission[3], sum = 0;
    for (int row = 0; row < kHeight; ++row) {
      traceImageRow(row, 0, kWidth - 1);
      for (int x = 0; x < kWidth; ++x) {
        traceImagePixel(x, colour, transmission);
        sum += colour[1];
      }
    }
    t.rays = rayCountStop();
    t.seconds = threadSeconds() - start;
    benchmark::DoNotOptimize(sum);
    traceFrameEnd();
    traceImageEnd();
  }
  solFree();
  return t;
}

// A shadow row (direct light by rays) whose scene cast no shadow ray would
// measure nothing of what it is named for: it fails, and so does the run.
bool shadowRowFailed = false;

bool report(benchmark::State &state, const Traced &t, double seconds, bool shadowRow) {
  if (shadowRow && t.rays.shadow == 0) {
    shadowRowFailed = true;
    state.SkipWithError("the scene cast no shadow ray: no light takes part in ray-traced light");
    return false;
  }
  const double rays = static_cast<double>(t.rays.eye + t.rays.secondary + t.rays.shadow);
  state.counters["rays_per_s"] = seconds > 0 ? rays / seconds : 0;
  state.counters["eye"] = static_cast<double>(t.rays.eye);
  state.counters["secondary"] = static_cast<double>(t.rays.secondary);
  state.counters["shadow"] = static_cast<double>(t.rays.shadow);
  if (shadowRow)
    state.counters["shadow_per_s"] = seconds > 0 ? static_cast<double>(t.rays.shadow) / seconds : 0;
  state.counters["seconds"] = seconds;
  return true;
}

// Arguments: scene (0 room, 1 large), antialias level, direct light by rays.
void BM_TraceInProcess(benchmark::State &state) {
  const std::string solution = solved(state.range(0) ? "large" : "room");
  if (solution.empty()) {
    state.SkipWithError("the scene could not be made or solved");
    return;
  }
  Traced t;
  for (auto _ : state) {
    t = traceImage(solution, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    state.SetIterationTime(t.seconds);
  }
  report(state, t, t.seconds, state.range(2) != 0);
}

void BM_ZrrayProgram(benchmark::State &state) {
  const std::string solution = solved(state.range(0) ? "large" : "room");
  if (solution.empty()) {
    state.SkipWithError("the scene could not be made or solved");
    return;
  }
  const int level = static_cast<int>(state.range(1)), direct = static_cast<int>(state.range(2));
  // The rays the program casts: the same image traced here.
  const Traced counted = traceImage(solution, level, direct);
  const std::string command = programDir() + "/zrray -x 640 -y 480 -aa " + std::to_string(level) +
                              (direct ? " -sh " : " ") + solution + " " + scratch() + "/out.rgb";
  double seconds = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = childSeconds();
    if (!run(command)) {
      state.SkipWithError("zrray failed");
      return;
    }
    seconds = childSeconds() - cpu;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  if (report(state, counted, seconds, direct != 0)) state.counters["wall"] = wall;
}

void scenes(benchmark::internal::Benchmark *b) {
  for (int scene : {0, 1})
    for (int level : {1, 4})
      for (int direct : {0, 1}) b->Args({scene, level, direct});
  b->ArgNames({"large", "aa", "sh"})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK(BM_TraceInProcess)->Apply(scenes);
BENCHMARK(BM_ZrrayProgram)->Apply(scenes);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return shadowRowFailed ? 1 : 0;
}
