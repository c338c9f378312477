// The sample models: the committed room is what samplegen writes today, it
// reads and writes back unchanged, its photometric file and texture load,
// and it meshes and solves with both of its lamps; the generated large
// model meshes to about the patch count asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "blocktable.h"
#include "entity.h"
#include "geomvec.h"
#include "ies.h"
#include "imagetexture.h"
#include "lamptable.h"
#include "lid.h"
#include "lightlists.h"
#include "instance.h"
#include "model.h"
#include "modelapi.h"
#include "parse_error.h"
#include "pathlist.h"
#include "qvpeers.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "setup.h"
#include "solapi.h"
#include "surflist.h"
#include "texturetable.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

const std::string kSamples = QV_SAMPLES_DIR;

std::string contentsOf(const std::string &path) {
  std::string bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// A fresh folder of this test process.
std::string scratchFolder(const char *name) {
  std::string folder = ::testing::TempDir() + "samples_" + std::to_string(getpid()) + "_" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// samplegen's exit status for the arguments.
int runSamplegen(const std::string &arguments) {
  const std::string command = "'" QV_SAMPLEGEN "' " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder with the sample solved as the demo solves it (zrrad -termp 95):
// room.zr beside its room.zm, for the tests that only read the solution.
// "room" is the sample itself, "daylight" the sample under the daylight
// settings that doc/preparation-files.md gives (solve_sample.cmake). Under
// CTest set-up tests have solved both; run otherwise, the program solves
// each once.
std::string solvedSample(const std::string &which) {
  if (const char *solved = std::getenv("QV_SAMPLE_SOLUTIONS")) return solved + ("/" + which);
  static std::vector<std::string> done;
  const std::string folder = ::testing::TempDir() + "samples_" + std::to_string(getpid()) +
                             "_solved_" + which;
  if (std::find(done.begin(), done.end(), which) == done.end()) {
    const QvProgramRun run = qvRunCommand(
        "'" QV_CMAKE "' -DZRRAD='" QV_ZRRAD "' -DSAMPLES='" + kSamples + "' -DOUT='" + folder +
        "' -DDAYLIGHT=" + (which == "daylight" ? "ON" : "OFF") +
        " -P '" QV_SOLVE_SAMPLE "' </dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    done.push_back(which);
  }
  return folder;
}

// Instances of blocks with a lamp socket, through nested instances: the
// lights the set-up makes.
int lampedInstances(entity *ring) {
  int count = 0;
  entity *e = ring;
  if (!e) return 0;
  do {
    if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block) {
      block *b = e->geometry.instance->block;
      count += (b->socket != nullptr) + lampedInstances(b->entities);
    }
    e = e->next;
  } while (e != ring);
  return count;
}

// The point lights of the solution, pending or shot.
std::vector<light *> pointLights() {
  std::vector<light *> found;
  pendingListRewind();
  while (light *l = pendingListNext())
    if (std::strcmp(solLightTypeName(l), "PointLight") == 0) found.push_back(l);
  shotListRewind();
  while (light *l = shotListNext())
    if (std::strcmp(solLightTypeName(l), "PointLight") == 0) found.push_back(l);
  return found;
}

// A model read from a preparation file within a solution database.
class SampleModel : public ::testing::Test {
 protected:
  void SetUp() override {
    messageClearError();
    ASSERT_EQ(solInit(1), 1);
    // No search paths from the environment: a read merges them into the model.
    pathList *none = pathListCreate(nullptr);
    solSetLidPathList(none);
    solSetTexturePathList(none);
    pathListDestroy(none);
    modelInit(&model_);
  }
  void TearDown() override {
    solFree();
    modelFree(&model_);
  }
  void read(const std::string &path) {
    ASSERT_EQ(modelReadAscii(path.c_str(), &model_, 0, nullptr, 0), 1)
        << path << ": " << messageGetLastError() << " " << parseErrorText() << " line "
        << parseErrorLine();
  }
  void mesh() {
    ASSERT_EQ(meshBuildFromModel(&model_, geomGetDistanceTol(), 0.1f, nullptr, 0), 1);
  }
  // Incident light where a vertical ray through (x, y) meets the first
  // surface facing it: from above when looking down, else from below.
  color incidentAt(float x, float y, bool lookingDown) {
    mat4 m{};
    m.m[0] = 0.1f, m.m[5] = 0.1f, m.m[15] = 1.0f;
    m.m[12] = -0.1f * x, m.m[13] = -0.1f * y;
    m.m[10] = lookingDown ? -0.05f : 0.05f;
    m.m[14] = lookingDown ? 0.5f : -0.5f;
    surfacePoint point;
    vec3 position;
    color colours[8] = {};
    EXPECT_EQ(solPickRay(&m, 0.0f, 0.0f, 1, &point, &position), 1);
    EXPECT_NEAR(position.x, x, 1e-3f);
    EXPECT_NEAR(position.y, y, 1e-3f);
    EXPECT_EQ(solPointGetColors(&point, colours), 1);
    return colours[0];
  }
  model model_{};
};

}  // namespace

// The committed sample is what the generator writes: the model and both of
// the files it refers to.
TEST(SampleRoom, RegeneratesByteIdentical) {
  const std::string folder = scratchFolder("regenerate");
  ASSERT_EQ(runSamplegen("room " + folder), 0);
  for (const char *name : {"room.zm", "downlight.ies", "floor.rgb"}) {
    const std::string committed = contentsOf(kSamples + "/" + name);
    ASSERT_FALSE(committed.empty()) << name;
    EXPECT_TRUE(contentsOf(folder + "/" + name) == committed)
        << name << " differs from the committed sample: run samplegen room samples/";
  }
}

// The radiosity processor solves the committed sample as the demo does.
TEST(SampleRoom, SolvesWithZrrad) {
  const std::string folder = scratchFolder("solve");
  for (const char *name : {"room.zm", "downlight.ies", "floor.rgb"})
    std::filesystem::copy_file(kSamples + "/" + name, folder + "/" + name);
  const QvProgramRun run = qvRunCommand("cd '" + folder + "' && '" +
                                        std::string(QV_TEST_BINARY_DIR) +
                                        "/bin/zrrad' -q -term 5 room.zm </dev/null 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(contentsOf(folder + "/room.zr").rfind("Helvantrix Radiosity\n", 0), 0u);
  EXPECT_NE(run.output.find("Steps done: 5;"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(folder + "/room.tzr"));
}

TEST(SampleRoom, GeneratorRefusesBadArguments) {
  const std::string folder = scratchFolder("arguments");
  const std::string aFile = folder + "/file";
  std::fclose(std::fopen(aFile.c_str(), "w"));
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"", 0},
      {"-h", 0},
      {"room", 1},
      {"hall " + folder + " 5000", 1},  // the hall has no patch count
      {"room " + folder + " 5000", 1},
      {"large " + folder + " 99", 1},
      {"large " + folder + " 12x", 1},
      {"room " + aFile + "/below", 1},  // the folder cannot be made
  };
  for (const Case &c : cases) EXPECT_EQ(runSamplegen(c.arguments), c.status) << c.arguments;
  EXPECT_FALSE(std::filesystem::exists(folder + "/large.zm"));
}

// Reading the sample and writing it again (under the same bare name, as
// the generator does) gives the same bytes.
TEST_F(SampleModel, ReadsAndWritesBackIdentical) {
  read(kSamples + "/room.zm");
  const std::string folder = scratchFolder("rewrite");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  ASSERT_EQ(modelWriteAscii("room.zm", &model_, nullptr, 0), 1) << messageGetLastError();
  EXPECT_TRUE(contentsOf(folder + "/room.zm") == contentsOf(kSamples + "/room.zm"));
}

// What the room holds once read: its lamps with their distributions (the
// downlight's from its LM-63 file, not a stand-in), the textured floor
// material, a few hundred polygons and a window.
TEST_F(SampleModel, RoomHoldsItsLampsMaterialsAndGeometry) {
  read(kSamples + "/room.zm");
  EXPECT_GE(model_.polygonCount, 300);
  EXPECT_LE(model_.polygonCount, 600);
  EXPECT_EQ(lampedInstances(model_.entities), 6);
  EXPECT_EQ(modelHasWindows(&model_, 1), 1);

  lamp *downlight = lampTableFind(&model_.lamps, "Downlight");
  ASSERT_NE(downlight, nullptr);
  EXPECT_EQ(lidGetKind(&downlight->distribution), LID_GONIOMETRIC);
  EXPECT_EQ(downlight->distribution.placeholder, 0);
  EXPECT_EQ(lidGetSymmetry(&downlight->distribution), LID_SYM_AXIAL);
  EXPECT_NEAR(lidGetFlux(&downlight->distribution), 1200.0f, 0.5f);
  lamp *bulb = lampTableFind(&model_.lamps, "Table Lamp");
  ASSERT_NE(bulb, nullptr);
  EXPECT_EQ(lidGetKind(&bulb->distribution), LID_ISOTROPIC);
  EXPECT_NEAR(lidGetFlux(&bulb->distribution), 450.0f, 0.01f);

  attr *floor = attrTableFind(&model_.attrs, "Oak Floor");
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(floor->texture, nullptr);
  EXPECT_STREQ(floor->texture->base.name, "floor.rgb");
  // Clear glass passes some 85% (Diffuse x K_st) and reflects some 8%
  // (Diffuse x (1 - K_st)) in every channel.
  attr *glass = attrTableFind(&model_.attrs, "Clear Glass");
  ASSERT_NE(glass, nullptr);
  const float kst = glass->specularTransmittance;
  for (float diffuse : {glass->diffuse.r, glass->diffuse.g, glass->diffuse.b}) {
    EXPECT_NEAR(diffuse * kst, 0.85f, 0.02f);
    EXPECT_NEAR(diffuse * (1.0f - kst), 0.08f, 0.01f);
  }
}

// The files beside the model load with the readers the programs use.
TEST(SampleRoom, PhotometricFileAndTextureLoad) {
  lid distribution;
  lidInit(&distribution);
  ASSERT_EQ(iesReadFile(&distribution, (kSamples + "/downlight.ies").c_str(), nullptr), 1)
      << messageGetLastError();
  EXPECT_NEAR(lidGetFlux(&distribution), 1200.0f, 0.5f);
  // All of the light goes down: nothing at or above the horizontal.
  EXPECT_GT(lidIntensityAtAngles(&distribution, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(lidIntensityAtAngles(&distribution, 1.5707964f, 0.0f), 0.0f);
  lidFree(&distribution);

  textureFileImage image{};
  ASSERT_EQ(imageLoadTexture(&image, (kSamples + "/floor.rgb").c_str()), TEXTURE_READ_OK);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  // Brown planks: more red than blue everywhere but the seams.
  EXPECT_GT(image.pixels[4 * (64 * 5 + 5)], image.pixels[4 * (64 * 5 + 5) + 2]);
  std::free(image.pixels);
}

// The room meshes, both lamps become lights, and a few steps light the
// floor under the downlight while the ceiling above it stays dark after
// the downlight's own shot.
TEST_F(SampleModel, RoomMeshesAndSolves) {
  read(kSamples + "/room.zm");
  const int lamps = lampedInstances(model_.entities);
  mesh();
  std::vector<light *> lights = pointLights();
  ASSERT_EQ(static_cast<int>(lights.size()), lamps);
  EXPECT_EQ(solCountLightsOn(), lamps);
  std::vector<std::string> names;
  for (light *l : lights) names.push_back(solLightGetName(l));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Downlight", "Pendant", "Pendant", "Pendant",
                                             "Pendant", "Table Lamp"}));
  // Every lamp takes part in ray-traced direct light, so that zrray -sh
  // shows its shadows.
  for (light *l : lights) EXPECT_EQ(solLightGetFlag100(l), 1) << solLightGetName(l);

  solStatistics statistics{};
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_GE(statistics.patches, 300);
  // Walls, floor and ceiling face into the room.
  const vec3 centre{2.5f, 2.0f, 1.35f};
  int shell = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (!s->layer || std::strcmp(s->layer->base.name, "Walls") != 0) continue;
    ++shell;
    EXPECT_GT(s->normal.x * centre.x + s->normal.y * centre.y + s->normal.z * centre.z + s->offset,
              1.0f);
  }
  EXPECT_GE(shell, 6);

  // The brightest lights shoot first: the four pendants, each lighting the
  // ceiling above it as much as the floor below.
  for (int step = 0; step < 4; ++step) ASSERT_EQ(solIterate(), 1);
  const float pendantX = 1.25f, pendantY = 1.3f;
  const color above = incidentAt(pendantX, pendantY, false);
  const color below = incidentAt(pendantX, pendantY, true);
  EXPECT_GT(above.g, 1.0f);
  EXPECT_GT(below.g, 1.0f);
  EXPECT_EQ(solLightsShot(), 0);
  for (int step = 0; step < 2; ++step) ASSERT_EQ(solIterate(), 1);
  EXPECT_EQ(solLightsShot(), 1);
}

