// Occlusion queries over a hall of boxes: tree build time, segments per
// second through rayOccluded, and nodes visited per segment, for 10^3 to
// 10^6 quads; Embree 3 answers the same segments on the same triangles
// (each quad as two) when it is installed. One thread throughout.
//
//   radiosity_bench [benchmark options]   the benchmarks, then the rates side by side
//   radiosity_bench --check               the trees against brute force, full size
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hall.h"
#include "occlquery.h"
#include "occltree.h"
#include "occlwalk.h"

#ifdef QV_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

// The hall is built once at this size and every smaller size takes its first quads, so no entry of
// kSizes may exceed it. Boxes are whole: (1,000,000 + 5) / 6 gives 166,667 boxes, hence 1,000,002
// patches. Boxes are scattered at random, so a smaller size is a thinner hall, not a smaller one.
constexpr int kMaxQuads = 1000000;
// Every run traces the same segments, which makes blocked counts comparable between the two
// libraries. printSummary divides by this count too.
constexpr int kSegments = 1000000;
const int kSizes[] = {1000, 10000, 100000, 1000000};

// Surfaces, patches, roots and vertices point into one another's vectors, so the hall must not be
// copied or rebuilt once trees refer to it.
Hall hall;
std::vector<ray> segments;
std::map<int, occluderTree *> trees;

// A field at its default means that its benchmark has not run. Zero will do for times and rates,
// but no blocked segments at all is a valid result, so those counts start at -1.
struct Rates {
  double ours = 0, embree = 0;
  double oursBuild = 0, embreeBuild = 0;
  double nodes = 0, openNodes = 0;
  long blocked = -1, embreeBlocked = -1;
};
std::map<int, Rates> rates;

// Takes the first patches in hall order, the same quads that buildEmbree indexes, so both sides
// hold the same geometry.
occluderTree *buildTree(int quads) {
  occluderTree *tree = occlTreeCreate(quads);
  for (int i = 0; i < quads; ++i) occlTreeAdd(tree, &hall.patches[static_cast<size_t>(i)]);
  occlTreeBuild(tree);
  return tree;
}

// Indexing the map inserts a null entry for a new size, and the reference lets the assignment fill
// it. A query benchmark can thus run without BM_OcclBuild, though the build time then stays 0.
occluderTree *treeFor(int quads) {
  occluderTree *&tree = trees[quads];
  if (!tree) tree = buildTree(quads);
  return tree;
}

void BM_OcclBuild(benchmark::State &state, int quads) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    occluderTree *tree = buildTree(quads);
    // The clock stops before the previous tree is freed, so only creating, filling and building
    // are timed.
    rates[quads].oursBuild =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    occlTreeFree(trees[quads]);
    trees[quads] = tree;
  }
}

