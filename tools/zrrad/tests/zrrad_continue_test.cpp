// A solve stopped and continued from its solution file is the solve run
// straight through, byte for byte: the file holds everything the later
// steps depend on (the corners under furniture that took the light beside
// it, the centres of split elements where the split put them).
#include <fstream>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// A budget the sample at fine settings reaches in its third step.
constexpr const char *kContinuedBudget = "24";

struct ContinueCase {
  const char *name;
  std::vector<int> parts;  // the step limits of the runs one after another
};

}  // namespace

class ZrradContinueTest : public ZrradTest {
 protected:
  // The solution of `input` solved in one run of all the parts' steps
  // against the one of a run per part, each going on from the last; the
  // same bytes, or what differs.
  ::testing::AssertionResult sameAsStraight(const std::string &input, const std::string &defaults,
                                            const ContinueCase &c) {
    int total = 0;
    for (int steps : c.parts) total += steps;
    const std::string straight = file(std::string(c.name) + "-straight.zr");
    const std::string continued = file(std::string(c.name) + "-continued.zr");
    const std::string settings = defaults.empty() ? "" : " -df " + defaults;
    ProgramRun run = runZrrad("-nr -term " + std::to_string(total) + settings + " -o " + straight + " " + input);
    if (run.status != 0) return ::testing::AssertionFailure() << run.output;
    for (size_t k = 0; k < c.parts.size(); ++k) {
      // The first run meshes the preparation; the others read the solution.
      const std::string from = k == 0 ? settings + " -o " + continued + " " + input : " " + continued;
      run = runZrrad("-nr -term " + std::to_string(c.parts[k]) + from);
      if (run.status != 0) return ::testing::AssertionFailure() << run.output;
    }
    const std::string a = readFile(straight), b = readFile(continued);
    if (a.empty()) return ::testing::AssertionFailure() << "nothing written";
    if (a == b) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size()
                                         << ", first difference at byte " << at;
  }
};

// The sample room: its table and the cabinet against the wall stand on the
// lit floor, and the corners under them are decided by the first shot that
// reaches them.
TEST_F(ZrradContinueTest, SampleRoomContinuedIsTheStraightRun) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const ContinueCase cases[] = {
      {"five-and-five", {5, 5}},
      {"ten-and-ten", {10, 10}},
      {"one-then-three-runs", {1, 4, 2, 3}},
  };
  for (const ContinueCase &c : cases) EXPECT_TRUE(sameAsStraight(file("room.zm"), "", c)) << c.name;
}

// A closed box on the floor of a room with fine elements: the floor
// corners under it are decided by the first shot that lights the floor,
// here the point light's, and a continued run that lost those decisions
// would decide them again from the light the walls reflect. (Its floor's
// corners lie on binary fractions, where a centre placed either way is
// the same; the sample's do not, and its centres must be placed as the
// split did.)
TEST_F(ZrradContinueTest, RefinedRoomWithABoxContinuedIsTheStraightRun) {
  Room layout;
  layout.tableLow = {1.2f, 1.0f, 0.0f};
  layout.tableHigh = {2.4f, 1.6f, 0.45f};
  layout.light = {2.6f, 2.4f, 2.4f};
  const std::string input = room("box.zm", layout);
  const std::string defaults = fineDefaults("fine.df", 0.5f, 0.125f);
  const ContinueCase cases[] = {
      {"four-and-four", {4, 4}},
      {"two-then-six", {2, 6}},
  };
  for (const ContinueCase &c : cases) EXPECT_TRUE(sameAsStraight(input, defaults, c)) << c.name;
}

// A run that reached its budget between the steps of the first run and
// those of the one that goes on: that one takes the budget the solution
// keeps (here QV_MESH_MEMORY's, which it is not given), says so when the
// mesh reaches it, and writes the bytes of the run made straight through.
TEST_F(ZrradContinueTest, AContinuedSolveTakesTheBudgetOfTheRunItGoesOnWith) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  std::ofstream(file("fine.df")) << "#Helvantrix KIV Defaults (Version 10)\nreceiverMaxElementSize: 0.25\n"
                                    "receiverMinElementSize: 0.02\nreceiverSubdivisionContrastThreshold: 0.1\n";
  const std::string settings = " -df " + file("fine.df") + " ";
  setenv("QV_MESH_MEMORY", kContinuedBudget, 1);
  const ProgramRun straight = runZrrad("-nr -term 6" + settings + "-o " + file("straight.zr") + " " + file("room.zm"));
  const ProgramRun first = runZrrad("-nr -term 2" + settings + "-o " + file("continued.zr") + " " + file("room.zm"));
  unsetenv("QV_MESH_MEMORY");
  const ProgramRun then = runZrrad("-nr -term 4 " + file("continued.zr"));
  ASSERT_EQ(straight.status, 0) << straight.output;
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(then.status, 0) << then.output;
  const std::string reached = messageFormat("qvmsg", 27200, 0, "", "");
  const std::string told = reached.substr(0, reached.find('0'));
  EXPECT_EQ(first.output.find(told), std::string::npos) << first.output;
  EXPECT_NE(straight.output.find(told), std::string::npos) << straight.output;
  EXPECT_NE(then.output.find(std::string(messageFormat("qvmsg", 28866))), std::string::npos) << then.output;
  const std::string a = readFile(file("straight.zr"));
  EXPECT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == readFile(file("continued.zr")));
}
