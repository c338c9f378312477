// The work pool: every task of a batch runs once, on a thread of the pool,
// batch after batch; one thread runs them in order on the caller.
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvmessage.h"
#include "qvsanitized.h"
#include "workpool.h"

TEST(WorkPool, EveryTaskRunsOnceInEachBatch) {
  for (int threads : {1, 2, 5}) {
    WorkPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (std::size_t chunk : {0u, 1u, 3u, 64u})
      for (std::size_t count : {0u, 1u, 3u, 1000u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, chunk " << chunk << ", "
                                        << count << " tasks");
        std::vector<std::atomic<int>> runs(count);
        std::atomic<bool> threadOutOfRange{false};
        pool.run(
            count,
            [&](std::size_t i, int thread) {
              if (thread < 0 || thread >= threads) threadOutOfRange = true;
              runs[i].fetch_add(1);
            },
            chunk);
        EXPECT_FALSE(threadOutOfRange);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
      }
  }
}

// Batches of a task or two follow each other faster than the workers wake:
// a worker that wakes late must neither run a finished batch's task nor
// miss the next one's, and what a batch wrote is the caller's on return.
TEST(WorkPool, ShortBatchesBackToBack) {
  WorkPool pool(4);
  std::vector<int> written(3);
  for (int batch = 0; batch < 3000; ++batch) {
    const std::size_t count = 1 + batch % 3;
    pool.run(count, [&, batch](std::size_t i, int) { written[i] = batch; });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(written[i], batch) << i;
  }
}

