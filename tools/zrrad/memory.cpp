// Memory kept back for the step under way: when an allocation fails, the
// reserve is given up and the solution told, so that the step can finish
// without splitting elements further and its solution can be written. A
// second reserve is the write's alone: a step never takes it, so that the
// last whole step can be written however short memory is.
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
std::atomic<void *> writeReserve{nullptr};
std::size_t writeReserveBytes = 0;
std::atomic<int> writing{0};

// 1 when there was a reserve to give up.
int giveUp(std::atomic<void *> &held) {
  void *block = held.exchange(nullptr);
  if (!block) return 0;
  std::free(block);
  return 1;
}

int releaseReserve() {
  if (writing) return giveUp(writeReserve);
  solSetMemoryRanOut(1);
  return giveUp(reserve);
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

bool radKeepWriteReserve(std::size_t bytes) {
  if (writeReserve.load() && writeReserveBytes >= bytes) return true;
  void *larger = std::malloc(bytes);
  if (!larger) return false;
  giveUp(writeReserve);
  writeReserve = larger;
  writeReserveBytes = bytes;
  return true;
}

void radSetWriting(int on) {
  writing = on;
  // A write after memory ran out finds no handler left.
  if (on) {
    poolSetShortageHandler(releaseReserve);
    std::set_new_handler(onNewFailure);
  }
}
