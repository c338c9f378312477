// What each key of a defaults file does where the defaults page says it
// acts: the sample solved with the key given, against the sample solved
// without it, and its pictures drawn with the key against those drawn
// without it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kKeysHeader = "#Helvantrix KIV Defaults (Version 10)\n";

std::string programAt(const std::string &program) {
  return std::string(QV_TEST_BINARY_DIR) + "/bin/" + program;
}

}  // namespace

// The key names a mode where -sh is not given; a given -sh wins (told
// under -v); a mode the engine does not know is refused at its line.
TEST_F(ZrradTest, VisibilityModeActsWhereShIsNotGiven) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const std::string input = file("room.zm");
  for (int mode : {0, 1, 2, 3}) {
    std::ofstream(file("vm" + std::to_string(mode) + ".df"))
        << kKeysHeader << "visibilityMode: " << mode << "\n";
  }
  struct Case {
    const char *name;
    std::string words;
    const char *sameAs;  // the case whose solution it is, byte for byte
  };
  const Case cases[] = {
      {"all", "-sh all", nullptr},
      {"direct", "-sh direct", nullptr},
      {"none", "-sh none", nullptr},
      {"no option", "", "all"},
      {"file 1", "-df " + file("vm1.df"), "direct"},
      {"file 2", "-df " + file("vm2.df"), "none"},
      {"file 2 under -sh all", "-v -sh all -df " + file("vm2.df"), "all"},
  };
  std::map<std::string, std::string> solutions;
  for (const Case &c : cases) {
    std::string output = file(std::string(c.name) + ".zr");
    std::replace(output.begin(), output.end(), ' ', '-');
    const ProgramRun run = runZrrad("-term 3 " + c.words + " -o " + output + " " + input);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    solutions[c.name] = readFile(output);
    if (c.sameAs) {
      EXPECT_TRUE(solutions[c.name] == solutions[c.sameAs]) << c.name;
    }
    EXPECT_EQ(countOf(run.output, "zrrad: -sh gives visibility mode 0, over visibilityMode 2 of "
                                  "the settings"),
              c.words.rfind("-v ", 0) == 0 ? 1 : 0)
        << c.name << "\n" << run.output;
  }
  EXPECT_FALSE(solutions["all"] == solutions["direct"]);
  EXPECT_FALSE(solutions["all"] == solutions["none"]);
  EXPECT_FALSE(solutions["direct"] == solutions["none"]);

  const ProgramRun refused = runZrrad("-term 1 -df " + file("vm3.df") + " " + input);
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("Line 2: The value \"3\" of visibilityMode is out of range"),
            std::string::npos)
      << refused.output;
}

