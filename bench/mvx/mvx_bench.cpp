// Mesh files of 10,000 or 100,000 chunks read into the toolkit's chunk tree:
// one top-level chunk holding that many empty chunks (6 bytes each), and a
// keyframe section of that many nodes, each the child of the one before.
// Beside them, the first file's bytes read and its chunk headers walked in a
// plain loop into a vector. At the end: the tree against the walk, and the
// cost per chunk at 100,000 against 10,000 (1 when a chunk costs the same
// whatever its siblings, 10 when each one walks them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mvxtoolkit.h"
#include "ratio_report.h"

namespace {

constexpr uint16_t kMeshFileTag = 0x4D4D;
constexpr uint16_t kEmptyTag = 0x3D3D;  // a mesh section: no data of its own, here no children

constexpr uint16_t kKeyframeTag = 0xB000, kObjectNodeTag = 0xB002, kNodeHeaderTag = 0xB010;

using Bytes = std::vector<unsigned char>;

void putLe(Bytes &bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A chunk: its header, its own data, its children.
Bytes chunk(uint16_t tag, const Bytes &data, const std::vector<Bytes> &children = {}) {
  size_t size = 6 + data.size();
  for (const Bytes &child : children) size += child.size();
  Bytes bytes;
  putLe(bytes, tag, 2);
  putLe(bytes, uint32_t(size), 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  for (const Bytes &child : children) bytes.insert(bytes.end(), child.begin(), child.end());
  return bytes;
}

Bytes emptyChunks(int count) {
  return chunk(kMeshFileTag, {}, std::vector<Bytes>(size_t(count), chunk(kEmptyTag, {})));
}

// Nodes without ids are numbered in file order; node i names node i - 1 its parent.
Bytes keyframeNodes(int count) {
  std::vector<Bytes> nodes;
  for (int i = 0; i < count; ++i) {
    Bytes header = {'n', 0};
    putLe(header, 0, 2);
    putLe(header, 0, 2);
    putLe(header, uint32_t(i - 1) & 0xffff, 2);
    nodes.push_back(chunk(kObjectNodeTag, {}, {chunk(kNodeHeaderTag, header)}));
  }
  return chunk(kMeshFileTag, {}, {chunk(kKeyframeTag, {}, nodes)});
}

// The file of a kind and count, written once.
const std::string &chunkFile(const char *kind, int count) {
  static std::map<std::string, std::string> paths;
  const std::string key = std::string(kind) + "_" + std::to_string(count);
  auto found = paths.find(key);
  if (found != paths.end()) return found->second;
  const char *dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/mvx_bench_" +
                     std::to_string(getpid()) + "_" + key + ".mvx";
  const Bytes bytes = std::string(kind) == "empty" ? emptyChunks(count) : keyframeNodes(count);
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
  return paths.emplace(key, path).first->second;
}

int childCount(const MvxChunk *node) {
  int count = 0;
  for (const MvxChunk *child = node->children; child; child = child->next) ++count;
  return count;
}

// Reads the file into a database as the importer does; `counted` gives the
// chunks that must be there.
void readTree(benchmark::State &state, const std::string &path, int count,
              int (*counted)(const MvxChunk *root)) {
  for (auto _ : state) {
    MvxStream *stream = OpenStreamMvx(path.c_str(), "rb");
    MvxDatabase *db = nullptr;
    InitDatabaseMvx(&db);
    CreateDatabaseMvx(stream, db);
    if (ErrorPendingMvx() || !db->root || counted(db->root) != count)
      state.SkipWithError("chunks missing");
    ReleaseDatabaseMvx(&db);
    CloseStreamMvx(stream);
    ClearErrListMvx();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * count));
}

void treeRead(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  readTree(state, chunkFile("empty", count), count, childCount);
}

void keyframeRead(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  readTree(state, chunkFile("keyframe", count), count,
           [](const MvxChunk *root) { return childCount(root->children); });
}

struct Header {
  uint16_t tag;
  uint32_t size;
  long position;
};

// The file's bytes, and the top-level chunk's children as headers in order.
void headerWalk(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string &path = chunkFile("empty", count);
  Bytes bytes;
  for (auto _ : state) {
    FILE *file = std::fopen(path.c_str(), "rb");
    bytes.resize(6 + 6 * size_t(count));
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
    std::vector<Header> headers;
    for (size_t at = 6; at + 6 <= bytes.size();) {
      const unsigned char *p = &bytes[at];
      Header h{uint16_t(p[0] | p[1] << 8), uint32_t(p[2] | p[3] << 8 | p[4] << 16 | uint32_t(p[5]) << 24),
               long(at)};
      if (h.size < 6) break;
      headers.push_back(h);
      at += h.size;
    }
    if (headers.size() != size_t(count)) state.SkipWithError("chunks missing");
    benchmark::DoNotOptimize(headers.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * count));
}

}  // namespace

BENCHMARK(treeRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(headerWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(keyframeRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  TimesReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;

  const double tree10k = reporter.seconds("treeRead", "10000"), tree100k = reporter.seconds("treeRead", "100000");
  const double walk100k = reporter.seconds("headerWalk", "100000");
  const double keys10k = reporter.seconds("keyframeRead", "10000"), keys100k = reporter.seconds("keyframeRead", "100000");
  if (tree10k > 0 && tree100k > 0 && walk100k > 0)
    std::printf("\nfile of 100,000 empty chunks: tree %.2f ms, header walk %.2f ms, ratio %.1f\n"
                "tree cost per chunk at 100,000 over 10,000: %.2f (1 constant, 10 linear)\n",
                tree100k * 1e3, walk100k * 1e3, tree100k / walk100k,
                (tree100k / 100000) / (tree10k / 10000));
  if (keys10k > 0 && keys100k > 0)
    std::printf("file of 100,000 keyframe nodes: %.2f ms; cost per node at 100,000 over 10,000: %.2f\n",
                keys100k * 1e3, (keys100k / 100000) / (keys10k / 10000));
  CloseAllFilesMvx();
  for (const char *kind : {"empty", "keyframe"})
    for (int count : {10000, 100000}) unlink(chunkFile(kind, count).c_str());
  return 0;
}
