// Inputs zrrad cannot use as they stand: each is told, with the file and
// what is used instead, and the run goes on as it always did.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// The sample room's texture, spoiled in one way.
struct TextureCase {
  const char *name;
  const char *spoil;  // a shell command run in the folder after the copy
  const char *reason; // a piece of the reason told
};

}  // namespace

// A texture that is missing, a folder, empty or cut short is told once with
// the reason (and, when missing, the folders looked in), by a solve and by
// the run that goes on with it; the floor is solved untextured.
TEST_F(ZrradTest, ATextureThatCannotBeReadIsToldAndTheFloorSolvedUntextured) {
  const TextureCase cases[] = {
      {"missing", "rm floor.rgb", "was not found on the texture path (looked in: "},
      {"folder", "rm floor.rgb && mkdir floor.rgb", "is a folder, not an image file"},
      {"empty", ": > floor.rgb", "cannot be used"},
      {"cut", "head -c 3000 floor.rgb > cut && mv cut floor.rgb", "cannot be used"},
  };
  std::string untextured;
  for (const TextureCase &c : cases) {
    const std::string folder = file(c.name);
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && " + copySampleRoom(folder) + " && cd " + folder +
                           " && " + c.spoil).c_str()),
              0)
        << c.name;
    // Told alike with and without -v, and on going on with the solution.
    for (const std::string &words : {"-v -term 1 -o " + folder + "/room.zr " + folder + "/room.zm",
                                    "-term 1 -o " + folder + "/room.zr " + folder + "/room.zm",
                                    "-term 1 " + folder + "/room.zr"}) {
      const ProgramRun run = runZrrad("-nr " + words);
      ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_EQ(countOf(run.output, "zrrad: the texture floor.rgb is left out of the solution"), 1)
          << c.name << " " << words << "\n" << run.output;
      EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << "\n" << run.output;
      EXPECT_NE(run.output.find(folder), std::string::npos) << c.name << "\n" << run.output;
    }
    // Solved far enough for the floor's texture to count (the floor first
    // passes its light on after some 200 steps), a texture missing and one
    // cut short give the one untextured solution.
    if (std::string(c.name) != "missing" && std::string(c.name) != "cut") continue;
    ASSERT_EQ(runZrrad("-nr -term 300 -o " + folder + "/far.zr " + folder + "/room.zm").status, 0) << c.name;
    const std::string solution = readFile(folder + "/far.zr");
    if (untextured.empty()) untextured = solution;
    EXPECT_TRUE(solution == untextured) << c.name;
  }
  // The whole sample tells nothing of its texture, and its floor differs.
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const ProgramRun run = runZrrad("-nr -term 300 " + file("room.zm"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("texture"), std::string::npos) << run.output;
  EXPECT_FALSE(readFile(file("room.zr")) == untextured);
}

