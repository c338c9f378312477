// The importer as the host sees it: loaded with dlopen, created through
// PlugInLoader, its dialog run by the test host, its Import filling a model.
#include <sys/stat.h>

#include <cmath>

#include "blockcontents.h"
#include "ktbfixture.h"
#include "picturecheck.h"
#include "cmap.h"
#include "ktbimportdlg.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "lidformat.h"
#include "pathlist.h"
#include "qvmessage.h"
#include "modelfiles.h"
#include "prepfile.h"
#include "solapi.h"

namespace {

// A script step that edits the dialog's controls and presses OK.
QvDialogStep okWith(std::function<void(QvDialogModel &)> edit) {
  // The step keeps its own copy of edit, because it runs later, inside DoImportDlg, when the
  // argument has gone. Variables that edit captures by reference must live until the dialog run
  // returns. The edit comes before the click, so OK judges the edited values.
  return [edit](QvDialogModel &d) {
    edit(d);
    d.Click(IDOK);
  };
}

// Besides cancelling, this ends a script whose OK was refused and left the dialog open.
const QvDialogStep pressCancel = [](QvDialogModel &d) { d.Click(IDCANCEL); };

// Adds the host's path through the plug-in object to the fixture, whose read() goes through the
// entry table instead. The fixture loads the plug-in anew for each test, so choices made in one
// dialog run carry over only to later runs of the same test.
class PlugInTest : public KtbTest {
 protected:
  QvPlugInTrans *plugIn() { return plugIn_.object; }
  // Runs DoImportDlg with one script; the result, the name and the load mode.
  int importDialog(std::vector<QvDialogStep> script, CString &name, int *loadMode) {
    // The script is queued first because the whole dialog runs inside DoImportDlg; one script is
    // used up per run.
    host_.scripts.push_back(std::move(script));
    return plugIn()->DoImportDlg(name, loadMode);
  }
};

}  // namespace

TEST_F(PlugInTest, AnswersAsAnImporter) {
  ASSERT_NE(plugIn(), nullptr);
  EXPECT_EQ(plugIn()->InitImport(), 1);
  EXPECT_EQ(plugIn()->InitExport(), 0);
  EXPECT_STREQ(plugIn()->GetSuffixList(), "ktb");
  EXPECT_STREQ(plugIn()->GetExporterId(), "");
  EXPECT_STREQ(plugIn()->GetVersion(), "0.00");
  EXPECT_EQ(plugIn()->GetSupportedModelType(), 1);
  EXPECT_EQ(plugIn()->m_hInstance, plugIn_.handle);

  // Only the address of marker matters: it stands for the host's own resource handle and its value
  // is never read.
  int marker;
  AfxSetResourceHandle(&marker);
  const char *first = plugIn()->GetImporterId();
  EXPECT_STREQ(first, "&KTB...");
  // This compares addresses, not text: a second call must hand back the same buffer, so a host may
  // keep the pointer.
  EXPECT_EQ(plugIn()->GetImporterId(), first);
  // Fetching the identifier must leave the host's resource handle as it was set.
  EXPECT_EQ(AfxGetResourceHandle(), &marker);
  // The handle is process-wide and would otherwise go on pointing at a local variable after the
  // test.
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(moduleCatalogueKey(plugIn_.handle), "qvktb");
}

