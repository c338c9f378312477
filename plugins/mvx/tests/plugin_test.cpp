// The importer as the host sees it: loaded with dlopen, created through
// PlugInLoader, its dialog run by the test host, its Import filling a model
// and leaving the toolkit's errors in a log.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mvximportdlg.h"
#include "mvximporttest.h"
#include "view.h"

using namespace mvxtest;

namespace {

const QvDialogStep pressCancel = [](QvDialogModel &d) { d.Click(IDCANCEL); };

}  // namespace

TEST_F(MvxPlugIn, AnswersAsAnImporter) {
  EXPECT_EQ(plugIn()->InitImport(), 1);
  EXPECT_EQ(plugIn()->InitExport(), 0);
  EXPECT_STREQ(plugIn()->GetSuffixList(), "Mvx;prj");
  EXPECT_STREQ(plugIn()->GetExporterId(), "");
  EXPECT_EQ(plugIn()->GetSupportedModelType(), 1);
  EXPECT_EQ(plugIn()->m_hInstance, plugIn_.handle);
  EXPECT_EQ(plugIn()->m_flag, 1);

  int marker;
  AfxSetResourceHandle(&marker);
  const char *first = plugIn()->GetImporterId();
  EXPECT_STREQ(first, "&MVX...");
  EXPECT_EQ(plugIn()->GetImporterId(), first);
  EXPECT_EQ(AfxGetResourceHandle(), &marker);
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(moduleCatalogueKey(plugIn_.handle), "qvmvx");
}

TEST_F(MvxPlugIn, DialogFileNames) {
  struct Case {
    const char *typed;
    int result;
    const char *name;     // the name handed back
    const char *message;  // part of the message box text, or null
  };
  const Case cases[] = {
      {"  house.PRJ", 1, "house.PRJ", nullptr},
      {"house.mvx", 1, "house.mvx", nullptr},
      {"house", 2, "house", "extension"},
      {"house.3ds", 2, "house.3ds", "extension"},
      {"dir.Mvx/house", 2, "dir.Mvx/house", "extension"},
      {" \n", 2, "", "empty"},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    CString name("proposed.Mvx");
    int loadMode = -1;
    int result = importDialog({okWith([&](QvDialogModel &d) {
                                EXPECT_EQ(d.Control(IDC_MVX_FILE).text, "proposed.Mvx");
                                d.Control(IDC_MVX_FILE).text = c.typed;
                              })},
                              name, &loadMode);
    EXPECT_EQ(result, c.result) << c.typed;
    EXPECT_STREQ(name, c.name) << c.typed;
    if (c.message) {
      ASSERT_EQ(host_.messages.size(), 1u) << c.typed;
      EXPECT_NE(host_.messages[0].find(c.message), std::string::npos) << host_.messages[0];
    } else {
      EXPECT_TRUE(host_.messages.empty()) << c.typed;
      EXPECT_EQ(loadMode, 0);
    }
  }
  CString name("x.Mvx");
  EXPECT_EQ(importDialog({pressCancel}, name, nullptr), IDCANCEL);
}

TEST_F(MvxPlugIn, DialogValidation) {
  struct Case {
    int control;
    const char *value;
    bool accepted;
    const char *message;
  };
  const Case cases[] = {
      {IDC_MVX_SCALE, "0", false, "scale"},       {IDC_MVX_SCALE, "-1", false, "scale"},
      {IDC_MVX_SCALE, "0.001", true, nullptr},    {IDC_MVX_LIGHTRATIO, "0", false, "light ratio"},
      {IDC_MVX_LIGHTRATIO, "10", true, nullptr},
  };
  for (const Case &c : cases) {
    LoadedPlugIn fresh("qvmvx");  // a refused value stays in the dialog's field
    ASSERT_NE(fresh.object, nullptr);
    host_.messages.clear();
    CString name("a.Mvx");
    bool openAfterOk = false;
    int focus = 0;
    host_.scripts.push_back({[&](QvDialogModel &d) {
                               d.Control(c.control).text = c.value;
                               d.Click(IDOK);
                               openAfterOk = d.IsOpen();
                               focus = d.FocusedControl();
                             },
                             pressCancel});
    EXPECT_EQ(fresh.object->DoImportDlg(name, nullptr), c.accepted ? 1 : IDCANCEL) << c.value;
    EXPECT_EQ(openAfterOk, !c.accepted) << c.value;
    if (!c.accepted) {
      ASSERT_FALSE(host_.messages.empty()) << c.value;
      EXPECT_NE(host_.messages[0].find(c.message), std::string::npos) << host_.messages[0];
      EXPECT_EQ(focus, c.control) << c.value;
    }
  }
}

