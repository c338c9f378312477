#include "workpool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "envsetting.h"
#include "memlimit.h"
#include "qvmessage.h"

namespace {

int coresAllowed();

// Waking a sleeping thread takes tens of microseconds, as long as a small
// batch runs: between the batches of one piece of work, a thread watches
// for the next for a moment before it sleeps; no longer, or workers that
// are not called burn the cores the caller needs.
constexpr auto kSpin = std::chrono::microseconds(50);

template <class Ready>
void spinUntil(const Ready &ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (unsigned n = 1; !ready(); ++n) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

// Set on a thread while it runs a batch's tasks.
thread_local bool inBatch = false;

struct BatchMark {
  bool was = inBatch;
  BatchMark() { inBatch = true; }
  ~BatchMark() { inBatch = was; }
};

// The most a worker was seen to take as it prepared its state (its
// allocator's first blocks, its records); 0 until one did.
std::atomic<double> workerKeptBytes{0};

void noteWorkerKept(double bytes) {
  double seen = workerKeptBytes.load();
  while (bytes > seen && !workerKeptBytes.compare_exchange_weak(seen, bytes)) {
  }
}

}  // namespace

WorkPool::WorkPool(int threads, Prepare prepare) : spins_(threads <= coresAllowed()) {
  // A worker that cannot be started (memory, a process limit) leaves the
  // pool smaller; an exception would have destroyed the running ones.
  try {
    // Before any worker reads it.
    if (threads > 1) named_.assign(static_cast<std::size_t>(threads) - 1, 0);
    if (threads > 1) workers_.reserve(static_cast<std::size_t>(threads) - 1);
    for (int t = 1; t < threads; ++t) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        starting_ = 1;
      }
      workers_.emplace_back([this, t, prepare] { work(t, prepare); });
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return starting_ != 1; });
      if (starting_ == 3) {
        lock.unlock();
        workers_.back().join();
        workers_.pop_back();
        break;
      }
    }
  } catch (const std::exception &) {
  }
  noteWorkerKept(kept_);
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_) worker.join();
}

