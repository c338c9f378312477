#include "workpool.h"

#include <sched.h>

#include <cstdlib>

WorkPool::WorkPool(int threads) {
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_) worker.join();
}

// Takes tasks of the current batch until none is left; the lock is held
// on entry and on return.
void WorkPool::take(std::unique_lock<std::mutex> &lock, int thread) {
  while (next_ < count_) {
    const std::size_t index = next_++;
    ++busy_;
    const Task *task = task_;
    lock.unlock();
    (*task)(index, thread);
    lock.lock();
    --busy_;
  }
  if (busy_ == 0) done_.notify_all();
}

void WorkPool::work(int thread) {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = batch_;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
    if (stopping_) return;
    seen = batch_;
    take(lock, thread);
  }
}

void WorkPool::run(std::size_t count, const Task &task) {
  if (count == 0) return;
  if (workers_.empty()) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  ++batch_;
  wake_.notify_all();
  take(lock, 0);
  done_.wait(lock, [&] { return busy_ == 0 && next_ >= count_; });
  task_ = nullptr;
  count_ = 0;
  next_ = 0;
}

int workPoolThreadsWanted(void) {
  if (const char *text = std::getenv("QV_THREADS")) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n > 0) return n > 256 ? 256 : static_cast<int>(n);
  }
  // The cores this process may run on (taskset, a container's share), not
  // every core of the machine: more threads than those only take turns.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? static_cast<int>(cores) : 1;
}