// The large model: about the patches asked for once meshed, two lights
// in each office.
TEST_F(SampleModel, LargeModelMeshesToAboutTheAskedPatches) {
  const std::string folder = scratchFolder("large");
  ASSERT_EQ(runSamplegen("large " + folder + " 6000"), 0);
  read(folder + "/large.zm");
  const int lamps = lampedInstances(model_.entities);
  EXPECT_EQ(lamps, 2 * blockTableFind(&model_.blocks, "Office")->referenceCount);
  mesh();
  solStatistics statistics{};
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_GT(statistics.patches, 6000 * 0.85);
  EXPECT_LT(statistics.patches, 6000 * 1.15);
  const std::vector<light *> lights = pointLights();
  EXPECT_EQ(static_cast<int>(lights.size()), lamps);
  for (light *l : lights) EXPECT_EQ(solLightGetFlag100(l), 1) << solLightGetName(l);
}

// The room is lit as a well-lit office: solved as the demo solves it, the
// table receives some 500 to 800 lx (less renders dark at the default
// brightness). The direct part alone is worked out here
// from the lamps' positions and distributions: the downlight's
// 477 cd x cos^1.5 (the 1200 lm of its file) 2.69 m up, four isotropic
// 3000 lm pendants 2.0 m up, and the table lamp's 450 lm bulb 0.42 m above
// the table top.
TEST_F(SampleModel, TableIsLitAtOfficeLevel) {
  const std::string solution = solvedSample("room") + "/room.zr";
  ASSERT_GT(solReadFile(solution.c_str(), nullptr, 0), 0) << solution << ": " << messageGetLastError();
  ASSERT_LE(solUnshotRatio(), 0.05f);

  const vec3 table{3.7f, 2.8f, 0.76f};
  // Irradiance on the table top from intensity `candela` at `at`, given the cosine there.
  auto from = [&](vec3 at, double (*candela)(double cosine)) {
    const double dx = at.x - table.x, dy = at.y - table.y, dz = at.z - table.z;
    const double distance2 = dx * dx + dy * dy + dz * dz, cosine = dz / std::sqrt(distance2);
    return candela(cosine) * cosine / distance2;
  };
  double direct = from({2.0f, 1.7f, 2.69f}, [](double c) { return 477.0 * std::pow(c, 1.5); });
  for (float x : {1.25f, 3.75f})
    for (float y : {1.3f, 2.7f})
      direct += from({x, y, 2.0f}, [](double) { return 3000.0 / (4 * 3.14159265358979); });
  direct += from({3.9f, 3.0f, 1.18f}, [](double) { return 450.0 / (4 * 3.14159265358979); });

  const color incident = incidentAt(table.x, table.y, true);
  const double lux = 0.263 * incident.r + 0.655 * incident.g + 0.082 * incident.b;
  EXPECT_GE(lux, 500.0) << "direct " << direct;
  EXPECT_LE(lux, 800.0) << "direct " << direct;
  // Light reflected from the room comes on top of the direct light.
  EXPECT_GE(lux, 0.95 * direct);
}

