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
      {"shooting patches sampled finely",
       "spatchMinElementSize: 0\nspatchSubdivisionThreshold: 0\nvisibilityGridSize: 16\n", 4, false},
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
// solution, and nothing told, on the sample and on a hall whose floor,
// ceiling and walls are single polygons, whose sub-patches split more than
// six levels deep, also with the finest visibility grid, which makes every
// sub-patch cost 257 rays.
TEST_F(ZrradTest, ShootingPatchLimitsLeaveLegitimateSolutionsAsTheyAre) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  zrradfix::Room hall;
  hall.width = 32, hall.depth = 32, hall.height = 4, hall.split = 1;
  hall.light = {10, 12, 3.5f};
  hall.flux = 200000;
  hall.tableLow = {9, 9, 0.65f}, hall.tableHigh = {11, 10, 0.75f};
  const std::string hallInput = room("hall.zm", hall);
  std::ofstream(file("grid16.df")) << kHeader << "visibilityGridSize: 16\n";
  struct Case {
    std::string input;
    int steps;
    std::string options;
  };
  const Case cases[] = {{file("room.zm"), 16, ""},
                        {hallInput, 8, ""},
                        {hallInput, 8, "-df " + file("grid16.df") + " "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input + " " + c.options);
    std::string solutions[2];
    for (int limited = 0; limited < 2; ++limited) {
      const std::string output = file(limited ? "limited.zr" : "free.zr");
      ProgramRun run = qvRunCommand(std::string(limited ? "" : "QV_SPATCH_LIMITS=0 ") +
                                    programPath() + " -nr -term " + std::to_string(c.steps) + " " +
                                    c.options + "-o " + output + " " + c.input +
                                    " < /dev/null 2>&1");
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output.find("QV_SPATCH_LIMITS"), std::string::npos) << run.output;
      solutions[limited] = readFile(output);
    }
    EXPECT_FALSE(solutions[0].empty());
    EXPECT_TRUE(solutions[0] == solutions[1]);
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

namespace {

// The preparation with one line of its defaults replaced; false when the
// key is not in it.
bool replaceDefault(const std::string &path, const std::string &key, const std::string &value) {
  std::string text = readFile(path);
  const size_t at = text.find("\n" + key + ":");
  if (at == std::string::npos) return false;
  const size_t end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, key + ":\t" + value);
  std::ofstream(path, std::ios::binary) << text;
  return true;
}

// The line of the file on which the key stands (1 for the first).
int lineOf(const std::string &path, const std::string &key) {
  const std::string text = readFile(path);
  const size_t at = text.find("\n" + key + ":");
  int line = 2;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

// A value that fits a float in the file's unit but not in meters (or
// doubled) is refused, whichever file carries it, naming the file, the
// line and the key, and no solution is written.
TEST_F(ZrradTest, DefaultsThatOverflowTheirConversionAreRefused) {
  struct Case {
    const char *name;
    std::string pairs;
    const char *key;
  };
  const Case cases[] = {
      {"smallest receiver element in miles", "unitsLength: mi\nreceiverMinElementSize: 3e38\n",
       "receiverMinElementSize"},
      {"ray offset in miles", "unitsLength: mi\nvisibilityRayOffset: 3e38\n",
       "visibilityRayOffset"},
      {"length tolerance in miles", "unitsLength: mi\ngeometryLengthTolerance: 3e38\n",
       "geometryLengthTolerance"},
      {"smallest shooting patch in miles", "unitsLength: mi\nspatchMinElementSize: 3e38\n",
       "spatchMinElementSize"},
      {"source threshold per square foot", "unitsLight: AS\nsourceSubdivisionThreshold: 3e38\n",
       "sourceSubdivisionThreshold"},
      {"contrast doubled", "unitsLength: m\ndisplayContrast: 3e38\n", "displayContrast"},
  };
  const std::string reason = " is too large, or not a number, once converted to internal units";
  for (const Case &c : cases) {
    const std::string input = room("room.zm");
    std::remove(file("room.zr").c_str());
    std::ofstream(file("over.df")) << kHeader << c.pairs;
    ProgramRun run = runZrrad("-term 1 -df " + file("over.df") + " " + input);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find("the defaults file " + file("over.df") + " cannot be read"),
              std::string::npos)
        << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find("Line 3: The value of " + std::string(c.key) + reason),
              std::string::npos)
        << c.name << "\n" << run.output;
    EXPECT_FALSE(exists(file("room.zr"))) << c.name;

    // The same pairs in the preparation's own defaults.
    const size_t split = c.pairs.find('\n');
    const std::string unitKey = c.pairs.substr(0, c.pairs.find(':'));
    const std::string unitValue = c.pairs.substr(unitKey.size() + 2, split - unitKey.size() - 2);
    const std::string value = c.pairs.substr(c.pairs.find(':', split) + 2);
    ASSERT_TRUE(replaceDefault(input, unitKey, unitValue)) << c.name;
    ASSERT_TRUE(replaceDefault(input, c.key, value.substr(0, value.size() - 1))) << c.name;
    run = runZrrad("-term 1 " + input);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find("The defaults of the preparation file " + input +
                              " are refused: Line " + std::to_string(lineOf(input, c.key)) +
                              ": The value of " + c.key + reason),
              std::string::npos)
        << c.name << "\n" << run.output;
    EXPECT_FALSE(exists(file("room.zr"))) << c.name;
  }
}

