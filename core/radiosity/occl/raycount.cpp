/*
 * Keeps one process-wide atomic tally per ray kind, which grows only between a start and a stop.
 */
#include "raycount.h"

#include <atomic>

namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> counts[3];

}  // namespace

void rayCountStart(void) {
  for (std::atomic<uint64_t> &c : counts) c.store(0, std::memory_order_relaxed);
  counting.store(true, std::memory_order_relaxed);
}

rayCounts rayCountStop(void) {
  // A thread already past the check in rayCountAdd may still add its ray after this store.
  counting.store(false, std::memory_order_relaxed);
  return {counts[RAY_COUNT_EYE].load(), counts[RAY_COUNT_SECONDARY].load(),
          counts[RAY_COUNT_SHADOW].load()};
}

void rayCountAdd(int kind) {
  if (!counting.load(std::memory_order_relaxed) || kind < 0 || kind > 2) return;
  counts[kind].fetch_add(1, std::memory_order_relaxed);
}
