#include "shootthreads.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "skylight.h"
#include "spatch.h"
#include "workpool.h"

namespace {

std::mutex poolLock;
std::unique_ptr<WorkPool> threads;
int wanted = 0;  // 0: not decided yet

int decided() {
  if (wanted < 1) wanted = workPoolThreadsWanted();
  return wanted;
}

// Kinds whose receiver evaluation reads the light and writes only the
// calling thread's state (emitter hierarchies make their children under a
// lock, each the same whichever receiver asks first).
constexpr const char *kParallelKinds[] = {"PointLight", "DirLight",  "AreaLight", "LinearLight",
                                          "WindowLight", "SunLight", "SkyLight"};

bool kindLightsInParallel(const light *l) {
  if (l->kind == &spatchClass) return true;
  if (!l->kind || !l->kind->typeName) return false;
  const char *name = l->kind->typeName();
  if (!name) return false;
  // The sky's shadow rays turn by the shared random sequence, which must be
  // drawn in receiver order.
  if (std::strcmp(name, "SkyLight") == 0 && skyLightDrawsRandom(l)) return false;
  for (const char *kind : kParallelKinds)
    if (std::strcmp(name, kind) == 0) return true;
  return false;
}

}  // namespace

void radSetThreadCount(int n) {
  std::lock_guard<std::mutex> lock(poolLock);
  const int count = n >= 1 ? n : workPoolThreadsWanted();
  if (count == wanted) return;
  wanted = count;
  threads.reset();
}

int radGetThreadCount(void) {
  std::lock_guard<std::mutex> lock(poolLock);
  return decided();
}

WorkPool *shootThreadsFor(const light *l) {
  if (!l || !kindLightsInParallel(l)) return nullptr;
  std::lock_guard<std::mutex> lock(poolLock);
  if (decided() < 2) return nullptr;
  if (!threads) threads = std::make_unique<WorkPool>(wanted);
  return threads.get();
}

namespace {

// The set-up tasks' own pool, kept between calls (starting threads is not
// free); one batch at a time: a caller that finds it busy works alone.
std::mutex tasksLock;
std::unique_ptr<WorkPool> taskPool;
int taskPoolWanted = 0;  // what it was made for; it may hold fewer threads

}  // namespace

void radRunTasks(std::size_t count, const std::function<void(std::size_t task)> &task) {
  const int threads = count > 1 ? radGetThreadCount() : 1;
  std::unique_lock<std::mutex> busy(tasksLock, std::defer_lock);
  if (threads >= 2 && busy.try_lock() && (!taskPool || taskPoolWanted != threads)) {
    taskPool = std::make_unique<WorkPool>(threads);
    taskPoolWanted = threads;
  }
  if (!busy.owns_lock() || !taskPool) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  taskPool->run(count, [&](std::size_t i, int) { task(i); });
}
