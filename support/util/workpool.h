// A small pool of worker threads that runs the tasks of one batch at a time:
// tasks are handed out in order, a chunk at a time, to whichever thread is
// free, the calling thread working too, and the batch returns when every
// task has ended. The caller starts a batch alone and wakes workers only
// once the batch has shown itself worth them; a worker that finds no batch
// for a moment sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "qvapi.h"

class QV_API WorkPool {
 public:
  // The task's index and the number of the thread running it (0 is the
  // caller, 1 .. threads - 1 the workers).
  using Task = std::function<void(std::size_t index, int thread)>;

  // Makes a worker's own state on its thread before it takes any task,
  // after the allocator's (which every worker makes as it starts); false
  // when it cannot (memory ran out), and the worker ends.
  using Prepare = bool (*)();

  // threads below 1 becomes 1: the caller alone, no worker started. Fewer
  // than asked when a worker cannot be started, or `prepare` fails on it;
  // threads() tells. Workers start one after another, each prepared before
  // the next starts, so that their numbers stay 1 .. threads() - 1.
  explicit WorkPool(int threads, Prepare prepare = nullptr);
  ~WorkPool();
  WorkPool(const WorkPool &) = delete;
  WorkPool &operator=(const WorkPool &) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // The most address space a worker of this pool took as it prepared its
  // state (workPoolThreadKeptBytes keeps the most of all pools).
  double keptBytes() const { return kept_; }
  // How a batch calls its workers: `worthIt`, the caller runs chunks alone
  // until they have taken kShareAfter, then wakes one worker for each
  // kShareAfter that what is left should take at the pace so far (a batch
  // that ends sooner, or whose chunks are too few, stays on the caller);
  // `atOnce`, every worker is woken as the batch starts (for tasks that
  // wait for one another). Either way a worker still watching after the
  // last batch joins at once.
  enum class Call { worthIt, atOnce };
  static constexpr std::chrono::microseconds kShareAfter{50};
  // Runs task(0 .. count - 1), handing out `chunk` consecutive indices at a
  // time (below 1 becomes 1); a thread runs its chunk in order, and the
  // first chunk runs on the caller, whatever the workers take (what a task
  // keeps on its thread, as a large one may, stays on the caller's from
  // batch to batch). Not reentrant.
  // `expected`, what the batch should take on one thread by what the
  // caller measured of its like before (zero: not known), calls the
  // workers it is worth as the batch starts: a caller whose first task is
  // long would otherwise hold them back until that task ends.
  // A task that throws, on any thread, ends the batch: no thread starts
  // another of its tasks, and once every worker is out of it the first
  // exception is thrown here (the others are dropped). The pool stays whole.
  void run(std::size_t count, const Task &task, std::size_t chunk = 1, Call call = Call::worthIt,
           std::chrono::nanoseconds expected = std::chrono::nanoseconds::zero());
  // Runs the tasks of lists[t] on thread t (0 the caller), each list in
  // order, calling the workers that have a list and no other: tasks kept
  // on the thread whose caches hold what they read. A thread done with its
  // own list takes tasks from the back of another's, leaving its owner the
  // next one; what is left of the list of a worker that did not come before
  // the others were done, the caller runs after. Lists past the pool's
  // threads are the caller's. Not reentrant; a task that throws ends the
  // batch as in run.
  void runOwned(const std::vector<std::vector<std::size_t>> &lists, const Task &task);
  // The times a worker fell asleep waiting for a batch.
  unsigned sleeps() const { return sleeps_.load(); }
  // The batches whose tasks ran on the caller alone, no worker taking part.
  unsigned batchesAlone() const { return alone_.load(); }