// Each processing key, given with -df, changes the solution's mesh or
// light; those the page keeps but does not use leave them as they are. The
// solutions are compared with the settings they carry made the same, so
// that only what the solve made counts. The sample is lit by point lamps
// alone, which are never divided: the source keys act on a ceiling panel
// over a table that hides part of it from the floor beside the table, and
// on a tube in an empty room, whose pieces are halved hidden or not.
TEST_F(ZrradTest, EveryProcessingKeyActsWhereThePageSays) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const std::string input = file("room.zm");
  Room room;
  room.panel = true;
  room.light = {2, 2, 2.9f};
  room.flux = 4000;
  room.tableLow = {0.5f, 0.5f, 0.0f};
  room.tableHigh = {2.05f, 3.5f, 0.75f};
  ASSERT_TRUE(writeRoom(file("panel.zm"), room));
  const std::string panel = file("panel.zm");
  Room tubeRoom;
  tubeRoom.line = true;
  tubeRoom.light = {2, 2, 2.5f};
  tubeRoom.flux = 4000;
  ASSERT_TRUE(writeRoom(file("tube.zm"), tubeRoom));
  const std::string tube = file("tube.zm");
  struct Case {
    const char *pairs;
    bool changes;
    const char *against = "";  // the pairs of the solution it is compared with
    const std::string *model = nullptr;  // the sample when null
  };
  const char *finer = "receiverMaxElementSize: 0.5\nreceiverSubdivisionContrastThreshold: 0.1";
  const Case cases[] = {
      {"receiverMaxElementSize: 0.5", true},
      {"receiverSubdivisionContrastThreshold: 0.1", true},
      {"receiverMaxElementSize: 0.5\nreceiverSubdivisionContrastThreshold: 0.1\n"
       "receiverMinElementSize: 0.4",
       true, finer},
      {"receiverMaxElementSize: 0.5\nreceiverSubdivisionContrastThreshold: 0.1\n"
       "receiverBoundedSubdivision: True",
       true, finer},
      {"receiverMaxElementSize: 0.5\nreceiverSubdivisionContrastThreshold: 0.1\n"
       "receiverCumulativeSubdivision: True",
       true, finer},
      {"spatchMinElementSize: 0.02\nspatchSubdivisionThreshold: 0.05", true},
      {"spatchSeparationFactor: 0", true},
      {"visibilityMode: 2", true},
      {"visibilityGridSize: 5", true},
      {"visibilityRayOffset: 0.04", true},
      {"geometryLengthTolerance: 0.04", true},
      // The panel is divided in finer or coarser pieces where the table
      // hides part of it; point lamps are not divided at all.
      {"sourceMinElementSize: 0.02", true, "", &panel},
      {"sourceMinElementSize: 0.5", true, "", &panel},
      {"sourceSubdivisionThreshold: 20", true, "", &panel},
      {"sourceSubdivisionThreshold: 1000", true, "", &panel},
      {"sourceMinElementSize: 0.02", true, "", &tube},
      {"sourceSubdivisionThreshold: 1000", true, "", &tube},
      {"sourceMinElementSize: 0.02\nsourceSubdivisionThreshold: 0.05", false},
      // Kept with the settings only.
      {"sourceAccuracy: 1", false},
      {"sourceAccuracy: 1", false, "", &panel},
      {"spatchMaxElementSize: 0.1", false},
      {"visibilityShadowsFromExterior: False", false},
      // Acts while a preparation is meshed, from the preparation's own section.
      {"preparationMinArea: 100", false},
      // A display setting leaves the solve alone.
      {"displaySpeed: 7", false},
  };
  std::string steps = "-term 20 ";
  // Each model's base solution and the settings it was written with.
  std::map<std::string, std::string> solutionOf, settingsOf;
  auto writeBase = [&](const std::string &model, const std::string &name) {
    ASSERT_EQ(runZrrad(steps + "-o " + file(name + ".zr") + " " + model).status, 0);
    ASSERT_GT(readBack(file(name + ".zr")), 0);
    ASSERT_EQ(solWriteDefaultsFile(file(name + ".df").c_str()), 1);
    solutionOf[model] = file(name + ".zr");
    settingsOf[model] = file(name + ".df");
  };
  writeBase(input, "base");
  writeBase(panel, "panelbase");
  writeBase(tube, "tubebase");
  // The solution written again with its model's base settings.
  auto solved = [&](const std::string &solution, const std::string &model) {
    EXPECT_GT(readBack(solution), 0) << solution;
    EXPECT_EQ(solReadDefaultsFile(settingsOf[model].c_str()), 1);
    EXPECT_EQ(solWriteFile(file("same.zr").c_str(), nullptr, 0, 0), 1);
    return readFile(file("same.zr"));
  };
  // The model solved with the pairs, as the base's settings write it.
  auto solvedWith = [&](const std::string &pairs, const std::string &model) {
    std::ofstream(file("key.df")) << kKeysHeader << pairs << "\n";
    const ProgramRun run =
        runZrrad(steps + "-df " + file("key.df") + " -o " + file("key.zr") + " " + model);
    EXPECT_EQ(run.status, 0) << pairs << "\n" << run.output;
    return solved(file("key.zr"), model);
  };
  const std::string base = solved(file("base.zr"), input);
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(solved(file("base.zr"), input), base);
  EXPECT_EQ(solvedWith("", input), base);
  std::map<std::string, std::string> baseOf{{input, base}};
  for (const std::string *model : {&panel, &tube}) {
    baseOf[*model] = solved(solutionOf[*model], *model);
    EXPECT_EQ(solvedWith("", *model), baseOf[*model]) << *model;
  }
  // A solve gives the same bytes every run: the solutions compared against
  // are made once each.
  std::map<std::pair<std::string, std::string>, std::string> againstOf;
  for (const Case &c : cases) {
    const std::string &model = c.model ? *c.model : input;
    std::string against = baseOf[model];
    if (*c.against) {
      auto made = againstOf.try_emplace({c.against, model});
      if (made.second) made.first->second = solvedWith(c.against, model);
      against = made.first->second;
    }
    EXPECT_EQ(solvedWith(c.pairs, model) != against, c.changes) << c.pairs << " on " << model;
  }

  // The sample's only textured surface, its floor, passes its light on
  // after some 300 steps.
  steps = "-term 400 ";
  EXPECT_NE(solvedWith("spatchUseTextures: False", input), solvedWith("", input));
  steps = "-term 20 ";

  // In the preparation's own section the smallest area leaves polygons out.
  std::string text = readFile(input);
  const size_t at = text.find("\npreparationMinArea:");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at + 1) - at, "\npreparationMinArea: 5");
  std::ofstream(input, std::ios::trunc) << text;
  ASSERT_EQ(runZrrad(steps + "-o " + file("area.zr") + " " + input).status, 0);
  EXPECT_NE(solved(file("area.zr"), input), base);
}

