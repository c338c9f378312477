// Solution set-up: the plane groups meshed on the set-up's threads, each
// emitted into the solution by the calling thread in the groups' order as
// soon as it and those before it are built, so that the solution (its ids,
// lists and memory numbering) is the same whatever the thread count.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "geomvec.h"
#include "meshbuild.h"
#include "pool.h"
#include "setup.h"
#include "setup_private.h"
#include "workpool.h"

namespace setup {

namespace {

// A group's mesh between its building and its emission.
struct BuiltGroup {
  const meshInitPlaneGroup *group;
  std::size_t polygons;
  bool begun;
  meshBuilder builder;
  bool inWorkspace = false;  // its records go when a workspace of its own is freed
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
  // The calling thread's builds throw std::bad_alloc straight out; the
  // pool's are caught there and thrown here once every thread is done. A
  // pool block that could not be had, on any thread, counts the same: the
  // builder would have left its records out.
  if (groups.empty()) return;
  const unsigned long shortages = poolShortageCount();
  auto poolsGaveOut = [shortages] { return poolShortageCount() != shortages; };
  int threads = std::max(1, workPoolThreadCount());
  if (static_cast<std::size_t>(threads) > groups.size()) threads = static_cast<int>(groups.size());
  // This thread emits while the others build, and builds too while the
  // group to emit is not ready: a builder more would take turns with the
  // emission, which every group waits for.
  const int builders = threads - 1;
  // One a thread: the pool's first (none: it builds in place), the pool's
  // others, and this thread's last.
  std::vector<Workspace> workspaces = workspacesFor(threads);
  if (workspaces.empty()) threads = 1;
  if (threads == 1) {
    // One mesh at a time, its records reused by the next.
    for (meshInitPlaneGroup *group : groups) {
      BuiltGroup built{group, memberCount(group), false, {}};
      buildGroup(built, nullptr, minArea);
      if (!poolsGaveOut()) emitGroup(built);
      endGroup(built);
      if (poolsGaveOut()) throw std::bad_alloc();
    }
    return;
  }

  WorkPool pool(builders);
  std::vector<BuiltGroup> built;
  built.reserve(groups.size());
  std::size_t total = 0;
  for (meshInitPlaneGroup *group : groups) {
    built.push_back({group, memberCount(group), false, {}});
    total += built.back().polygons;
  }
  // Built in the groups' order, so that emission can follow close behind,
  // but the largest groups first: one of them started late would hold up
  // the emission of everything after it.
  const std::size_t large = total / (2 * static_cast<std::size_t>(builders)) + 1;
  std::vector<std::size_t> order;
  order.reserve(built.size());
  for (std::size_t i = 0; i < built.size(); ++i)
    if (built[i].polygons >= large) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&built](std::size_t a, std::size_t b) {
    return built[a].polygons > built[b].polygons;
  });
  const std::size_t largeCount = order.size();
  for (std::size_t i = 0; i < built.size(); ++i)
    if (built[i].polygons < large) order.push_back(i);

  // The pool builds on a thread of its own while this one emits each group
  // as soon as it is built, in the groups' order, and builds the next group
  // nobody took when the one to emit is not ready. Built in place: a
  // builder's lookups know it by its address.
  std::mutex lock;
  std::condition_variable ready;
  std::vector<char> done(built.size(), 0);
  std::atomic<bool> ranOut{false};
  std::atomic<std::size_t> taken{0};
  // Builds the next group of `order` that no thread took; false when none is left.
  auto buildNext = [&](std::size_t space) {
    const std::size_t k = taken.fetch_add(1);
    if (k >= order.size()) return false;
    BuiltGroup &group = built[order[k]];
    try {
      group.inWorkspace = workspaces[space] != nullptr;
      if (!ranOut) buildGroup(group, workspaces[space].get(), minArea);
    } catch (const std::bad_alloc &) {
      ranOut = true;
    }
    if (poolsGaveOut()) ranOut = true;
    {
      std::lock_guard<std::mutex> hold(lock);
      done[order[k]] = 1;
    }
    ready.notify_one();
    return true;
  };
  auto buildAll = [&] {
    pool.run(order.size(), [&](std::size_t, int thread) { buildNext(static_cast<std::size_t>(thread)); }, 1,
             WorkPool::Call::atOnce);  // the largest group comes first and is long
  };
  std::thread builder;
  try {
    builder = std::thread(buildAll);
  } catch (const std::system_error &) {
    buildAll();  // no thread to be had: build everything first
  }
  const std::size_t ownSpace = workspaces.size() - 1;
  for (std::size_t i = 0; i < built.size(); ++i) {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        if (done[i]) break;
      }
      // The large groups are the pool's: one of them here would hold up
      // the emission of every group before it.
      if (taken.load() >= largeCount && buildNext(ownSpace)) continue;
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return done[i] != 0; });
      break;
    }
    if (!ranOut) emitGroup(built[i]);
    if (poolsGaveOut()) ranOut = true;
  }
  if (builder.joinable()) builder.join();
  // The records go back to the module's pools only now: the builders were
  // taking from them until the end. The workers' go with their workspaces,
  // block by block.
  for (BuiltGroup &group : built)
    if (!group.inWorkspace) endGroup(group);
  if (ranOut) throw std::bad_alloc();
}

}  // namespace setup
