// The mesh's memory budget from the limits, worked by hand: what the
// process held at its start and since, each thread at its fixed figure,
// the reserve, and the mesh with a shot's own records at 1.3 + 0.75 bytes
// of address space (1 + 0.75 of memory) for each byte the mesh counts.
#include <pthread.h>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "meshbudget.h"
#include "qvmessage.h"
#include "told.h"

namespace {

constexpr double MB = 1048576.0;

// Threads made with the default attributes get 8 MB stacks while it lives.
class EightMegabyteStacks {
 public:
  EightMegabyteStacks() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 << 20);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
  ~EightMegabyteStacks() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

memLimits limitsOf(double physical, double cgroup, double addressSpace, double inUse, double resident,
                   double heapUnused = 0) {
  return memLimits{physical, cgroup, addressSpace, inUse, resident, heapUnused};
}

}  // namespace

TEST(MeshBudget, CeilingFromTheTightestLimit) {
  EightMegabyteStacks stacks;
  const memLimits start = limitsOf(64 * 1024 * MB, HUGE_VAL, HUGE_VAL, 200 * MB, 10 * MB);
  struct Case {
    const char *name;
    memLimits now;
    int threads;
    double ceilingMB;
    memLimitKind tightest;
    double meshMB = 0;  // counted bytes of a mesh held already
  } cases[] = {
      // 1000 - 400 held - 64 reserve = 536 MB over 2.05.
      {"address space, one thread", limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 400 * MB, 50 * MB), 1,
       536 / 2.05, MEM_LIMIT_ADDRESS_SPACE},
      // 400 held, of which the heap maps 30 empty, counted as 16: 186 held
      // beyond the start, 1000 - 386 - 64 = 550; the empty 10 MB more that
      // a run sometimes maps change nothing.
      {"address space, the heap's empty mappings",
       limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 400 * MB, 50 * MB, 30 * MB), 1, 550 / 2.05,
       MEM_LIMIT_ADDRESS_SPACE},
      {"address space, more of the heap's empty mappings",
       limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 410 * MB, 50 * MB, 40 * MB), 1, 550 / 2.05,
       MEM_LIMIT_ADDRESS_SPACE},
      // Held 200 less 3 x 24 of the workers' set-up: 128; three workers at
      // 2 x 8 + 64 MB: 1000 - 328 - 64 - 240 = 368.
      {"address space, four threads", limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 400 * MB, 50 * MB), 4,
       368 / 2.05, MEM_LIMIT_ADDRESS_SPACE},
      // A small set-up counts 96 MB whatever the workers' heaps came to:
      // 1000 - 296 - 64 - 240 = 400, for 300 and 310 MB held alike.
      {"workers' jitter, low", limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 300 * MB, 50 * MB), 4, 400 / 2.05,
       MEM_LIMIT_ADDRESS_SPACE},
      {"workers' jitter, high", limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 310 * MB, 60 * MB), 4, 400 / 2.05,
       MEM_LIMIT_ADDRESS_SPACE},
      // Resident 150 (140 held beyond the start's 10): 500 - 150 - 64 = 286
      // over 1.75; on two threads 8 MB more of memory: 278.
      {"cgroup", limitsOf(64 * 1024 * MB, 500 * MB, HUGE_VAL, 900 * MB, 150 * MB), 1, 286 / 1.75,
       MEM_LIMIT_CGROUP},
      {"cgroup, two threads", limitsOf(64 * 1024 * MB, 500 * MB, HUGE_VAL, 900 * MB, 174 * MB), 2, 278 / 1.75,
       MEM_LIMIT_CGROUP},
      // The machine alone: 4096 - (10 + 96) - 64 = 3926 over 1.75.
      {"machine", limitsOf(4096 * MB, HUGE_VAL, HUGE_VAL, 300 * MB, 50 * MB), 1, 3926 / 1.75,
       MEM_LIMIT_MACHINE},
      // Nothing left: 0, not below.
      {"nothing left", limitsOf(64 * 1024 * MB, HUGE_VAL, 500 * MB, 480 * MB, 50 * MB), 1, 0,
       MEM_LIMIT_ADDRESS_SPACE},
      // A solution read to go on with: its 150 MB of mesh take 195 of the
      // 200 held beyond the start, which are the mesh's, not the set-up's;
      // the set-up counts 96: 1000 - 296 - 64 = 640, the whole mesh's.
      {"address space, a mesh held", limitsOf(64 * 1024 * MB, HUGE_VAL, 1000 * MB, 400 * MB, 50 * MB), 1,
       640 / 2.05, MEM_LIMIT_ADDRESS_SPACE, 150},
      // Its 100 MB of mesh in memory, 100 of the 140 held: 500 - 106 - 64 = 330.
      {"cgroup, a mesh held", limitsOf(64 * 1024 * MB, 500 * MB, HUGE_VAL, 900 * MB, 150 * MB), 1, 330 / 1.75,
       MEM_LIMIT_CGROUP, 100},
  };
  for (const Case &c : cases) {
    memLimitKind tightest = MEM_LIMIT_MACHINE;
    EXPECT_NEAR(meshBudgetCeiling(&c.now, &start, c.threads, c.meshMB * MB, &tightest) / MB, c.ceilingMB, 1e-6)
        << c.name;
    EXPECT_EQ(tightest, c.tightest) << c.name;
  }
}