// Daylight by the model the solution uses (the IES daylight-availability
// formulas with the CIE clear sky), worked out here on its own: the sun's
// altitude and azimuth, its direct normal illuminance and the clear sky's
// luminance for a day, a local time and a site (radians, west positive,
// the time zone's meridian at Greenwich, no daylight saving).
struct ClearDaylight {
  double altitude = 0, azimuth = 0, directNormal = 0, zenithLuminance = 0;
  vec3 toSun{};

  ClearDaylight(int day, double localTime, double latitude, double longitude) {
    const double pi = 3.14159265358979;
    const double equationOfTime =
        0.17 * std::sin(4 * pi * (day - 80) / 373) - 0.129 * std::sin(2 * pi * (day - 8) / 355);
    const double solarTime = localTime + equationOfTime - longitude * 12 / pi;
    const double declination = 0.4093 * std::sin(2 * pi * (day - 81) / 368);
    const double hour = pi * solarTime / 12;
    altitude = std::asin(std::sin(latitude) * std::sin(declination) -
                         std::cos(latitude) * std::cos(declination) * std::cos(hour));
    azimuth = std::atan2(-std::cos(declination) * std::sin(hour),
                         -(std::cos(latitude) * std::sin(declination) +
                           std::sin(latitude) * std::cos(declination) * std::cos(hour)));
    toSun = {float(-std::cos(altitude) * std::sin(azimuth)),
             float(-std::cos(altitude) * std::cos(azimuth)), float(std::sin(altitude))};
    directNormal = 127500 * (1 + 0.034 * std::cos(2 * pi * (day - 2) / 365)) *
                   std::exp(-0.21 / std::sin(altitude));
    // Zenith luminance: the sky's horizontal illuminance times the clear
    // sky's ratio for the altitude (tabled every 5 degrees) over pi.
    const double ratio[] = {0.452, 0.44,  0.435, 0.436, 0.446, 0.464, 0.491,
                            0.530, 0.581, 0.648, 0.734, 0.844, 0.985, 1.165,
                            1.398, 1.698, 2.086, 2.591, 3.248, 3.248};
    const double at = altitude * 180 / pi / 5;
    const int below = int(at);
    const double skyHorizontal = 800 + 15500 * std::sqrt(std::sin(altitude));
    zenithLuminance =
        skyHorizontal * (ratio[below] + (ratio[below + 1] - ratio[below]) * (at - below)) / pi;
  }
  // The CIE clear sky toward the unit direction, scaled to the zenith luminance.
  double skyLuminance(double x, double y, double z) const {
    if (z <= 0) return 0;
    auto indicatrix = [](double cosine) {
      const double gamma = std::acos(std::clamp(cosine, -1.0, 1.0));
      return 10 * std::exp(-3 * gamma) + 0.45 * cosine * cosine + 0.91;
    };
    const double toZenith = indicatrix(toSun.z) * (1 - std::exp(-0.32));
    return zenithLuminance * indicatrix(x * toSun.x + y * toSun.y + z * toSun.z) *
           (1 - std::exp(-0.32 / z)) / toZenith;
  }
  // Illuminance on a vertical plane facing -y (south), by summing the sky.
  double skyOnSouthWall() const {
    const int rings = 180, steps = 360;
    const double pi = 3.14159265358979, dTheta = pi / 2 / rings, dPhi = 2 * pi / steps;
    double sum = 0;
    for (int i = 0; i < rings; ++i) {
      const double theta = (i + 0.5) * dTheta;
      for (int j = 0; j < steps; ++j) {
        const double phi = (j + 0.5) * dPhi;
        const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi);
        if (y < 0)
          sum += skyLuminance(x, y, std::cos(theta)) * -y * std::sin(theta) * dTheta * dPhi;
      }
    }
    return sum;
  }
};