// The display keys change the picture that zrrender and zrray make of one
// solution; zrrayf's values follow the ambient and fog keys alone.
TEST_F(ZrradTest, EveryDisplayKeyActsWhereThePageSays) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  ASSERT_EQ(runZrrad("-term 2 -o " + file("room.zr") + " " + file("room.zm")).status, 0);
  struct Case {
    const char *pairs;
    bool picture;  // zrrender's and zrray's pictures change
    bool values;   // zrrayf's values change
  };
  const Case cases[] = {
      {"displayBrightness: 80", true, false},
      {"displayContrast: 20", true, false},
      {"displayAmbientOn: True\ndisplayAmbientStrength: 100", true, true},
      {"fogFunction: 1\nfogDensity: 0.5\nfogColor: 1 0 0", true, true},
      {"displaySpeed: 7", false, false},
      {"autoLODDynamicDegradeQuality: 20", false, false},
  };
  auto outputs = [&](const std::string &words) {
    std::string made;
    for (const std::string &command :
         {programAt("zrrender") + words + " -x 40 -y 30 " + file("room.zr") + " " + file("p.bmp"),
          programAt("zrray") + words + " -x 20 -y 15 " + file("room.zr") + " " + file("p.rgb"),
          programAt("zrrayf") + words + " -x 8 -y 6 " + file("room.zr") + " " + file("p.val")}) {
      const QvProgramRun run = qvRunCommand(command + " 2>&1 < /dev/null");
      EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
    }
    // zrray's header stamps the settings it was made with: the pixels follow it.
    return std::vector<std::string>{readFile(file("p.bmp")), readFile(file("p.rgb")).substr(512),
                                    readFile(file("p.val"))};
  };
  const std::vector<std::string> base = outputs("");
  for (const Case &c : cases) {
    std::ofstream(file("key.df")) << kKeysHeader << c.pairs << "\n";
    const std::vector<std::string> made = outputs(" -df " + file("key.df"));
    EXPECT_EQ(made[0] != base[0], c.picture) << c.pairs << ": zrrender";
    EXPECT_EQ(made[1] != base[1], c.picture) << c.pairs << ": zrray";
    EXPECT_EQ(made[2] != base[2], c.values) << c.pairs << ": zrrayf";
  }
}