// A project whose model names its photometric and texture folders relative
// to itself (../ies, ../tex), or whose defaults file does: solved from the
// model's folder, from the project's and from the root, the same bytes,
// with nothing told.
TEST_F(ZrradTest, RelativeFoldersOfAModelAndADefaultsFileAreReadFromTheirFile) {
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  const std::string project = file("proj");
  ASSERT_EQ(std::system(("mkdir -p " + project + "/model " + project + "/ies " + project + "/tex " + project +
                         "/df && cp " + samples + "downlight.ies " + project + "/ies && cp " + samples +
                         "floor.rgb " + project + "/tex")
                            .c_str()),
            0);
  // The model with its lists, and one without them whose defaults file has them.
  const std::string withLists = "sed -e 's|^lidPathList:.*|lidPathList:\t../ies|' "
                                "-e 's|^texturePathList:.*|texturePathList:\t../tex|' ";
  ASSERT_EQ(std::system((withLists + samples + "room.zm > " + project + "/model/office.zm").c_str()), 0);
  ASSERT_EQ(std::system(("cp " + samples + "room.zm " + project + "/model/bare.zm").c_str()), 0);
  std::ofstream(project + "/df/lists.df") << "#Helvantrix KIV Defaults (Version 10)\n"
                                          << "lidPathList: ../ies\ntexturePathList: ../tex\n";
  struct Case {
    const char *from;   // the folder the run starts in
    std::string words;  // the files as seen from there
  };
  const std::string zm = project + "/model/office.zm";
  const Case cases[] = {
      {"model", "-o par.zr office.zm"},
      {"project", "-o model/par.zr model/office.zm"},
      {"root", "-o " + project + "/model/par.zr " + zm},
  };
  std::string first;
  for (const Case &c : cases) {
    const std::string cwd = std::string(c.from) == "model" ? project + "/model"
                            : std::string(c.from) == "project" ? project : "/";
    const ProgramRun run = qvRunCommand("cd " + cwd + " && " + programPath() + " -nr -term 3 " + c.words + " 2>&1");
    ASSERT_EQ(run.status, 0) << c.from << "\n" << run.output;
    EXPECT_EQ(run.output.find("not found"), std::string::npos) << c.from << "\n" << run.output;
    EXPECT_EQ(run.output.find("left out"), std::string::npos) << c.from << "\n" << run.output;
    const std::string solution = readFile(project + "/model/par.zr");
    if (first.empty()) first = solution;
    EXPECT_TRUE(solution == first) << c.from;
  }
  // The defaults file's folders, read from its own folder wherever the run starts.
  for (const char *cwd : {"/", "df"}) {
    const std::string in = std::string(cwd) == "/" ? "/" : project + "/" + cwd;
    const ProgramRun run = qvRunCommand("cd " + in + " && " + programPath() + " -nr -term 3 -df " + project +
                                        "/df/lists.df -o " + project + "/model/bare.zr " + project +
                                        "/model/bare.zm 2>&1");
    ASSERT_EQ(run.status, 0) << cwd << "\n" << run.output;
    EXPECT_EQ(run.output.find("left out"), std::string::npos) << cwd << "\n" << run.output;
  }
  // A lamp found nowhere names the folders looked in.
  ASSERT_EQ(std::system(("rm " + project + "/ies/downlight.ies").c_str()), 0);
  const ProgramRun run = runZrrad("-nr -term 1 -o " + project + "/model/par.zr " + zm);
  EXPECT_NE(run.output.find("downlight.ies\" not found (looked in: " + project + "/ies; " + project + "/model)"),
            std::string::npos)
      << run.output;
}