// The sample under the daylight settings that doc/preparation-files.md
// gives for it (a clear noon at the March equinox, latitude 51.5): the
// sun patch on the floor behind the window receives the direct sun on a
// horizontal plane times what the glass passes, plus the sky that the
// window lets in (the window a diffuse source of the sky on its outer
// side times what the glass passes), within 10%: light reflected in the
// room and the lamps come on top.
TEST_F(SampleModel, FloorSunPatchIsTheSunThatTheGlassPassesPlusSky) {
  // The model solved holds the settings the expected light is worked out for.
  const std::string folder = solvedSample("daylight");
  const std::string text = contentsOf(folder + "/room.zm");
  const struct {
    const char *key, *value;
  } documented[] = {{"Natural light is", "On"}, {"In/Out", "In"},    {"Latitude", "51.5"},
                    {"Longitude", "0"},         {"Day", "80"},      {"Daylight Savings Time", "No"},
                    {"Local Time", "12"},       {"Time Zone", "0"}, {"Sky Cover", "0"}};
  for (const auto &setting : documented) {
    const std::string line = "\n" + std::string(setting.key) + ": " + setting.value + "\n";
    ASSERT_NE(text.find(line), std::string::npos) << setting.key;
  }
  read(folder + "/room.zm");
  attr *glass = attrTableFind(&model_.attrs, "Clear Glass");
  ASSERT_NE(glass, nullptr);
  const color &d = glass->diffuse;
  const double passed = glass->specularTransmittance * (0.263 * d.r + 0.655 * d.g + 0.082 * d.b);
  const std::string solution = folder + "/room.zr";
  ASSERT_GT(solReadFile(solution.c_str(), nullptr, 0), 0) << solution << ": " << messageGetLastError();
  ASSERT_LE(solUnshotRatio(), 0.05f);

  const double pi = 3.14159265358979;
  const ClearDaylight daylight(80, 12.0, 51.5 * pi / 180, 0.0);
  const double sun = daylight.directNormal * std::sin(daylight.altitude) * passed;
  // The floor point, and the window pane (x 1.5..3.5, z 0.9..2.1 in the
  // wall y = 0) that the ray from it toward the sun crosses.
  const double px = 2.5, py = 1.9;
  const double crossing = py / -daylight.toSun.y;
  ASSERT_GT(crossing * daylight.toSun.z, 0.9 + 0.2);
  ASSERT_LT(crossing * daylight.toSun.z, 2.1 - 0.2);
  ASSERT_NEAR(px + crossing * daylight.toSun.x, 2.5, 0.8);
  // The pane's radiance times the cosines over the squared distance,
  // summed over the pane.
  const double paneRadiance = passed * daylight.skyOnSouthWall() / pi;
  const int cells = 200;
  double sky = 0;
  for (int i = 0; i < cells; ++i)
    for (int k = 0; k < cells; ++k) {
      const double x = 1.5 + (i + 0.5) * 2.0 / cells, z = 0.9 + (k + 0.5) * 1.2 / cells;
      const double distance2 = (x - px) * (x - px) + py * py + z * z;
      sky += paneRadiance * z * py / (distance2 * distance2) * (2.0 / cells) * (1.2 / cells);
    }

  const color incident = incidentAt(float(px), float(py), true);
  const double lux = 0.263 * incident.r + 0.655 * incident.g + 0.082 * incident.b;
  RecordProperty("floor_lux", std::to_string(lux));
  RecordProperty("sun_lux", std::to_string(sun));
  RecordProperty("sky_lux", std::to_string(sky));
  EXPECT_NEAR(lux, sun + sky, 0.10 * (sun + sky)) << "sun " << sun << ", sky " << sky;
  EXPECT_GE(lux, 0.98 * (sun + sky)) << "sun " << sun << ", sky " << sky;
}