TEST_F(PlugInTest, DialogFileNames) {
  struct Case {
    const char *typed;
    int result;
    const char *name;     // the name handed back
    const char *message;  // part of the message box text, or null
  };
  // Blanks and line ends around the name are trimmed, so " \n" counts as empty. The extension is
  // compared without regard to case, yet "PLAN.KTB" keeps its capitals. A refused name still comes
  // back to the caller, with result 2 and one message box.
  const Case cases[] = {
      {"  plan.ktb", 1, "plan.ktb", nullptr},
      {"PLAN.KTB", 1, "PLAN.KTB", nullptr},
      {"plan.xyz", 2, "plan.xyz", "extension"},
      {" \n", 2, "", "empty"},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    CString name("proposed.ktb");
    // Starting from -1 shows that the call itself stored the 0 expected below.
    int loadMode = -1;
    int result = importDialog({okWith([&](QvDialogModel &d) {
                                EXPECT_EQ(d.Control(IDC_KTB_FILE).text, "proposed.ktb");
                                d.Control(IDC_KTB_FILE).text = c.typed;
                              })},
                              name, &loadMode);
    EXPECT_EQ(result, c.result) << c.typed;
    EXPECT_STREQ(name, c.name) << c.typed;
    if (c.message) {
      ASSERT_EQ(host_.messages.size(), 1u) << c.typed;
      EXPECT_NE(host_.messages[0].find(c.message), std::string::npos) << host_.messages[0];
    } else {
      EXPECT_TRUE(host_.messages.empty()) << c.typed;
      // The load mode is checked only for accepted names; after a refusal the test expects nothing
      // of it.
      EXPECT_EQ(loadMode, 0);
    }
  }
  // A null load mode pointer is allowed.
  CString name("x.ktb");
  EXPECT_EQ(importDialog({pressCancel}, name, nullptr), IDCANCEL);
}

TEST_F(PlugInTest, DialogValidation) {
  struct Case {
    int control;
    const char *value;
    bool accepted;
    const char *message;
  };
  // The cases sit on the limits: the scale must be above 0, the angle reaches from 0 up to and
  // including 180, so 180.5 is refused, and one arc segment is the least.
  const Case cases[] = {
      {IDC_KTB_SCALE, "0", false, "scale"},       {IDC_KTB_SCALE, "-2", false, "scale"},
      {IDC_KTB_SCALE, "0.5", true, nullptr},      {IDC_KTB_ANGLE, "180", true, nullptr},
      {IDC_KTB_ANGLE, "180.5", false, "angle"},   {IDC_KTB_ANGLE, "-1", false, "angle"},
      {IDC_KTB_SEGMENTS, "1", true, nullptr},     {IDC_KTB_SEGMENTS, "0", false, "arc segment"},
  };
  for (const Case &c : cases) {
    // A fresh plug-in per case: a refused value stays in the dialog's field.
    LoadedPlugIn fresh("qvktb");
    ASSERT_NE(fresh.object, nullptr);
    host_.messages.clear();
    CString name("a.ktb");
    bool openAfterOk = false;
    int focus = 0;
    // The state after OK is noted inside the step, while the dialog still runs. With scale "0" the
    // dialog stays open and the second step cancels it, giving IDCANCEL; with "0.5" OK closes it
    // and the result is 1.
    host_.scripts.push_back({[&](QvDialogModel &d) {
                               d.Control(c.control).text = c.value;
                               d.Click(IDOK);
                               openAfterOk = d.IsOpen();
                               focus = d.FocusedControl();
                             },
                             pressCancel});
    int result = fresh.object->DoImportDlg(name, nullptr);
    EXPECT_EQ(result, c.accepted ? 1 : IDCANCEL) << c.value;
    EXPECT_EQ(openAfterOk, !c.accepted) << c.value;
    if (!c.accepted) {
      ASSERT_FALSE(host_.messages.empty()) << c.value;
      EXPECT_NE(host_.messages[0].find(c.message), std::string::npos) << host_.messages[0];
      // The focus moves to the refused field, so the user lands where the correction is needed.
      EXPECT_EQ(focus, c.control) << c.value;
    }
  }
}

