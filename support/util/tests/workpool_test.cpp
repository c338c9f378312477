// The work pool: every task of a batch runs once, on a thread of the pool,
// batch after batch; one thread runs them in order on the caller.
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "workpool.h"

TEST(WorkPool, EveryTaskRunsOnceInEachBatch) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    WorkPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (std::size_t count : {0u, 1u, 3u, 1000u}) {
      std::vector<std::atomic<int>> runs(count);
      std::atomic<bool> threadOutOfRange{false};
      pool.run(count, [&](std::size_t i, int thread) {
        if (thread < 0 || thread >= threads) threadOutOfRange = true;
        runs[i].fetch_add(1);
      });
      EXPECT_FALSE(threadOutOfRange);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
  }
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
