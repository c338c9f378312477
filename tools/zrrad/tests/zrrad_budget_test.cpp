// The mesh's memory budget: it never acts on the settings the README
// recommends, on a hall whose floor, ceiling and walls are each one polygon
// (so that every element there comes from refinement), and it ends the
// growth that settings of 0 would make.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "qvsanitized.h"
#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kBudgetDefaultsHeader = "#Helvantrix KIV Defaults (Version 10)\n";

// The budget message with markers for its figures.
std::string budgetSample() { return messageFormat("qvmsg", 27200, 987654321, "@AMOUNT@", "@SOURCE@"); }

// Whether the output tells the budget message (whatever the figures) that many times.
int budgetTold(const std::string &output) {
  const std::string sample = budgetSample();
  const std::string before = sample.substr(0, sample.find("987654321"));
  const std::string tail = sample.substr(sample.find("@SOURCE@") + 8);
  int times = 0;
  for (size_t at = output.find(before); at != std::string::npos; at = output.find(before, at + 1))
    times += output.compare(output.find('\n', at) - tail.size(), tail.size(), tail) == 0;
  return times;
}

// The budget as the budget message tells it, and what it says set it; empty when none is told.
std::pair<std::string, std::string> budgetToldAs(const std::string &output) {
  const std::string sample = budgetSample();
  const std::size_t count = sample.find("987654321"), amount = sample.find("@AMOUNT@"),
                    source = sample.find("@SOURCE@");
  const std::string before = sample.substr(0, count);
  const std::string afterCount = sample.substr(count + 9, amount - count - 9);
  const std::string afterAmount = sample.substr(amount + 8, source - amount - 8);
  const std::string tail = sample.substr(source + 8);
  const std::size_t at = output.find(before);
  if (at == std::string::npos) return {};
  const std::size_t amountAt = output.find(afterCount, at) + afterCount.size();
  const std::size_t sourceAt = output.find(afterAmount, amountAt);
  const std::size_t end = output.find(tail, sourceAt);
  if (sourceAt == std::string::npos || end == std::string::npos) return {};
  return {output.substr(amountAt, sourceAt - amountAt),
          output.substr(sourceAt + afterAmount.size(), end - sourceAt - afterAmount.size())};
}

}  // namespace

// The built-in defaults and the README's three settings for rooms and shadow
// edges, on a hall whose walls are one patch each, so that a cap on the
// splits of a patch or a shot would act there: no guard of any kind tells
// anything (the run says what a run that shoots nothing says), and the
// solution is the same bytes as with every guard lifted, but for the
// budget it keeps.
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
    const std::string settings = "-df " + file("settings.df") + " ";
    unsetenv("QV_MESH_MEMORY");
    ProgramRun quiet = runZrrad("-term 0 " + settings + "-o " + file("none.zr") + " " + file("hall.zm"));
    ProgramRun guarded =
        runZrrad("-term 2 " + settings + "-o " + file("guarded.zr") + " " + file("hall.zm"));
    setenv("QV_MESH_MEMORY", "1T", 1);
    setenv("QV_SPATCH_LIMITS", "0", 1);
    ProgramRun free = runZrrad("-term 2 " + settings + "-o " + file("free.zr") + " " + file("hall.zm"));
    unsetenv("QV_MESH_MEMORY");
    unsetenv("QV_SPATCH_LIMITS");
    ASSERT_EQ(quiet.status, 0) << c.name << "\n" << quiet.output;
    ASSERT_EQ(guarded.status, 0) << c.name << "\n" << guarded.output;
    ASSERT_EQ(free.status, 0) << c.name << "\n" << free.output;
    EXPECT_EQ(guarded.output, quiet.output) << c.name;
    const std::string bytes = withoutBudget(readFile(file("guarded.zr")));
    EXPECT_GT(bytes.size(), 10000u) << c.name;
    EXPECT_TRUE(bytes == withoutBudget(readFile(file("free.zr")))) << c.name;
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

