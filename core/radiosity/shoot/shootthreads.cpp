#include "shootthreads.h"

#include <memory>
#include <mutex>

#include "workpool.h"

namespace {

std::mutex poolLock;
std::unique_ptr<WorkPool> threads;
int threadsWanted = 0;  // the count the pool was made for

}  // namespace

WorkPool *shootThreadsFor(const light *l) {
  if (!l || !l->kind || !l->kind->litInParallel || !l->kind->litInParallel(l)) return nullptr;
  const int wanted = workPoolThreadCount();
  std::lock_guard<std::mutex> lock(poolLock);
  if (wanted < 2) return nullptr;
  if (!threads || threadsWanted != wanted) {
    threads.reset();  // its workers end before the new pool's start
    threads = std::make_unique<WorkPool>(wanted);
    threadsWanted = wanted;
  }
  return threads.get();
}