// Threads are given up while each takes the mesh below half of what it
// has on one thread; without a limit, a quarter of the machine.
TEST(MeshBudget, ThreadsAndSource) {
  EightMegabyteStacks stacks;
  unsetenv("QV_MESH_MEMORY");
  meshBudgetKeep(0.0);  // a shot before may have kept its budget
  const memLimits start = limitsOf(24 * 1024 * MB, HUGE_VAL, HUGE_VAL, 208 * MB, 10 * MB);
  // Held 338 MB under 800: on one thread 800 - 338 - 64 = 398 (194 MB of
  // mesh); on four, 800 - 304 - 64 - 240 = 192 (94, below 97); on three
  // 800 - 304 - 64 - 160 = 272 (133).
  const memLimits limited = limitsOf(24 * 1024 * MB, HUGE_VAL, 800 * MB, 338 * MB, 70 * MB);
  meshBudget budget = meshBudgetFor(&limited, &start, 4, 0.0);
  EXPECT_EQ(budget.threads, 3);
  EXPECT_NEAR(budget.bytes / MB, 272 / 2.05, 1e-6);
  EXPECT_EQ(budget.source, MESH_BUDGET_LIMIT);
  EXPECT_EQ(budget.limit, MEM_LIMIT_ADDRESS_SPACE);
  // A limit that leaves room keeps every thread.
  const memLimits roomy = limitsOf(24 * 1024 * MB, HUGE_VAL, 4000 * MB, 338 * MB, 70 * MB);
  EXPECT_EQ(meshBudgetFor(&roomy, &start, 4, 0.0).threads, 4);

  const memLimits free = limitsOf(24 * 1024 * MB, HUGE_VAL, HUGE_VAL, 338 * MB, 70 * MB);
  budget = meshBudgetFor(&free, &start, 8, 0.0);
  EXPECT_EQ(budget.threads, 8);
  EXPECT_EQ(budget.bytes, 6 * 1024 * MB);
  EXPECT_EQ(budget.source, MESH_BUDGET_MACHINE);

  setenv("QV_MESH_MEMORY", "64k", 1);
  budget = meshBudgetFor(&free, &start, 8, 0.0);
  unsetenv("QV_MESH_MEMORY");
  EXPECT_EQ(budget.bytes, 65536);
  EXPECT_EQ(budget.source, MESH_BUDGET_SETTING);
}

// The budget a solution keeps is the one a run going on with it takes,
// where this run's memory leaves that much; QV_MESH_MEMORY still sets
// another; where the limit leaves less, that is told and taken.
TEST(MeshBudget, AKeptBudgetIsTakenWhereTheMemoryLeavesIt) {
  EightMegabyteStacks stacks;
  unsetenv("QV_MESH_MEMORY");
  const memLimits start = limitsOf(24 * 1024 * MB, HUGE_VAL, HUGE_VAL, 208 * MB, 10 * MB);
  const memLimits free = limitsOf(24 * 1024 * MB, HUGE_VAL, HUGE_VAL, 338 * MB, 70 * MB);
  // 1000 - (208 + 130 held) - 64 = 598 MB over 2.05: about 292 MB.
  const memLimits limited = limitsOf(24 * 1024 * MB, HUGE_VAL, 1000 * MB, 338 * MB, 70 * MB);
  meshBudgetKeep(100 * MB);
  ToldMessages told;
  meshBudget budget = meshBudgetFor(&free, &start, 1, 0.0);
  EXPECT_EQ(budget.bytes, 100 * MB);
  EXPECT_EQ(budget.source, MESH_BUDGET_KEPT);
  budget = meshBudgetFor(&limited, &start, 1, 0.0);
  EXPECT_EQ(budget.bytes, 100 * MB);
  EXPECT_EQ(budget.source, MESH_BUDGET_KEPT);

  setenv("QV_MESH_MEMORY", "64k", 1);
  budget = meshBudgetFor(&free, &start, 1, 0.0);
  unsetenv("QV_MESH_MEMORY");
  EXPECT_EQ(budget.bytes, 65536);
  EXPECT_EQ(budget.source, MESH_BUDGET_SETTING);
  EXPECT_TRUE(told.told.empty());

  meshBudgetKeep(400 * MB);
  budget = meshBudgetFor(&limited, &start, 1, 0.0);
  EXPECT_NEAR(budget.bytes / MB, 598 / 2.05, 1e-6);
  EXPECT_EQ(budget.source, MESH_BUDGET_LIMIT);
  const std::string limit = messageFormat("qvmsg", 28872);
  ASSERT_EQ(told.told.size(), 1u);
  EXPECT_EQ(told.told[0].category, MSG_WARNING);
  EXPECT_EQ(told.told[0].text, messageFormat("qvmsg", 28867, 400.0, limit.c_str(), 598 / 2.05));
  meshBudgetKeep(0.0);
  EXPECT_EQ(meshBudgetFor(&free, &start, 1, 0.0).source, MESH_BUDGET_MACHINE);
}