// The sample with the finest elements reaches its budget in the first
// shot, with receivers still being lit on the other threads: the room left
// goes to them in the walk's order, so the solution is one thread's on any
// number of them, every time.
TEST_F(ZrradTest, ABudgetReachedInAShotGivesOneSolutionOnAnyThreadCount) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  std::ofstream(file("tiny.df")) << kBudgetDefaultsHeader << "receiverMaxElementSize: 0.0001\n";
#ifdef QV_SANITIZED
  const char *budget = "16M";  // the same race, at a size the sanitized build solves in seconds
#else
  const char *budget = "200M";
#endif
  std::string first;
  for (const char *threads : {"1", "2", "2", "2", "4", "4"}) {
    setenv("QV_MESH_MEMORY", budget, 1);
    setenv("QV_THREADS", threads, 1);
    const ProgramRun run = runZrrad("-nr -term 3 -df " + file("tiny.df") + " -o " + file("t.zr") + " " + file("room.zm"));
    unsetenv("QV_MESH_MEMORY");
    unsetenv("QV_THREADS");
    ASSERT_EQ(run.status, 0) << threads << "\n" << run.output;
    EXPECT_EQ(budgetTold(run.output), 1) << threads << "\n" << run.output;
    const std::string bytes = readFile(file("t.zr"));
    if (first.empty())
      first = bytes;
    else
      EXPECT_TRUE(bytes == first) << "on " << threads << " threads";
  }
}

// The sizes people write set the budget (told as written when the mesh
// reaches it, naming the variable); values that cannot be used end the run before any work,
// naming the variable and its value; a thread count above the largest is
// held to it and told.
TEST_F(ZrradTest, ResourceSettingsAreTakenRefusedOrCapped) {
  const std::string input = room("room.zm");
  std::ofstream(file("hostile.df"))
      << kBudgetDefaultsHeader << "receiverMinElementSize: 0\nreceiverSubdivisionContrastThreshold: 0\n";
  enum Outcome { BUDGET_OF_8_MB, REFUSED, THREADS_CAPPED };
  struct Case {
    const char *variable;
    const char *value;
    Outcome outcome;
    const char *budgetTold = nullptr;  // null: as written
  } cases[] = {
      {"QV_MESH_MEMORY", "8M", BUDGET_OF_8_MB},      {"QV_MESH_MEMORY", "0.0078125g", BUDGET_OF_8_MB},
      {"QV_MESH_MEMORY", "8192KB", BUDGET_OF_8_MB},  {"QV_MESH_MEMORY", "8", BUDGET_OF_8_MB, "8 MB"},
      {"QV_MESH_MEMORY", "abc", REFUSED},            {"QV_MESH_MEMORY", "0x40", REFUSED},
      {"QV_MESH_MEMORY", "0", REFUSED},              {"QV_THREADS", "lots", REFUSED},
      {"QV_THREADS", "-5", REFUSED},                 {"QV_THREADS", "300", THREADS_CAPPED},
  };
  for (const Case &c : cases) {
    const std::string name = std::string(c.variable) + "=" + c.value;
    const bool threads = std::string(c.variable) == "QV_THREADS";
    std::remove(file("room.zr").c_str());
    setenv(c.variable, c.value, 1);
    // The hostile settings only where a budget is set: they grow the mesh to any budget.
    const std::string settings = threads ? "" : "-df " + file("hostile.df") + " ";
    ProgramRun run = runZrrad("-term 2 " + settings + "-o " + file("room.zr") + " " + input);
    unsetenv(c.variable);
    std::string told;
    switch (c.outcome) {
      case BUDGET_OF_8_MB:
        EXPECT_EQ(budgetToldAs(run.output),
                  std::make_pair(std::string(c.budgetTold ? c.budgetTold : c.value), std::string(messageFormat("qvmsg", 28861))))
            << name << "\n" << run.output;
        break;
      case REFUSED: {
        const std::string takes = messageFormat("qvmsg", threads ? 28403 : 28404);
        told = messageFormat("qvmsg", 28400, programPath().c_str(), c.variable, c.value, takes.c_str());
        break;
      }
      case THREADS_CAPPED:
        told = messageFormat("qvmsg", 28401, programPath().c_str(), c.value, 256);
        break;
    }
    EXPECT_EQ(run.status, c.outcome == REFUSED ? 1 : 0) << name << "\n" << run.output;
    EXPECT_EQ(exists(file("room.zr")), c.outcome != REFUSED) << name;
    if (!told.empty()) {
      EXPECT_NE(run.output.find(told + "\n"), std::string::npos) << name << "\n" << run.output;
    }
  }
}

