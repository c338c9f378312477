// The sample models: the committed room is what samplegen writes today, it
// reads and writes back unchanged, its photometric file and texture load,
// and it meshes and solves with both of its lamps; the generated large
// model meshes to about the patch count asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "prepfile.h"
#include "qvmessage.h"
#include "setup.h"
#include "solapi.h"
#include "surflist.h"
#include "texturetable.h"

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
  EXPECT_NE(run.output.find("5 steps"), std::string::npos) << run.output;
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
      {"hall " + folder, 1},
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
  EXPECT_EQ(lampedInstances(model_.entities), 2);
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
  attr *glass = attrTableFind(&model_.attrs, "Clear Glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_GT(glass->specularTransmittance, 0.5f);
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
  EXPECT_EQ(names, (std::vector<std::string>{"Downlight", "Table Lamp"}));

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

  // The brightest light shoots first: the downlight.
  ASSERT_EQ(solIterate(), 1);
  const float downlightX = 2.0f, downlightY = 1.7f;
  color floor = incidentAt(downlightX, downlightY, true);
  color ceiling = incidentAt(downlightX, downlightY, false);
  EXPECT_GT(floor.g, 1.0f);
  EXPECT_EQ(ceiling.g, 0.0f);
  for (int step = 0; step < 4; ++step) ASSERT_EQ(solIterate(), 1);
  EXPECT_EQ(solLightsShot(), 1);
  EXPECT_GT(incidentAt(downlightX, downlightY, false).g, 0.0f);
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
  EXPECT_EQ(static_cast<int>(pointLights().size()), lamps);
}
