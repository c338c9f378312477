// The scene object: reading a scene as a whole, duplicate numbering,
// resetting between scenes, failing item readers, and the option defaults.
#include <filesystem>
#include <fstream>

#include "lwsfixture.h"

namespace {

// Names are compared without regard to case, so Box, box and BOX form one group of three. Each
// keeps its own spelling and gets its number by its place among the items, while Lamp and Chair
// occur once and stay without a number.
TEST(SceneTest, DuplicateNamesAreNumberedInListOrder) {
  RecordingHandler handler;
  TestScene scene;
  ASSERT_EQ(scene.Read(sceneText({"LWSC", "1", "LoadObject Box.lwo", "AddLight",
                                  "LightName Lamp", "LoadObject a\\box.lwo", "AddNullObject BOX",
                                  "LoadObject Chair.lwo"})),
            1);
  std::vector<std::string> names;
  for (auto &item : scene.items) names.push_back(item->UniqueName());
  EXPECT_EQ(names, (std::vector<std::string>{"Box (1)", "Lamp", "box (2)", "BOX (3)", "Chair"}));
}

TEST(SceneTest, SecondSceneLeavesNothingOfTheFirst) {
  RecordingHandler handler;
  TestScene scene;
  ASSERT_EQ(scene.Read(sceneText({"LWSC", "1", "LoadObject Box.lwo", "AddLight", "ParentObject 1",
                                  "CameraMotion (unnamed)", "9 1", "5 5 5 0 0 0 1 1 1",
                                  "0 0 0 0 0", "EndBehavior 1", "ZoomFactor 2",
                                  "BackdropColor 255 255 255"})),
            1);
  // The pointer refers to an item of the first scene, which the second read destroys. The tables
  // and sunLight are filled by hand, so that a table left uncleared would hold a dangling pointer
  // and fail below.
  LWItem *first = scene.item(0);
  scene.equalItems[first] = first;
  scene.surfaces[nullptr] = std::make_unique<LWSurface>();
  scene.sunLight = scene.light(1);
  ASSERT_EQ(scene.Read(sceneText({"LWSC", "1", "AddLight"})), 1);
  EXPECT_EQ(scene.items.size(), 1u);
  EXPECT_TRUE(scene.equalItems.empty());
  EXPECT_TRUE(scene.surfaces.empty());
  EXPECT_EQ(scene.sunLight, nullptr);
  EXPECT_FLOAT_EQ(scene.motion[0], 0.0f);
  // Besides the lists, the camera and backdrop values must return to their defaults, since the
  // second scene does not set them.
  EXPECT_FLOAT_EQ(scene.zoomFactor, 1.73205f);
  EXPECT_FLOAT_EQ(scene.backdropColor[0], 0.0f);
  EXPECT_EQ(scene.parentItem, nullptr);
}

TEST(SceneTest, FailingLightBlockLeavesNoLight) {
  RecordingHandler handler;
  TestScene scene;
  // The light block is already open when the bad value stops the read. The unfinished light must
  // be gone, while the object that was completed before it stays.
  EXPECT_EQ(scene.Read(sceneText({"LWSC", "1", "LoadObject a.lwo", "AddLight", "LightType x"}),
                       LWSceneFile::errorStop),
            0);
  ASSERT_EQ(scene.items.size(), 1u);
  EXPECT_EQ(scene.item(0)->Kind(), LWItem::kindObject);
}

TEST(SceneTest, ObjectWithoutName) {
  RecordingHandler handler;
  TestScene scene;
  // A missing name is asked about, and going on keeps the unnamed object, so two items remain.
  EXPECT_EQ(scene.Read(sceneText({"LWSC", "1", "LoadObject", "AddLight"})), 1);
  EXPECT_EQ(handler.asked, (std::vector<std::string>{lwsText(20006)}));
  EXPECT_EQ(scene.items.size(), 2u);
  handler.answers = {0};
  // Blanks after the keyword count as no name. With answer 0 the read stops, and neither the null
  // object nor the items of the previous read are left.
  EXPECT_EQ(scene.Read(sceneText({"LWSC", "1", "AddNullObject   ", "AddLight"})), 0);
  EXPECT_TRUE(scene.items.empty());
}

TEST(SceneTest, OptionDefaults) {
  TestScene scene;
  const LWImportOptions &o = scene.m_options;
  EXPECT_EQ(o.blockMode, 0);
  EXPECT_STREQ(o.axisText, "xzy");
  EXPECT_FLOAT_EQ(o.lightDistance, 2.5f);
  EXPECT_FLOAT_EQ(o.lightRatio, 12000.0f);
  EXPECT_EQ(o.lightMode, 0);
  EXPECT_EQ(o.relativeTexturePaths, 1);
  EXPECT_FLOAT_EQ(o.importScale, 1.0f);
  EXPECT_EQ(o.errorMode, LWSceneFile::errorAsk);
  EXPECT_EQ(o.units, 3);
  EXPECT_EQ(o.useFalloff, 1);
  EXPECT_EQ(scene.version, 1);
  EXPECT_EQ(scene.threshold, 4);
  EXPECT_EQ(scene.sunLight, nullptr);
  // The scene is itself an item and stands for the camera, so it has a kind of its own.
  EXPECT_EQ(scene.Kind(), LWItem::kindCamera);
}

}  // namespace

namespace {

// Inputs that once broke the reader (fuzz/regress/lws) read to an end.
TEST(SceneTest, FuzzRegressionInputs) {
  const std::filesystem::path folder =
      std::filesystem::path(QV_TEST_SOURCE_DIR) / "fuzz" / "regress" / "lws";
  // The assertion comes before the loop because directory_iterator throws when the folder does not
  // exist.
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  RecordingHandler handler;
  int inputs = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    ++inputs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int mode : {0, 1, 2}) {
      TestScene scene;
      // The result is ignored, as either is fine for a broken file: the read must come to an end
      // and leave the depth at 0.
      scene.Read(bytes, mode);
      mat4 m;
      // World matrices are worked out for whatever items were left, so that the links between them
      // are followed as well.
      for (auto &item : scene.items) item->WorldMatrix(&m);
      EXPECT_EQ(keywordParseDepth(), 0) << entry.path();
    }
  }
  // Without this count an empty folder would pass with nothing tested.
  EXPECT_GT(inputs, 0) << "nothing in " << folder;
}

}  // namespace