void BM_OcclSegments(benchmark::State &state, int quads) {
  // rayOccluded takes no tree, so the one under test is installed first. The see-through slot is
  // emptied so that no other tree takes part.
  occlSetTreeOpaque(treeFor(quads));
  occlSetTreeSeeThrough(nullptr);
  long blocked = 0;
  for (auto _ : state) {
    // Restarted on each pass: the count is that of one pass, not three times as large after three
    // iterations.
    blocked = 0;
    for (ray &r : segments) {
      color colour{1, 1, 1};
      blocked += rayOccluded(&r, &colour);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
  state.counters["blocked"] = static_cast<double>(blocked) / segments.size();
  rates[quads].blocked = blocked;
}

// The library's walk, counting: compiled here only.
struct CountNodes {
  uint64_t nodes = 0;
  void node(const occlNode *) { ++nodes; }
};

// The count rises before the surface tests, so elements/segment includes those passed over because
// they lie on the surface the segment leaves or aims at.
struct BlocksVisit {
  const ray *r;
  uint64_t *tested;
  bool operator()(const rayElement *e) const {
    ++*tested;
    return e->surface != r->surfaceLeft && e->surface != r->targetSurface &&
           rayElementBlocks(e, r);
  }
};

void BM_OcclNodesVisited(benchmark::State &state, int quads) {
  const occluderTree *tree = treeFor(quads);
  CountNodes count;
  uint64_t tested = 0, nodes = 0, openNodes = 0, open = 0;
  for (auto _ : state) {
    nodes = tested = openNodes = open = 0;
    for (const ray &r : segments) {
      BlocksVisit visit{&r, &tested};
      // Reset for each segment, because whether its nodes also belong in the open total is known
      // only after the walk. A blocked segment of 10 nodes and an open one of 30 give 20
      // nodes/segment but 30 nodes/open segment.
      count.nodes = 0;
      bool blocked = occlwalk::walk(tree->nodes, &r, visit, count);
      nodes += count.nodes;
      // A segment that gets through walks every box it meets: the measure
      // of the tree, where blocked segments stop early.
      if (!blocked) openNodes += count.nodes, ++open;
    }
  }
  double perSegment = static_cast<double>(nodes) / segments.size();
  state.counters["nodes/segment"] = perSegment;
  state.counters["nodes/open segment"] = open ? static_cast<double>(openNodes) / open : 0;
  state.counters["elements/segment"] = static_cast<double>(tested) / segments.size();
  rates[quads].nodes = perSegment;
  rates[quads].openNodes = open ? static_cast<double>(openNodes) / open : 0;
}

#ifdef QV_HAVE_EMBREE
RTCDevice device;
std::map<int, RTCScene> embreeScenes;

RTCScene buildEmbree(int quads) {
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  // Rounded up to whole boxes because a size can end inside one: 1,000 quads need 167 boxes, or
  // 1,336 vertices, and quads 996 to 999 use the last eight.
  size_t boxes = (static_cast<size_t>(quads) + 5) / 6;
  float *vertex = static_cast<float *>(rtcSetNewGeometryBuffer(
      geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 8 * boxes));
  for (size_t i = 0; i < 8 * boxes; ++i) {
    const vec3 &p = hall.vertices[i].position;
    vertex[3 * i] = p.x, vertex[3 * i + 1] = p.y, vertex[3 * i + 2] = p.z;
  }
  unsigned *index = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
      geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 2 * static_cast<size_t>(quads)));
  for (int q = 0; q < quads; ++q) {
    unsigned corner[4];
    for (int i = 0; i < 4; ++i)
      corner[i] = static_cast<unsigned>(hall.roots[static_cast<size_t>(q)].corners[i] - hall.vertices.data());
    unsigned *t = index + 6 * static_cast<size_t>(q);
    // The two triangles share the diagonal from the first to the third corner and keep the quad's
    // winding: 0, 4, 6, 2 becomes 0, 4, 6 and 0, 6, 2.
    t[0] = corner[0], t[1] = corner[1], t[2] = corner[2];
    t[3] = corner[0], t[4] = corner[2], t[5] = corner[3];
  }
  // The geometry is committed before the scene that uses it. Attaching gives the scene its own
  // reference, so after the release the scene alone keeps the geometry alive.
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  return scene;
}

void BM_EmbreeBuild(benchmark::State &state, int quads) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RTCScene scene = buildEmbree(quads);
    rates[quads].embreeBuild =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (embreeScenes[quads]) rtcReleaseScene(embreeScenes[quads]);
    embreeScenes[quads] = scene;
  }
}

