// Defaults that would make a solve endless: each ends in a few steps with a
// bounded solution, or is refused, naming the file, the line and the limit,
// before any meshing.
#include <cstdio>
#include <fstream>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kHeader = "#Helvantrix KIV Defaults (Version 10)\n";

}  // namespace

// Smallest sizes and thresholds of 0 split sub-patches of the shooting
// patches without end (a stack overflow, or memory running out); the steps
// after the light's shot shoot patches. (Receivers: zrrad_budget_test.)
TEST_F(ZrradTest, UnboundedRefinementSettingsEndWithABoundedSolution) {
  struct Case {
    const char *name;
    std::string pairs;
    int steps;
    bool warned;  // the refinement's limit is told
  };
  const Case cases[] = {
      {"shooting patches", "spatchMinElementSize: 0\nspatchSubdivisionThreshold: 0\n", 4, false},
  };
  for (const Case &c : cases) {
    const std::string input = room("room.zm");
    std::ofstream(file("hostile.df")) << kHeader << c.pairs;
    ProgramRun run = runZrrad("-term " + std::to_string(c.steps) + " -df " + file("hostile.df") +
                              " " + input);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    EXPECT_EQ(countOf(run.output, "not split further in that shot") == 1, c.warned)
        << c.name << "\n" << run.output;
    ASSERT_GT(readBack(file("room.zr")), 0) << c.name;
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    EXPECT_EQ(statistics.iterations, c.steps) << c.name;
  }
}

// A grid of n x n shadow rays per receiver point is held to 16: a larger
// one is refused before meshing, naming the file, its line and the limit.
TEST_F(ZrradTest, VisibilityGridAboveItsLimitIsRefusedBeforeMeshing) {
  struct Case {
    const char *name;
    int grid;
    bool refused;
  };
  const Case cases[] = {{"the limit", 16, false}, {"one above", 17, true}, {"endless", 32767, true}};
  for (const Case &c : cases) {
    const std::string input = room("room.zm");
    std::remove(file("room.zr").c_str());
    std::ofstream(file("grid.df")) << kHeader << "# sampling\nvisibilityGridSize: " << c.grid
                                   << "\n";
    ProgramRun run = runZrrad("-v -nr -term 1 -df " + file("grid.df") + " " + input);
    EXPECT_EQ(run.status, c.refused ? 1 : 0) << c.name << "\n" << run.output;
    EXPECT_EQ(exists(file("room.zr")), !c.refused) << c.name;
    if (!c.refused) continue;
    EXPECT_NE(run.output.find(file("grid.df")), std::string::npos) << c.name << run.output;
    EXPECT_NE(run.output.find("Line 3: visibilityGridSize must lie between 0 and 16"),
              std::string::npos)
        << c.name << run.output;
    EXPECT_EQ(run.output.find("Meshing"), std::string::npos) << c.name << run.output;
  }
}

// A key/value pair without the header line is not a defaults file: it is
// refused before meshing with the line where the header should be.
TEST_F(ZrradTest, DefaultsFileWithoutHeaderIsRefusedBeforeMeshing) {
  const std::string input = room("room.zm");
  std::ofstream(file("one.df")) << "\n   \nreceiverMaxElementSize: 0.5\n";
  ProgramRun run = runZrrad("-v -nr -term 1 -df " + file("one.df") + " " + input);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("the defaults file " + file("one.df") + " cannot be read"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Line 3: There is no header line"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Meshing"), std::string::npos) << run.output;
  EXPECT_FALSE(exists(file("room.zr")));

  // With its header the same pair is applied.
  std::ofstream(file("one.df")) << kHeader << "receiverMaxElementSize: 0.5\n";
  run = runZrrad("-term 1 -df " + file("one.df") + " " + input);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("room.zr")), 0);
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 0.5f);
}