// A plain test rather than a fixture test, since the fixture loads the plug-in without choosing
// the flag. The host is declared before the plug-in and so outlives it.
TEST(PlugInFlag, FlagZeroOffersNoMerge) {
  for (int flag : {0, 1}) {
    TestHost host;
    LoadedPlugIn plugIn("qvktb", flag);
    ASSERT_NE(plugIn.object, nullptr);
    bool enabled = true;
    host.scripts.push_back({okWith([&](QvDialogModel &d) {
      enabled = d.Control(IDC_KTB_LOADMODE).enabled;
      d.Control(IDC_KTB_FILE).text = "a.ktb";
      // The merge choice is made only where the control allows it. With flag 0 the selection stays
      // untouched and the load mode must come back as 0; with flag 1 it must come back as the
      // selected 1.
      if (enabled) d.Control(IDC_KTB_LOADMODE).selection = 1;
    })});
    CString name;
    int loadMode = -1;
    ASSERT_EQ(plugIn.object->DoImportDlg(name, &loadMode), 1);
    EXPECT_EQ(enabled, flag != 0);
    EXPECT_EQ(loadMode, flag != 0 ? 1 : 0);
  }
}

TEST_F(PlugInTest, DialogControlsAndRememberedChoices) {
  // One answer for each of the three clicks on Add below. The second repeats the first, to show
  // that a library already listed is not added again.
  host_.openAnswers = {"/libs/lamps.blk", "/libs/lamps.blk", "/libs/chairs.blk"};
  CString name("a.ktb");
  std::vector<std::string> axisItems;
  bool nameShownForMode1 = false, nameShownInitially = true;
  importDialog({okWith([&](QvDialogModel &d) {
                 nameShownInitially = d.Control(IDC_KTB_BLOCKNAME).visible;
                 // The new state is set first and the click then lets the dialog react to it; the
                 // axis list is read only after that. The block mode below follows the same order.
                 d.Control(IDC_KTB_MIRROR_X).check = 1;
                 d.Click(IDC_KTB_MIRROR_X);
                 axisItems = d.Control(IDC_KTB_AXES).items;
                 d.Control(IDC_KTB_BLOCKMODE).selection = 1;
                 d.Click(IDC_KTB_BLOCKMODE);
                 nameShownForMode1 = d.Control(IDC_KTB_BLOCKNAME).visible;
                 d.Control(IDC_KTB_BLOCKNAME).text = "HOUSE";
                 for (int i = 0; i < 3; ++i) d.Click(IDC_KTB_ADD);
               })},
               name, nullptr);
  EXPECT_FALSE(nameShownInitially);
  EXPECT_TRUE(nameShownForMode1);
  // Three axes have six orders. The minus sign belongs to the mirrored x axis and moves with it,
  // so it stands first in item 0 and second in item 3.
  ASSERT_EQ(axisItems.size(), 6u);
  EXPECT_EQ(axisItems[0], "-X, Y, Z");
  EXPECT_EQ(axisItems[3], "Y, -X, Z");
  // The host records a filter each time the file chooser opens, so the repeated library counts
  // here although the list drops it.
  ASSERT_EQ(host_.filters.size(), 3u);
  EXPECT_NE(host_.filters[0].find("*.blk"), std::string::npos);

  // The dialog object keeps its choices: the next run starts from them.
  std::vector<std::string> libraries;
  std::string blockName;
  // This run only looks at the controls and cancels, so what it finds can come only from the run
  // before.
  importDialog({[&](QvDialogModel &d) {
                  libraries = d.Control(IDC_KTB_BLOCKLIST).items;
                  blockName = d.Control(IDC_KTB_BLOCKNAME).text;
                  d.Click(IDCANCEL);
                }},
               name, nullptr);
  // Three answers leave two entries, in the order they were added.
  EXPECT_EQ(libraries, (std::vector<std::string>{"/libs/lamps.blk", "/libs/chairs.blk"}));
  EXPECT_EQ(blockName, "HOUSE");
}