TEST(MvxPlugInFlag, FlagZeroOffersNoMerge) {
  for (int flag : {0, 1}) {
    TestHost host;
    LoadedPlugIn plugIn("qvmvx", flag);
    ASSERT_NE(plugIn.object, nullptr);
    bool enabled = true;
    host.scripts.push_back({okWith([&](QvDialogModel &d) {
      enabled = d.Control(IDC_MVX_LOADMODE).enabled;
      d.Control(IDC_MVX_FILE).text = "a.Mvx";
      if (enabled) d.Control(IDC_MVX_LOADMODE).selection = 1;
    })});
    CString name;
    int loadMode = -1;
    ASSERT_EQ(plugIn.object->DoImportDlg(name, &loadMode), 1);
    EXPECT_EQ(enabled, flag != 0);
    EXPECT_EQ(loadMode, flag != 0 ? 1 : 0);
  }
}

TEST_F(MvxPlugIn, DialogControlsProfileAndRememberedChoices) {
  host_.profile[std::string(MVX_PROFILE_SECTION) + "/BraskFile"] = "1";
  LoadedPlugIn fresh("qvmvx");
  ASSERT_NE(fresh.object, nullptr);
  std::vector<std::string> axisItems;
  bool nameEnabledInitially = true, nameEnabledForSingle = false, brask = false;
  host_.scripts.push_back({okWith([&](QvDialogModel &d) {
    brask = d.Control(IDC_MVX_BRASK).check;
    nameEnabledInitially = d.Control(IDC_MVX_LAYERNAME).enabled;
    d.Control(IDC_MVX_LAYERMODE).selection = 2;
    d.Click(IDC_MVX_LAYERMODE);
    nameEnabledForSingle = d.Control(IDC_MVX_LAYERNAME).enabled && d.Control(IDC_MVX_LAYERNAME_LABEL).enabled;
    d.Control(IDC_MVX_LAYERNAME).text = "Site";
    d.Control(IDC_MVX_MIRROR_Y).check = 1;
    d.Click(IDC_MVX_MIRROR_Y);
    axisItems = d.Control(IDC_MVX_AXES).items;
    d.Control(IDC_MVX_KEYFRAMES).check = 0;
  })});
  CString name("a.Mvx");
  ASSERT_EQ(fresh.object->DoImportDlg(name, nullptr), 1);
  EXPECT_TRUE(brask);
  EXPECT_FALSE(nameEnabledInitially);
  EXPECT_TRUE(nameEnabledForSingle);
  ASSERT_EQ(axisItems.size(), 6u);
  EXPECT_EQ(axisItems[0], "X, -Y, Z");
  EXPECT_EQ(axisItems[4], "Z, X, -Y");
  EXPECT_EQ(host_.profile[std::string(MVX_PROFILE_SECTION) + "/ImportKeyframe"], "0");
  EXPECT_EQ(host_.profile[std::string(MVX_PROFILE_SECTION) + "/BraskFile"], "1");

  // The dialog object keeps its fields for the next run.
  std::string layerName;
  int layerMode = -1;
  host_.scripts.push_back({[&](QvDialogModel &d) {
    layerName = d.Control(IDC_MVX_LAYERNAME).text;
    layerMode = d.Control(IDC_MVX_LAYERMODE).selection;
    d.Click(IDCANCEL);
  }});
  fresh.object->DoImportDlg(name, nullptr);
  EXPECT_EQ(layerName, "Site");
  EXPECT_EQ(layerMode, 2);
}

TEST_F(MvxPlugIn, DialogChoicesReachTheImport) {
  std::string path = dir_.write("Lobby.prj", meshFile({square("tile").bytes()}));
  // Single block with no name: the file's base name; single layer named; mirrored x.
  ASSERT_EQ(dialogAndImport(path, [](QvDialogModel &d) {
              d.Control(IDC_MVX_BLOCKMODE).selection = 1;
              d.Control(IDC_MVX_LAYERMODE).selection = 2;
              d.Control(IDC_MVX_LAYERNAME).text = "Site";
              d.Control(IDC_MVX_MIRROR_X).check = 1;
              d.Control(IDC_MVX_KEYFRAMES).check = 0;
              d.Control(IDC_MVX_UNITS).selection = 1;  // cm
            }),
            1)
      << messageGetLastError();
  block *lobby = modelFindBlock(&scene_, "Lobby");
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(instancesOf(scene_, lobby).size(), 1u);
  std::vector<polygon *> faces = polygonsOf(scene_, lobby);
  ASSERT_EQ(faces.size(), 2u);
  for (polygon *p : faces) {
    EXPECT_NEAR(p->plane[2], 1.0f, 1e-6);  // mirrored and reversed: still facing +z
    for (int i = 0; i < 3; i++) EXPECT_LE(polygonVertices(p)[i].x, 0.0f);
    EXPECT_GE(polygonVertices(p)[1].x, -0.01f - 1e-6);  // centimetres to metres
  }
  EXPECT_NE(modelFindLayer(&scene_, "Site"), nullptr);

  // A base name longer than 127 bytes is cut to 127.
  std::string longName(140, 'n');
  std::string longPath = dir_.write(longName + ".Mvx", meshFile({square("tile").bytes()}));
  ASSERT_EQ(dialogAndImport(longPath, [](QvDialogModel &d) { d.Control(IDC_MVX_BLOCKMODE).selection = 1; }), 1)
      << messageGetLastError();
  EXPECT_NE(modelFindBlock(&scene_, std::string(127, 'n').c_str()), nullptr);
}

