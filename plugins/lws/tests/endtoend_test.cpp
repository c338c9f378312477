// The importer as the host runs it: loaded from lib/, its options sheet run
// by the test host's script, the scene imported, written as a preparation
// file that reads back to the same text, and solved by zrrad.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "importfixture.h"
#include "lamptable.h"
#include "lid.h"
#include "lwscene.h"
#include "picturecheck.h"
#include "prepfile.h"
#include "propertysheet.h"
#include "testhost.h"

namespace {

using B = LwobBuilder;

// A closed box from (0, 0, 0) to size, its six faces as quads of one surface.
std::string boxObject(const std::string &surface, const std::string &subChunks, float sx, float sy, float sz) {
  // By the right-hand rule all six quads have normals pointing into the box, so a change to one
  // winding has to be made to the others as well.
  LwobBuilder file;
  file.points({{0, 0, 0}, {sx, 0, 0}, {sx, sy, 0}, {0, sy, 0}, {0, 0, sz}, {sx, 0, sz}, {sx, sy, sz}, {0, sy, sz}})
      .surfaceNames({surface})
      .polygons({poly({0, 1, 2, 3}, 1), poly({4, 7, 6, 5}, 1), poly({0, 4, 5, 1}, 1), poly({3, 2, 6, 7}, 1),
                 poly({0, 3, 7, 4}, 1), poly({1, 5, 6, 2}, 1)})
      .surface(surface, subChunks);
  return file.bytes();
}

// A file that cannot be opened gives an empty string, so the checks for non-empty output also
// catch a missing file.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the command through the shell with its output discarded. The result is its exit status, or
// -1 when it did not end by a normal exit.
int runProgram(const std::string &command) {
  int raw = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Follows one scene through the whole chain, each stage feeding the next: the files in the
// temporary folder, the options sheet, the model, the preparation file, the solution and the
// picture. The ASSERT checks guard results that later lines dereference or depend on.
TEST(EndToEndTest, ImportWriteReadAndSolve) {
  TestHost host;
  RecordingHandler handler;
  TempDir dir;
  // The length 4 is passed explicitly because the colour ends in a zero byte, which would
  // otherwise cut the string short.
  dir.write("Room.lwo", boxObject("Room-Room Plaster", B::subChunk("COLR", std::string("\xc0\xc0\xc0\x00", 4)), 6, 3, 6));
  dir.write("Table.lwo", boxObject("Room-Table Oak.001", B::subChunk("COLR", std::string("\x90\x60\x30\x00", 4)) +
                                                             B::subChunk("SPEC", B::u16(20)), 1, 0.8f, 1));
  // The order of these lines matters, since each motion block is meant for the item added just
  // before it. Table.lwo is loaded twice at different places to produce two instances.
  std::vector<std::string> lines{"LWSC", "1", "LoadObject Room.lwo"};
  auto add = [&](const std::vector<std::string> &more) { lines.insert(lines.end(), more.begin(), more.end()); };
  add({"LoadObject Table.lwo"});
  add(motionLines("ObjectMotion", "1 0 1 0 0 0 1 1 1", "1 0 1 0 0 0 1 1 1"));
  add({"LoadObject Table.lwo"});
  add(motionLines("ObjectMotion", "4 0 4 45 0 0 1 1 1", "4 0 4 45 0 0 1 1 1"));
  add({"AddLight", "LightName Bulb", "LightColor 255 240 220", "LgtIntensity 1", "LightType 1"});
  add(motionLines("LightMotion", "3 2.5 3 0 0 0 1 1 1", "3 2.5 3 0 0 0 1 1 1"));
  add({"AddLight", "LightName Spot", "LightColor 255 255 255", "LgtIntensity 0.8", "LightType 2",
       "ConeAngle 30", "EdgeAngle 10", "TargetObject 2"});
  add(motionLines("LightMotion", "5 2.8 1 0 0 0 1 1 1", "5 2.8 1 0 0 0 1 1 1"));
  add({"AddLight", "LightName Strip", "LightColor 255 255 255", "LgtIntensity 0.5", "LightType 3"});
  add(motionLines("LightMotion", "1 2.9 5 0 0 0 1 1 1", "1 2.9 5 0 0 0 1 1 1"));
  add(motionLines("CameraMotion", "0.5 1.6 0.5 45 10 0 1 1 1", "0.5 1.6 0.5 45 10 0 1 1 1"));
  add({"ZoomFactor 3.2", "BackdropColor 20 40 60"});
  const std::string scenePath = dir.write("room.lws", sceneText(lines));

  LoadedPlugIn plugIn("qvlws");
  ASSERT_NE(plugIn.object, nullptr) << dlerror();
  // The script is queued before DoImportDlg is called, because that call returns only after the
  // sheet has closed. Setting a control's text does not notify the page, so each entry is followed
  // by its OnCommand.
  host.scripts.push_back({[&](QvDialogModel &d) {
    auto &sheet = dynamic_cast<QvPropertySheet &>(d);
    QvPropertyPage &general = sheet.Page(0);
    general.Control(1004).text = scenePath;
    general.OnCommand(1004);
    general.Control(1015).text = dir.path();
    general.OnCommand(1015);
    sheet.Click(IDOK);
  }});
  CString name;
  // Starts at a value the importer should not return, so the 0 expected below proves that it was
  // written.
  int loadMode = -1;
  ASSERT_EQ(plugIn.object->DoImportDlg(name, &loadMode), IDOK);
  EXPECT_STREQ(name, scenePath.c_str());
  EXPECT_EQ(loadMode, 0);

  model m;
  modelInit(&m);
  ASSERT_EQ(plugIn.object->Import(&m, nullptr, 10), 1);
  // The message after << is evaluated only on failure, when the list has a first element to show.
  EXPECT_TRUE(handler.all().empty()) << handler.all().front();
  // The surfaces "Room-Room Plaster" and "Room-Table Oak.001" are expected under these short
  // names, without the leading part and the numeric ending.
  EXPECT_NE(modelFindAttr(&m, "Plaster"), nullptr);
  EXPECT_NE(modelFindAttr(&m, "Oak"), nullptr);
  block *table = modelFindBlock(&m, "Table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->referenceCount, 2);  // two instances share the block
  lamp *strip = modelFindLamp(&m, "Strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(lidGetKind(&strip->distribution), 3);  // from linelws.ies beside the plug-in

  // Written again over itself (the file names its own path): the same bytes.
  const std::string first = dir.path() + "/room.zm";
  ASSERT_EQ(modelWriteAscii(first.c_str(), &m, nullptr, 0), 1);
  // The text has to be taken now, because the second write goes to the same path.
  const std::string written = readFile(first);
  model back;
  modelInit(&back);
  ASSERT_EQ(modelReadAscii(first.c_str(), &back, 0, nullptr, 0), 1);
  ASSERT_EQ(modelWriteAscii(first.c_str(), &back, nullptr, 0), 1);
  EXPECT_EQ(readFile(first), written);
  modelFree(&back);
  modelFree(&m);

  // The solver reads the file as last written, so it works on the text that has been through a
  // read and a second write.
  const std::string zrrad = std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad";
  EXPECT_EQ(runProgram(zrrad + " -nr -term 30 -o " + dir.path() + "/room.zr " + first), 0);
  EXPECT_FALSE(readFile(dir.path() + "/room.zr").empty());

  // The solution drawn from the scene's camera is lit, not one flat colour.
  const std::string zrrender = std::string(QV_TEST_BINARY_DIR) + "/bin/zrrender";
  EXPECT_EQ(runProgram(zrrender + " -x 160 -y 120 " + dir.path() + "/room.zr " + dir.path() + "/room.png"), 0);
  // The threshold only separates a shaded picture from a blank or flat one; it does not check the
  // solution's values.
  EXPECT_GT(pictureColourCount(dir.path() + "/room.png"), 10u);
}

// Cancelling must still hand back what was chosen in the sheet, so the name and mode passed in
// start with other values than those expected.
TEST(EndToEndTest, CancelledSheetHandsBackNameAndMode) {
  TestHost host;
  RecordingHandler handler;
  TempDir dir;
  // A header without items is enough, since this test never imports the scene.
  const std::string scenePath = dir.write("empty.lws", "LWSC\n1\n");
  LoadedPlugIn plugIn("qvlws");
  ASSERT_NE(plugIn.object, nullptr) << dlerror();
  host.scripts.push_back({[&](QvDialogModel &d) {
    auto &sheet = dynamic_cast<QvPropertySheet &>(d);
    sheet.Page(0).Control(1004).text = scenePath;
    sheet.Page(0).OnCommand(1004);
    sheet.Page(0).OnCommand(1029);  // the load-scene button
    sheet.Click(IDCANCEL);
  }});
  CString name = "proposed.lws";
  int loadMode = -1;
  EXPECT_EQ(plugIn.object->DoImportDlg(name, &loadMode), IDCANCEL);
  EXPECT_STREQ(name, scenePath.c_str());
  EXPECT_EQ(loadMode, 0);
  // Checks that the resource handle the host recorded while the sheet was up is the plug-in's own.
  EXPECT_EQ(host.resourceWhileModal.back(), plugIn.handle);
}

}  // namespace
