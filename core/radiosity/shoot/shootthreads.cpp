#include "shootthreads.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "refine.h"
#include "shoot.h"
#include "vertex.h"
#include "workpool.h"

namespace {

std::mutex poolLock;
std::unique_ptr<WorkPool> threads;
int threadsWanted = 0;  // the count the pool was made for

// A worker's own state, made as it starts (after the room its allocator
// needs, which the pool checks), before any shot.
bool prepareWorker() {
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

// The pool for the count in force, made when there is none or it was made
// for another count; null for one thread, or when none can be made.
WorkPool *poolInForce() {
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

}  // namespace

WorkPool *shootThreadsFor(const light *l) {
  if (!l || !l->kind || !l->kind->litInParallel || !l->kind->litInParallel(l)) return nullptr;
  return poolInForce();
}

int radStartThreads(void) {
  const WorkPool *shooting = poolInForce();
  const int tasks = workPoolStartTasks();
  return std::min(shooting ? shooting->threads() : 1, tasks);
}
