// The VRML exporter plug-in through the test host: its answers to the host,
// the typed lists and axis orders of its dialogs, the questions of its main
// dialog, and exports of the solved sample read back by Coin3D beside
// zrvrml's world of the same solution.
#include <sys/stat.h>

#include <memory>

#include "pathlist.h"
#include "qvmessage.h"
#include "testhost.h"
#include "texture.h"
#include "texturetable.h"
#include "vrmlplugin.h"
#include "zrvrml_fixture.h"

using namespace zrvrmlfix;

namespace {

// The test host, answering Yes/No questions from a queue (Yes when it is empty).
class AnsweringHost : public TestHost {
 public:
  int MessageBox(const char *text, unsigned style) override {
    TestHost::MessageBox(text, style);
    styles.push_back(style);
    if ((style & 0xf) != MB_YESNO) return IDOK;
    if (answers.empty()) return IDYES;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<unsigned> styles;
  std::deque<int> answers;
};

std::vector<float> progressSeen;
void recordProgress(float fraction) { progressSeen.push_back(fraction); }

// Every message box's text, joined for failure output.
std::string joined(const std::vector<std::string> &texts) {
  std::string all;
  for (const std::string &t : texts) all += "[" + t + "]";
  return all;
}

constexpr const char *kIntegersRefused =
    "The field must hold at most 31 integers of at most 1024, separated by commas.";
constexpr const char *kNumbersRefused = "The field must hold numbers separated by commas.";
constexpr const char *kNoUrlWarning =
    "Warning: textures referenced by absolute paths cannot be fetched by a remote browser. Search the output "
    "for 'Texture2' to change them.";

class VrmlPlugInTest : public VrmlWorldTest {
 protected:
  QvPlugInTransVrml *vrml() { return static_cast<QvPlugInTransVrml *>(plugIn_.object); }
  CvrmlDlg &dialog() { return *vrml()->m_dlg; }