namespace {

// The sample room with natural light on, its window as drawn.
std::string sampleWithDaylight() {
  std::string text = readFile(std::string(QV_TEST_SOURCE_DIR) + "/samples/room.zm");
  const std::string off = "Natural light is: Off";
  text.replace(text.find(off), off.size(), "Natural light is: On");
  return text;
}

// A 1 x 1 m roof opening in the sample's ceiling (z = 2.7), its corners in
// the order given and its plane to match.
std::string roofOpening(bool drawnUpward) {
  const char *corners = drawnUpward ? "2 1.5;3 1.5;3 2.5;2 2.5" : "2 1.5;2 2.5;3 2.5;3 1.5";
  std::string text = "Entity:\n\tFlags: 0x4\n\tLayer: Window\n\tAttr: Clear Glass\n\tPolygon:\n"
                     "\t\tFlags: 0x4000\n\t\tSub Factor: 1\n";
  std::string list = corners;
  for (int i = 1; !list.empty(); ++i) {
    const size_t end = list.find(';');
    text += "\t\tPnt" + std::to_string(i) + ": " + list.substr(0, end) + " 2.7\n";
    list = end == std::string::npos ? "" : list.substr(end + 1);
  }
  return text + "\t\tPlane EQ: " + (drawnUpward ? "0 0 1 -2.7" : "0 0 -1 2.7") + "\n";
}

int lineAt(const std::string &text, size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

}  // namespace

// A window that lets in no daylight is told at its line, and daylight on
// inside with no window at all once; the sample as drawn, with daylight on,
// tells nothing.
TEST_F(ZrradTest, DaylightThatNoWindowLetsInIsTold) {
  const std::string sample = sampleWithDaylight();
  const std::string window = "\t\tFlags: 0x2001\n\t\tSub Factor: 1\n"
                             "\t\tPnt1: 1.5 0 0.8999999761581421\n\t\tPnt2: 1.5 0 2.099999904632568\n"
                             "\t\tPnt3: 3.5 0 2.099999904632568\n\t\tPnt4: 3.5 0 0.8999999761581421\n"
                             "\t\tPlane EQ: 0 1 0 -0\n";
  const size_t windowAt = sample.find(window);
  ASSERT_NE(windowAt, std::string::npos);
  std::string reversed = sample;
  reversed.replace(windowAt, window.size(),
                   "\t\tFlags: 0x2001\n\t\tSub Factor: 1\n"
                   "\t\tPnt1: 3.5 0 0.8999999761581421\n\t\tPnt2: 3.5 0 2.099999904632568\n"
                   "\t\tPnt3: 1.5 0 2.099999904632568\n\t\tPnt4: 1.5 0 0.8999999761581421\n"
                   "\t\tPlane EQ: 0 -1 0 0\n");
  std::string unflagged = sample;
  unflagged.replace(windowAt, 15, "\t\tFlags: 0x1\n");
  // The pane in a block of its own, placed by an instance: reversed and
  // moved along x, or drawn right and placed mirrored (the mirror keeps
  // the side it lights, as the mesh does).
  auto inBlock = [&](bool reversedPane, const char *matrix, int *line) {
    std::string text = unflagged;
    const std::string pane = reversedPane ? "\t\t\t\tPnt1: 2 0 0.9\n\t\t\t\tPnt2: 2 0 2.1\n\t\t\t\tPnt3: 0 0 2.1\n"
                                            "\t\t\t\tPnt4: 0 0 0.9\n\t\t\t\tPlane EQ: 0 -1 0 0\n"
                                          : "\t\t\t\tPnt1: -3.5 0 0.9\n\t\t\t\tPnt2: -3.5 0 2.1\n\t\t\t\tPnt3: -1.5 0 2.1\n"
                                            "\t\t\t\tPnt4: -1.5 0 0.9\n\t\t\t\tPlane EQ: 0 1 0 0\n";
    const std::string block = "\tBlock: Pane\n\t\tFlags: 0x0\n\t\tBase Point: 0 0 0\n\t\tFocus Point: 0 0 0\n"
                              "\t\tEntity:\n\t\t\tFlags: 0x4\n\t\t\tLayer: Window\n\t\t\tAttr: Clear Glass\n"
                              "\t\t\tPolygon:\n\t\t\t\tFlags: 0x2001\n\t\t\t\tSub Factor: 1\n" + pane;
    const size_t table = text.find("Block Table:\n") + std::strlen("Block Table:\n");
    text.insert(table, block);
    *line = lineAt(text, table) + 9;
    return text + "Entity:\n\tFlags: 0x1\n\tLayer: Window\n\tAttr: BYLAYER\n\tInstance:\n\t\tFlags: 0x0\n"
                  "\t\tBlock: Pane\n\t\tMatrix: " + matrix + "\n";
  };
  // Double glazing: a second pane 0.1 m outside the first, facing the same
  // way. A plate 0.3 m outside the window closes in its outer side.
  auto entityOf = [](const char *layerAndAttr, const char *flags, const char *corners, const char *plane) {
    return std::string("Entity:\n\tFlags: 0x4\n") + layerAndAttr + "\tPolygon:\n\t\tFlags: " + flags +
           "\n\t\tSub Factor: 1\n" + corners + "\t\tPlane EQ: " + plane + "\n";
  };
  const std::string doubleGlazed =
      sample + entityOf("\tLayer: Window\n\tAttr: Clear Glass\n", "0x2001",
                        "\t\tPnt1: 1.5 -0.1 0.9\n\t\tPnt2: 1.5 -0.1 2.1\n\t\tPnt3: 3.5 -0.1 2.1\n"
                        "\t\tPnt4: 3.5 -0.1 0.9\n",
                        "0 1 0 0.1");
  const std::string boxedIn =
      sample + entityOf("\tLayer: Walls\n\tAttr: .Default Attr\n", "0x0",
                        "\t\tPnt1: 1 -0.3 0.3\n\t\tPnt2: 1 -0.3 2.6\n\t\tPnt3: 4 -0.3 2.6\n"
                        "\t\tPnt4: 4 -0.3 0.3\n",
                        "0 1 0 0.3");
  int paneLine = 0, mirroredLine = 0;
  const std::string movedPane = inBlock(true, "1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1", &paneLine);
  const std::string mirroredPane = inBlock(false, "-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", &mirroredLine);
  struct Case {
    const char *name;
    std::string text;
    const char *told;  // nullptr: nothing of daylight is told
    int line;          // where it is told, 0 for no line
  };
  const Case cases[] = {
      {"sample", sample, nullptr, 0},
      {"window reversed", reversed, "the window lights the side its normal points to", lineAt(sample, windowAt)},
      {"roof opening drawn upward", sample + roofOpening(true), "the window lights the side its normal points to",
       lineAt(sample, sample.size()) + 5},
      {"roof opening drawn downward", sample + roofOpening(false), nullptr, 0},
      {"no window flag", unflagged, "has natural light on inside (In/Out: In) but no window polygon", 0},
      {"reversed pane in a block", movedPane, "the window lights the side its normal points to", paneLine},
      {"pane in a block placed mirrored", mirroredPane, nullptr, 0},
      {"double glazing", doubleGlazed, nullptr, 0},
      {"window boxed in outside", boxedIn, "but the solution takes no account of them: the window lets in the "
       "daylight of an open sky", lineAt(sample, windowAt)},
  };
  for (const Case &c : cases) {
    const std::string input = file("daylight.zm");
    std::ofstream(input) << c.text;
    const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
    ASSERT_EQ(std::system(("cp " + samples + "downlight.ies " + samples + "floor.rgb " + dir_).c_str()), 0);
    const ProgramRun run = runZrrad("-nr -term 1 " + input);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    const std::string banner = "Lighting simulation tools\n\n";
    const std::string told = run.output.substr(run.output.find(banner) + banner.size());
    if (!c.told) {
      EXPECT_EQ(told, "") << c.name;
      continue;
    }
    EXPECT_EQ(countOf(told, c.told), 1) << c.name << "\n" << told;
    // A window is told to be reversed only where nothing lies on its lit side.
    const bool reverse = std::string(c.told).find("lights the side its normal points to") != std::string::npos;
    EXPECT_EQ(countOf(told, "reverse its corners"), reverse ? 1 : 0) << c.name << "\n" << told;
    EXPECT_EQ(countOf(told, "\n"), 1) << c.name << "\n" << told;
    const std::string where = c.line ? input + ", line " + std::to_string(c.line) + ": " : input + " has";
    EXPECT_NE(told.find("zrrad: " + where), std::string::npos) << c.name << "\n" << told;
  }
}

// Without a lamp, daylight that nothing lets in leaves the model without a
// light source, told as a model without daylight is.
TEST_F(ZrradTest, DaylightWithoutAWindowIsNoLightSource) {
  for (bool daylight : {false, true}) {
    Room layout;
    layout.lamp = false;
    layout.daylight = daylight;
    const std::string input = room("dark.zm", layout);
    const ProgramRun run = runZrrad("-nr -term 1 " + input);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(countOf(run.output, "dark.zm has no light source"), 1) << run.output;
    EXPECT_EQ(countOf(run.output, "but no window polygon"), daylight ? 1 : 0) << run.output;
  }
}

namespace {

// The sun seen from a site (degrees, longitude west positive) at a clock
// time of a zone (hours west of Greenwich), by the NOAA general solar
// position equations, written apart from the engine's daylight model.
struct SunSeen {
  double altitude;   // degrees
  double solarTime;  // hours, 0 to 24
};

SunSeen sunByNoaa(double latitude, double longitudeWest, double zoneWest, int day, double clock, bool saving) {
  const double rad = kPi / 180.0;
  const double utc = clock - (saving ? 1 : 0) + zoneWest;
  const double g = 2 * kPi / 365 * (day - 1 + (utc - 12) / 24);
  const double equationMinutes = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                           0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
  const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                             0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                             0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  const double solarMinutes = std::fmod(std::fmod(utc * 60 + equationMinutes - 4 * longitudeWest, 1440) + 1440, 1440);
  const double hourAngle = (solarMinutes / 4 - 180) * rad;
  const double sinAltitude = std::sin(latitude * rad) * std::sin(declination) +
                             std::cos(latitude * rad) * std::cos(declination) * std::cos(hourAngle);
  return {std::asin(sinAltitude) / rad, solarMinutes / 60};
}

}  // namespace

// Natural light on with the sun below the horizon is told once, with the
// solar time and the sun's altitude, and a time zone more than two hours
// from the longitude's too: a room in New York (zone 75 degrees west,
// daylight saving, 14:00 on 21 June) with the map's longitude -74 (the sun
// stands over the Pacific), with 74 (nothing told) and with 74 at 23:00
// (night, the zone right).
TEST_F(ZrradTest, ASunBelowTheHorizonIsTold) {
  struct Case {
    const char *name;
    double longitude, clock;
    bool lamp, zoneTold;
  } cases[] = {
      {"longitude typed east", -74, 14, true, true},
      {"longitude west", 74, 14, true, false},
      {"night", 74, 23, true, false},
      {"longitude typed east, no lamp", -74, 14, false, true},
  };
  const double zone = 1.308997;  // radians, 75 degrees west
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Room layout;
    layout.closed = false;
    layout.lamp = c.lamp;
    layout.daylight = true;
    std::string text = readFile(room("site.zm", layout));
    const struct {
      const char *key;
      std::string value;
    } site[] = {{"In/Out", "Out"},
                {"Latitude", "40.7"},
                {"Longitude", std::to_string(c.longitude)},
                {"Day", "172"},
                {"Daylight Savings Time", "Yes"},
                {"Local Time", std::to_string(c.clock)},
                {"Time Zone", "1.308997"}};
    for (const auto &[key, value] : site) {
      const std::regex line("\n" + std::string(key) + ": [^\n]*");
      ASSERT_TRUE(std::regex_search(text, line)) << key;
      text = std::regex_replace(text, line, "\n" + std::string(key) + ": " + value);
    }
    std::ofstream(file("site.zm")) << text;
    const ProgramRun run = runZrrad("-nr -term 1 " + file("site.zm"));
    ASSERT_EQ(run.status, 0) << run.output;

    const SunSeen sun = sunByNoaa(40.7, c.longitude, zone * 12 / kPi, 172, c.clock, true);
    const bool down = sun.altitude < 0;
    EXPECT_EQ(countOf(run.output, "the sun stands below the horizon"), down ? 1 : 0) << run.output;
    EXPECT_EQ(countOf(run.output, "a longitude of the wrong sign"), c.zoneTold ? 1 : 0) << run.output;
    EXPECT_EQ(countOf(run.output, "site.zm has no light source"), !c.lamp && down ? 1 : 0) << run.output;
    if (!down) continue;
    std::smatch told;
    ASSERT_TRUE(std::regex_search(run.output, told,
                                  std::regex(R"(solar time (\d+):(\d\d), altitude (-?[0-9.]+) degrees)")))
        << run.output;
    const double solarTime = std::stod(told[1]) + std::stod(told[2]) / 60;
    EXPECT_NEAR(std::remainder(solarTime - sun.solarTime, 24.0), 0.0, 0.1) << run.output;
    EXPECT_NEAR(std::stod(told[3]), sun.altitude, 1.0) << run.output;
  }
}