TEST_F(PlugInTest, ImportReadsTheChosenFileWithTheDialogsOptions) {
  Drawing d;
  d.section("ENTITIES");
  // The 1000 unit sides make the scaling visible: read in millimetres they become one metre, and
  // mirroring x turns the corner at 1000 into -1.
  face(d, {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, "PLAN", "1");
  d.entity("CIRCLE").pair(8, "PLAN").point(10, 0, 0, 0).pair(40, 1.0);
  d.endsec().eof();
  std::string path = dir_.write("plan.ktb", d.text());
  CString name(path.c_str());
  int loadMode;
  // Millimetres, mirrored x, the first axis order; cap off (the dialog's default).
  ASSERT_EQ(importDialog({okWith([](QvDialogModel &dlg) {
                          dlg.Control(IDC_KTB_UNITS).selection = 0;
                          dlg.Control(IDC_KTB_MIRROR_X).check = 1;
                        })},
                         name, &loadMode),
            1);
  ASSERT_EQ(plugIn()->Import(&model_, nullptr, 5), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);  // the circle without cap makes nothing
  vec3 *v = polygonVertices(polygons[0]);
  // The smallest x of the three corners is taken so that the check does not depend on the order in
  // which the import stores them.
  float minX = std::fmin(std::fmin(v[0].x, v[1].x), v[2].x);
  EXPECT_NEAR(minX, -1.0f, 1e-5);
  EXPECT_NE(modelFindLayer(&model_, "PLAN"), nullptr);
}

TEST_F(PlugInTest, ImportFailures) {
  // A material map that cannot be read shows string 8 and reads nothing.
  Drawing d;
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.endsec().eof();
  std::string path = dir_.write("plan.ktb", d.text());
  CString name(path.c_str());
  // The dialog accepts a map path that does not exist; the failure comes only when Import tries to
  // read the map.
  ASSERT_EQ(importDialog({okWith([&](QvDialogModel &dlg) {
                          dlg.Control(IDC_KTB_MATMAP).text = dir_.path() + "/missing.mm";
                        })},
                         name, nullptr),
            1);
  EXPECT_EQ(plugIn()->Import(&model_, nullptr, 0), 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("material map"), std::string::npos);
  EXPECT_TRUE(topPolygons().empty());

  // A drawing that cannot be opened fails with the reader's last error.
  host_.messages.clear();
  CString missing((dir_.path() + "/gone.ktb").c_str());
  // The dialog remembers the missing map from the run above. It has to be cleared, or Import would
  // stop at the map again and never reach the missing drawing.
  ASSERT_EQ(importDialog({okWith([](QvDialogModel &dlg) { dlg.Control(IDC_KTB_MATMAP).text = ""; })},
                         missing, nullptr),
            1);
  EXPECT_EQ(plugIn()->Import(&model_, nullptr, 0), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("gone.ktb"), std::string::npos);
}

TEST_F(PlugInTest, BlockModeOneWithEmptyNameLeavesEntitiesAtTopLevel) {
  Drawing d;
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.endsec().eof();
  CString name(dir_.write("plan.ktb", d.text()).c_str());
  // Mode 1 is the one that shows the block name field, which is left empty here.
  ASSERT_EQ(importDialog({okWith([](QvDialogModel &dlg) {
                          dlg.Control(IDC_KTB_BLOCKMODE).selection = 1;
                        })},
                         name, nullptr),
            1);
  ASSERT_EQ(plugIn()->Import(&model_, nullptr, 0), 1);
  EXPECT_EQ(topPolygons().size(), 1u);
  // An empty name must not produce a nameless block either.
  EXPECT_EQ(modelBlockCount(&model_), 0);
}

namespace {

// Writes a material map whose colour 3 is the block LUMINAIRE: a point
// socket with the lamp DOWNLIGHT, whose distribution is the file
// downlight.ies of the folder `lamps`, named without its folder. The map's path.
std::string writeLampMap(const TempDir &dir, const std::string &lamps) {
  // The folder must exist already, because TempDir::write creates none; both callers make it
  // first, and `lamps` has to name that same folder. The photometric data give three vertical
  // angles, 0, 45 and 90, in one horizontal plane, with 800, 600 and 100 candela.
  dir.write("lamps/downlight.ies",
            "IESNA91\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 100\n0 45 90\n0\n"
            "800 600 100\n");
  model source;
  modelInit(&source);
  lid distribution;
  lidInit(&distribution);
  pathList *search = pathListCreate(lamps.c_str());
  // Reading by the bare name along a search list is what leaves the lamp with a file name that has
  // no folder.
  EXPECT_EQ(lidReadAnyFile(&distribution, "downlight.ies", search), 1) << messageGetLastError();
  pathListDestroy(search);
  lamp *downlight = modelAddLamp(&source, "DOWNLIGHT", LAMP_POINT);
  color white;
  const float one[3] = {1, 1, 1};
  colorSetRgb(&white, one);
  EXPECT_EQ(lampSetDistribution(downlight, &white, &white, &distribution), 1);
  lidFree(&distribution);
  block *luminaire = modelAddBlock(&source, "LUMINAIRE");
  vec3 origin = {0, 0, 0};
  luminaire->socket = lampSocketPoint(&source, &origin, nullptr);
  EXPECT_NE(blockSetLamp(&source, luminaire, downlight, luminaire), nullptr);
  cmap map;
  cmapInitDefault(&map);
  // A face drawn in colour 3 becomes an instance of this block when the map is used.
  EXPECT_NE(cmapSetBlock(&source, luminaire, 3, &map), nullptr);
  std::string path = dir.path() + "/lamps.mm";
  // The map is written and freed while the source model still exists, since its entry was made
  // from that model's block.
  EXPECT_EQ(cmapWriteFile(path.c_str(), &map), 1) << messageGetLastError();
  cmapFree(&map);
  modelFree(&source);
  return path;
}

// Sets the solution's list, which stays in force after the calling test, so the tests end by
// setting it back to "". Semicolons separate the folders.
void setSolutionLidPaths(const std::string &text) {
  pathList *list = pathListCreate(text.c_str());
  solSetLidPathList(list);
  pathListDestroy(list);
}

}  // namespace

// The lamp of a material-map block names its photometric file without a
// folder; the import finds it along the solution's list, not beside the map.
TEST_F(PlugInTest, MaterialMapLampIsFoundAlongTheSolutionsList) {
  const std::string lamps = dir_.path() + "/lamps";
  ASSERT_EQ(mkdir(lamps.c_str(), 0755), 0);
  const std::string mapPath = writeLampMap(dir_, lamps);
  Drawing d;
  d.section("ENTITIES");
  // Colour 3 ties this face to LUMINAIRE, so the import yields one instance carrying the lamp.
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "CEILING", "3");
  d.endsec().eof();
  CString name(dir_.write("plan.ktb", d.text()).c_str());

  struct Case {
    const char *name;
    std::string solutionList;
    bool found;
  };
  // The first folder of the list does not exist, so the search must go on to the second to find
  // the file.
  const Case cases[] = {{"on the solution's list", "/nonexistent;" + lamps, true},
                        {"solution's list empty", "", false}};
  for (const Case &c : cases) {
    // Each case starts from an empty model. The free and init go in pairs, which leaves one live
    // model for TearDown to free.
    modelFree(&model_);
    modelInit(&model_);
    setSolutionLidPaths(c.solutionList);
    ASSERT_EQ(importDialog({okWith([&](QvDialogModel &dlg) {
                            dlg.Control(IDC_KTB_MATMAP).text = mapPath;
                          })},
                           name, nullptr),
              1);
    ASSERT_EQ(plugIn()->Import(&model_, nullptr, 0), 1) << c.name << ": " << messageGetLastError();
    ASSERT_EQ(instancesOf(model_.entities).size(), 1u) << c.name;
    lamp *imported = modelFindLamp(&model_, "DOWNLIGHT");
    ASSERT_NE(imported, nullptr) << c.name;
    // A photometric file that is not found does not fail the import: the lamp is still made, with
    // its distribution marked as a placeholder.
    EXPECT_EQ(imported->distribution.placeholder, c.found ? 0 : 1) << c.name;
    if (c.found) {
      // The three vertical angles written by writeLampMap show that the real file was read.
      EXPECT_EQ(lidGetVerticalCount(&imported->distribution), 3) << c.name;
    }
  }
  setSolutionLidPaths("");
}

