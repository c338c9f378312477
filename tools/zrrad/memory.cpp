// Memory kept back for the step under way: when an allocation fails, the
// reserve is given up and the solution told, so that the step can finish
// without splitting elements further and its solution can be written.
#include <atomic>
#include <cstdlib>
#include <new>

#include "pool.h"
#include "solapi.h"
#include "zrrad.h"

namespace {

// Enough for the shot references and records of a large receiver.
constexpr std::size_t kReserveBytes = 64u << 20;

std::atomic<void *> reserve{nullptr};

// 1 when the reserve was there to give up.
int releaseReserve() {
  solSetMemoryRanOut(1);
  void *held = reserve.exchange(nullptr);
  if (!held) return 0;
  std::free(held);
  return 1;
}

// The second failure throws std::bad_alloc, as without a handler.
void onNewFailure() {
  if (!releaseReserve()) std::set_new_handler(nullptr);
}

}  // namespace

void radReserveMemory(void) {
  if (!reserve.load()) reserve = std::malloc(kReserveBytes);
  poolSetShortageHandler(releaseReserve);
  std::set_new_handler(onNewFailure);
}