// A length tolerance that merges the model's own polygons, or a ray offset
// that starts rays beyond it, is refused with the file, the line, the key
// and the model's extent; the defaults and plausible values solve the
// sample and a small room as before.
TEST_F(ZrradTest, LengthsBeyondTheModelAreRefusedAndPlausibleOnesSolve) {
  struct Model {
    const char *name;
    const char *extent;
    const char *limit;
  };
  const Model models[] = {{"sample", "5 x 4 x 2.7 m", "0.05 m"},
                          {"small room", "3 x 3 x 2.5 m", "0.03 m"}};
  struct Case {
    const char *key;
    const char *value;
    bool refused;
  };
  const Case cases[] = {
      {"geometryLengthTolerance", "0.0005", false}, {"geometryLengthTolerance", "0.001", false},
      {"geometryLengthTolerance", "0.01", false},   {"visibilityRayOffset", "0.005", false},
      {"visibilityRayOffset", "0.02", false},       {"geometryLengthTolerance", "1", true},
      {"geometryLengthTolerance", "10", true},      {"geometryLengthTolerance", "1e+30", true},
      {"visibilityRayOffset", "1e+30", true},
  };
  for (const Model &m : models) {
    for (const Case &c : cases) {
      const std::string name = std::string(m.name) + " " + c.key + " " + c.value;
      std::string input;
      if (m.name == std::string("sample")) {
        ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
        input = file("room.zm");
      } else {
        Room small;
        small.width = 3, small.depth = 3, small.height = 2.5f;
        small.light = {1.5f, 1.5f, 2.0f};
        input = room("room.zm", small);
      }
      std::remove(file("room.zr").c_str());
      ASSERT_TRUE(replaceDefault(input, c.key, c.value)) << name;
      ProgramRun run = runZrrad("-term 1 " + input);
      EXPECT_EQ(run.status, c.refused ? 1 : 0) << name << "\n" << run.output;
      EXPECT_EQ(exists(file("room.zr")), !c.refused) << name;
      const std::string reason = std::string(c.key) + " of " + c.value +
                                 " m is too large for a model of " + m.extent +
                                 ": it may be at most " + m.limit;
      if (c.refused) {
        EXPECT_NE(run.output.find("The defaults of the preparation file " + input +
                                  " are refused: Line " + std::to_string(lineOf(input, c.key)) +
                                  ": " + reason),
                  std::string::npos)
            << name << "\n" << run.output;
      }

      // The same value in a defaults file given to a preparation whose own are sound.
      if (m.name == std::string("sample")) ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
      else ASSERT_TRUE(replaceDefault(input, c.key, c.key[0] == 'g' ? "0.0005" : "0.005"));
      std::remove(file("room.zr").c_str());
      std::ofstream(file("lengths.df")) << kHeader << "# lengths\n" << c.key << ": " << c.value
                                        << "\n";
      run = runZrrad("-term 1 -df " + file("lengths.df") + " " + input);
      EXPECT_EQ(run.status, c.refused ? 1 : 0) << name << " -df\n" << run.output;
      if (c.refused) {
        EXPECT_NE(run.output.find("Line 3: " + reason), std::string::npos) << name;
      }
    }
  }
}

