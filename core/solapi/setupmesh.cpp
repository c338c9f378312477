// Solution set-up: the plane groups meshed on the set-up's threads a batch
// at a time, each batch emitted into the solution by the calling thread in
// the groups' order while the next one is built, so that the solution (its
// ids, lists and memory numbering) is the same whatever the thread count.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "geomvec.h"
#include "meshbuild.h"
#include "setup.h"
#include "setup_private.h"
#include "shootthreads.h"
#include "workpool.h"

namespace setup {

namespace {

// A batch ends at this many polygons a thread (or groups): enough work to
// share out, few enough built meshes held at once that their records are
// reused from batch to batch rather than taken from fresh memory.
constexpr std::size_t kBatchPolygons = 1024;
constexpr std::size_t kBatchGroups = 64;

// A group's mesh between its building and its emission.
struct BuiltGroup {
  const meshInitPlaneGroup *group;
  std::size_t polygons;
  bool begun;
  meshBuilder builder;
};

void buildGroup(BuiltGroup &built, meshWorkspace *workspace, float minArea) {
  const meshInitPlaneGroup *group = built.group;
  const meshInitPolygon *ref = group->reference;
  float weldTolerance = std::max(geomGetDistanceTol(), 0.00001f);
  meshBuilder *builder = &built.builder;
  meshSurface *first = meshBuilderBeginIn(workspace, builder, &ref->normal, ref->d, ref->attr,
                                          ref->layer, ref->orientKind, ref->orientPoints,
                                          weldTolerance);
  built.begun = first != nullptr;
  if (!first) return;
  first->flags = static_cast<uint16_t>((ref->flags & WORK_SURFACE_FLAGS) | group->flags);
  for (const meshInitPolygon *p = group->members; p; p = p->next)
    meshBuilderAddPolygon(builder, first, vertexCount(p), p->positions,
                          (p->flags & WORK_NORMALS) ? p->normals : nullptr,
                          (p->flags & WORK_UVS) ? p->texCoords : nullptr, p->subdivision);
  meshBuilderJoin(builder);
  meshBuilderFlipEdges(builder);
  while (meshBuilderSplitBoundary(builder, minArea)) meshBuilderFlipEdges(builder);
  while (meshBuilderSplitStrips(builder, minArea)) meshBuilderFlipEdges(builder);
  meshBuilderRemoveDegenerate(builder);
  meshBuilderFindSurfaces(builder);
  meshBuilderMergeRectangles(builder);
  float threshold = meshGetQuadThreshold();
  if (threshold < 1.0f) meshBuilderMergeQuads(builder, threshold, 3);
}

// Emits the group into the solution; its records stay until endGroup.
void emitGroup(BuiltGroup &built) {
  for (std::size_t i = 0; i < built.polygons; ++i) progressTick();
  if (built.begun) meshBuilderEmit(&built.builder);
}

void endGroup(BuiltGroup &built) {
  if (built.begun) meshBuilderEnd(&built.builder);
  built.begun = false;
}

std::size_t memberCount(const meshInitPlaneGroup *group) {
  std::size_t n = 0;
  for (const meshInitPolygon *p = group->members; p; p = p->next) ++n;
  return n;
}

struct WorkspaceFree {
  void operator()(meshWorkspace *w) const { meshWorkspaceFree(w); }
};
using Workspace = std::unique_ptr<meshWorkspace, WorkspaceFree>;

// A workspace for each thread but the caller, which uses the module's; an
// empty list when memory for one ran out (the caller then builds alone).
std::vector<Workspace> workspacesFor(int threads) {
  std::vector<Workspace> workspaces;
  workspaces.emplace_back(nullptr);
  for (int t = 1; t < threads; ++t) {
    workspaces.emplace_back(meshWorkspaceNew());
    if (!workspaces.back()) return {};
  }
  return workspaces;
}

}  // namespace

void meshGroups(const std::vector<meshInitPlaneGroup *> &groups, float minArea) {
  if (groups.empty()) return;
  int threads = std::max(1, radGetThreadCount());
  if (static_cast<std::size_t>(threads) > groups.size()) threads = static_cast<int>(groups.size());
  std::vector<Workspace> workspaces = workspacesFor(threads);
  if (workspaces.empty()) threads = 1;
  if (threads == 1) {
    // One mesh at a time, its records reused by the next.
    for (meshInitPlaneGroup *group : groups) {
      BuiltGroup built{group, memberCount(group), false, {}};
      buildGroup(built, nullptr, minArea);
      emitGroup(built);
      endGroup(built);
    }
    return;
  }

  WorkPool pool(threads);
  std::size_t next = 0;
  // The first batch is one thread's share, so that emission starts early.
  auto fill = [&](std::vector<BuiltGroup> &batch) {
    const std::size_t shares = next == 0 ? 1 : threads;
    batch.clear();
    std::size_t polygons = 0;
    while (next < groups.size() && polygons < kBatchPolygons * shares &&
           batch.size() < kBatchGroups * shares) {
      batch.push_back({groups[next], memberCount(groups[next]), false, {}});
      polygons += batch.back().polygons;
      ++next;
    }
  };
  // Largest first, so that a large group is not left to run alone at the
  // end. Built in place: a builder's lookups know it by its address.
  std::vector<std::size_t> order;
  auto build = [&](std::vector<BuiltGroup> &batch) {
    order.resize(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&batch](std::size_t a, std::size_t b) {
      return batch[a].polygons > batch[b].polygons;
    });
    pool.run(batch.size(), [&](std::size_t i, int thread) {
      buildGroup(batch[order[i]], workspaces[thread].get(), minArea);
    });
  };

  // The next batch is built while this thread emits the current one: the
  // builders only take records from their pools, and the emitted records
  // go back to them once both are done.
  std::vector<BuiltGroup> current, coming;
  fill(current);
  build(current);
  while (!current.empty()) {
    fill(coming);
    std::thread builder;
    if (!coming.empty()) {
      try {
        builder = std::thread([&] { build(coming); });
      } catch (const std::system_error &) {
        build(coming);  // no thread to be had: one after the other
      }
    }
    for (BuiltGroup &built : current) emitGroup(built);
    if (builder.joinable()) builder.join();
    for (BuiltGroup &built : current) endGroup(built);
    std::swap(current, coming);
  }
}

}  // namespace setup
