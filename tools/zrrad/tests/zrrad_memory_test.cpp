// zrrad run in this process with a heap that fails: memory running out in
// the middle of a step ends the run as an interrupt does, with the step
// finished without further splits and its solution written.
#include <atomic>
#include <cstdlib>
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

}  // namespace
