#include "shootthreads.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "refine.h"
#include "vertex.h"
#include "workpool.h"

namespace {

std::mutex poolLock;
std::unique_ptr<WorkPool> threads;
int threadsWanted = 0;  // the count the pool was made for

// Room a worker must find before it makes its state: the C library's
// registration of a thread's destructors cannot fail gracefully.
constexpr std::size_t kPrepareRoom = 1u << 20;

// A worker's own state, made as it starts, before any shot.
bool prepareWorker() {
  void *room = std::malloc(kPrepareRoom);
  if (!room) return false;
  std::free(room);
  // The first use of a thread_local with a destructor registers it with the
  // C library, which ends the process when that finds no memory: done here,
  // as the thread starts, not at a split when memory may be gone.
  if (!refineThreadStateMake()) return false;
  try {
    vertexRefsThreadPrepare();
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

}  // namespace

WorkPool *shootThreadsFor(const light *l) {
  if (!l || !l->kind || !l->kind->litInParallel || !l->kind->litInParallel(l)) return nullptr;
  const int wanted = workPoolThreadCount();
  std::lock_guard<std::mutex> lock(poolLock);
  if (wanted < 2) return nullptr;
  if (!threads || threadsWanted != wanted) {
    threads.reset();  // its workers end before the new pool's start
    threadsWanted = wanted;
    try {
      threads = std::make_unique<WorkPool>(wanted, prepareWorker);
    } catch (const std::bad_alloc &) {
      return nullptr;  // the calling thread shoots alone
    }
  }
  return threads.get();
}