void BM_EmbreeSegments(benchmark::State &state, int quads) {
  RTCScene &scene = embreeScenes[quads];
  if (!scene) scene = buildEmbree(quads);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  long blocked = 0;
  for (auto _ : state) {
    blocked = 0;
    for (const ray &r : segments) {
      // Made anew for each segment, since rtcOccluded1 reports a hit by setting tfar to minus
      // infinity, which the test below counts. Embree measures tnear and tfar in lengths of the
      // direction vector, so r.far has to be in that unit as well.
      RTCRay e{};
      e.org_x = r.origin.x, e.org_y = r.origin.y, e.org_z = r.origin.z;
      e.dir_x = r.direction.x, e.dir_y = r.direction.y, e.dir_z = r.direction.z;
      e.tnear = RAY_HIT_THRESHOLD;
      e.tfar = r.far;
      e.mask = ~0u;
      rtcOccluded1(scene, &context, &e);
      blocked += e.tfar < 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
  state.counters["blocked"] = static_cast<double>(blocked) / segments.size();
  rates[quads].embreeBlocked = blocked;
}
#endif

// Keeps the console output and takes each run's rate for the summary.
class Reporter : public benchmark::ConsoleReporter {
 public:
  // Only benchmarks that call SetItemsProcessed carry the counter read here. The build and
  // node-count ones must go without it, because any name not starting with "Embree" is stored as
  // our segment rate.
  void ReportRuns(const std::vector<Run> &runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // Aggregate rows (mean, median, deviation, coefficient of variation)
      // carry the counter too, but are no rate of one run.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      // "OcclSegments/50000" also with "/repeats:3" and the like after it.
      const std::string &function = run.run_name.function_name;
      std::size_t slash = function.find('/');
      if (slash == std::string::npos) continue;
      // std::stoi stops at the first non-digit, so "1000/repeats:3" gives 1000. It throws if no
      // digit follows the slash, so a benchmark with this counter needs its size there.
      int quads = std::stoi(function.substr(slash + 1));
      double &rate = function.rfind("Embree", 0) == 0 ? rates[quads].embree : rates[quads].ours;
      // Of several repetitions the fastest: the machine's noise only ever slows.
      rate = std::max(rate, double(it->second.value));
    }
  }
};

void printSummary() {
  std::printf("\n%10s %10s %12s %10s %10s %8s %11s %13s %7s\n", "quads", "build (s)",
              "segments/s", "nodes/seg", "nodes/open", "blocked", "Embree (s)", "Embree seg/s",
              "ratio");
  // Rows come in ascending size, one for each size that some benchmark recorded, with 0 for
  // whatever was filtered out. A ratio of 2 means twice Embree's rate.
  for (const auto &[quads, r] : rates) {
    std::printf("%10d %10.3f %12.0f %10.1f %10.1f %8.4f %11.3f %13.0f %7.2f\n", quads,
                r.oursBuild, r.ours, r.nodes, r.openNodes,
                r.blocked < 0 ? 0.0 : double(r.blocked) / kSegments, r.embreeBuild, r.embree,
                r.embree > 0 ? r.ours / r.embree : 0.0);
    // Compares totals only: equal counts do not prove that both gave the same answer for each
    // segment.
    if (r.blocked >= 0 && r.embreeBlocked >= 0 && r.blocked != r.embreeBlocked)
      std::printf("%10s blocked segments differ: %ld here, %ld by Embree\n", "", r.blocked,
                  r.embreeBlocked);
  }
}

}  // namespace

int main(int argc, char **argv) {
  // Handled before the hall is built, as the check makes its own scene and the hall's surfaces
  // would already be on the surface list.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--check") == 0) return runCheck();

  // Building the hall puts its surfaces on the list, so it comes before the element records are
  // made.
  hall.build(kMaxQuads, 1);
  occlBuildElements();
  segments = hallSegments(kSegments, 2);
#ifdef QV_HAVE_EMBREE
  // Limited to one thread to match our side, and created before the benchmarks run because
  // buildEmbree makes its scenes on it.
  device = rtcNewDevice("threads=1");
#endif
  for (int quads : kSizes) {
    std::string n = std::to_string(quads);
    // Benchmarks run in order of registration, so each size's build leaves its tree for the two
    // that follow. One pass is enough for the node counts, which do not vary between passes.
    benchmark::RegisterBenchmark(("OcclBuild/" + n).c_str(), BM_OcclBuild, quads)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("OcclSegments/" + n).c_str(), BM_OcclSegments, quads)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("OcclNodesVisited/" + n).c_str(), BM_OcclNodesVisited, quads)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
#ifdef QV_HAVE_EMBREE
    benchmark::RegisterBenchmark(("EmbreeBuild/" + n).c_str(), BM_EmbreeBuild, quads)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("EmbreeSegments/" + n).c_str(), BM_EmbreeSegments, quads)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
#endif
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary();
  return 0;
}