namespace {

struct ModelCounts {
  int attrs, layers, blocks, lamps, instances, polygons;
  // The defaulted comparison covers every field, so a count added later joins the round trip check
  // by itself.
  bool operator==(const ModelCounts &) const = default;
};

ModelCounts countsOf(model *m) {
  // The values follow the order of the fields; the two zeros are the instances and polygons, which
  // add() then sums up.
  ModelCounts c{modelAttrCount(m), modelLayerCount(m), modelBlockCount(m), modelLampCount(m), 0, 0};
  auto add = [&](entity *head) {
    c.instances += static_cast<int>(instancesOf(head).size());
    c.polygons += static_cast<int>(polygonsOf(head).size());
  };
  add(m->entities);
  // Block contents are counted once per definition, not per insertion: the chair's face adds one
  // polygon although the chair is inserted seven times.
  for (int i = 0; i < modelBlockCount(m); ++i) add(modelGetBlock(m, i)->entities);
  return c;
}

// A file that cannot be opened gives "", so a caller comparing two files must also check that the
// text is not empty.
std::string contentsOf(const std::string &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

// A drawing with every kind of content the importer turns into a model,
// imported through the plug-in, survives the preparation file: written,
// read back and written again it is the same file, and the model read back
// has the imported tables, blocks, instances and polygons.
TEST_F(PlugInTest, ImportedModelRoundTripsThroughAPreparationFile) {
  const std::string lamps = dir_.path() + "/lamps";
  ASSERT_EQ(mkdir(lamps.c_str(), 0755), 0);
  const std::string mapPath = writeLampMap(dir_, lamps);
  setSolutionLidPaths(lamps);
  // A block library with the block SOFA.
  std::string libraryPath = dir_.path() + "/furniture.blk";
  {
    // The library is a model of its own, freed once written; the import gets SOFA only through the
    // file.
    model library;
    modelInit(&library);
    block *sofa = modelAddBlock(&library, "SOFA");
    entity *e = modelAddPolygon(&library, sofa, 3, 0, 0, 1.0f, nullptr,
                                modelFindLayer(&library, "0"));
    const vec3 v[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
    ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
    ASSERT_EQ(modelWriteBlockFile(libraryPath.c_str(), &library), 1) << messageGetLastError();
    modelFree(&library);
  }
  Drawing d;
  d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(70, 2);
  d.entity("LAYER").pair(2, "WALLS").pair(62, 5).pair(70, 0);
  // In DXF a negative colour marks a layer as switched off; the colour itself is 3.
  d.entity("LAYER").pair(2, "FURNITURE").pair(62, -3).pair(70, 0);
  d.pair(0, "ENDTAB").pair(0, "TABLE").pair(2, "VPORT");
  // Code 16 is the direction from the target to the eye and 17 the target, so the positive z of 12
  // puts the eye above the floor. Code 71 asks for perspective and 42 gives the lens length.
  d.entity("VPORT").pair(2, "*ACTIVE").point(16, 3, -4, 12).point(17, 1, 1, 0).pair(42, 35.0)
      .pair(71, 1);
  d.pair(0, "ENDTAB").endsec();
  // The block is called "Chair" while the insertions say "CHAIR" and "chair": names must match
  // without regard to case, or the block and instance counts below fail.
  d.section("BLOCKS").entity("BLOCK").pair(8, "0").pair(2, "Chair").pair(70, 0).point(10, 0, 0, 0);
  face(d, {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}}, "FURNITURE");
  d.entity("ENDBLK").endsec();
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, "WALLS", "5");
  face(d, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, "CEILING", "3");
  d.entity("INSERT").pair(8, "FURNITURE").pair(2, "CHAIR").point(10, 2, 2, 0);
  // Codes 70 and 71 give two columns and three rows, 44 and 45 their spacing, so this single
  // INSERT stands for 2 x 3 = 6 chairs.
  d.entity("INSERT").pair(8, "FURNITURE").pair(2, "chair").point(10, 5, 5, 0).pair(70, 2)
      .pair(71, 3).pair(44, 1.0).pair(45, 1.0);
  // The drawing does not define SOFA; it has to come from the library added in the dialog.
  d.entity("INSERT").pair(8, "FURNITURE").pair(2, "SOFA").point(10, 8, 1, 0);
  // Flag 1 closes the ring of four vertices and the thickness 3.0 raises it into walls. The
  // vertices add a width of 0.2 at both ends of each segment.
  d.entity("POLYLINE").pair(8, "WALLS").pair(70, 1).pair(39, 3.0);
  const double ring[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (const auto &p : ring)
    d.entity("VERTEX").pair(8, "WALLS").point(10, p[0], p[1], 0).pair(40, 0.2).pair(41, 0.2);
  d.entity("SEQEND");
  d.endsec().eof();
  CString name(dir_.write("house.ktb", d.text()).c_str());
  host_.openAnswers = {libraryPath};
  ASSERT_EQ(importDialog({okWith([&](QvDialogModel &dlg) {
                          dlg.Control(IDC_KTB_MATMAP).text = mapPath;
                          dlg.Click(IDC_KTB_ADD);
                        })},
                         name, nullptr),
            1);
  ASSERT_EQ(plugIn()->Import(&model_, nullptr, 0), 1) << messageGetLastError();
  const ModelCounts imported = countsOf(&model_);
  EXPECT_EQ(imported.blocks, 3);      // Chair, SOFA, LUMINAIRE
  EXPECT_EQ(imported.instances, 9);   // one chair, six in the array, the sofa, the lamp
  EXPECT_EQ(imported.lamps, modelLampCount(&model_));
  ASSERT_NE(modelFindLamp(&model_, "DOWNLIGHT"), nullptr);

  // The file names itself, so both writes go to the same name.
  const std::string file = dir_.path() + "/house.zm";
  ASSERT_EQ(modelWriteAscii(file.c_str(), &model_, nullptr, 0), 1) << messageGetLastError();
  // The text is kept now because the second write replaces the file.
  const std::string written = contentsOf(file);
  model back;
  modelInit(&back);
  ASSERT_EQ(modelReadAscii(file.c_str(), &back, 0, nullptr, 0), 1) << messageGetLastError();
  EXPECT_EQ(countsOf(&back), imported);
  ASSERT_EQ(modelWriteAscii(file.c_str(), &back, nullptr, 0), 1) << messageGetLastError();
  modelFree(&back);
  EXPECT_FALSE(written.empty());
  // Compared as a plain condition, so that a failure does not print both whole files.
  EXPECT_TRUE(contentsOf(file) == written) << "the second preparation file differs";
  setSolutionLidPaths("");

  // The radiosity processor solves what the import made.
  const QvProgramRun run = qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad -q -term 20 " +
                                        file + " </dev/null 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // heading of the solution written beside the preparation file.
  EXPECT_EQ(contentsOf(dir_.path() + "/house.zr").rfind("Helvantrix Radiosity\n", 0), 0u);

  // Drawn from the drawing's viewport camera, which looks down into the room:
  // the floor shows the downlight's pool of light.
  const std::string picture = dir_.path() + "/house.png";
  const QvProgramRun render = qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrender -x 160 -y 120 " +
                                           dir_.path() + "/house.zr " + picture + " </dev/null 2>&1");
  ASSERT_EQ(render.status, 0) << render.output;
  // A blank or evenly filled picture has only a few colours; more than ten call for shading such
  // as light falling off across the floor.
  EXPECT_GT(pictureColourCount(picture), 10u);
}
