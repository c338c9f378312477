// zrrad run in this process with a heap that fails: memory running out in
// the middle of a step ends the run as an interrupt does, with the step
// finished without further splits and its solution written, or, when it
// cannot be finished, with the last whole step written; memory running
// out while the solution is written leaves no file behind.
#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "pool.h"
#include "progressive.h"
#include "told.h"
#include "zrrad.h"
#include "zrrad_fixtures.h"

namespace {

// The first block asked for once two steps are done fails (the reserve is
// then given up, and the block asked for again is had), as do none after.
std::atomic<bool> failedOnce{false};

void *failOnceInTheThirdStep(size_t bytes) {
  if (radGetIterationCount() >= 2 && !failedOnce.exchange(true)) return nullptr;
  return std::malloc(bytes);
}

// Every block asked for from the third step on fails: that step cannot be
// finished, not even without new elements.
void *failFromTheThirdStep(size_t bytes) {
  if (radGetIterationCount() >= 2) {
    failedOnce = true;
    return nullptr;
  }
  return std::malloc(bytes);
}

// Arrays of this size fail, `arrayFailures` times (-1: always), once
// `failArraysFromStep` steps are done: the solution writer numbers a
// surface's vertices in chunks of 4096 marks of 48 bytes.
constexpr size_t kMarkChunkBytes = 4096 * 48;
std::atomic<int> arrayFailures{0};
std::atomic<int> failArraysFromStep{1 << 30};
std::atomic<int> arraysFailed{0};

bool failThisArray(size_t bytes) {
  if (bytes != kMarkChunkBytes || radGetIterationCount() < failArraysFromStep || arrayFailures == 0) return false;
  if (arrayFailures > 0) --arrayFailures;
  ++arraysFailed;
  return true;
}

std::vector<std::string> hiddenFiles(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d))
      if (entry->d_name[0] == '.' && entry->d_name[1] && entry->d_name[1] != '.') names.push_back(entry->d_name);
    closedir(d);
  }
  return names;
}

int runInProcess(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  return radMain(static_cast<int>(words.size()), argv.data());
}

// The step in which the block fails is finished without new elements and
// written; the run ends there, with status 1 and the step named.
TEST_F(ZrradTest, MemoryRunningOutInAStepWritesThatStepAndEnds) {
  const std::string input = room("room.zm");
  // Elements fine enough that the steps go on asking for blocks.
  const std::string defaults = fineDefaults("fine.df", 0.25f, 0.1f);
  failedOnce = false;
  solSetMemoryRanOut(0);
  poolSetBlockSource(failOnceInTheThirdStep);
  ToldMessages told;
  const int status = runInProcess({"zrrad", "-term", "12", "-df", defaults, input});
  poolSetBlockSource(nullptr);
  ASSERT_TRUE(failedOnce);
  EXPECT_EQ(status, 1);
  const std::string output = file("room.zr");
  EXPECT_FALSE(zrradfix::exists(file("room.tzr")));
  ASSERT_GT(readBack(output), 0);
  solStatistics statistics;
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_GE(statistics.iterations, 3);
  EXPECT_LT(statistics.iterations, 12);
  const std::string said =
      messageFormat("qvmsg", 27202, "zrrad", statistics.iterations, output.c_str());
  int times = 0;
  for (const auto &m : told.told) times += m.text == said && m.category == MSG_ERROR;
  EXPECT_EQ(times, 1) << said;
}

// A step that cannot be finished is left out: the last whole step is
// written, and the run ends with 1, naming the step, the file and what it holds.
TEST_F(ZrradTest, AStepThatMemoryCannotFinishLeavesTheLastWholeStepWritten) {
  const std::string input = room("room.zm");
  const std::string defaults = fineDefaults("fine.df", 0.25f, 0.1f);
  failedOnce = false;
  solSetMemoryRanOut(0);
  poolSetBlockSource(failFromTheThirdStep);
  ToldMessages told;
  const int status = runInProcess({"zrrad", "-term", "12", "-df", defaults, input});
  poolSetBlockSource(nullptr);
  solSetMemoryRanOut(0);
  ASSERT_TRUE(failedOnce);
  EXPECT_EQ(status, 1);
  const std::string output = file("room.zr");
  ASSERT_GT(readBack(output), 0);
  solStatistics statistics;
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_EQ(statistics.iterations, 2);
  const std::string holds = messageFormat("qvmsg", 28310, output.c_str(), 2);
  const std::string said = messageFormat("qvmsg", 28306, "zrrad", 3, holds.c_str());
  int times = 0;
  for (const auto &m : told.told) times += m.text == said && m.category == MSG_ERROR;
  std::string all;
  for (const auto &m : told.told) all += m.text + "\n";
  EXPECT_EQ(times, 1) << said << "\n" << all;
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

// The write keeps a reserve of its own: an allocation that fails once in
// the write is had from it; one that keeps failing ends the run with 1,
// naming the file and the step, with no file written or left behind.
TEST_F(ZrradTest, MemoryRunningOutInTheWriteLeavesNoFile) {
  const std::string input = room("room.zm");
  struct Case {
    const char *name;
    int failures;
    bool written;
  };
  // The solution read back last: a run in this process takes the solution over.
  const Case cases[] = {
      {"always", -1, false},
      {"once", 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = file(std::string(c.name) + ".zr");
    solSetMemoryRanOut(0);
    arraysFailed = 0;
    arrayFailures = c.failures;
    failArraysFromStep = 3;
    ToldMessages told;
    const int status = runInProcess({"zrrad", "-term", "3", "-o", output, input});
    failArraysFromStep = 1 << 30;
    EXPECT_GT(arraysFailed, 0);
    EXPECT_EQ(status, c.written ? 0 : 1);
    EXPECT_EQ(zrradfix::exists(output), c.written);
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
    const std::string said = messageFormat("qvmsg", 28307, "zrrad", output.c_str(), 3,
                                           messageFormat("qvmsg", 28312));
    int times = 0;
    for (const auto &m : told.told) times += m.text == said && m.category == MSG_ERROR;
    EXPECT_EQ(times, c.written ? 0 : 1) << said;
    if (!c.written) continue;
    ASSERT_GT(readBack(output), 0);
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    EXPECT_EQ(statistics.iterations, 3);
  }
}

}  // namespace

// Array allocations go through failThisArray; the new handler is called as
// the standard operator does. A handler that had nothing to give up
// removes itself: memory then stays short, and the allocation fails. Exported (see the test's
// CMake target), so that the libraries take them too; not inlined, so that
// -O3 does not see free() meet another new.
#define QV_EXPORTED __attribute__((visibility("default"), noinline))
QV_EXPORTED void *operator new[](size_t bytes) {
  for (;;) {
    if (!failThisArray(bytes))
      if (void *block = std::malloc(bytes ? bytes : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
    if (!std::get_new_handler()) throw std::bad_alloc();
  }
}
QV_EXPORTED void operator delete[](void *block) noexcept { std::free(block); }
QV_EXPORTED void operator delete[](void *block, size_t) noexcept { std::free(block); }
#undef QV_EXPORTED
