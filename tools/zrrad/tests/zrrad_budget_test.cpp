// The mesh's memory budget: it never acts on the settings the README
// recommends, on a hall whose floor, ceiling and walls are each one polygon
// (so that every element there comes from refinement), and it ends the
// growth that settings of 0 would make.
#include <cstdlib>
#include <fstream>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kBudgetDefaultsHeader = "#Helvantrix KIV Defaults (Version 10)\n";

// Whether the output tells the budget message (whatever the figures) that many times.
int budgetTold(const std::string &output) {
  const std::string sample = messageFormat("qvmsg", 27200, 987654321, 12345.0);
  const std::string before = sample.substr(0, sample.find("987654321"));
  const std::string after = sample.substr(sample.find("987654321") + 9);
  const std::string tail = after.substr(after.find("12345") + 5);
  int times = 0;
  for (size_t at = output.find(before); at != std::string::npos; at = output.find(before, at + 1))
    times += output.compare(output.find('\n', at) - tail.size(), tail.size(), tail) == 0;
  return times;
}

}  // namespace

// The built-in defaults and the README's three settings for rooms and shadow
// edges: the same bytes with the budget at its default and far beyond any
// mesh, and nothing told.
TEST_F(ZrradTest, TheBudgetLeavesTheRecommendedSettingsAlone) {
  ASSERT_EQ(std::system((std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen hall " + file("") +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  struct Case {
    const char *name;
    std::string pairs;
  } cases[] = {
      {"defaults", ""},
      {"rooms", "receiverMaxElementSize: 0.25\nreceiverMinElementSize: 0.125\n"
                "receiverSubdivisionContrastThreshold: 0.5\n"},
      {"shadow edges", "receiverMaxElementSize: 0.25\nreceiverMinElementSize: 0.0625\n"
                       "receiverSubdivisionContrastThreshold: 0.5\n"},
      {"fine shadow edges", "receiverMaxElementSize: 0.125\nreceiverMinElementSize: 0.03\n"
                            "receiverSubdivisionContrastThreshold: 0.25\n"},
  };
  for (const Case &c : cases) {
    std::ofstream(file("settings.df")) << kBudgetDefaultsHeader << c.pairs;
    const std::string words = "-term 1 -df " + file("settings.df") + " ";
    unsetenv("QV_MESH_MEMORY");
    ProgramRun guarded = runZrrad(words + "-o " + file("guarded.zr") + " " + file("hall.zm"));
    setenv("QV_MESH_MEMORY", "1e12", 1);
    ProgramRun free = runZrrad(words + "-o " + file("free.zr") + " " + file("hall.zm"));
    unsetenv("QV_MESH_MEMORY");
    ASSERT_EQ(guarded.status, 0) << c.name << "\n" << guarded.output;
    ASSERT_EQ(free.status, 0) << c.name << "\n" << free.output;
    EXPECT_EQ(budgetTold(guarded.output), 0) << c.name << "\n" << guarded.output;
    const std::string bytes = readFile(file("guarded.zr"));
    EXPECT_GT(bytes.size(), 10000u) << c.name;
    EXPECT_TRUE(bytes == readFile(file("free.zr"))) << c.name;
  }
}

// Smallest size and threshold of 0 split every lit element to the deepest
// level: the mesh stops at its budget, told once, and the solve goes on.
TEST_F(ZrradTest, UnboundedReceiverSettingsStopAtTheBudget) {
  const std::string input = room("room.zm");
  std::ofstream(file("hostile.df"))
      << kBudgetDefaultsHeader << "receiverMinElementSize: 0\nreceiverSubdivisionContrastThreshold: 0\n";
  setenv("QV_MESH_MEMORY", "8", 1);
  ProgramRun run = runZrrad("-term 4 -df " + file("hostile.df") + " " + input);
  unsetenv("QV_MESH_MEMORY");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(budgetTold(run.output), 1) << run.output;
  ASSERT_GT(readBack(file("room.zr")), 0);
  solStatistics statistics;
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_EQ(statistics.iterations, 4);
}