// A polygon whose Plane EQ disagrees with its corners, or whose corners lie
// off one plane, is told once at its Plane EQ line, with the side that
// receives light; the Plane EQ keeps deciding.
TEST_F(ZrradTest, APlaneThatDisagreesWithItsCornersIsToldAtItsLine) {
  const std::string sample = readFile(std::string(QV_TEST_SOURCE_DIR) + "/samples/room.zm");
  const std::string ceiling = "\t\tPnt1: 4.5 3.5 2.700000047683716\n\t\tPnt2: 4.5 4 2.700000047683716\n"
                              "\t\tPnt3: 5 4 2.700000047683716\n\t\tPnt4: 5 3.5 2.700000047683716\n"
                              "\t\tPlane EQ: 0 0 -1 2.700000047683716\n";
  const std::string floor = "\t\tPnt1: 4.5 3.5 0\n\t\tPnt2: 5 3.5 0\n\t\tPnt3: 5 4 0\n\t\tPnt4: 4.5 4 0\n"
                            "\t\tPlane EQ: 0 0 1 -0\n";
  const size_t ceilingAt = sample.find(ceiling), floorAt = sample.find(floor);
  ASSERT_NE(ceilingAt, std::string::npos);
  ASSERT_NE(floorAt, std::string::npos);
  struct Case {
    const char *name;
    size_t at;                // where the polygon's corners start
    const std::string *lines; // its corner and plane lines
    const char *from, *to;    // the slip
    const char *told;         // nullptr: nothing is told
  };
  const Case cases[] = {
      {"sample", ceilingAt, &ceiling, "", "", nullptr},
      {"ceiling plane's sign", ceilingAt, &ceiling, "Plane EQ: 0 0 -1 2.700000047683716", "Plane EQ: 0 0 1 -2.7",
       "Plane EQ: 0 0 1 -2.7 points to the other side from the corners' order, whose normal is 0 0 -1"},
      {"ceiling plane along x", ceilingAt, &ceiling, "Plane EQ: 0 0 -1 2.700000047683716", "Plane EQ: 1 0 0 0",
       "Plane EQ: 1 0 0 0 lies 90 degrees off the normal of the corners' order, 0 0 -1"},
      {"floor plane's sign", floorAt, &floor, "Plane EQ: 0 0 1 -0", "Plane EQ: 0 0 -1 0",
       "Plane EQ: 0 0 -1 0 points to the other side from the corners' order, whose normal is 0 0 1"},
      {"ceiling corner 0.5 m low", ceilingAt, &ceiling, "Pnt1: 4.5 3.5 2.700000047683716", "Pnt1: 4.5 3.5 2.2",
       "the corners do not lie in one plane: one lies 0.102 m off the plane through them"},
  };
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  ASSERT_EQ(std::system(("cp " + samples + "downlight.ies " + samples + "floor.rgb " + dir_).c_str()), 0);
  for (const Case &c : cases) {
    std::string text = sample;
    std::string lines = *c.lines;
    if (*c.from) lines.replace(lines.find(c.from), std::strlen(c.from), c.to);
    text.replace(c.at, c.lines->size(), lines);
    const std::string input = file("slip.zm");
    std::ofstream(input) << text;
    const ProgramRun run = runZrrad("-nr -term 1 " + input);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    if (!c.told) {
      EXPECT_EQ(run.output.find("Plane EQ"), std::string::npos) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output.find("one plane"), std::string::npos) << c.name << "\n" << run.output;
      continue;
    }
    const int planeLine = 1 + static_cast<int>(std::count(text.begin(),
                                                          text.begin() + static_cast<long>(c.at + lines.size() - 1), '\n'));
    EXPECT_EQ(countOf(run.output, c.told), 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(input + ", line " + std::to_string(planeLine) + ": "), std::string::npos)
        << c.name << "\n" << run.output;
  }
}