// A stored solution or preparation is read by every program whatever its
// tolerance and ray offset; zrrad, where they act, goes on with such a
// solution and tells it once, and refuses them where they are just given:
// in a defaults file, or in a preparation it meshes.
TEST_F(ZrradTest, LargeStoredLengthsStayReadableAndZrradTellsOfThem) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  ASSERT_EQ(runZrrad("-term 1 " + file("room.zm")).status, 0);
  struct Case {
    const char *key;
    float meters;
    const char *value;  // as told
  };
  const Case cases[] = {{"geometryLengthTolerance", 0.06f, "0.06"},
                        {"visibilityRayOffset", 0.08f, "0.08"}};
  const std::string bin = std::string(QV_TEST_BINARY_DIR) + "/bin/";
  const std::string patched = file("far.zr");
  for (const Case &c : cases) {
    ASSERT_GT(readBack(file("room.zr")), 0) << messageGetLastError();
    if (c.key[0] == 'g') ASSERT_EQ(solSetGeometryLengthTolerance(c.meters), 1);
    else solSetVisibilityRayOffset(c.meters);
    ASSERT_EQ(solWriteFile(patched.c_str(), nullptr, 0, 0), 1);
    solSetDefaults();
    ASSERT_GT(readBack(patched), 0) << c.key << ": " << messageGetLastError();
    EXPECT_FLOAT_EQ(c.key[0] == 'g' ? geomGetDistanceTol() : solGetVisibilityRayOffset(),
                    c.meters);

    const std::string programs[] = {
        "zrrender -x 32 -y 24 " + patched + " " + file("far.bmp"),
        "zrray -x 16 -y 12 " + patched + " " + file("far.rgb"),
        "zrrayf -x 8 -y 6 " + patched + " " + file("far.val"),
        "zrtex -newnames -method convert -x 16 -y 16 " + patched + " " + file(std::string("M") + c.key[0] + ".bmp"),
        "zrvrml -o " + file("far") + " " + patched,
    };
    for (const std::string &words : programs) {
      const QvProgramRun run = qvRunCommand(bin + words + " 2>&1 < /dev/null");
      EXPECT_EQ(run.status, 0) << c.key << ": " << words << "\n" << run.output;
    }

    const std::string told = "zrrad: the solution " + patched + " is processed with its " +
                             c.key + " of " + c.value +
                             " m, above 0.05 m, 1/100 of its model's largest side";
    ProgramRun run = runZrrad("-term 2 " + patched);
    EXPECT_EQ(run.status, 0) << c.key << "\n" << run.output;
    EXPECT_EQ(countOf(run.output, told), 1) << c.key << "\n" << run.output;
    ASSERT_GT(readBack(patched), 0) << c.key;
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    EXPECT_EQ(statistics.iterations, 3) << c.key;

    // A value just given is judged as before.
    std::ofstream(file("ten.df")) << kHeader << c.key << ": 10\n";
    run = runZrrad("-term 1 -df " + file("ten.df") + " " + patched);
    EXPECT_EQ(run.status, 1) << c.key << "\n" << run.output;
    EXPECT_NE(run.output.find("Line 2: " + std::string(c.key) +
                              " of 10 m is too large for a model of 5 x 4 x 2.7 m"),
              std::string::npos)
        << c.key << "\n" << run.output;
  }

  // A preparation holding a large offset is drawn; zrrad, which meshes it, refuses it.
  ASSERT_TRUE(replaceDefault(file("room.zm"), "visibilityRayOffset", "0.06"));
  const QvProgramRun drawn =
      qvRunCommand(bin + "zrrender -x 32 -y 24 " + file("room.zm") + " " + file("prep.bmp") + " 2>&1");
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  const ProgramRun refused = runZrrad("-term 1 -o " + file("prep.zr") + " " + file("room.zm"));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("The defaults of the preparation file " + file("room.zm") +
                                " are refused: Line " +
                                std::to_string(lineOf(file("room.zm"), "visibilityRayOffset")) +
                                ": visibilityRayOffset of 0.06 m is too large"),
            std::string::npos)
      << refused.output;
}