// The log is one file of the temporary folder, replaced by each import
// that leaves one, and names the chunk and byte of each error.
TEST_F(MvxPlugIn, ToolkitErrorsGoToOneLogInTheTemporaryFolder) {
  TempDir tmp;
  const char *saved = std::getenv("TMPDIR");
  std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  // A planted link under the old fixed name is not followed.
  std::string victim = tmp.path() + "/victim";
  std::ofstream(victim) << "keep";
  symlink(victim.c_str(), (tmp.path() + "/MvxError.log").c_str());

  Mesh m = square("tile");
  m.faces.push_back({0, 1, 40, 7});  // a damaged face: recorded, skipped
  std::string path = dir_.write("damaged.Mvx", meshFile({m.bytes()}));
  EXPECT_EQ(dialogAndImport(path, [](QvDialogModel &) {}), 1) << messageGetLastError();
  if (saved)
    setenv("TMPDIR", savedValue.c_str(), 1);
  else
    unsetenv("TMPDIR");

  ASSERT_EQ(host_.messages.size(), 1u);
  const std::string &text = host_.messages[0];
  const std::string log = tmp.path() + "/MvxError.log";
  ASSERT_NE(text.find(log), std::string::npos) << text;
  struct stat info;
  ASSERT_EQ(lstat(log.c_str(), &info), 0) << log;
  EXPECT_TRUE(S_ISREG(info.st_mode));
  std::stringstream written;
  written << std::ifstream(log).rdbuf();
  EXPECT_NE(written.str().find("ERR_"), std::string::npos) << written.str();
  EXPECT_NE(written.str().find(" at byte "), std::string::npos) << written.str();
  EXPECT_NE(written.str().find("object tile"), std::string::npos) << written.str();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()),
                          std::filesystem::directory_iterator()),
            2) << "the victim and the one log";
  std::stringstream kept;
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "keep");

  // A clean import writes no log and shows nothing.
  host_.messages.clear();
  EXPECT_EQ(dialogAndImport(dir_.write("clean.Mvx", meshFile({square("tile").bytes()})), [](QvDialogModel &) {}), 1);
  EXPECT_TRUE(host_.messages.empty());
}