// A model whose unitsLength is not metres is told once that its geometry is
// read in metres; the sample in metres tells nothing of it.
TEST_F(ZrradTest, AModelInAnotherUnitIsToldItsGeometryIsReadInMetres) {
  std::string sample = readFile(std::string(QV_TEST_SOURCE_DIR) + "/samples/room.zm");
  const std::string meters = "unitsLength:\tMeters\n";
  const size_t at = sample.find(meters);
  ASSERT_NE(at, std::string::npos);
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  ASSERT_EQ(std::system(("cp " + samples + "downlight.ies " + samples + "floor.rgb " + dir_).c_str()), 0);
  for (const char *unit : {"Meters", "Feet"}) {
    std::string text = sample;
    text.replace(at, meters.size(), std::string("unitsLength:\t") + unit + "\n");
    std::ofstream(file("units.zm")) << text;
    const ProgramRun run = runZrrad("-nr -term 1 " + file("units.zm"));
    ASSERT_EQ(run.status, 0) << unit << "\n" << run.output;
    EXPECT_EQ(countOf(run.output, "geometry is read in metres whatever unitsLength says"),
              std::string(unit) == "Meters" ? 0 : 1)
        << unit << "\n" << run.output;
  }
}

// The models samplegen writes, as written and the room with daylight on,
// tell nothing beyond the banner: none of the checks above fires on a
// sound model.
TEST_F(ZrradTest, TheSampleModelsTellNothing) {
  const std::string samplegen = std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen ";
  struct Case {
    const char *model, *words;
    bool daylight;
  };
  const Case cases[] = {
      {"room", "", false}, {"room", "", true}, {"large", " 2000", false}, {"hall", "", false}};
  for (const Case &c : cases) {
    const std::string folder = file(std::string(c.model) + (c.daylight ? "-daylight" : ""));
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && " + samplegen + c.model + " " + folder + c.words +
                           " > /dev/null")
                              .c_str()),
              0)
        << c.model;
    const std::string input = folder + "/" + c.model + ".zm";
    if (c.daylight) {
      std::string text = readFile(input);
      const std::string off = "Natural light is: Off";
      ASSERT_NE(text.find(off), std::string::npos);
      text.replace(text.find(off), off.size(), "Natural light is: On");
      std::ofstream(input) << text;
    }
    const ProgramRun run = runZrrad("-nr -term 1 " + input);
    ASSERT_EQ(run.status, 0) << c.model << "\n" << run.output;
    const std::string banner = "Lighting simulation tools\n\n";
    EXPECT_EQ(run.output.substr(run.output.find(banner) + banner.size()), "") << c.model << " " << c.daylight;
  }
}
