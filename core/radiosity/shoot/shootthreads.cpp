#include "shootthreads.h"

#include <cstring>
#include <memory>
#include <mutex>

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
// calling thread's state (shooting patches make their sub-patches under a
// lock, each the same whichever receiver asks first).
bool kindLightsInParallel(const lightClass *kind) {
  if (kind == &spatchClass) return true;
  if (!kind || !kind->typeName) return false;
  const char *name = kind->typeName();
  return name && (std::strcmp(name, "PointLight") == 0 || std::strcmp(name, "DirLight") == 0);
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
  if (!l || !kindLightsInParallel(l->kind)) return nullptr;
  std::lock_guard<std::mutex> lock(poolLock);
  if (decided() < 2) return nullptr;
  if (!threads) threads = std::make_unique<WorkPool>(wanted);
  return threads.get();
}
