// Luminaires read from photometric files, 2 m over a grey floor, direct
// light only ("-do"): the floor's irradiance at 17 points against the
// files' distribution as computed here, E = I(h, v) cos(v) / d^2 = I h / d^3
// with (h, v) the direction to the point in the luminaire's axes.
#include <algorithm>
#include <map>
#include <regex>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace zrradlum {

constexpr double kDegree = 3.14159265358979323846 / 180;

// Candela at horizontal angle h and vertical angle v from the main axis
// (degrees): lopsided toward h = 90 and symmetric about the 90-270 plane, so
// that a half-circle table holds all of it; dark from 90 degrees up.
double candela(double h, double v) {
  if (v >= 90) return 0;
  // Folded onto 90..270 first: mirrored angles give the very same value.
  if (h < 90) h = 180 - h;
  if (h > 270) h = 540 - h;
  return 500 * std::cos(v * kDegree) * (1 + 0.6 * std::sin(h * kDegree) * std::sin(v * kDegree));
}

std::vector<double> steps(double from, double to, double step) {
  std::vector<double> angles;
  for (double a = from; a <= to + 1e-9; a += step) angles.push_back(a);
  return angles;
}

std::string listOf(const std::vector<double> &angles) {
  std::string text;
  for (double a : angles) text += " " + std::to_string(a);
  return text + "\n";
}

// The table's values, all vertical angles of the first horizontal angle first.
std::string valuesOf(const std::vector<double> &horizontal, const std::vector<double> &vertical) {
  std::string text;
  for (double h : horizontal) {
    for (double v : vertical) text += " " + std::to_string(candela(h, v));
    text += "\n";
  }
  return text;
}

const std::vector<double> kVertical = steps(0, 90, 5);

// LM-63, type C, relative photometry of 1000 lm (the values are candela).
std::string iesFile(const std::vector<double> &horizontal, const std::string &tilt = "TILT=NONE") {
  return "IESNA91\n[TEST] a luminaire of the test's own\n" + tilt + "\n1 1000 1\n" +
         std::to_string(kVertical.size()) + " " + std::to_string(horizontal.size()) +
         " 1 2 0 0 0\n1 1 100\n" + listOf(kVertical) + listOf(horizontal) +
         valuesOf(horizontal, kVertical);
}

// The same file naming another LM-63 version on its first line, with the
// ballast line (ballast factor, the field after it, input watts) given.
std::string iesVersion(const std::string &firstLine, const std::string &ballastLine) {
  std::string text = iesFile(steps(0, 360, 15));
  text.replace(0, text.find('\n'), firstLine);
  text.replace(text.find("\n1 1 100\n"), 9, "\n" + ballastLine + "\n");
  return text;
}

// TM14, type 1, candela per 1000 lm: read with a flux of 1000, the values as candela.
std::string tm14File(const std::vector<double> &horizontal) {
  return "CIBSE/1\ntest\n\n\n\n\n\n\n1 1 0 0 0\n1 0 0\n0\n" + std::to_string(kVertical.size()) + " " +
         std::to_string(horizontal.size()) + "\n" + listOf(kVertical) + listOf(horizontal) +
         valuesOf(horizontal, kVertical) + "99 0 0 0\n";
}

// The socket's frame as written: where horizontal angles 0 and 90 point, and the main axis.
struct Frame {
  vec3 zero, ninety, main;
  std::string line() const {
    char text[160];
    std::snprintf(text, sizeof text, "Frame: %g %g %g %g %g %g %g %g %g", zero.x, zero.y, zero.z,
                  ninety.x, ninety.y, ninety.z, main.x, main.y, main.z);
    return text;
  }
};