 private:
  void work(int thread, Prepare prepare);
  // `once`: the task called once, for the worker's own part (runOwned).
  void take(const Task &task, std::size_t count, std::size_t chunk, int thread, bool once);
  // The caller's part of a batch: chunks until none is left, waking
  // workers as `call` says; the workers it called.
  int takeCalling(const Task &task, std::size_t count, std::size_t chunk, Call call,
                  std::chrono::nanoseconds expected, bool mayInvite);
  // Opens the batch to `workers` more workers, besides the invitations not
  // yet taken, and wakes as many.
  void invite(int workers);
  // run's batch; `named`, workers called by their number and no other.
  void runBatch(std::size_t count, const Task &task, std::size_t chunk, Call call,
                std::chrono::nanoseconds expected, const std::vector<int> *named);

  std::vector<std::thread> workers_;
  // The batch's fields are written under the mutex; a worker copies them
  // under it before taking indices, so one that wakes late finds the batch
  // closed (count_ 0) instead of a task that is gone.
  // batch_, invited_, busy_ and stopping_ change under the mutex; they are
  // atomic so that a thread may watch them for a moment before it sleeps
  // (spins_). A worker joins a batch only on an invitation, which it takes.
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const Task *task_ = nullptr;
  std::size_t count_ = 0, chunk_ = 1;
  std::atomic<std::size_t> next_{0};
  std::atomic<int> busy_{0};  // workers inside the batch
  int starting_ = 0;  // 1 while a worker prepares, 2 once it did, 3 if it could not
  std::atomic<unsigned> batch_{0};
  std::atomic<int> invited_{0};  // workers the batch may still take
  std::vector<char> named_;      // [thread - 1]: called by its number, under the mutex
  bool owned_ = false;           // a runOwned batch, under the mutex
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> sleeps_{0};
  std::atomic<unsigned> alone_{0};
  int joined_ = 0;  // workers that took part in the batch, under the mutex
  std::exception_ptr failure_;  // the batch's first exception, under the mutex
  bool spins_ = false;  // no more threads than cores: a watching thread keeps none waiting
  double kept_ = 0;
};

// The number of threads asked for by the environment variable QV_THREADS
// (envThreadCount), else the cores the process may run on; no more than
// workPoolThreadsCarried.
QV_API int workPoolThreadsWanted(void);
// The threads the process's memory can carry (memLimitHeadroom), at least 1:
// each keeps two stacks (a worker of the task pool and one of a shot's)
// and the memory a worker keeps (workPoolThreadKeptBytes), and the threads
// take no more than a quarter of the memory left.
QV_API int workPoolThreadsCarried(void);
// What a worker keeps beside its stacks: the most that a worker of any pool
// was seen to take as it prepared its state (a pool measures each worker
// it starts); until one did, WORK_POOL_THREAD_HEAP.
enum { WORK_POOL_THREAD_HEAP = 8 << 20 };
QV_API double workPoolThreadKeptBytes(void);
// The bytes `threads` threads keep in the address space / in memory.
QV_API double workPoolThreadAddressBytes(int threads);
QV_API double workPoolThreadResidentBytes(int threads);

// ---- The shared thread count and its task runner ----

// The count of threads the engine's batches run on: n, or below 1 what
// workPoolThreadsWanted answers now. A pool made for another count is
// made again at its next use.
QV_API void workPoolSetThreadCount(int n);
// The count in force (workPoolThreadsWanted on first use).
QV_API int workPoolThreadCount(void);
// Runs task(0 .. count - 1) on the count of threads in force, in a pool
// kept between calls (starting threads is not free); the caller alone for
// one thread or one task, when another caller's batch holds the pool, or
// when the caller is running a task of a WorkPool's batch (with workers).
// Each task writes its own results. A task that throws (memory running out
// in a container) ends the batch as WorkPool::run says: its first
// exception reaches the caller once every thread is out of it.
QV_API void workPoolRunTasks(std::size_t count, const std::function<void(std::size_t task)> &task);
// Makes the task pool for the count in force now, each worker started with
// its allocator's state, so that none starts at a later batch when memory
// may have run out; the threads it holds (1: the caller alone).
QV_API int workPoolStartTasks(void);
