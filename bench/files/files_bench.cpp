// Writing and reading two files of large scenes: the preparation file of a
// model of 200k quads and the solution file of a grid of about 1M element
// vertices. Beside each, the same file's bytes are copied through the page
// cache: read into a buffer (as cat to /dev/null does) and written from one.
// Seconds, MB/s, the ratios to the byte copies and the heap the scene holds
// are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "attrtable.h"
#include "model.h"
#include "modelapi.h"
#include "prepfile.h"
#include "ratio_report.h"
#include "solapi.h"

namespace {

// Times the preparation and solution file formats against plain copies of the same bytes. Two
// fixtures, theModel and buildSolution, are built on first use and leave their file on disk; each
// benchmark calls its fixture before its timed loop, so any subset can run in any order. File and
// heap sizes go into the shared map behind sizes(), and main joins them with the reporter's times
// into a table before removing the files.
constexpr int kModelNu = 500, kModelNv = 400;  // 200k quads
constexpr int kSolN = 999;                     // (n + 1)^2 = 1M vertices

// An empty TMPDIR counts as unset. The process id keeps runs side by side apart: process 1234 gets
// /tmp/files_bench_1234_model.zm.
std::string scratch(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/files_bench_" + std::to_string(getpid()) +
         "_" + name;
}

const std::string &prepPath() {
  static const std::string p = scratch("model.zm");
  return p;
}
const std::string &solPath() {
  static const std::string p = scratch("grid.sol");
  return p;
}

// A file that can't be examined gives 0, which later drops its row from the table.
double fileBytes(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// The figure covers the whole process, so only the difference between readings before and after a
// build is used.
double heapBytes() { return double(mallinfo2().uordblks); }

std::map<std::string, double> &sizes() {
  static std::map<std::string, double> s;
  return s;
}

// ---- The model ----

void buildModel(model *m) {
  modelInit(m);
  layer *l = modelFindLayer(m, "0");
  attr *a = modelAddAttr(m, "grey");
  for (int j = 0; j < kModelNv; ++j)
    for (int i = 0; i < kModelNu; ++i) {
      // Quads alternate like a chessboard: where i + j is odd they carry the attribute, elsewhere
      // none.
      entity *e = modelAddPolygon(m, nullptr, 4, 0, 0, 1.0f, (i + j) % 2 ? a : nullptr, l);
      const float x = 0.25f * i, y = 0.25f * j;
      // The height depends on the column alone, so each quad is flat and neighbours share their
      // edge heights. Column 6 drops from 0.6 back to 0, since 7 % 7 is 0.
      const vec3 v[4] = {{x, y, 0.1f * (i % 7)},
                         {x + 0.25f, y, 0.1f * ((i + 1) % 7)},
                         {x + 0.25f, y + 0.25f, 0.1f * ((i + 1) % 7)},
                         {x, y + 0.25f, 0.1f * (i % 7)}};
      for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &v[k], nullptr, nullptr);
      modelFinishPolygon(e, 1, 0);
    }
}

// The constructor also writes the file, so the read and copy benchmarks have one even if prepWrite
// never runs.
struct ModelHolder {
  model m{};
  ModelHolder() {
    double before = heapBytes();
    buildModel(&m);
    sizes()["model heap"] = heapBytes() - before;
    if (modelWriteAscii(prepPath().c_str(), &m, nullptr, 0) != 1) std::abort();
    sizes()["prep file"] = fileBytes(prepPath());
  }
  ~ModelHolder() { modelFree(&m); }
};

ModelHolder &theModel() {
  static ModelHolder h;
  return h;
}

void prepWrite(benchmark::State &state) {
  model &m = theModel().m;
  for (auto _ : state)
    if (modelWriteAscii(prepPath().c_str(), &m, nullptr, 0) != 1)
      state.SkipWithError("write failed");
  state.SetBytesProcessed(int64_t(state.iterations() * fileBytes(prepPath())));
}

void prepRead(benchmark::State &state) {
  // Called for the file it writes; the timed reads go into a separate model.
  theModel();
  model m{};
  modelInit(&m);
  for (auto _ : state)
    if (modelReadAscii(prepPath().c_str(), &m, 0, nullptr, 0) != 1)
      state.SkipWithError("read failed");
  modelFree(&m);
  state.SetBytesProcessed(int64_t(state.iterations() * fileBytes(prepPath())));
}

// ---- The solution ----

bool solutionReady = false;

void buildSolution() {
  if (solutionReady) return;
  // Setting the flag this early is enough because each failure checked below aborts, so no later
  // caller meets a half-built solution.
  solutionReady = true;
  if (solInit(1) != 1) std::abort();
  double before = heapBytes();
  attr *grey = attrTableAdd(solGetAttrTable(), "grey");
  color diffuse{0.5f, 0.5f, 0.5f};
  attrSetMaterial(grey, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  const vec3 normal{0, 0, 1};
  solSurface *s = solAddSurface(0, &normal, 0.0f, grey, nullptr);
  const int n = kSolN;
  // One vertex per grid corner, row by row, shared by the patches around it: 1,000,000 vertices
  // rather than the 3,992,004 that four for each of the 998,001 patches would take.
  std::vector<elementVertex *> corners(std::size_t(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const vec3 p{0.1f * i, 0.1f * j, 0.0f};
      corners[std::size_t(j) * (n + 1) + i] = solNewVertex(&p, nullptr, nullptr);
    }
  auto at = [&](int i, int j) { return corners[std::size_t(j) * (n + 1) + i]; };
  std::vector<solPatch *> patches(std::size_t(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      patches[std::size_t(j) * n + i] =
          solAddPatch(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), 1.0f);
  // Null stands for the missing neighbour beyond the border of the grid.
  auto patchAt = [&](int i, int j) -> solPatch * {
    return i < 0 || j < 0 || i >= n || j >= n ? nullptr : patches[std::size_t(j) * n + i];
  };
  // This takes a second pass, since a patch refers to those at i + 1 and j + 1, which must exist
  // first. The neighbours follow the order of the patch's edges: the edge from (i, j) to (i + 1,
  // j) faces j - 1, the next faces i + 1.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      solSetPatchNeighbours(patchAt(i, j), patchAt(i, j - 1), patchAt(i + 1, j),
                            patchAt(i, j + 1), patchAt(i - 1, j));
  if (solPrepare() != 1) std::abort();
  // Read after solPrepare, so the figure includes what that step allocates and keeps.
  sizes()["solution heap"] = heapBytes() - before;
  if (solWriteFile(solPath().c_str(), nullptr, 0, 0) != 1) std::abort();
  sizes()["sol file"] = fileBytes(solPath());
  solStatistics st{};
  solGetStatistics(&st);
  sizes()["sol vertices"] = st.vertices;
}

void solWrite(benchmark::State &state) {
  buildSolution();
  for (auto _ : state)
    if (solWriteFile(solPath().c_str(), nullptr, 0, 0) != 1) state.SkipWithError("write failed");
  state.SetBytesProcessed(int64_t(state.iterations() * fileBytes(solPath())));
}

void solRead(benchmark::State &state) {
  buildSolution();
  for (auto _ : state)
    if (solReadFile(solPath().c_str(), nullptr, 0) < 0) state.SkipWithError("read failed");
  state.SetBytesProcessed(int64_t(state.iterations() * fileBytes(solPath())));
}

// ---- The byte copies ----

std::vector<char> &buffer() {
  static std::vector<char> b;
  return b;
}

// Reads the whole file in 128 KiB pieces, as cat does.
size_t copyIn(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  struct stat st {};
  fstat(fd, &st);
  std::vector<char> &b = buffer();
  b.resize(size_t(st.st_size));
  size_t done = 0;
  // A read may return fewer bytes than asked for, so the loop goes on from where it stopped; an
  // error or an early end leaves a smaller count.
  while (done < b.size()) {
    ssize_t n = read(fd, b.data() + done, std::min<size_t>(131072, b.size() - done));
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done;
}

// Writes the bytes of the last copyIn, in pieces of the same size; without a copyIn before it
// there is nothing to write.
size_t copyOut(const std::string &path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  const std::vector<char> &b = buffer();
  size_t done = 0;
  while (done < b.size()) {
    ssize_t n = write(fd, b.data() + done, std::min<size_t>(131072, b.size() - done));
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done;
}

void copyRead(benchmark::State &state, const std::string &path) {
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = copyIn(path);
    // Keeps the compiler from treating the bytes read as unused.
    benchmark::DoNotOptimize(buffer().data());
  }
  // Zero covers both a file that didn't open and an empty one.
  if (bytes == 0) state.SkipWithError("nothing read");
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void copyWrite(benchmark::State &state, const std::string &path) {
  // Fills the buffer outside the timed loop, so only the writing is measured. The output goes to a
  // name of its own and leaves the file under test intact.
  copyIn(path);
  const std::string out = path + ".copy";
  size_t bytes = 0;
  for (auto _ : state) bytes = copyOut(out);
  if (bytes == 0) state.SkipWithError("nothing written");
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  unlink(out.c_str());
}

void prepCopyRead(benchmark::State &state) {
  theModel();
  copyRead(state, prepPath());
}
void prepCopyWrite(benchmark::State &state) {
  theModel();
  copyWrite(state, prepPath());
}
void solCopyRead(benchmark::State &state) {
  buildSolution();
  copyRead(state, solPath());
}
void solCopyWrite(benchmark::State &state) {
  buildSolution();
  copyWrite(state, solPath());
}

}  // namespace

// Without a filter, the copy of each file is registered first and therefore triggers building the
// fixture, outside its timed loop.
BENCHMARK(prepCopyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(prepRead)->Unit(benchmark::kMillisecond);
BENCHMARK(prepCopyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(prepWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(solCopyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(solRead)->Unit(benchmark::kMillisecond);
BENCHMARK(solCopyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(solWrite)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto line = [&](const char *what, const char *name, const char *copy, double bytes,
                  double aim) {
    // A row needs both times and a size; a size never stored reads as 0 from the map, so
    // benchmarks left out by a filter print no row for that file.
    double t = reporter.seconds(name, ""), c = reporter.seconds(copy, "");
    if (t <= 0 || c <= 0 || bytes <= 0) return;
    double mb = bytes / 1e6;
    // The ratio is copy time over our time, so higher is better: 0.01 s for the copy and 0.1 s for
    // ours give 0.1, a tenth of the copy's speed.
    std::printf("%-22s %8.3f s %9.1f MB/s   copy %8.4f s %9.1f MB/s   ratio %.3f (aim %.1f)\n",
                what, t, mb / t, c, mb / c, c / t, aim);
  };
  auto &s = sizes();
  std::printf("\nprep file %.1f MB (model of %d polygons, heap %.1f MB)\n", s["prep file"] / 1e6,
              kModelNu * kModelNv, s["model heap"] / 1e6);
  std::printf("solution file %.1f MB (%.0f element vertices, heap %.1f MB)\n",
              s["sol file"] / 1e6, s["sol vertices"], s["solution heap"] / 1e6);
  line("prep read", "prepRead", "prepCopyRead", s["prep file"], 0.1);
  line("prep write", "prepWrite", "prepCopyWrite", s["prep file"], 0.1);
  // Sets the writer against reading the bytes in, a second yardstick beside the copy out.
  line("prep write vs copy-in", "prepWrite", "prepCopyRead", s["prep file"], 0.1);
  line("sol read", "solRead", "solCopyRead", s["sol file"], 0.3);
  line("sol write", "solWrite", "solCopyWrite", s["sol file"], 0.3);
  line("sol write vs copy-in", "solWrite", "solCopyRead", s["sol file"], 0.3);
  unlink(prepPath().c_str());
  unlink(solPath().c_str());
  // solFree is due only if buildSolution ran solInit.
  if (solutionReady) solFree();
  return 0;
}
