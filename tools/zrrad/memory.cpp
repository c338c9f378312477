// Memory kept back for the step under way: when an allocation fails, the
// reserve is given up and the solution told, so that the step can finish
// without splitting elements further and its solution can be written. A
// second reserve is the write's alone: a step never takes it, so that the
// last whole step can be written however short memory is. It grows with
// the mesh: a pool block that the write's share of cannot be kept back is
// refused, and the mesh stops growing there.
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "pool.h"
#include "solapi.h"
#include "zrrad.h"

namespace {

// Reserves are mapped and unmapped directly: memory the heap took back
// would serve only the thread (arena) that gave it up, and a heap that
// keeps what it maps would still count it against the address space.
void *mapReserve(std::size_t bytes) {
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// Enough for the shot references and records of a large receiver.
constexpr std::size_t kReserveBytes = 64u << 20;
constexpr std::size_t kLeastReserveBytes = 8u << 20;
std::size_t reserveBytes = 0;

std::atomic<void *> reserve{nullptr};
std::atomic<int> writing{0};

// The write's reserve, in blocks of a fixed size, so that it grows without
// a large free stretch of address space and without new (whose failure
// would come back here).
constexpr std::size_t kWriteBlockBytes = 8u << 20;
constexpr std::size_t kWriteBlocksMost = 8192;
std::mutex writeLock;
void *writeBlocks[kWriteBlocksMost];
std::size_t writeBlockCount = 0;

// The writer numbers each vertex of a surface in 48 bytes; the mesh holds
// some 190 bytes a vertex (vertex, elements, references), so a third of
// the mesh's blocks covers the write with room to spare.
constexpr std::size_t kWriteShareDivisor = 3;
constexpr std::size_t kWriteBaseBytes = 16u << 20;
std::atomic<std::size_t> poolBytes{0};
poolBlockSource outerSource = nullptr;

int giveUpWriteReserve() {
  std::lock_guard<std::mutex> lock(writeLock);
  const int had = writeBlockCount > 0;
  while (writeBlockCount > 0) munmap(writeBlocks[--writeBlockCount], kWriteBlockBytes);
  return had;
}

int releaseReserve() {
  if (writing) return giveUpWriteReserve();
  solSetMemoryRanOut(1);
  void *block = reserve.exchange(nullptr);
  if (!block) return 0;
  munmap(block, reserveBytes);
  return 1;
}

// The second failure throws std::bad_alloc, as without a handler.
void onNewFailure() {
  if (!releaseReserve()) std::set_new_handler(nullptr);
}

// Pool blocks, counted; the write's share of them kept back first.
void *takeBlock(std::size_t bytes) {
  void *block = outerSource ? outerSource(bytes) : std::malloc(bytes);
  if (!block) return nullptr;
  const std::size_t total = poolBytes += bytes;
  if (radKeepWriteReserve(total / kWriteShareDivisor + kWriteBaseBytes)) return block;
  std::free(block);
  return nullptr;
}

}  // namespace

void radReserveMemory(void) {
  // What the limit leaves beside the write's reserve: a smaller reserve
  // still lets a step end.
  for (std::size_t bytes = kReserveBytes; !reserve.load() && bytes >= kLeastReserveBytes; bytes /= 2) {
    if (void *block = mapReserve(bytes)) {
      reserveBytes = bytes;
      reserve = block;
    }
  }
  const poolBlockSource current = poolGetBlockSource();
  if (current != takeBlock) outerSource = current;
  poolSetBlockSource(takeBlock);
  poolSetShortageHandler(releaseReserve);
  std::set_new_handler(onNewFailure);
}

bool radKeepWriteReserve(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(writeLock);
  while (writeBlockCount * kWriteBlockBytes < bytes && writeBlockCount < kWriteBlocksMost) {
    void *block = mapReserve(kWriteBlockBytes);
    if (!block) return false;
    writeBlocks[writeBlockCount++] = block;
  }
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

void radEndReserves(void) {
  if (poolGetBlockSource() == takeBlock) poolSetBlockSource(outerSource);
  outerSource = nullptr;
  poolBytes = 0;
  giveUpWriteReserve();
}
