// Receiver culling's marks: the surfaces an unlit shot leaves be, and for
// each node of the surface hierarchy how many of its surfaces are not so
// marked, so that a culled shot passes over a settled subtree without
// visiting its surfaces one by one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "receiver.h"
#include "shotcull.h"
#include "shotcull_private.h"
#include "surftree.h"

namespace {

uint32_t epoch = 1;
float markedMaxSize = 0;
int markedBounded = -1;

// The counts hold for one base hierarchy and one epoch. Threads lighting
// receivers side by side mark their own surfaces, so the counts above
// them move atomically; they are read once the threads are done.
struct Subtrees {
  bool valid = false;
  const surfTreeNode *base = nullptr;
  const surfTreeNode *end = nullptr;
  uint32_t generation = 0;
  uint32_t epoch = 0;
  std::vector<int32_t> parent;  // -1 for the root
  std::unique_ptr<std::atomic<int32_t>[]> unsettled;
  std::size_t capacity = 0;
} subtrees;

// The marks hold for the element sizes they were made under.
uint32_t currentEpoch() {
  const float maxSize = receiverGetMaxElementSize();
  const int bounded = receiverGetBoundedSubdivision();
  if (maxSize != markedMaxSize || bounded != markedBounded) {
    shotCullNewEpoch();
    markedMaxSize = maxSize;
    markedBounded = bounded;
  }
  return epoch;
}

// The surface's leaf when the counts see it: a leaf the surface links to.
// A surface whose leaf it does not link to (a base handed in unlinked)
// counts as unsettled for good.
int32_t leafOf(const solSurface *surface) {
  const surfTreeNode *leaf = surface->hierarchyEntry;
  if (!subtrees.valid || !leaf || leaf < subtrees.base || leaf >= subtrees.end ||
      leaf->surface != surface)
    return -1;
  return static_cast<int32_t>(leaf - subtrees.base);
}

void addAbove(int32_t node, int32_t delta) {
  for (; node >= 0; node = subtrees.parent[node])
    subtrees.unsettled[node].fetch_add(delta, std::memory_order_relaxed);
}

void rebuild(const surfTreeNode *base) {
  subtrees.valid = false;
  subtrees.base = base;
  subtrees.end = base ? base->skip : nullptr;
  subtrees.generation = surfTreeGeneration();
  subtrees.epoch = epoch;
  if (!base) return;
  const std::size_t count = static_cast<std::size_t>(subtrees.end - base);
  subtrees.parent.assign(count, -1);
  if (count > subtrees.capacity) {
    subtrees.unsettled = std::make_unique<std::atomic<int32_t>[]>(count);
    subtrees.capacity = count;
  }
  // Depth-first order with skips: the open ancestors form a stack.
  std::vector<int32_t> open;
  for (std::size_t i = 0; i < count; ++i) {
    const surfTreeNode *node = base + i;
    while (!open.empty() && base[open.back()].skip <= node) open.pop_back();
    subtrees.parent[i] = open.empty() ? -1 : open.back();
    subtrees.unsettled[i].store(0, std::memory_order_relaxed);
    open.push_back(static_cast<int32_t>(i));
  }
  subtrees.valid = true;
  for (std::size_t i = 0; i < count; ++i) {
    const solSurface *s = base[i].surface;
    if (s && (leafOf(s) != static_cast<int32_t>(i) || s->shotStamp != epoch))
      addAbove(static_cast<int32_t>(i), 1);
  }
}

}  // namespace

void shotCullSettleEpoch() { currentEpoch(); }

void shotCullPrepareSubtrees() {
  const surfTreeNode *base = surfTreeGet();
  if (!subtrees.valid || subtrees.base != base || subtrees.generation != surfTreeGeneration() ||
      subtrees.epoch != currentEpoch())
    rebuild(base);
}

int shotCullSubtreeSettled(const surfTreeNode *node) {
  if (!subtrees.valid || subtrees.epoch != epoch || subtrees.generation != surfTreeGeneration() ||
      !node || node < subtrees.base || node >= subtrees.end)
    return 0;
  return subtrees.unsettled[node - subtrees.base].load(std::memory_order_relaxed) == 0 ? 1 : 0;
}

int shotCullSettled(const solSurface *surface) {
  return surface && surface->shotStamp == currentEpoch() ? 1 : 0;
}

void shotCullMarkSettled(solSurface *surface) {
  if (!surface) return;
  const uint32_t now = currentEpoch();
  if (surface->shotStamp == now) return;
  surface->shotStamp = now;
  if (subtrees.valid && subtrees.epoch == now) addAbove(leafOf(surface), -1);
}

void shotCullForget(solSurface *surface) {
  if (!surface) return;
  const bool settled = surface->shotStamp == currentEpoch();
  surface->shotStamp = 0;
  if (settled && subtrees.valid && subtrees.epoch == epoch) addAbove(leafOf(surface), 1);
}

void shotCullNewEpoch(void) {
  if (++epoch == 0) epoch = 1;
  subtrees.valid = false;
}