// A batch that ends before it was worth a worker runs on the caller
// alone; a batch that goes on calls the workers, and one whose tasks wait
// for one another calls them at once, as does one expected to be long
// even while the caller's first task goes on (its caller's tasks wait for
// a worker's, bounded so that a pool that never calls one fails instead
// of hanging).
TEST(WorkPool, WorkersAreCalledOnlyForBatchesWorthThem) {
  // A pool whose workers sleep: one still watching after its start would
  // join any batch.
  auto asleep = [](WorkPool &pool) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.sleeps() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pool.threads() == 3 && pool.sleeps() == 2;
  };
  {
    WorkPool pool(3);
    ASSERT_TRUE(asleep(pool)) << "the workers never slept";
    pool.run(1, [](std::size_t, int thread) { EXPECT_EQ(thread, 0); });
    EXPECT_EQ(pool.batchesAlone(), 1u) << "a batch of one task woke a worker";
  }
  struct Case {
    const char *name;
    WorkPool::Call call;
    std::chrono::microseconds firstTask;  // what the caller's first task takes
    bool firstWaits;                      // or it waits for a worker's too
    std::chrono::nanoseconds expected;
  } cases[] = {{"worth it", WorkPool::Call::worthIt, 4 * WorkPool::kShareAfter, false, {}},
               {"at once", WorkPool::Call::atOnce, std::chrono::microseconds(0), false, {}},
               {"expected long", WorkPool::Call::worthIt, std::chrono::microseconds(0), true,
                std::chrono::seconds(1)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkPool pool(3);
    ASSERT_TRUE(asleep(pool)) << "the workers never slept";
    std::atomic<int> onWorkers{0}, onCaller{0};
    bool firstSawWorker = false;
    std::vector<std::atomic<int>> runs(400);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto task = [&](std::size_t i, int thread) {
      runs[i].fetch_add(1);
      if (thread != 0) {
        ++onWorkers;
        return;
      }
      // The caller calls workers between its tasks: after its first one,
      // each of its tasks waits for a worker's.
      const bool first = onCaller++ == 0;
      if (first && !c.firstWaits) {
        std::this_thread::sleep_for(c.firstTask);
        return;
      }
      while (onWorkers == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (first) firstSawWorker = onWorkers > 0;
    };
    pool.run(runs.size(), task, 1, c.call, c.expected);
    EXPECT_GT(onWorkers.load(), 0) << "no worker was called";
    if (c.firstWaits) {
      EXPECT_TRUE(firstSawWorker) << "the workers waited for the caller's first task";
    }
    EXPECT_EQ(pool.batchesAlone(), 0u);
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
  }
}

// A thread runs its chunk's indices in order, and the chunks cover the
// batch without overlap.
TEST(WorkPool, ChunksAreConsecutiveRuns) {
  WorkPool pool(3);
  constexpr std::size_t kCount = 1001, kChunk = 10;
  std::vector<int> owner(kCount, -1);
  std::vector<std::vector<std::size_t>> seen(3);
  pool.run(
      kCount,
      [&](std::size_t i, int thread) {
        owner[i] = thread;
        seen[thread].push_back(i);
      },
      kChunk);
  for (std::size_t first = 0; first < kCount; first += kChunk)
    for (std::size_t i = first; i < std::min(kCount, first + kChunk); ++i)
      EXPECT_EQ(owner[i], owner[first]) << i;
  for (const std::vector<std::size_t> &indices : seen)
    for (std::size_t k = 1; k < indices.size(); ++k) EXPECT_LT(indices[k - 1], indices[k]);
}

TEST(WorkPool, OneThreadRunsTasksInOrderOnTheCaller) {
  WorkPool pool(0);
  EXPECT_EQ(pool.threads(), 1);
  std::vector<std::size_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  pool.run(4, [&](std::size_t i, int thread) {
    order.push_back(i);
    elsewhere = elsewhere || thread != 0 || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_FALSE(elsewhere);
}

// Threads that cannot all be started: in a child whose address space
// leaves room for a few thread stacks only, the pool keeps the workers that
// started and runs every task on them (it used to hang in the constructor).
TEST(WorkPool, WorkersThatCannotStartLeaveTheRestRunning) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // the old fault hung in the constructor
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) _exit(3);
    // Room for a few 8 MB stacks beyond what the process holds.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (40u << 20);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(4);
    WorkPool pool(64);
    if (pool.threads() < 1 || pool.threads() >= 64) _exit(5);
    std::atomic<int> ran{0};
    pool.run(1000, [&](std::size_t, int) { ++ran; });
    _exit(ran == 1000 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

namespace {

std::atomic<int> prepared{0};
std::atomic<int> prepareFailsAt{0};  // the worker whose state cannot be made (0: none)
thread_local bool preparedHere = false;

bool prepareUnlessItsTurnToFail() {
  if (++prepared == prepareFailsAt) return false;
  preparedHere = true;
  return true;
}

}  // namespace

// A worker whose state cannot be made ends there: the pool keeps the workers
// prepared before it, numbered without a gap, and every task runs on a
// prepared thread.
TEST(WorkPool, AWorkerThatCannotPrepareEndsThePoolThere) {
  struct Case {
    int failsAt;
    int threads;  // expected
  } cases[] = {{0, 5}, {3, 3}, {1, 1}};
  for (const Case &c : cases) {
    prepared = 0;
    prepareFailsAt = c.failsAt;
    WorkPool pool(5, prepareUnlessItsTurnToFail);
    EXPECT_EQ(pool.threads(), c.threads) << "fails at " << c.failsAt;
    std::atomic<int> unprepared{0}, outOfRange{0};
    pool.run(500, [&](std::size_t, int thread) {
      if (thread != 0 && !preparedHere) ++unprepared;
      if (thread < 0 || thread >= pool.threads()) ++outOfRange;
    });
    EXPECT_EQ(unprepared, 0) << "fails at " << c.failsAt;
    EXPECT_EQ(outOfRange, 0) << "fails at " << c.failsAt;
  }
}

namespace {

constexpr std::size_t kKeptByAWorker = 24u << 20;

// A worker whose state takes 24 MB of address space, kept to its end.
bool prepareWithLargeState() {
  return mmap(nullptr, kKeptByAWorker, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
         MAP_FAILED;
}

}  // namespace

// What a worker keeps is what its preparation was measured to take, not a
// fixed figure: in a child of its own (the measure is the
// process's), workers that each keep 24 MB count for that much each.
TEST(WorkPool, WhatAWorkerKeepsIsMeasuredAsItStarts) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    WorkPool pool(3, prepareWithLargeState);
    if (pool.threads() != 3) _exit(3);
    const double kept = pool.keptBytes();
    // The allocator's first blocks for a thread may come on top.
    if (kept < double(kKeptByAWorker) || kept > double(kKeptByAWorker) + double(4u << 20)) _exit(5);
    if (workPoolThreadKeptBytes() < kept) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WorkPool, ThreadsWantedFollowTheEnvironment) {
  const char *old = std::getenv("QV_THREADS");
  const std::string kept = old ? old : "";
  // Allowed on the first one or two of the cores the test may use.
  cpu_set_t before, narrowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&narrowed);
  int allowed = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &narrowed);
      ++allowed;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
  struct Case {
    const char *value;
    int expected;  // 0: the allowed cores
  } cases[] = {{"3", 3}, {"1", 1}, {"0", 0}, {"-2", 0}, {"two", 0}, {"4x", 0}, {"", 0}};
  for (const Case &c : cases) {
    setenv("QV_THREADS", c.value, 1);
    EXPECT_EQ(workPoolThreadsWanted(), c.expected ? c.expected : allowed) << c.value;
  }
  unsetenv("QV_THREADS");
  EXPECT_EQ(workPoolThreadsWanted(), allowed);
  sched_setaffinity(0, sizeof before, &before);
  if (old) setenv("QV_THREADS", kept.c_str(), 1);
}

TEST(WorkPool, TasksRunOnceOnTheSharedCountAndInOrderOnOneThread) {
  struct Case {
    int count;
    int inForce;  // what the count in force reads back
  } cases[] = {{3, 3}, {1, 1}, {4, 4}, {0, workPoolThreadsWanted()}};
  for (const Case &c : cases) {
    workPoolSetThreadCount(c.count);
    EXPECT_EQ(workPoolThreadCount(), c.inForce) << c.count;
    std::vector<std::atomic<int>> runs(200);
    std::vector<std::size_t> order;
    std::atomic<bool> offCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    workPoolRunTasks(runs.size(), [&](std::size_t i) {
      runs[i].fetch_add(1);
      if (std::this_thread::get_id() != caller) offCaller = true;
      if (c.inForce == 1) order.push_back(i);  // one thread: no race
    });
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << c.count << ": " << i;
    if (c.inForce == 1) {
      EXPECT_FALSE(offCaller) << c.count;
      for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << c.count;
    }
  }
  workPoolSetThreadCount(0);
}

// Owned lists: each task runs once; a worker with a list is called and
// runs its list's first task (its owner's; the others may be taken from the
// back); the caller's first task waits until they have started, so the
// case holds only if the named workers come (bounded: a pool that never
// calls them fails with what was seen instead of hanging). A pool of one
// thread, or lists for threads the pool does not have, run on the caller.
TEST(WorkPool, OwnedListsRunOnTheirThreads) {
  const std::vector<std::vector<std::size_t>> lists = {{0, 1}, {2, 3}, {}, {4, 5, 6, 7}, {8}};
  const std::size_t tasks = 9;
  for (int threads : {4, 1}) {
    WorkPool pool(threads);
    for (int round = 0; round < 3; ++round) {
      std::vector<std::atomic<int>> runs(tasks), on(tasks);
      std::atomic<int> ownersStarted{0}, startedWhenWaitEnded{-1};
      pool.runOwned(lists, [&](std::size_t i, int thread) {
        runs[i].fetch_add(1);
        on[i] = thread;
        if (threads > 1 && (i == 2 || i == 4)) ownersStarted.fetch_add(1);
        if (threads > 1 && i == 0) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (ownersStarted.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
          startedWhenWaitEnded = ownersStarted.load();
        }
      });
      if (threads > 1) {
        ASSERT_EQ(startedWhenWaitEnded.load(), 2)
            << "round " << round << ": in 30 s the caller's first task saw " << startedWhenWaitEnded.load()
            << " of the 2 named workers start their lists (task 2 then ran on thread " << on[2].load()
            << ", task 4 on thread " << on[4].load() << ")";
      }
      for (std::size_t i = 0; i < tasks; ++i) ASSERT_EQ(runs[i].load(), 1) << threads << ": " << i;
      EXPECT_EQ(on[0].load(), 0);
      EXPECT_EQ(on[8].load(), 0);  // no thread 4: the caller's
      if (threads > 1) {
        EXPECT_EQ(on[2].load(), 1) << round;
        EXPECT_EQ(on[4].load(), 3) << round;
      } else {
        for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(on[i].load(), 0) << i;
      }
    }
  }
}

// A task of an owned list that throws, on a worker: the caller is told,
// once every thread is out of the lists, and the pool runs the next batch
// whole.
TEST(WorkPool, AnOwnedTaskThatThrowsIsToldAndLeavesThePoolWhole) {
  WorkPool pool(3);
  const std::vector<std::vector<std::size_t>> lists = {{0}, {1, 2, 3, 4}, {5}};
  std::atomic<bool> thrown{false};
  EXPECT_THROW(pool.runOwned(lists,
                             [&](std::size_t i, int) {
                               if (i == 1) {
                                 thrown = true;
                                 throw std::bad_alloc();
                               }
                               if (i == 0)  // the caller waits for the worker's task
                                 while (!thrown) std::this_thread::yield();
                             }),
               std::bad_alloc);
  std::vector<std::atomic<int>> runs(6);
  pool.runOwned(lists, [&](std::size_t i, int) { runs[i].fetch_add(1); });
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

// Tasks started from a task of a pool's batch, on the caller or on a
// worker, run on that task's thread: the batch holds the cores. Outside a
// batch the same tasks are shared out.
TEST(WorkPool, TasksStartedInsideABatchStayOnTheirThread) {
  workPoolSetThreadCount(4);
  WorkPool pool(4);
  std::atomic<int> offThread{0}, ran{0};
  pool.run(
      8,
      [&](std::size_t, int) {
        const std::thread::id own = std::this_thread::get_id();
        workPoolRunTasks(64, [&](std::size_t) {
          ran.fetch_add(1);
          if (std::this_thread::get_id() != own) offThread.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
      },
      1, WorkPool::Call::atOnce);
  EXPECT_EQ(ran.load(), 8 * 64);
  EXPECT_EQ(offThread.load(), 0);
  // The mark is gone once the batch ended: a long batch started here is
  // shared out again. The first task shows the batch long; the caller's
  // later ones wait until a worker has taken one, which the batch needs to
  // end at all.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> shared{false};
  workPoolRunTasks(64, [&](std::size_t i) {
    if (std::this_thread::get_id() != caller) {
      shared = true;
    } else if (i == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      while (!shared) std::this_thread::yield();
    }
  });
  EXPECT_TRUE(shared.load());
  workPoolSetThreadCount(0);
}

namespace {

// What a task does when its memory runs out: the error recorded, as the
// engine's allocations do, and the failure thrown, as a container's does.
void runOutOfMemory() {
  errno = ENOMEM;  // as the failed allocation leaves it
  messageSetLastError("qvmsg", 4912, 64);
  throw std::bad_alloc();
}

}  // namespace

// A task that throws (memory running out in a container) on the caller, on
// a worker, or on two workers at once: the batch ends with every worker
// out of it, the caller is told once, no task starts after it is told,
// and the next batch runs whole.
TEST(WorkPool, ATaskThatThrowsEndsItsBatchAndLeavesThePoolWhole) {
  enum class FailsOn { caller, worker, twoWorkers };
  struct Case {
    const char *name;
    FailsOn failsOn;
  } cases[] = {{"the caller", FailsOn::caller},
               {"a worker", FailsOn::worker},
               {"two workers at once", FailsOn::twoWorkers}};
  WorkPool pool(3);
  ASSERT_EQ(pool.threads(), 3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int failing = c.failsOn == FailsOn::twoWorkers ? 2 : 1;
    std::atomic<int> arrived{0}, arriving{0}, failed{0}, startedAfterReturn{0};
    std::atomic<bool> returned{false};
    // Enough tasks that the rest cannot all be taken while the failure
    // unwinds to the pool (slow under the sanitizers on a loaded machine).
    std::vector<std::atomic<int>> runs(1 << 21);
    int told = 0;
    messageClearError();
    auto task = [&](std::size_t i, int thread) {
      if (returned) ++startedAfterReturn;
      runs[i].fetch_add(1);
      const bool fails = c.failsOn == FailsOn::caller ? thread == 0 : thread != 0;
      if (!fails) {
        // Held until the failures came, so that the batch is still being
        // worked on when they do.
        arrived.fetch_add(1);
        while (failed < failing) std::this_thread::yield();
        return;
      }
      if (c.failsOn == FailsOn::caller) {
        while (arrived == 0) std::this_thread::yield();
      } else {
        // The first `failing` tasks of the workers fail, together.
        if (arriving.fetch_add(1) >= failing) return;
        while (arriving < failing) std::this_thread::yield();
      }
      try {
        runOutOfMemory();
      } catch (...) {
        ++failed;
        throw;
      }
    };
    try {
      // The tasks wait for one another: every worker is called at once.
      pool.run(runs.size(), task, 1, WorkPool::Call::atOnce);
    } catch (const std::bad_alloc &) {
      ++told;
    }
    returned = true;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(std::string(messageGetLastError()),
              std::string(messageFormat("qvmsg", 4912, 64)) + ": " + std::strerror(ENOMEM));
    EXPECT_EQ(failed.load(), failing);
    EXPECT_EQ(startedAfterReturn.load(), 0) << "a worker was still in the batch";
    int ran = 0;
    for (const std::atomic<int> &r : runs) {
      ASSERT_LE(r.load(), 1);
      ran += r.load();
    }
    EXPECT_LT(ran, int(runs.size())) << "the batch went on after the failure";

    std::vector<std::atomic<int>> next(50);
    pool.run(next.size(), [&](std::size_t i, int) { next[i].fetch_add(1); });
    for (std::size_t i = 0; i < next.size(); ++i) ASSERT_EQ(next[i].load(), 1) << i;
  }
}