// The demo's picture: the sample solved as the demo solves it and drawn
// from its stored view at the default brightness shows the table (its
// top is not clipped away: the pixel where the table's centre projects
// is the same with textures on and off, which the textured floor behind
// it would not be, and brown) and is neither dark nor washed out.
TEST_F(SampleModel, StoredViewShowsTheTableAtTheDefaultBrightness) {
  const std::string solution = solvedSample("room") + "/room.zr";
  const std::string folder = scratchFolder("picture");
  const std::string bin = std::string(QV_TEST_BINARY_DIR) + "/bin/";
  const int width = 400, height = 300;
  const std::string size = " -x " + std::to_string(width) + " -y " + std::to_string(height);
  for (const char *options : {"", "-nt "}) {
    const QvProgramRun run =
        qvRunCommand("cd '" + folder + "' && '" + bin + "zrrender' " + options + size + " '" +
                     solution + "' " + (*options ? "plain.png" : "room.png") + " </dev/null 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
  }
  QvPeerImage picture, plain;
  ASSERT_TRUE(qvReadPeerImage("pngtopnm '" + folder + "/room.png' 2>/dev/null", picture));
  ASSERT_TRUE(qvReadPeerImage("pngtopnm '" + folder + "/plain.png' 2>/dev/null", plain));
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);

  double grey = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grey += 0.2126 * picture.at(x, y, 0) + 0.7152 * picture.at(x, y, 1) +
              0.0722 * picture.at(x, y, 2);
  grey /= double(width) * height;
  EXPECT_GE(grey, 60.0);
  EXPECT_LE(grey, 180.0);

  // Where the table's centre lands in the picture, through the stored view.
  read(kSamples + "/room.zm");
  view camera = *modelGetView(&model_);
  viewSetAspect(&camera, float(width) / height, 0);
  mat4 clip;
  ASSERT_EQ(viewClipMatrix(&camera, &clip), 1);
  const float point[4] = {3.7f, 2.8f, 0.76f, 1.0f};
  float out[4] = {};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) out[column] += point[row] * clip.m[row * 4 + column];
  ASSERT_GT(out[3], 0.0f);
  const int px = int((out[0] / out[3] + 1) / 2 * width), py = int((1 - out[1] / out[3]) / 2 * height);
  ASSERT_TRUE(px >= 0 && px < width && py >= 0 && py < height) << px << " " << py;
  const unsigned r = picture.at(px, py, 0), g = picture.at(px, py, 1), b = picture.at(px, py, 2);
  EXPECT_GT(r, g);
  EXPECT_GT(g, b);
  EXPECT_GT(r, 40u);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(double(picture.at(px, py, k)), double(plain.at(px, py, k)), 2.0)
        << "at (" << px << ", " << py << ")";
}
