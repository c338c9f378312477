// The importer as a host written after doc/plugin-host.md drives it: files
// that are no whole scene are told and never reported imported, a stop
// answered to a missing object file tells what stayed, and a scene kept in
// a content folder's Scenes finds its objects without the folder typed.
#include <cmath>
#include <fstream>

#include "importfixture.h"
#include "polygon.h"
#include "propertysheet.h"
#include "view.h"
#include "viewmatrix.h"
#include "testhost.h"

namespace {

// A unit quad of one surface.
std::string quadObject() {
  LwobBuilder file;
  file.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).surfaceNames({"Plaster"}).polygons({poly({0, 1, 2, 3}, 1)});
  return file.bytes();
}

class LwsHostTest : public ::testing::Test {
 protected:
  // The sheet run with the scene loaded and confirmed, then Import as a
  // host calls it (also when the sheet did not end with OK); Import's result.
  int import(const std::string &scenePath) {
    host_.scripts.push_back({[&](QvDialogModel &d) {
      auto &sheet = dynamic_cast<QvPropertySheet &>(d);
      sheet.Page(0).Control(1004).text = scenePath;
      sheet.Page(0).OnCommand(1004);
      sheet.Page(0).OnCommand(1029);  // the load-scene button
      sheet.Click(IDOK);
    }});
    CString name;
    int loadMode = 0;
    plugIn_.object->DoImportDlg(name, &loadMode);
    return plugIn_.object->Import(&model_, nullptr, 10);
  }
  void SetUp() override {
    ASSERT_NE(plugIn_.object, nullptr) << dlerror();
    modelInit(&model_);
  }
  void TearDown() override { modelFree(&model_); }
  int LampCount() {
    int lamps = 0;
    for (int i = 0; i < modelBlockCount(&model_); ++i) lamps += modelGetBlock(&model_, i)->socket != nullptr;
    return lamps;
  }
  // Every text told to the feedback handler, one a line.
  std::string told() const {
    std::string all;
    for (const auto &t : handler_.told) all += t.text + "\n";
    return all;
  }

  TestHost host_;
  RecordingHandler handler_;
  TempDir dir_;
  LoadedPlugIn plugIn_{"qvlws"};
  model model_;
};

}  // namespace

TEST_F(LwsHostTest, FilesThatAreNoSceneAreToldAndNotImported) {
  const struct {
    const char *name;
    std::string content;
    const char *reason;
  } cases[] = {
      {"empty.lws", "", "is empty"},
      {"picture.lws", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "does not begin with LWSC"},
  };
  for (const auto &c : cases) {
    host_.messages.clear();
    handler_.told.clear();
    const std::string path = dir_.write(c.name, c.content);
    EXPECT_EQ(import(path), 0) << c.name;
    // The reader told the reason when the sheet loaded the file ...
    EXPECT_NE(told().find(path + ": the "), std::string::npos) << told();
    EXPECT_NE(told().find(c.reason), std::string::npos) << told();
    // ... and the refused Import says so in a box naming the file.
    ASSERT_EQ(host_.messages.size(), 1u) << c.name;
    EXPECT_NE(host_.messages[0].find(path + " was not read whole"), std::string::npos) << host_.messages[0];
    EXPECT_EQ(model_.entities, nullptr) << c.name;
  }
}

// LightWave 6 and later write format 3: refused before anything is added,
// naming the format read and the file's, never one black lamp.
TEST_F(LwsHostTest, ASceneOfALaterFormatIsRefusedWithBothVersions) {
  dir_.write("Room.lwo", quadObject());
  const std::string path = dir_.write(
      "later.lws", sceneText({"LWSC", "3", "", "FirstFrame 1", "LoadObjectLayer 1 Room.lwo", "AddLight",
                              "LightName Light", "LightType 0", "LightIntensity 1.0"}));
  EXPECT_EQ(import(path), 0);
  EXPECT_TRUE(handler_.asked.empty()) << handler_.asked.front();
  EXPECT_NE(told().find(path + ": the scene is of LightWave scene format 3"), std::string::npos) << told();
  EXPECT_NE(told().find("reads format 1 only"), std::string::npos) << told();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find(path + " was not read whole"), std::string::npos) << host_.messages[0];
  EXPECT_EQ(model_.entities, nullptr);
  EXPECT_EQ(modelBlockCount(&model_), 0);
}

// Surface levels as the object format defines them (256 is 100%): a white
// surface at 50% diffuse and 50% transparency, double-sided.
TEST_F(LwsHostTest, SurfaceLevelsAndTheDoubleSidedFlag) {
  using B = LwobBuilder;
  LwobBuilder object;
  object.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
      .surfaceNames({"Glass"})
      .polygons({poly({0, 1, 2, 3}, 1)})
      .surface("Glass", B::subChunk("COLR", std::string("\xff\xff\xff\x00", 4)) +
                            B::subChunk("FLAG", B::u16(0x100)) + B::subChunk("DIFF", B::u16(0x80)) +
                            B::subChunk("TRAN", B::u16(0x80)) + B::subChunk("SPEC", B::u16(0x40)));
  dir_.write("Pane.lwo", object.bytes());
  const std::string path = dir_.write("pane.lws", sceneText({"LWSC", "1", "LoadObject Pane.lwo"}));
  ASSERT_EQ(import(path), 1) << told();
  attr *glass = modelFindAttr(&model_, "Glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_FLOAT_EQ(glass->specularTransmittance, 0.5f);
  EXPECT_FLOAT_EQ(glass->specularReflectance, 0.25f);
  EXPECT_FLOAT_EQ(glass->diffuse.r, 0.5f);
  EXPECT_FLOAT_EQ(glass->diffuse.b, 0.5f);
  block *pane = modelFindBlock(&model_, "Pane");
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->entities, nullptr);
  ASSERT_TRUE(pane->entities->flags & ENTITY_POLYGON);
  EXPECT_TRUE(pane->entities->geometry.polygon->flags & POLYGON_TWO_SIDED);
}

