// The importer as a host written after doc/plugin-host.md drives it: files
// that are no whole scene are told and never reported imported, a stop
// answered to a missing object file tells what stayed, and a scene kept in
// a content folder's Scenes finds its objects without the folder typed.
#include <fstream>

#include "importfixture.h"
#include "propertysheet.h"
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