// Files of another kind under a mesh file's name are refused, say so, keep
// the host's scene, and leave no log of what their bytes looked like.
TEST_F(MvxPlugIn, FilesThatAreNotMeshFilesAreRefused) {
  TempDir tmp;
  const char *saved = std::getenv("TMPDIR");
  std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  struct Case {
    const char *name;
    Bytes content;
  };
  const Case cases[] = {
      {"renamed obj", Bytes().raw("# exported\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")},
      {"empty", Bytes()},
      {"shorter than a chunk head", Bytes().u8(0x4d).u8(0x4d).u8(3)},
      {"a chunk of another tag", chunk(0x1234, Bytes().u32(7))},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    messageClearError();
    ASSERT_NE(modelAddLayer(&scene_, "kept"), nullptr);
    const std::string path = dir_.write("house.Mvx", c.content);
    errno = ENOENT;  // left by an earlier call that failed and did not matter
    EXPECT_EQ(dialogAndImport(path, [](QvDialogModel &) {}), 0) << c.name;
    const std::string error = messageGetLastError();
    EXPECT_NE(error.find("not a mesh file"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    // Nothing failed in the system: no system text follows.
    EXPECT_EQ(error.back(), '.') << c.name << ": " << error;
    // The host's user is told the same in one box.
    ASSERT_EQ(host_.messages.size(), 1u) << c.name;
    EXPECT_NE(host_.messages[0].find(error), std::string::npos) << c.name << ": " << host_.messages[0];
    EXPECT_NE(modelFindLayer(&scene_, "kept"), nullptr) << c.name;
  }
  if (saved)
    setenv("TMPDIR", savedValue.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // Nothing was left in the temporary folder.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // The three kinds of mesh file are not taken for another kind, even empty.
  for (int root : {0x4D4D, 0xC23D, 0x3DAA}) {
    messageClearError();
    dialogAndImport(dir_.write("kinds.Mvx", chunk(root, Bytes())), [](QvDialogModel &) {});
    EXPECT_EQ(std::string(messageGetLastError()).find("not a mesh file"), std::string::npos) << root;
  }
}

// The camera of the current viewport as the host gets it: a lens too short
// for a view is told with its field; clip planes never cut the model away,
// and stay the file's rule (target distance -/+ model size) where it does not.
TEST_F(MvxPlugIn, TheViewportCameraKeepsTheModelInSight) {
  // A 4 x 3 m room, 2.5 m high.
  Mesh room;
  room.name = "room";
  room.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 2.5f}, {4, 0, 2.5f}, {4, 3, 2.5f}, {0, 3, 2.5f}};
  room.faces = {{0, 2, 1, 7}, {0, 3, 2, 7}, {4, 5, 6, 7}, {4, 6, 7, 7}};
  auto camera = [](Point at, Point target, float lens) {
    return chunk(0x4000, Bytes().str("cam"),
                 {chunk(0x4700, point(at[0], at[1], at[2]).add(point(target[0], target[1], target[2])).f32(0).f32(lens))});
  };
  Bytes entry;
  for (int v : {0, 0, 0, 0, 0, 0, 0xFFFF}) entry.u16(v);
  entry.f32(1).add(point(0, 0, 0)).f32(0).f32(0).raw("cam").u8(0);
  for (int i = 4; i < 11; i++) entry.u8(0);
  Bytes layout;
  for (int i = 0; i < 7; i++) layout.u16(0);
  const Bytes viewport = chunk(0x7001, layout, {chunk(0x7011, entry)});
  const float size = std::sqrt(4.0f * 4 + 3 * 3 + 2.5f * 2.5f);
  const float kDegree = 3.14159265f / 180;
  struct Case {
    const char *name;
    Point at, target;
    float lens;
    float nearMin, nearMax, farMin, farMax;  // the clip planes expected
    float zoom;
    const char *told;  // part of the warning, or null
  };
  const Case cases[] = {
      // Inside the room, aimed 50 m away through a window: the rule's near
      // plane (50 - size) would lie beyond every wall.
      {"aimed through a window", {0.5f, 1.5f, 1.6f}, {50.5f, 1.5f, 1.6f}, 48, 1e-4f, 1.0f,
       std::sqrt(3.5f * 3.5f + 1.5f * 1.5f + 1.6f * 1.6f), 1e9f, 1 / std::tan(25 * kDegree), nullptr},
      // Outside, aimed at the room: the rule cuts nothing and stays.
      {"outside, aimed at the room", {2, -10, 1.25f}, {2, 1.5f, 1.25f}, 48, 11.5f - size, 11.5f - size,
       11.5f + size, 11.5f + size, 1 / std::tan(25 * kDegree), nullptr},
      // 2400 / 10 = 240 degrees: the default 60-degree field stays, told.
      {"a 10 mm lens", {2, -10, 1.25f}, {2, 1.5f, 1.25f}, 10, 11.5f - size, 11.5f - size, 11.5f + size,
       11.5f + size, 1 / std::tan(30 * kDegree), "The camera cam has a lens of 10 mm, a field of view of 240 degrees"},
  };
  for (const Case &c : cases) {
    ToldMessages told;
    modelFree(&scene_);
    modelInit(&scene_);
    const std::string path = dir_.write("room.Mvx", meshFile({room.bytes(), camera(c.at, c.target, c.lens), viewport}));
    ASSERT_EQ(dialogAndImport(path, [](QvDialogModel &d) { d.Control(IDC_MVX_KEYFRAMES).check = 0; }), 1)
        << c.name << ": " << messageGetLastError();
    const view *v = modelGetView(&scene_);
    EXPECT_GE(v->nearClip, c.nearMin * 0.9999f) << c.name;
    EXPECT_LE(v->nearClip, c.nearMax * 1.0001f) << c.name;
    EXPECT_GE(v->farClip, c.farMin * 0.9999f) << c.name;
    EXPECT_LE(v->farClip, c.farMax * 1.0001f) << c.name;
    EXPECT_NEAR(v->zoom, c.zoom, 1e-4) << c.name;
    if (c.told) {
      EXPECT_NE(told.text().find(c.told), std::string::npos) << c.name << ": " << told.text();
      EXPECT_NE(told.text().find("keeps its field of 60 degrees"), std::string::npos) << told.text();
    } else {
      EXPECT_EQ(told.text().find("lens"), std::string::npos) << c.name << ": " << told.text();
    }
  }
}
