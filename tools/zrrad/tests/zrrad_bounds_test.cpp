// Defaults that would make a solve endless: each ends in a few steps with a
// bounded solution, or is refused, naming the file, the line and the limit,
// before any meshing.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kHeader = "#Helvantrix KIV Defaults (Version 10)\n";

}  // namespace

// Smallest sizes and thresholds of 0 split sub-patches of the shooting
// patches and receiving elements without end (a stack overflow, or memory
// running out); the steps after the light's shot shoot patches.
TEST_F(ZrradTest, UnboundedRefinementSettingsEndWithABoundedSolution) {
  struct Case {
    const char *name;
    std::string pairs;
    int steps;
    bool warned;  // the refinement's limit is told
  };
  const Case cases[] = {
      {"shooting patches", "spatchMinElementSize: 0\nspatchSubdivisionThreshold: 0\n", 4, false},
      {"shooting patches sampled finely",
       "spatchMinElementSize: 0\nspatchSubdivisionThreshold: 0\nvisibilityGridSize: 16\n", 4, false},
      {"receivers", "receiverMinElementSize: 0\nreceiverSubdivisionContrastThreshold: 0\n", 3,
       true},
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

// A defaults file or a preparation may ask for any visibility grid; the
// sampling uses at most VISIBILITY_GRID_SIZE_MAX, which zrrad tells once,
// naming the file, the key, the size asked and the size used, and the
// solution keeps the size asked.
TEST_F(ZrradTest, VisibilityGridAboveWhatSamplingTakesIsToldAndKept) {
  struct Case {
    const char *name;
    int grid;
    bool inPreparation;  // else in a defaults file
  };
  const Case cases[] = {{"the most used", VISIBILITY_GRID_SIZE_MAX, false},
                        {"in a preparation", 20, true},
                        {"in a defaults file", 32767, false}};
  for (const Case &c : cases) {
    std::string input = room("room.zm");
    std::string words = "-term 2 ";
    if (c.inPreparation) {
      std::string text = readFile(input);
      const std::string key = "visibilityGridSize:\t\t2\n";
      const size_t at = text.find(key);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, key.size(), "visibilityGridSize:\t\t" + std::to_string(c.grid) + "\n");
      input = file("grid.zm");
      std::ofstream(input) << text;
    } else {
      std::ofstream(file("grid.df")) << kHeader << "# sampling\nvisibilityGridSize: " << c.grid
                                     << "\n";
      words += "-df " + file("grid.df") + " ";
    }
    ProgramRun run = runZrrad(words + "-o " + file("grid.zr") + " " + input);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    const std::string told =
        messageFormat("qvmsg", 27250, programPath().c_str(),
                      (c.inPreparation ? input : file("grid.df")).c_str(), c.grid,
                      int(VISIBILITY_GRID_SIZE_MAX));
    EXPECT_EQ(countOf(run.output, told), c.grid > VISIBILITY_GRID_SIZE_MAX ? 1 : 0)
        << c.name << "\n" << run.output;
    ASSERT_GT(readBack(file("grid.zr")), 0) << c.name;
    EXPECT_EQ(solGetVisibilityGridSize(), c.grid) << c.name;
  }
}

// The shooting patches' limits (the deepest level, the cost of a receiver
// point) never act where the smallest size and the threshold end the
// splits: with them and without them (QV_SPATCH_LIMITS=0) the same
// solution, on the sample and on a hall whose floor, ceiling and walls are
// single polygons, whose sub-patches split more than six levels deep.
TEST_F(ZrradTest, ShootingPatchLimitsLeaveLegitimateSolutionsAsTheyAre) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  zrradfix::Room hall;
  hall.width = 32, hall.depth = 32, hall.height = 4, hall.split = 1;
  hall.light = {10, 12, 3.5f};
  hall.flux = 200000;
  hall.tableLow = {9, 9, 0.65f}, hall.tableHigh = {11, 10, 0.75f};
  const std::string hallInput = room("hall.zm", hall);
  struct Case {
    std::string input;
    int steps;
  };
  const Case cases[] = {{file("room.zm"), 16}, {hallInput, 8}};
  for (const Case &c : cases) {
    std::string solutions[2];
    for (int limited = 0; limited < 2; ++limited) {
      const std::string output = file(limited ? "limited.zr" : "free.zr");
      ProgramRun run = qvRunCommand(std::string(limited ? "" : "QV_SPATCH_LIMITS=0 ") +
                                    programPath() + " -term " + std::to_string(c.steps) + " -o " +
                                    output + " " + c.input + " < /dev/null 2>&1");
      ASSERT_EQ(run.status, 0) << c.input << "\n" << run.output;
      solutions[limited] = readFile(output);
    }
    EXPECT_FALSE(solutions[0].empty()) << c.input;
    EXPECT_TRUE(solutions[0] == solutions[1]) << c.input;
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