// Indices come from one counter, a chunk per step: no lock per task. A
// task that throws closes the counter, so that no thread starts another
// task of the batch, and leaves its exception for the caller.
void WorkPool::take(const Task &task, std::size_t count, std::size_t chunk, int thread, bool once) {
  const BatchMark mark;
  try {
    if (once) return task(static_cast<std::size_t>(thread), thread);
    for (;;) {
      const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
      if (first >= count) return;
      const std::size_t end = count - first < chunk ? count : first + chunk;
      for (std::size_t i = first; i < end; ++i) task(i, thread);
    }
  } catch (...) {
    next_.store(count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the exception in flight allocates nothing: memory running out
    // is told as well as any other failure.
    if (!failure_) failure_ = std::current_exception();
  }
}

namespace {

// Each list's next task to run (front) and end (back), in one word: the
// owner takes from the front, another thread from the back.
class ListEnds {
 public:
  explicit ListEnds(const std::vector<std::vector<std::size_t>> &lists) : ends_(lists.size()) {
    for (std::size_t t = 0; t < lists.size(); ++t) ends_[t] = lists[t].size();
  }
  // The position of the list's next task, or false when none is left.
  bool takeFront(std::size_t list, std::size_t &at) {
    uint64_t e = ends_[list].load();
    for (;;) {
      const uint64_t front = e >> 32, back = e & 0xFFFFFFFFu;
      if (front >= back) return false;
      if (ends_[list].compare_exchange_weak(e, ((front + 1) << 32) | back)) {
        at = std::size_t(front);
        return true;
      }
    }
  }
  // The position of the list's last task, but never its next: that stays
  // for the owner, who may be on its way.
  bool takeBack(std::size_t list, std::size_t &at) {
    uint64_t e = ends_[list].load();
    for (;;) {
      const uint64_t front = e >> 32, back = e & 0xFFFFFFFFu;
      if (back < front + 2) return false;
      if (ends_[list].compare_exchange_weak(e, (front << 32) | (back - 1))) {
        at = std::size_t(back - 1);
        return true;
      }
    }
  }

 private:
  std::vector<std::atomic<uint64_t>> ends_;
};

}  // namespace

void WorkPool::runOwned(const std::vector<std::vector<std::size_t>> &lists, const Task &task) {
  const std::size_t threads = std::min(lists.size(), static_cast<std::size_t>(this->threads()));
  std::vector<int> named;
  for (std::size_t t = 1; t < threads; ++t)
    if (!lists[t].empty()) named.push_back(static_cast<int>(t));
  ListEnds ends(lists);
  // A task that throws stops every thread's list, as a batch's counter is
  // closed in run.
  std::atomic<bool> failed{false};
  auto call = [&](std::size_t list, std::size_t at, int thread) {
    try {
      task(lists[list][at], thread);
    } catch (...) {
      failed = true;
      throw;
    }
  };
  auto runFront = [&](std::size_t list, int thread) {
    for (std::size_t at; !failed && ends.takeFront(list, at);) call(list, at, thread);
  };
  if (!named.empty()) {
    // The caller's call; each worker that joins makes one of its own.
    runBatch(
        1,
        [&](std::size_t, int thread) {
          // A worker still watching joins unnamed, and may have no list.
          const std::size_t own = static_cast<std::size_t>(thread);
          if (own < threads) runFront(own, thread);
          for (std::size_t other = 0; other < threads; ++other)
            if (other != own)
              for (std::size_t at; !failed && ends.takeBack(other, at);) call(other, at, thread);
        },
        1, Call::worthIt, std::chrono::nanoseconds::zero(), &named);
  }
  for (std::size_t t = 0; t < lists.size(); ++t) runFront(t, 0);
}

namespace {

// Room a worker must find as it starts: its first allocation sets up the
// allocator's own state of the thread, which does not survive memory
// running out, so it comes here and not at a task's first allocation.
constexpr std::size_t kStartRoom = 1u << 20;

bool prepareAllocator() {
  void *room = std::malloc(kStartRoom);
  if (!room) return false;
  // Written, so that the compiler keeps the allocation.
  static_cast<volatile char *>(room)[0] = 0;
  std::free(room);
  return true;
}

}  // namespace

void WorkPool::work(int thread, Prepare prepare) {
  // The other workers wait for a batch: what the address space grows by
  // while this one prepares is its own state. A size that cannot be read
  // (0: memory ran out) measures nothing.
  const double before = memAddressInUse();
  const bool prepared = prepareAllocator() && (!prepare || prepare());
  const double after = memAddressInUse();
  std::unique_lock<std::mutex> lock(mutex_);
  if (prepared && before > 0 && after > 0) kept_ = std::max(kept_, after - before);
  starting_ = prepared ? 2 : 3;
  done_.notify_all();
  if (!prepared) return;
  unsigned seen = batch_;
  // A sleeping worker joins a new batch on an invitation only; one still
  // watching after the last batch costs nothing to call, and joins the
  // next one as it comes.
  auto called = [&] {
    return stopping_ || (batch_ != seen && (invited_ > 0 || named_[std::size_t(thread) - 1]));
  };
  for (;;) {
    bool watched = false;
    if (spins_) {
      lock.unlock();
      spinUntil([&] { return stopping_ || batch_ != seen; });
      lock.lock();
      watched = batch_ != seen;
    }
    if (!watched && !called()) {
      ++sleeps_;
      wake_.wait(lock, called);
    }
    if (stopping_) return;
    seen = batch_;
    if (count_ == 0) continue;  // the batch ended as this worker came
    if (named_[std::size_t(thread) - 1])
      named_[std::size_t(thread) - 1] = 0;
    else if (invited_ > 0)
      --invited_;
    ++joined_;
    const Task *task = task_;
    const std::size_t count = count_, chunk = chunk_;
    const bool once = owned_;
    ++busy_;
    lock.unlock();
    take(*task, count, chunk, thread, once);
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

void WorkPool::invite(int workers) {
  if (workers <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return;
    // Invitations still open stay open: these are for workers still missing.
    invited_ += workers;
  }
  if (workers >= static_cast<int>(workers_.size()))
    wake_.notify_all();
  else
    for (int k = 0; k < workers; ++k) wake_.notify_one();
}

// Chunks on the caller, and workers called once the batch is worth them:
// what is left must give each a share well above the cost of waking it.
int WorkPool::takeCalling(const Task &task, std::size_t count, std::size_t chunk, Call call,
                          std::chrono::nanoseconds expected, bool mayInvite) {
  const int workers = static_cast<int>(workers_.size());
  // One worker for each kShareAfter that `left` nanoseconds of `chunks`
  // chunks give, keeping a chunk for the caller.
  auto worth = [&](double left, std::size_t chunks) {
    const double shares = left / double(std::chrono::nanoseconds(kShareAfter).count());
    return static_cast<int>(std::min({double(workers), shares, double(chunks) - 1.0}));
  };
  const BatchMark mark;
  int called = 0;  // invited, besides those that joined watching
  // More workers wanted: only those not called yet are invited.
  auto callUpTo = [&](int wanted) {
    if (wanted <= called) return;
    invite(wanted - called);
    called = wanted;
  };
  if (!mayInvite)
    called = workers;
  else if (call == Call::atOnce)
    callUpTo(workers);
  else if (expected.count() > 0)
    callUpTo(worth(double(expected.count()), (count + chunk - 1) / chunk));
  const auto start = std::chrono::steady_clock::now();
  try {
    // The first chunk is the caller's (run keeps it back from the workers).
    for (std::size_t first = 0; first < count; first = next_.fetch_add(chunk, std::memory_order_relaxed)) {
      const std::size_t end = count - first < chunk ? count : first + chunk;
      for (std::size_t i = first; i < end; ++i) task(i, 0);
      if (called == workers || end >= count) continue;
      const auto spent = std::chrono::steady_clock::now() - start;
      if (spent < kShareAfter) continue;
      // Taken so far (by the caller alone until workers are called, about
      // that with them) against what is left, at the same pace.
      const std::size_t taken = std::min(count, next_.load(std::memory_order_relaxed));
      const double left = double(count - taken) / double(taken) * double(spent.count());
      callUpTo(worth(left, (count - taken + chunk - 1) / chunk));
    }
    return called;
  } catch (...) {
    next_.store(count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    return called;
  }
}

void WorkPool::run(std::size_t count, const Task &task, std::size_t chunk, Call call,
                   std::chrono::nanoseconds expected) {
  runBatch(count, task, chunk, call, expected, nullptr);
}

void WorkPool::runBatch(std::size_t count, const Task &task, std::size_t chunk, Call call,
                        std::chrono::nanoseconds expected, const std::vector<int> *named) {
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
    next_.store(std::min(chunk, count), std::memory_order_relaxed);
    invited_ = 0;
    joined_ = 0;
    owned_ = named != nullptr;
    if (named)
      for (int thread : *named) named_[std::size_t(thread) - 1] = 1;
    ++batch_;
  }
  if (named) wake_.notify_all();  // those not named sleep on
  takeCalling(task, count, chunk, call, expected, !named);
  std::unique_lock<std::mutex> lock(mutex_);
  // Closed: a worker that comes now finds nothing to join.
  invited_ = 0;
  std::fill(named_.begin(), named_.end(), 0);
  count_ = 0;
  if (busy_ != 0 && spins_) {
    lock.unlock();
    spinUntil([&] { return busy_ == 0; });
    lock.lock();
  }
  done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
  if (joined_ == 0) ++alone_;
  // Every worker is out of the batch: the next one starts whole.
  std::exception_ptr failure;
  failure.swap(failure_);
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The cores this process may run on (taskset, a container's share), not
// every core of the machine: more threads than those only take turns.
int coresAllowed() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? static_cast<int>(cores) : 1;
}

}  // namespace

double workPoolThreadKeptBytes(void) {
  const double measured = workerKeptBytes.load();
  return measured > 0 ? measured : double(WORK_POOL_THREAD_HEAP);
}

double workPoolThreadAddressBytes(int threads) {
  return double(threads) * (2 * memThreadStackBytes() + workPoolThreadKeptBytes());
}

double workPoolThreadResidentBytes(int threads) {
  return double(threads) * workPoolThreadKeptBytes();
}

int workPoolThreadsCarried(void) {
  memLimits limits;
  memLimitsRead(&limits);
  // Stacks take address space, but memory only where they are touched.
  double carried = 0.25 * limits.physical / workPoolThreadResidentBytes(1);
  if (std::isfinite(limits.cgroup))
    carried = std::min(carried, 0.25 * (limits.cgroup - limits.resident) / workPoolThreadResidentBytes(1));
  if (std::isfinite(limits.addressSpace))
    carried = std::min(carried, 0.25 * (limits.addressSpace - limits.addressInUse) /
                                    workPoolThreadAddressBytes(1));
  return carried >= double(ENV_MAX_THREADS) ? ENV_MAX_THREADS : std::max(1, static_cast<int>(carried));
}

namespace {

int threadsAsked() {
  int asked = 0;
  switch (envThreadCount(&asked)) {
    case ENV_SETTING_USED:
    case ENV_SETTING_CAPPED:
      break;
    case ENV_SETTING_UNSET:
    case ENV_SETTING_REFUSED:  // the programs refuse it before any work
      asked = coresAllowed();
      break;
  }
  return asked;
}

}  // namespace

int workPoolThreadsWanted(void) { return std::min(threadsAsked(), workPoolThreadsCarried()); }

namespace {

std::mutex countLock;
int wanted = 0;  // 0: not decided yet

// The tasks' own pool; one batch at a time. Never destroyed at exit: a
// child forked after its workers started has none to join.
std::mutex tasksLock;
WorkPool *taskPool = nullptr;
int taskPoolWanted = 0;  // what it was made for; it may hold fewer threads

// The count the environment or the cores ask for, held to what memory
// carries, told once when that is fewer.
int decideThreadCount() {
  const int asked = threadsAsked(), carried = workPoolThreadsCarried();
  if (carried >= asked) return asked;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) messageTell("qvmsg", MSG_WARNING, 28402, asked, carried);
  return carried;
}

}  // namespace

void workPoolSetThreadCount(int n) {
  std::lock_guard<std::mutex> lock(countLock);
  wanted = n >= 1 ? n : decideThreadCount();
}

int workPoolThreadCount(void) {
  std::lock_guard<std::mutex> lock(countLock);
  if (wanted < 1) wanted = decideThreadCount();
  return wanted;
}

namespace {

// The task pool for `threads`, made when there is none or it was made for
// another count; under tasksLock.
void makeTaskPool(int threads) {
  if (taskPool && taskPoolWanted == threads) return;
  delete taskPool;
  taskPool = nullptr;
  taskPoolWanted = threads;
  try {
    taskPool = new WorkPool(threads);
  } catch (const std::bad_alloc &) {
    // The caller runs the tasks alone.
  }
}

}  // namespace

int workPoolStartTasks(void) {
  const int threads = workPoolThreadCount();
  if (threads < 2) return 1;
  std::lock_guard<std::mutex> lock(tasksLock);
  makeTaskPool(threads);
  return taskPool ? taskPool->threads() : 1;
}

void workPoolRunTasks(std::size_t count, const std::function<void(std::size_t task)> &task) {
  // Called from a task of another pool's batch, whose threads hold the
  // cores: more threads would only take turns with them, and move the
  // task's data between cores.
  const int threads = count > 1 && !inBatch ? workPoolThreadCount() : 1;
  std::unique_lock<std::mutex> busy(tasksLock, std::defer_lock);
  if (threads >= 2 && busy.try_lock()) makeTaskPool(threads);
  if (!busy.owns_lock() || !taskPool) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  taskPool->run(count, [&](std::size_t i, int) { task(i); });
}