  AnsweringHost host_;
  LoadedPlugIn plugIn_{"qvvrml"};
};

}  // namespace

TEST_F(VrmlPlugInTest, AnswersAsAnExporterWithTheSamePointers) {
  ASSERT_NE(vrml(), nullptr);
  EXPECT_EQ(vrml()->InitExport(), 1);
  EXPECT_EQ(vrml()->InitImport(), 0);
  const HINSTANCE before = AfxGetResourceHandle();
  const char *id = vrml()->GetExporterId();
  const char *suffixes = vrml()->GetSuffixList();
  EXPECT_STREQ(id, "&Vrml...");
  EXPECT_STREQ(suffixes, "wrl");
  EXPECT_EQ(vrml()->GetExporterId(), id);
  EXPECT_EQ(vrml()->GetSuffixList(), suffixes);
  EXPECT_EQ(AfxGetResourceHandle(), before);
}

TEST_F(VrmlPlugInTest, LodDialogReadsAndShowsItsLists) {
  ASSERT_NE(vrml(), nullptr);
  struct Case {
    const char *breaks, *distances, *minLevel;
    std::string refusal;            // empty: accepted
    std::vector<int> keptBreaks;    // after the dialog
    std::vector<float> keptDistances;
    const char *shownBreaks, *shownDistances;  // on the next opening
  };
  const std::string range = "Please enter a number from 0 to 100.";
  // A level of the tree per count: 31 counts and the final 2 are the most.
  std::string longest = "1";
  for (int i = 1; i < 31; ++i) longest += ",1";
  const std::string tooLong = longest + ",1";
  std::vector<int> longestKept(31, 1);
  longestKept.push_back(2);
  const Case cases[] = {
      {longest.c_str(), "", "0", "", longestKept, {}, longest.c_str(), ""},
      {tooLong.c_str(), "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"4,1025", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"1024", "", "0", "", {1024, 2}, {}, "1024", ""},
      {"4,3", "", "0", "", {4, 3, 2}, {}, "4,3", ""},
      {"", "10, 40", "3", "", {2}, {10, 40}, "", "10,40"},
      {" 5 , 6", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"5, 6 ", "2.5", "0", "", {5, 6, 2}, {2.5f}, "5,6", "2.5"},
      {"4;3", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"4,,3", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"4,", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"x", "", "0", kIntegersRefused, {2}, {}, "", ""},
      {"", "10 40", "0", kNumbersRefused, {2}, {}, "", ""},
      {"", "10,", "0", kNumbersRefused, {2}, {}, "", ""},
      {"", "1e999", "0", kNumbersRefused, {2}, {}, "", ""},
      {"", "", "101", range, {2}, {}, "", ""},
  };
  for (const Case &c : cases) {
    const std::string name = std::string("breaks '") + c.breaks + "' distances '" + c.distances + "'";
    CvrmlLodDlg &lod = dialog().m_lod;
    lod.m_breaks = {2};
    lod.m_distances.clear();
    lod.m_minLevel = 0;
    host_.messages.clear();
    host_.scripts.push_back({[&](QvDialogModel &d) {
      d.Control(IDC_VRML_BREAKS).text = c.breaks;
      d.Control(IDC_VRML_DISTANCES).text = c.distances;
      d.Control(IDC_VRML_MINLEVEL).text = c.minLevel;
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    EXPECT_EQ(lod.DoModal(), c.refusal.empty() ? IDOK : IDCANCEL) << name;
    EXPECT_EQ(host_.messages, c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal})
        << name;
    EXPECT_EQ(lod.m_breaks, c.keptBreaks) << name;
    EXPECT_EQ(lod.m_distances, c.keptDistances) << name;
    std::string shown[2];
    host_.scripts.push_back({[&](QvDialogModel &d) {
      shown[0] = d.Control(IDC_VRML_BREAKS).text;
      shown[1] = d.Control(IDC_VRML_DISTANCES).text;
      d.Click(IDCANCEL);
    }});
    lod.DoModal();
    EXPECT_EQ(shown[0], c.shownBreaks) << name;
    EXPECT_EQ(shown[1], c.shownDistances) << name;
  }
}

TEST_F(VrmlPlugInTest, ScaleDialogOrdersAxesAndUnits) {
  ASSERT_NE(vrml(), nullptr);
  CvrmlScaleDlg &scale = dialog().m_scaleDlg;
  std::vector<std::string> labels, plainLabels;
  int selected = -1;
  host_.scripts.push_back({[&](QvDialogModel &d) {
    // A new dialog has z mirrored, so that the order it selects turns
    // without mirroring (see DefaultAxesTurnTheRoomWithoutMirroringIt).
    labels = d.Control(IDC_VRML_AXES).items;
    selected = d.Control(IDC_VRML_AXES).selection;
    d.Control(IDC_VRML_MIRROR_Z).check = 0;
    d.Click(IDC_VRML_MIRROR_Z);
    plainLabels = d.Control(IDC_VRML_AXES).items;
    d.Control(IDC_VRML_MIRROR_Z).check = 1;
    d.Click(IDC_VRML_MIRROR_Z);
    d.Control(IDC_VRML_UNITS).selection = 3;  // kilometres
    d.Click(IDOK);
  }});
  EXPECT_EQ(scale.DoModal(), IDOK);
  EXPECT_EQ(plainLabels, (std::vector<std::string>{"x,y,z", "x,z,y", "y,z,x", "y,x,z", "z,x,y", "z,y,x"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"x,y,-z", "x,-z,y", "y,-z,x", "y,x,-z", "-z,x,y", "-z,y,x"}));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(scale.AxisText(), "x-zy");
  EXPECT_EQ(scale.UnitCode(), 11);

  struct Case { int order, mx, my, mz; const char *text; };
  const Case cases[] = {{0, 0, 0, 0, "xyz"}, {2, 1, 0, 0, "yz-x"}, {5, 0, 1, 1, "-z-yx"},
                        {-1, 1, 1, 1, "xyz"}, {6, 0, 1, 0, "xyz"}};
  for (const Case &c : cases) {
    scale.m_axisOrder = c.order;
    scale.m_mirrorX = c.mx, scale.m_mirrorY = c.my, scale.m_mirrorZ = c.mz;
    EXPECT_EQ(scale.AxisText(), c.text) << c.order;
  }
  scale.m_unit = -1;
  EXPECT_EQ(scale.UnitCode(), 3) << "no selection converts as metres";
}

TEST_F(VrmlPlugInTest, MainDialogNamesAsksAndWarns) {
  ASSERT_NE(vrml(), nullptr);
  writeText(file("old.wrl"), "old");
  writeText(file("upper.WRL.wrl"), "old");
  const std::string urlWarning =
      "Warning: the textures are referenced in the http://host/models location and may have to be copied "
      "there. Search the output for 'Texture2' to change them.";
  struct Case {
    const char *name;
    std::string typed, url;
    int textures;
    std::deque<int> answers;
    int result;
    std::string fileAfter;
    std::vector<std::string> messages;
  };
  const std::string ask = "The file " + file("old.wrl") + " exists and will be overwritten. Continue?";
  const std::string askUpper = "The file " + file("upper.WRL.wrl") + " exists and will be overwritten. Continue?";
  const Case cases[] = {
      {"extension added", file("new"), "", 0, {}, IDOK, file("new.wrl"), {}},
      {"textures without a URL", file("new.wrl"), "", 1, {}, IDOK, file("new.wrl"), {kNoUrlWarning}},
      {"textures with a URL", file("new.wrl"), "http://host/models", 1, {}, IDOK, file("new.wrl"), {urlWarning}},
      {"overwrite declined", file("old.wrl"), "", 0, {IDNO}, IDCANCEL, file("old.wrl"), {ask}},
      {"overwrite accepted", file("old.wrl"), "", 0, {IDYES}, IDOK, file("old.wrl"), {ask}},
      // The file asked about is the one the export writes.
      {"upper-case extension", file("upper.WRL"), "", 0, {IDNO}, IDCANCEL, file("upper.WRL"), {askUpper}},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    host_.answers = c.answers;
    int focus = 0;
    host_.scripts.push_back({[&](QvDialogModel &d) {
      d.Control(IDC_VRML_URL).text = c.url;
      d.Control(IDC_VRML_TEXTURES).check = c.textures;
      d.Click(IDOK);
      focus = d.FocusedControl();
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    CString proposed(c.typed);
    EXPECT_EQ(vrml()->DoExportDlg(proposed), c.result) << c.name;
    EXPECT_EQ(dialog().m_fileName.str(), c.fileAfter) << c.name;
    EXPECT_EQ(host_.messages, c.messages) << c.name;
    if (c.result != IDOK) {
      EXPECT_EQ(focus, IDC_VRML_FILE) << c.name;
    }
  }
  // The axis order is taken from the scale dialog on OK: its default is "x-zy".
  EXPECT_EQ(dialog().m_axisText.str(), "x-zy");
}

// The version in the system menu, the help button and command, and browse
// through the host's save-file prompt with the VRML filter and extension.
TEST_F(VrmlPlugInTest, MainDialogShowsItsVersionHelpAndSavePrompt) {
  ASSERT_NE(vrml(), nullptr);
  std::vector<QvMenuItem> menu;
  std::string browsed;
  host_.saveAnswers = {file("chosen.wrl")};
  host_.scripts.push_back({[&](QvDialogModel &d) {
    menu = d.SystemMenu();
    d.Click(IDHELP);
    d.Click(kHelpCommand);
    d.Control(IDC_VRML_FILE).text = file("typed");
    d.Click(IDC_VRML_BROWSE);
    browsed = d.Control(IDC_VRML_FILE).text;
    d.Click(IDCANCEL);
  }});
  CString proposed(file("first.wrl"));
  EXPECT_EQ(vrml()->DoExportDlg(proposed), IDCANCEL);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_TRUE(menu[0].separator);
  EXPECT_EQ(menu[1].text, "Version 1.0 Build 3");
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(host_.helpShown, (std::vector<unsigned>{kHelpDialogBase + IDD_VRML_MAIN, kHelpDialogBase + IDD_VRML_MAIN}));
  const std::vector<TestHost::SavePrompt> prompts = {
      {"VRML files (*.wrl)|*.wrl|All Files (*.*)|*.*||", "wrl", OFN_HIDEREADONLY, file("typed")}};
  EXPECT_EQ(host_.saves, prompts);
  EXPECT_EQ(browsed, file("chosen.wrl"));
  EXPECT_TRUE(host_.filters.empty()) << "browse asked for a file to open";
}

// ---- Exports of the solved sample ----

namespace {

class VrmlExportTest : public VrmlPlugInTest {
 protected:
  void SetUp() override {
    ASSERT_NE(vrml(), nullptr);
    solveRoom();
    readSolution();
    // Textures are found beside the solution, as a host would arrange.
    pathList *paths = pathListCreate(scratch_.path().c_str());
    texturePathSet(paths);
    pathListDestroy(paths);
  }

  // The dialog confirmed with the name and URL base, then the export; its result.
  int exportAs(const std::string &typed, const std::string &url = "") {
    host_.scripts.push_back({[=](QvDialogModel &d) {
      d.Control(IDC_VRML_URL).text = url;
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    CString proposed(typed);
    if (vrml()->DoExportDlg(proposed) != IDOK) return -1;
    progressSeen.clear();
    return vrml()->Export(nullptr, recordProgress, 10);
  }
};

}  // namespace

TEST_F(VrmlExportTest, WritesTheSampleAsZrvrmlDoes) {
  QvProgramRun r = run("-o z room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  PeerView reference = peer("z.wrl", "--finest");
  ASSERT_EQ(reference.status, 0) << reference.output;
  ASSERT_GT(reference.triangles, 0);

  ASSERT_EQ(exportAs(file("w.wrl")), 1) << joined(host_.messages);
  EXPECT_EQ(progressSeen, (std::vector<float>{0.0f, 0.1f, 0.9f, 1.0f}));
  EXPECT_EQ(host_.waitDepth, 0);
  EXPECT_EQ(readText(file("w.wrl")).rfind("#VRML V1.0 ascii\n", 0), 0u);
  PeerView view = peer("w.wrl", "--finest");
  ASSERT_EQ(view.status, 0) << view.output;
  EXPECT_EQ(view.triangles, reference.triangles);
  EXPECT_EQ(view.inlines, reference.inlines);
  EXPECT_EQ(view.triangles, finestTriangles());
}

// VRML 1.0 worlds are right-handed with y up; the model is right-handed
// with z up. A turn (no mirror) that takes the model's x to the world's x
// and its z to the world's y takes its y = z cross x to y_w cross x_w =
// -z_w. So the room, 5 m along x, 4 m along y and 2.7 m high from the
// origin, spans x 0..5, y 0..2.7 and z -4..0 in the world; a mirror image
// would span z 0..4. zrvrml's default axes write the same world.
TEST_F(VrmlExportTest, DefaultAxesTurnTheRoomWithoutMirroringIt) {
  ASSERT_EQ(exportAs(file("room.wrl")), 1) << joined(host_.messages);
  PeerView view = peer("room.wrl");
  ASSERT_EQ(view.status, 0) << view.output;
  const float expected[6] = {0, 0, -4, 5, 2.7f, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.box[i], expected[i], 2e-3f) << "bound " << i << "\n" << view.output;

  ASSERT_EQ(mkdir(file("z").c_str(), 0755), 0);
  QvProgramRun r = run("-o z/room room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readText(file("room.wrl")), readText(file("z/room.wrl")));
}

TEST_F(VrmlExportTest, NamesAndUrlBase) {
  struct Case {
    const char *name;
    std::string typed, url;
    std::string written;   // the main file in the folder
    std::string nameAfter, urlAfter;  // what the dialog shows next time
  };
  const Case cases[] = {
      {"lower-case extension", "x.wrl", "", "x.wrl", "x", ""},
      {"upper-case extension", "x.WRL", "", "x.WRL.wrl", "x.WRL", ""},
      {"no extension", "plain", "", "plain.wrl", "plain", ""},
      {"URL without a slash", "u.wrl", "http://host/models", "u.wrl", "u", "http://host/models/"},
      {"URL with a slash", "s.wrl", "http://host/", "s.wrl", "s", "http://host/"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(exportAs(file(c.typed), c.url), 1) << c.name << joined(host_.messages);
    EXPECT_EQ(readText(file(c.written)).rfind("#VRML V1.0 ascii\n", 0), 0u) << c.name;
    PeerView view = peer(c.written);
    EXPECT_EQ(view.status, 0) << c.name << "\n" << view.output;
    EXPECT_EQ(dialog().m_fileName.str(), file(c.nameAfter)) << c.name;
    EXPECT_EQ(dialog().m_urlBase.str(), c.urlAfter) << c.name;
  }
  EXPECT_EQ(namesStarting("x.wrl.wrl"), std::vector<std::string>{});
  // The texture is named by the URL base with its slash and its own name.
  EXPECT_NE(readText(file("u.wrl")).find("Texture2 {\nfilename \"http://host/models/floor.rgb\""), std::string::npos);
  EXPECT_NE(readText(file("s.wrl")).find("Texture2 {\nfilename \"http://host/floor.rgb\""), std::string::npos);
}

// A world published under a URL base finds its parts there: every inline
// file and texture is named by the base and the file's own name, whatever
// folder the world was written in, and the inline files lie beside it.
TEST_F(VrmlExportTest, UrlBaseNamesInlinesAndTexturesByTheirOwnNames) {
  dialog().m_lod.m_breaks = {4, 2};
  dialog().m_lod.m_distances = {10, 40};
  ASSERT_EQ(mkdir(file("site").c_str(), 0755), 0);
  ASSERT_EQ(exportAs(file("site/pub.wrl"), "http://h/x"), 1) << joined(host_.messages);
  const std::string world = readText(file("site/pub.wrl"));
  EXPECT_EQ(world.find(scratch_.path()), std::string::npos) << "a local folder is named";
  EXPECT_NE(world.find("Texture2 {\nfilename \"http://h/x/floor.rgb\""), std::string::npos);
  std::vector<std::string> inlines;
  for (size_t at = world.find("WWWInline {\nname \""); at != std::string::npos;
       at = world.find("WWWInline {\nname \"", at + 1)) {
    const size_t start = world.find('"', at) + 1;
    inlines.push_back(world.substr(start, world.find('"', start) - start));
  }
  ASSERT_FALSE(inlines.empty()) << "no inline file to check";
  for (size_t i = 0; i < inlines.size(); ++i) {
    const std::string own = "pub-srf-" + std::to_string(1000 + i) + ".wrl";
    EXPECT_EQ(inlines[i], "http://h/x/" + own);
    EXPECT_EQ(readText(file("site/" + own)).rfind("#VRML V1.0 ascii\n", 0), 0u) << own;
  }
}

// A texture the writer cannot find is left out of the world, which is
// still written; the host is told which, where it was looked for and how a
// folder is added in a host (no program option). A found one is not told.
TEST_F(VrmlExportTest, ATextureNotFoundIsTold) {
  ASSERT_EQ(exportAs(file("found.wrl")), 1) << joined(host_.messages);
  EXPECT_EQ(host_.messages, std::vector<std::string>{kNoUrlWarning});
  EXPECT_NE(readText(file("found.wrl")).find("Texture2"), std::string::npos);

  ASSERT_EQ(mkdir(file("elsewhere").c_str(), 0755), 0);
  pathList *paths = pathListCreate(file("elsewhere").c_str());
  texturePathSet(paths);
  pathListDestroy(paths);
  host_.messages.clear();
  host_.styles.clear();
  ASSERT_EQ(exportAs(file("missing.wrl")), 1) << joined(host_.messages);
  EXPECT_EQ(readText(file("missing.wrl")).find("Texture2"), std::string::npos);
  ASSERT_EQ(host_.messages.size(), 2u) << joined(host_.messages);
  EXPECT_EQ(host_.messages[0], kNoUrlWarning);
  const std::string &told = host_.messages[1];
  EXPECT_EQ(told.rfind("The world " + file("missing.wrl") + " is written without 1 of its textures", 0), 0u) << told;
  EXPECT_NE(told.find("\nThe texture file floor.rgb was not found (looked in: " + file("elsewhere")), std::string::npos)
      << told;
  EXPECT_NE(told.find("KIV_TEXTURE_PATH"), std::string::npos) << told;
  EXPECT_EQ(told.find("-df"), std::string::npos) << told;
  EXPECT_EQ(host_.styles[1], unsigned(MB_OK | MB_ICONWARNING));
  EXPECT_EQ(progressSeen, (std::vector<float>{0.0f, 0.1f, 0.9f, 1.0f}));
}

// A write that fails shows why, returns 0 and destroys its writer (the
// leak checker of the sanitizer build would report one that is left).
TEST_F(VrmlExportTest, FailedWritesSayWhy) {
  ASSERT_EQ(mkdir(file("taken.wrl").c_str(), 0755), 0);
  struct Case {
    const char *name;
    std::string typed;
    bool solution;
    std::string reason;
  };
  const Case cases[] = {
      {"folder missing", file("nowhere/w.wrl"), true, "The VRML world " + file("nowhere/w.wrl") + " cannot be written"},
      {"a folder in the way", file("taken.wrl"), true, "The VRML world " + file("taken.wrl") + " cannot be written"},
      {"no solution", file("none.wrl"), false, "No solution is loaded"},
  };
  for (const Case &c : cases) {
    if (!c.solution && solutionRead_) {
      solFree();
      solutionRead_ = false;
    }
    // A stale error of earlier work is not this write's reason.
    messageSetLastError("qvmsg", 21154, "stale.wrl");
    host_.messages.clear();
    ASSERT_EQ(exportAs(c.typed), 0) << c.name;
    // The texture warning of the dialog, then the failure.
    const size_t n = host_.messages.size();
    ASSERT_GE(n, 2u) << c.name << joined(host_.messages);
    EXPECT_EQ(host_.messages[n - 2], kNoUrlWarning) << c.name;
    const std::string &text = host_.messages[n - 1];
    const std::string head = "Error converting " + vrmlWriterBaseName(c.typed) + "\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << c.name << "\n" << text;
    EXPECT_EQ(text.find(c.reason, head.size()), head.size()) << c.name << "\n" << text;
    EXPECT_EQ(text.find("stale"), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(host_.styles.back(), unsigned(MB_OK | MB_ICONERROR)) << c.name;
    EXPECT_EQ(progressSeen, (std::vector<float>{0.0f, 0.1f})) << c.name;
    EXPECT_EQ(host_.waitDepth, 0) << c.name;
  }
}
