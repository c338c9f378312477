#include "workpool.h"

#include <sched.h>

#include <cstdlib>

WorkPool::WorkPool(int threads) {
  // A worker that cannot be started (memory, a process limit) leaves the
  // pool smaller; an exception would have destroyed the running ones.
  try {
    if (threads > 1) workers_.reserve(static_cast<std::size_t>(threads) - 1);
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
  } catch (const std::exception &) {
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_) worker.join();
}

// Indices come from one counter, a chunk per step: no lock per task.
void WorkPool::take(const Task &task, std::size_t count, std::size_t chunk, int thread) {
  for (;;) {
    const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (first >= count) return;
    const std::size_t end = count - first < chunk ? count : first + chunk;
    for (std::size_t i = first; i < end; ++i) task(i, thread);
  }
}

void WorkPool::work(int thread) {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = batch_;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
    if (stopping_) return;
    seen = batch_;
    if (count_ == 0) continue;  // woke after the batch ended
    const Task *task = task_;
    const std::size_t count = count_, chunk = chunk_;
    ++busy_;
    lock.unlock();
    take(*task, count, chunk, thread);
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

void WorkPool::run(std::size_t count, const Task &task, std::size_t chunk) {
  if (count == 0) return;
  if (chunk < 1) chunk = 1;
  if (workers_.empty()) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    chunk_ = chunk;
    next_.store(0, std::memory_order_relaxed);
    ++batch_;
  }
  wake_.notify_all();
  take(task, count, chunk, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
  count_ = 0;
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

namespace {

std::mutex countLock;
int wanted = 0;  // 0: not decided yet

// The tasks' own pool; one batch at a time. Never destroyed at exit: a
// child forked after its workers started has none to join.
std::mutex tasksLock;
WorkPool *taskPool = nullptr;
int taskPoolWanted = 0;  // what it was made for; it may hold fewer threads

}  // namespace

void workPoolSetThreadCount(int n) {
  std::lock_guard<std::mutex> lock(countLock);
  wanted = n >= 1 ? n : workPoolThreadsWanted();
}

int workPoolThreadCount(void) {
  std::lock_guard<std::mutex> lock(countLock);
  if (wanted < 1) wanted = workPoolThreadsWanted();
  return wanted;
}

void workPoolRunTasks(std::size_t count, const std::function<void(std::size_t task)> &task) {
  const int threads = count > 1 ? workPoolThreadCount() : 1;
  std::unique_lock<std::mutex> busy(tasksLock, std::defer_lock);
  if (threads >= 2 && busy.try_lock() && (!taskPool || taskPoolWanted != threads)) {
    delete taskPool;
    taskPool = new WorkPool(threads);
    taskPoolWanted = threads;
  }
  if (!busy.owns_lock() || !taskPool) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  taskPool->run(count, [&](std::size_t i, int) { task(i); });
}