// A distant light (LightWave's default light) becomes no lamp: told by name.
TEST_F(LwsHostTest, ADistantLightIsToldByName) {
  dir_.write("Room.lwo", quadObject());
  const std::string path = dir_.write(
      "sunny.lws", sceneText({"LWSC", "1", "LoadObject Room.lwo", "AddLight", "LightName Sky Light",
                              "LightType 0", "AddLight", "LightName Bulb", "LightType 1"}));
  ASSERT_EQ(import(path), 1) << told();
  EXPECT_NE(told().find("The distant light Sky Light becomes no lamp"), std::string::npos) << told();
  EXPECT_EQ(told().find("Bulb"), std::string::npos) << told();
  EXPECT_EQ(LampCount(), 1);
}

// A camera pitched straight down gives the plan view that a camera a
// hundredth of a degree short of it gives, not the default view; banked
// too, and straight up as well.
TEST_F(LwsHostTest, ACameraPitchedStraightDownKeepsItsPlanView) {
  dir_.write("Room.lwo", quadObject());
  const struct {
    const char *pitch, *nearly, *bank;
  } cases[] = {{"90", "89.99", "0"}, {"90", "89.99", "25"}, {"-90", "-89.99", "25"}};
  for (const auto &c : cases) {
    const char *bank = c.bank;
    view views[2];
    const char *pitches[2] = {c.pitch, c.nearly};
    for (int k = 0; k < 2; ++k) {
      modelFree(&model_);
      modelInit(&model_);
      const std::string key = std::string("0.5 4 0.5 30 ") + pitches[k] + " " + bank + " 1 1 1";
      std::vector<std::string> lines{"LWSC", "1", "LoadObject Room.lwo", "AddLight", "LightName Bulb", "LightType 1"};
      for (const std::string &line : motionLines("CameraMotion", key.c_str(), key.c_str())) lines.push_back(line);
      lines.push_back("ZoomFactor 2");
      const std::string path = dir_.write(std::string("plan") + pitches[k] + ".lws", sceneText(lines));
      ASSERT_EQ(import(path), 1) << told();
      views[k] = *modelGetView(&model_);
    }
    const view &plan = views[0], &nearly = views[1];
    // Straight down is inclination 0, straight up 180 (held as -180).
    const float straight = c.pitch[0] == '-' ? 180.0f : 0.0f;
    EXPECT_NEAR(std::fabs(plan.inclination), straight, 1e-4) << c.pitch << " " << bank;
    EXPECT_NEAR(std::fabs(nearly.inclination), straight, 0.02) << c.pitch << " " << bank;
    EXPECT_NEAR(plan.distance, nearly.distance, 1e-3) << bank;
    EXPECT_NEAR(plan.zoom, nearly.zoom, 1e-6) << bank;
    // The same picture: world to eye alike, whichever of azimuth and twist
    // holds the turn about the line of sight.
    mat4 planToEye, nearlyToEye;
    ASSERT_TRUE(viewModelMatrix(&plan, &planToEye));
    ASSERT_TRUE(viewModelMatrix(&nearly, &nearlyToEye));
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(planToEye.m[e], nearlyToEye.m[e], 3e-3) << bank << " element " << e;
  }
}

// LightWave keeps a project's scenes in Scenes and its objects in Objects,
// and names them from the project folder: found with no folder typed. A
// missing one is asked about with a path of one separator; the stop
// answered leaves the geometry made before, and the box says how much.
TEST_F(LwsHostTest, ObjectsOfAContentFolderAndAStopThatTellsWhatStayed) {
  dir_.write("project/Objects/Room.lwo", quadObject());
  const std::string scene =
      dir_.write("project/Scenes/room.lws", sceneText({"LWSC", "1", "LoadObject Objects\\Room.lwo"}));
  ASSERT_EQ(import(scene), 1) << messageGetLastError() << told();
  block *room = modelFindBlock(&model_, "Room");
  ASSERT_NE(room, nullptr);
  EXPECT_NE(room->entities, nullptr);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();

  modelFree(&model_);
  modelInit(&model_);
  const std::string stopped = dir_.write(
      "project/Scenes/stopped.lws",
      sceneText({"LWSC", "1", "LoadObject Objects\\Room.lwo", "LoadObject Objects\\Missing.lwo"}));
  handler_.answers.push_back(QvFeedbackHandler::Stop);
  EXPECT_EQ(import(stopped), 0);
  ASSERT_EQ(handler_.asked.size(), 1u);
  EXPECT_NE(handler_.asked[0].find(dir_.path() + "/project/Objects/Missing.lwo"), std::string::npos)
      << handler_.asked[0];
  EXPECT_EQ(handler_.asked[0].find('\\'), std::string::npos) << handler_.asked[0];
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("stopped: the 1 polygons and 0 block placements made before stay"),
            std::string::npos)
      << host_.messages[0];
}