// Under an address-space limit that the solve fits in with room to spare
// (two steps of the hall at fine settings on two threads peak at about
// 420 MB of address space; the limit is 720 MB, room for the mesh with
// what a shot that lit all of it would take beside it), the mesh is not
// cut: the solution is the same bytes as without the limit (but for the
// budget it keeps) and no budget is told. A budget taking half of what the limit leaves stopped this mesh
// early.
TEST_F(ZrradTest, ARunThatFitsUnderAnAddressLimitIsNotCut) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ASSERT_EQ(std::system((std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen hall " + file("") +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  std::ofstream(file("fine.df")) << kBudgetDefaultsHeader
                                 << "receiverMaxElementSize: 0.125\nreceiverMinElementSize: 0.03\n"
                                    "receiverSubdivisionContrastThreshold: 0.25\n";
  const std::string words = "-term 2 -df " + file("fine.df") + " -o ";
  setenv("QV_THREADS", "2", 1);
  const ProgramRun free = runZrrad(words + file("free.zr") + " " + file("hall.zm"));
  const ProgramRun limited = qvRunCommand("ulimit -v " + std::to_string(720 * 1024) + " && " + programPath() +
                                          " " + words + file("limited.zr") + " " + file("hall.zm") +
                                          " </dev/null 2>&1");
  unsetenv("QV_THREADS");
  ASSERT_EQ(free.status, 0) << free.output;
  ASSERT_EQ(limited.status, 0) << limited.output;
  EXPECT_EQ(budgetTold(limited.output), 0) << limited.output;
  const std::string bytes = withoutBudget(readFile(file("free.zr")));
  EXPECT_GT(bytes.size(), 10000u);
  EXPECT_TRUE(bytes == withoutBudget(readFile(file("limited.zr"))));
#endif
}

// Under an address-space limit, settings that split every element a shot
// lights make the first shot reach the budget: the run goes on with its
// steps (status 0, a solution), the budget told once, naming the limit
// that set it. A budget that left out what a shot takes beside the mesh ran
// out of memory in the first step here.
TEST_F(ZrradTest, TheBudgetUnderAnAddressLimitHoldsFromTheFirstStep) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  const std::string input = room("room.zm");
  std::ofstream(file("pair.df")) << kBudgetDefaultsHeader
                                 << "receiverMaxElementSize: 0.0001\nreceiverMinElementSize: 0\n"
                                    "receiverSubdivisionContrastThreshold: 0\n";
  setenv("QV_THREADS", "4", 1);
  const ProgramRun limited = qvRunCommand("ulimit -v 1500000 && " + programPath() + " -term 2 -df " +
                                          file("pair.df") + " -o " + file("pair.zr") + " " + input +
                                          " </dev/null 2>&1");
  unsetenv("QV_THREADS");
  ASSERT_EQ(limited.status, 0) << limited.output;
  EXPECT_EQ(budgetTold(limited.output), 1) << limited.output;
  const std::string limit = messageFormat("qvmsg", 28872);
  EXPECT_EQ(budgetToldAs(limited.output).second, std::string(messageFormat("qvmsg", 28863, limit.c_str()))) << limited.output;
  ASSERT_GT(readBack(file("pair.zr")), 0);
  solStatistics statistics;
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_EQ(statistics.iterations, 2);
#endif
}