// 0 along +x, 90 along +y, aimed down: LM-63's counter-clockwise seen from above.
const Frame kCounterClockwise{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
// The same aimed down with 90 along -y.
const Frame kClockwise{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

const vec3 kLight{4, 4, 2};

// Irradiance the distribution gives at the floor point (x, y) through the frame.
double expectedAt(const Frame &f, double x, double y) {
  const double d[3] = {x - kLight.x, y - kLight.y, -kLight.z};
  auto along = [&](const vec3 &axis) { return axis.x * d[0] + axis.y * d[1] + axis.z * d[2]; };
  const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double h = std::atan2(along(f.ninety), along(f.zero)) / kDegree;
  const double v = std::acos(along(f.main) / distance) / kDegree;
  return candela(h < 0 ? h + 360 : h, v) * kLight.z / (distance * distance * distance);
}

// The 17 floor points: under the light, and two rings of eight around it.
std::vector<std::pair<double, double>> floorPoints() {
  std::vector<std::pair<double, double>> points{{4, 4}};
  for (int ring : {1, 2})
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        if (i || j) points.push_back({4 + ring * i, 4 + ring * j});
  return points;
}

// The solution's irradiance at the floor vertex (x, y, 0); -1 when there is none.
double solvedAt(double x, double y) {
  for (const elementVertex *v : allLeafCorners())
    if (std::fabs(v->position.x - x) < 1e-3 && std::fabs(v->position.y - y) < 1e-3 &&
        std::fabs(v->position.z) < 1e-3)
      return v->colour.g;
  return -1;
}

}  // namespace zrradlum

using namespace zrradlum;

class ZrradLuminaireTest : public ZrradTest {
 protected:
  // The open grey floor under one point luminaire whose distribution is the
  // file (written beside the model) and whose socket has the frame; solved
  // with direct light only and read back. The program's output, or a failure.
  ::testing::AssertionResult solve(const std::string &name, const std::string &fileName,
                                   const std::string &fileText, const Frame &frame,
                                   std::string *output = nullptr) {
    Room layout;
    layout.width = layout.depth = 8;
    layout.closed = false;
    layout.split = 8;
    layout.light = kLight;
    const std::string model = room(name + ".zm", layout);
    std::string text = readFile(model);
    const std::string lidBefore = text;
    text = std::regex_replace(text, std::regex(R"(lid\(isotropic\) \{ flux = [^;]*; \})"),
                              "lid(general) { file = \"" + fileName + "\"; }");
    text = std::regex_replace(text, std::regex("Frame:[^\n]*"), frame.line());
    if (text == lidBefore) return ::testing::AssertionFailure() << "lamp not found in " << text;
    std::ofstream(model) << text;
    std::ofstream(file(fileName)) << fileText;
    const std::string defaults = fineDefaults(name + ".df", 0.5f, 0.25f);
    const ProgramRun run = runZrrad("-do -df " + defaults + " " + model);
    if (output) *output = run.output;
    if (run.status != 0) return ::testing::AssertionFailure() << run.output;
    if (readBack(file(name + ".zr")) <= 0) return ::testing::AssertionFailure() << "not read back";
    return ::testing::AssertionSuccess();
  }
};

// Each file lights the floor as its distribution says, through its socket's
// frame as written; a table on half the circle (90 to 270, and for TM14 also
// 270 round to 90) gives exactly what its 0 to 360 twin gives.
TEST_F(ZrradLuminaireTest, FilesLightTheFloorWhereTheirFramesSay) {
  std::vector<double> round = steps(270, 345, 15), to90 = steps(0, 90, 15);
  round.insert(round.end(), to90.begin(), to90.end());
  struct Case {
    const char *name, *fileName;
    std::string text;
    Frame frame;
    const char *twin;  // a case whose values these must equal, or null
  } cases[] = {
      {"ies360", "full.ies", iesFile(steps(0, 360, 15)), kCounterClockwise, nullptr},
      {"ies90", "half.ies", iesFile(steps(90, 270, 15)), kCounterClockwise, "ies360"},
      {"tm360", "full.cib", tm14File(steps(0, 360, 15)), kCounterClockwise, nullptr},
      {"tm90", "half.cib", tm14File(steps(90, 270, 15)), kCounterClockwise, "tm360"},
      {"tm270", "round.cib", tm14File(round), kCounterClockwise, "tm360"},
      {"clockwise", "full.ies", iesFile(steps(0, 360, 15)), kClockwise, nullptr},
  };
  std::map<std::string, std::vector<double>> solved;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(solve(c.name, c.fileName, c.text, c.frame));
    std::vector<double> &values = solved[c.name];
    for (const auto &[x, y] : floorPoints()) {
      const double expected = expectedAt(c.frame, x, y);
      values.push_back(solvedAt(x, y));
      EXPECT_NEAR(values.back(), expected, 0.01 * expected) << "at (" << x << ", " << y << ")";
    }
    if (c.twin) {
      EXPECT_EQ(values, solved[c.twin]);
    }
  }
  // The two frames differ where the distribution is lopsided: toward +y the
  // counter-clockwise frame has horizontal angle 90, the clockwise one 270.
  const auto points = floorPoints();
  const std::size_t towardPlusY =
      std::find(points.begin(), points.end(), std::make_pair(4.0, 5.0)) - points.begin();
  EXPECT_GT(solved["ies360"][towardPlusY], 1.5 * solved["clockwise"][towardPlusY]);
}

// The field after the ballast factor scales the light of an LM-63-1995 file
// (the ballast-lamp photometric factor); in an LM-63-2019 file it is the
// file generation type, and a file from an accredited laboratory (1.10000)
// lights the floor exactly as its twin of undefined generation (1.00000).
TEST_F(ZrradLuminaireTest, TheBallastLineIsReadByTheFilesVersion) {
  struct Case {
    const char *name, *firstLine, *ballastLine;
    double scale;       // of the distribution's light
    const char *twin;   // a case whose values these must equal, or null
  } cases[] = {
      {"undefined", "IES:LM-63-2019", "1.0 1.00000 100", 1.0, nullptr},
      {"accredited", "IES:LM-63-2019", "1.0 1.10000 100", 1.0, "undefined"},
      {"factor1995", "IESNA:LM-63-1995", "1.0 1.1 100", 1.1, nullptr},
  };
  std::map<std::string, std::vector<double>> solved;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(solve(c.name, "versioned.ies", iesVersion(c.firstLine, c.ballastLine), kCounterClockwise));
    std::vector<double> &values = solved[c.name];
    for (const auto &[x, y] : floorPoints()) {
      const double expected = c.scale * expectedAt(kCounterClockwise, x, y);
      values.push_back(solvedAt(x, y));
      EXPECT_NEAR(values.back(), expected, 0.01 * expected) << "at (" << x << ", " << y << ")";
    }
    if (c.twin) {
      EXPECT_EQ(values, solved[c.twin]);
    }
  }
}

// A tilt table is read but not applied: the luminaire shines as measured,
// and the run says so once for the file, whichever lamps use it.
TEST_F(ZrradLuminaireTest, ATiltTableIsToldNotApplied) {
  std::string output;
  ASSERT_TRUE(solve("tilted", "tilted.ies",
                    iesFile(steps(0, 360, 15), "TILT=INCLUDE\n1\n4\n0 30 60 90\n0.8 0.6 0.4 0.2"),
                    kCounterClockwise, &output));
  EXPECT_EQ(countOf(output, "TILT=INCLUDE"), 1) << output;
  EXPECT_NE(output.find("tilted.ies: line 3:"), std::string::npos) << output;
  for (const auto &[x, y] : floorPoints()) {
    const double expected = expectedAt(kCounterClockwise, x, y);
    EXPECT_NEAR(solvedAt(x, y), expected, 0.01 * expected) << "at (" << x << ", " << y << ")";
  }
}
