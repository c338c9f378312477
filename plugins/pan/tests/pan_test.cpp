// The panorama exporter: its answers to the host, the progress throttle,
// the dialogs' couplings, and panoramas of the solved sample room written
// in every format and read back by independent readers.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "image.h"
#include "panfiles.h"
#include "pangenerate.h"
#include "panplugin.h"
#include "qvmessage.h"
#include "procparams.h"
#include "qvpeers.h"
#include "solapi.h"
#include "testhost.h"
#include "units.h"

namespace {

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// "WxH" of an image as ImageMagick's identify reads it.
std::string identify(const std::string &path) {
  return qvRunCommand("identify -format '%wx%h' '" + path + "' 2>&1").output;
}

#ifndef QV_VRML_PEER
#define QV_VRML_PEER ""
#endif

std::vector<float> progressSeen;
void recordProgress(float fraction) { progressSeen.push_back(fraction); }

// Picks entry `index` of a combo box as the user would.
void choose(QvDialogModel &d, int control, int index) {
  d.Control(control).selection = index;
  d.Click(control);
}

void type(QvDialogModel &d, int control, const std::string &text) {
  d.Control(control).text = text;
  d.Click(control);
}

class PanPlugInTest : public ::testing::Test {
 protected:
  QvPlugInTransPanoramic *pan() { return static_cast<QvPlugInTransPanoramic *>(plugIn_.object); }
  TestHost host_;
  LoadedPlugIn plugIn_{"qvpan"};
};

}  // namespace

TEST_F(PanPlugInTest, AnswersAsAnExporterWithTheSamePointers) {
  ASSERT_NE(pan(), nullptr);
  EXPECT_EQ(pan()->InitExport(), 1);
  EXPECT_EQ(pan()->InitImport(), 0);
  const char *id = pan()->GetExporterId();
  const char *suffixes = pan()->GetSuffixList();
  EXPECT_STREQ(id, "&Panorama...");
  EXPECT_STREQ(suffixes, "bmp");
  EXPECT_EQ(pan()->GetExporterId(), id);
  EXPECT_EQ(pan()->GetSuffixList(), suffixes);
}

TEST_F(PanPlugInTest, ProgressDropsSmallStepsAndPollsEscapeEveryTenthCall) {
  ASSERT_NE(pan(), nullptr);
  struct Case {
    const char *name;
    std::vector<float> reported;
    std::vector<float> passed;
  };
  const Case cases[] = {
      {"near the ends", {0.01f, 0.02f, 0.03f, 0.95f, 0.951f}, {0.01f, 0.02f, 0.03f, 0.95f, 0.951f}},
      {"small step", {0.10f, 0.11f}, {0.10f}},
      {"steps of 0.02 and more", {0.10f, 0.13f, 0.14f, 0.20f}, {0.10f, 0.13f, 0.20f}},
  };
  for (const Case &c : cases) {
    progressSeen.clear();
    pan()->m_progress = recordProgress;
    pan()->m_lastProgress = -1.0f;
    for (float f : c.reported) EXPECT_EQ(QvPlugInTransPanoramic::ReportProgress(pan(), f), 1) << c.name;
    EXPECT_EQ(progressSeen, c.passed) << c.name;
  }
  // Escape is read on the tenth call only, and stops from then on.
  pan()->m_calls = 0;
  host_.escapeFromPoll = 1;
  for (int call = 1; call < 10; ++call) EXPECT_EQ(QvPlugInTransPanoramic::ReportProgress(pan(), 0.5f), 1);
  EXPECT_EQ(QvPlugInTransPanoramic::ReportProgress(pan(), 0.5f), 0);
  EXPECT_EQ(host_.escapePolls, 1);
  pan()->m_progress = nullptr;
}

TEST_F(PanPlugInTest, DialogCouplesProjectionPresetsFormatsAndDepths) {
  ASSERT_NE(pan(), nullptr);
  CpanoramaDlg &dlg = *pan()->m_dlg;
  QvDialogModel *seen = nullptr;
  std::map<std::string, std::string> found;
  host_.scripts.push_back({[&](QvDialogModel &d) {
    seen = &d;
    // A new dialog shows the first preset of the sphere.
    found["initial"] = d.Control(IDC_PAN_WIDTH).text + "x" + d.Control(IDC_PAN_HEIGHT).text;
    type(d, IDC_PAN_WIDTH, "1000");
    found["1000 wide, 250 high"] = std::to_string(d.Control(IDC_PAN_PRESET).selection);
    type(d, IDC_PAN_HEIGHT, "500");
    found["1000x500"] = std::to_string(d.Control(IDC_PAN_PRESET).selection);
    // TIFF offers two depths, JPEG one with the list disabled.
    choose(d, IDC_PAN_IMAGEFORMAT, 2);
    found["tiff depths"] = std::to_string(d.Control(IDC_PAN_BITDEPTH).items.size()) +
                           (d.Control(IDC_PAN_BITDEPTH).enabled ? " on" : " off");
    choose(d, IDC_PAN_IMAGEFORMAT, 4);
    found["jpeg depths"] = std::to_string(d.Control(IDC_PAN_BITDEPTH).items.size()) +
                           (d.Control(IDC_PAN_BITDEPTH).enabled ? " on" : " off");
    // The cube with the custom entry: the height follows the width.
    choose(d, IDC_PAN_PRESET, 5);
    type(d, IDC_PAN_WIDTH, "70");
    choose(d, IDC_PAN_PROJECTION, 2);
    found["cube custom"] = d.Control(IDC_PAN_HEIGHT).text + (d.Control(IDC_PAN_HEIGHT).enabled ? " on" : " off");
    // IVR takes JPEG, locks both lists and its extension.
    d.Control(IDC_PAN_FILE).text = "/tmp/view.bmp";
    choose(d, IDC_PAN_FORMAT, 1);
    found["ivr"] = std::to_string(d.Control(IDC_PAN_IMAGEFORMAT).selection) +
                   (d.Control(IDC_PAN_IMAGEFORMAT).enabled ? " on " : " off ") +
                   (d.Control(IDC_PAN_BITDEPTH).enabled ? "on " : "off ") + d.Control(IDC_PAN_FILE).text;
    d.Click(IDCANCEL);
  }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_NE(seen, nullptr);
  const std::map<std::string, std::string> expected = {
      {"initial", "500x250"},          {"1000 wide, 250 high", "5"},
      {"1000x500", "1"},               {"tiff depths", "2 on"},
      {"jpeg depths", "1 off"},        {"cube custom", "420 off"},
      {"ivr", "4 off off /tmp/view.ivr"}};
  EXPECT_EQ(found, expected);
}

// The version in the system menu, the help button, and browse through the
// host's save-file prompt with each panorama format's filter and extension.
TEST_F(PanPlugInTest, DialogShowsItsVersionHelpAndSavePrompts) {
  ASSERT_NE(pan(), nullptr);
  struct Case {
    const char *name;
    int format;
    std::string typed, filter, extension, startPath;
  };
  const Case cases[] = {
      {"image", 0, "/tmp/a.jpg", "", "jpg", "/tmp/a.jpg"},
      {"IVR", 1, "/tmp/a.ivr", "RealSpace files(*.ivr)|*.ivr|All Files (*.*)|*.*||", "ivr", "/tmp/a.ivr"},
      {"VRML, only the extension typed", 2, ".wrl", "VRML files(*.wrl)|*.wrl|All Files (*.*)|*.*||", "wrl", ""},
      {"PanoramIX", 3, "/tmp/a.pan", "PanoramiX files(*.pan)|*.pan|All Files (*.*)|*.*||", "pan", "/tmp/a.pan"},
  };
  for (const Case &c : cases) {
    host_.saves.clear();
    host_.helpShown.clear();
    host_.saveAnswers = {"/tmp/chosen." + c.extension};
    std::vector<QvMenuItem> menu;
    std::string browsed;
    host_.scripts.push_back({[&](QvDialogModel &d) {
      menu = d.SystemMenu();
      d.Click(IDHELP);
      choose(d, IDC_PAN_FORMAT, c.format);
      d.Control(IDC_PAN_FILE).text = c.typed;
      d.Click(IDC_PAN_BROWSE);
      browsed = d.Control(IDC_PAN_FILE).text;
      d.Click(IDCANCEL);
    }});
    EXPECT_EQ(pan()->m_dlg->DoModal(), IDCANCEL) << c.name;
    ASSERT_EQ(menu.size(), 2u) << c.name;
    EXPECT_TRUE(menu[0].separator) << c.name;
    EXPECT_EQ(menu[1].text, "Version 1.0") << c.name;
    EXPECT_FALSE(menu[1].enabled) << c.name;
    EXPECT_EQ(host_.helpShown, std::vector<unsigned>{kHelpDialogBase + IDD_PAN_MAIN}) << c.name;
    ASSERT_EQ(host_.saves.size(), 1u) << c.name;
    const TestHost::SavePrompt &p = host_.saves[0];
    if (c.format == 0)
      EXPECT_NE(p.filter.find("*.bmp;*.tga;*.tif;*.rgb;*.jpg;*.eps"), std::string::npos) << p.filter;
    else
      EXPECT_EQ(p.filter, c.filter) << c.name;
    EXPECT_EQ(p.defaultExtension, c.extension) << c.name;
    EXPECT_EQ(p.flags, unsigned(OFN_HIDEREADONLY)) << c.name;
    EXPECT_EQ(p.startPath, c.startPath) << c.name;
    EXPECT_EQ(browsed, "/tmp/chosen." + c.extension) << c.name;
  }
}

TEST_F(PanPlugInTest, DialogRefusesNamesAndCombinations) {
  ASSERT_NE(pan(), nullptr);
  QvScratchDir scratch;
  struct Case {
    const char *name;
    std::string file;
    int format, projection;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"no base name", scratch.file(".bmp"), 0, 0, "The output file name is invalid: a base name is required."},
      {"VRML of a sphere", scratch.file("a.wrl"), 2, 0, "VRML 2.0 output supports only the cube projection. Change the projection."},
      {"PanoramIX of a sphere", scratch.file("a.pan"), 3, 0, "PanoramIX does not support the spherical projection. Change the projection."},
      {"VRML of a cube", scratch.file("a.wrl"), 2, 2, ""},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    host_.scripts.push_back({[&](QvDialogModel &d) {
      choose(d, IDC_PAN_FORMAT, c.format);
      choose(d, IDC_PAN_PROJECTION, c.projection);
      d.Control(IDC_PAN_FILE).text = c.file;
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    int result = pan()->m_dlg->DoModal();
    EXPECT_EQ(result, c.message.empty() ? IDOK : IDCANCEL) << c.name;
    EXPECT_EQ(host_.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.name;
  }
}

// A plain image is written in the format chosen; the name typed takes that
// format's extension when its own names another format or none.
TEST_F(PanPlugInTest, PlainImageNameTakesTheChosenFormatsExtension) {
  ASSERT_NE(pan(), nullptr);
  QvScratchDir scratch;
  struct Case {
    const char *typed;
    int imageFormatEntry;  // BMP, Targa, TIFF, SGI, JPEG, PNG, EPS
    const char *written;
  };
  const Case cases[] = {
      {"pano.bmp", 4, "pano.jpg"},   {"pano.JPG", 4, "pano.JPG"},     {"pano", 2, "pano.tif"},
      {"pano.tif", 2, "pano.tif"},   {"pano.png", 3, "pano.rgb"},     {"pano.jpg", 0, "pano.bmp"},
      {"v1.5/pano", 5, "v1.5/pano.png"}, {"pano.txt", 6, "pano.eps"},
  };
  for (const Case &c : cases) {
    host_.messages.clear();
    host_.scripts.push_back({[&](QvDialogModel &d) {
      choose(d, IDC_PAN_FORMAT, 0);
      choose(d, IDC_PAN_IMAGEFORMAT, c.imageFormatEntry);
      d.Control(IDC_PAN_FILE).text = scratch.file(c.typed);
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    EXPECT_EQ(pan()->m_dlg->DoModal(), IDOK) << c.typed;
    EXPECT_EQ(pan()->GetTexOutputName().str(), scratch.file(c.written)) << c.typed;
    EXPECT_TRUE(host_.messages.empty()) << c.typed;
  }
}

TEST(PanGenerate, ChannelsAndSizes) {
  struct Case { float value; int bits; int expected; };
  const Case cases[] = {{1.2f, 8, 255}, {-0.1f, 8, 0}, {0.5f, 8, 128}, {1.2f, 16, 65535},
                        {-0.1f, 16, 0}, {0.0f, 8, 0},  {1.0f, 16, 65535}};
  for (const Case &c : cases) EXPECT_EQ(panChannel(c.value, c.bits), c.expected) << c.value << " " << c.bits;
  EXPECT_EQ(panImageBytes(100, 600, 1), 240000u);
  EXPECT_EQ(panImageBytes(100, 600, 2), 480000u);
  EXPECT_EQ(panImageBytes(0, 600, 1), 0u);
  EXPECT_EQ(panImageBytes(10000, 60000, 2), size_t(10000) * 60000 * 8);
}

// ---- Panoramas of the solved sample ----

namespace {

class PanSampleTest : public PanPlugInTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
    for (const char *name : {"floor.rgb", "downlight.ies"}) writeText(file(name), readText(samples + name));
    writeText(file("room.zm"), room(readText(samples + "room.zm")));
    QvProgramRun made = qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad -term 5 " + file("room.zm") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(solInit(1), 1);
    ASSERT_NE(solReadFile(file("room.zr").c_str(), nullptr, 100), -1);
    // The user's display brightness: the stored one leaves the room dim.
    solSetDisplayBrightness(100);
    // The eye and focus come from the view when the plug-in is made.
    plugIn_ = std::make_unique<LoadedPlugIn>("qvpan");
    ASSERT_NE(pan(), nullptr);
  }
  void TearDown() override {
    plugIn_.reset();
    solFree();
  }
  QvPlugInTransPanoramic *pan() { return static_cast<QvPlugInTransPanoramic *>(plugIn_->object); }
  std::string file(const std::string &name) const { return scratch_.file(name); }
  // The model the test solves, from the sample room's text.
  virtual std::string room(const std::string &sample) const { return sample; }

  // The eye in the middle of the room, looking along +y.
  void lookFromTheMiddle() {
    vec3 low, high;
    ASSERT_EQ(solGetBounds(&low, &high), 1);
    const double toDisplay = unitsCurrentLengthFactor(1);
    const double middle[3] = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    for (int k = 0; k < 3; ++k) {
      pan()->m_dlg->m_position.m_eye[k] = middle[k] * toDisplay;
      pan()->m_dlg->m_position.m_focus[k] = (middle[k] + (k == 1 ? 1 : 0)) * toDisplay;
    }
  }

  // Runs the dialog with the choices, then the export; the export's result.
  int exportWith(int format, int projection, int width, int height, const std::string &name,
                 int imageFormat = -1, int depthEntry = -1) {
    CString proposed;
    host_.scripts.push_back({[=, this](QvDialogModel &d) {
      choose(d, IDC_PAN_FORMAT, format);
      choose(d, IDC_PAN_PROJECTION, projection);
      if (imageFormat >= 0) choose(d, IDC_PAN_IMAGEFORMAT, imageFormat);
      if (depthEntry >= 0) choose(d, IDC_PAN_BITDEPTH, depthEntry);
      choose(d, IDC_PAN_PRESET, 5);
      type(d, IDC_PAN_WIDTH, std::to_string(width));
      if (projection != 2) type(d, IDC_PAN_HEIGHT, std::to_string(height));
      d.Control(IDC_PAN_FILE).text = file(name);
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    if (pan()->DoExportDlg(proposed) != IDOK) return -1;
    return pan()->Export(nullptr, recordProgress, 10);
  }

  QvScratchDir scratch_;
  std::unique_ptr<LoadedPlugIn> plugIn_;
};

}  // namespace

TEST_F(PanSampleTest, CubeAsVrmlBackgroundWritesSixFacesAndTheNodeLines) {
  progressSeen.clear();
  ASSERT_EQ(exportWith(2, 2, 100, 600, "pano.wrl"), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_TRUE(host_.messages.empty());
  for (int n = 0; n < 6; ++n) EXPECT_EQ(identify(file("pano" + std::to_string(n) + ".jpg")), "100x100") << n;
  EXPECT_EQ(readText(file("pano.wrl")),
            "#VRML V2.0 utf8\n"
            "Background {\n"
            "frontUrl    \"pano0.jpg\"\n"
            "rightUrl    \"pano1.jpg\"\n"
            "leftUrl     \"pano3.jpg\"\n"
            "backUrl     \"pano2.jpg\"\n"
            "topUrl      \"pano4.jpg\"\n"
            "bottomUrl   \"pano5.jpg\"\n"
            "}\n");
  // Coin3D reads the node with the six faces in place.
  const std::string peer = QV_VRML_PEER;
  ASSERT_FALSE(peer.empty()) << "the Coin3D reader was not built: run scripts/setup (libcoin-dev)";
  QvProgramRun read = qvRunCommand(peer + " " + file("pano.wrl") + " 2>&1");
  EXPECT_EQ(read.status, 0) << read.output;
  for (const char *line : {"background frontUrl pano0.jpg\n", "background rightUrl pano1.jpg\n",
                           "background leftUrl pano3.jpg\n", "background backUrl pano2.jpg\n",
                           "background topUrl pano4.jpg\n", "background bottomUrl pano5.jpg\n"})
    EXPECT_NE(read.output.find(line), std::string::npos) << line << read.output;
  ASSERT_FALSE(progressSeen.empty());
  EXPECT_EQ(progressSeen.front(), 0.0f);
  EXPECT_EQ(progressSeen.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
}

TEST_F(PanSampleTest, IvrAndPanoramixFilesListTheirLines) {
  ASSERT_EQ(exportWith(1, 1, 200, 50, "cyl.bmp"), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_EQ(readText(file("cyl.ivr")),
            "#VRML V2.0 utf8\nVista {\nfilename \"cyl.jpg\"\ntype \"CYLINDER\"\n"
            "vFov -.7853 .7853\npitchRange -.7853 .7853\n}\n");
  EXPECT_EQ(identify(file("cyl.jpg")), "200x50");

  ASSERT_EQ(exportWith(3, 2, 40, 240, "cube.pan"), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_EQ(readText(file("cube.pan")), "# v 0.1\n# " + file("cube.pan") +
                                            "\nbegin_color\ncube4.tif top\ncube5.tif bottom\n"
                                            "cube0.tif 90\ncube1.tif 90\ncube2.tif 90\ncube3.tif 90\nend\n");
  for (int n = 0; n < 6; ++n) EXPECT_EQ(identify(file("cube" + std::to_string(n) + ".tif")), "40x40") << n;
}

TEST_F(PanSampleTest, PlainImagesAtTheirDepths) {
  struct Case { int imageFormat; int depthEntry; const char *name; const char *depth; };
  // Entries: BMP, Targa, TIFF, SGI, JPEG, PNG, EPS; TIFF and SGI offer 24 and 48 bits.
  const Case cases[] = {{0, -1, "p.bmp", "8"}, {1, -1, "p.tga", "8"},   {2, 0, "p.tif", "8"},
                        {2, 1, "p16.tif", "16"}, {3, 0, "p.rgb", "8"}, {3, 1, "p16.rgb", "16"},
                        {4, -1, "p.jpg", "8"},  {5, -1, "p.png", "8"},  {6, -1, "p.eps", "8"}};
  for (const Case &c : cases) {
    ASSERT_EQ(exportWith(0, 0, 64, 32, c.name, c.imageFormat, c.depthEntry), 1) << c.name;
    // ImageMagick takes ".rgb" for raw samples unless told, and its policy
    // refuses PostScript, which Ghostscript renders for it instead.
    std::string peerName = c.imageFormat == 3 ? "sgi:" + file(c.name) : file(c.name);
    if (c.imageFormat == 6) {
      peerName = file(std::string(c.name) + ".ppm");
      QvProgramRun gs = qvRunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dEPSCrop -r72 -sOutputFile='" +
                                     peerName + "' '" + file(c.name) + "' 2>&1");
      EXPECT_EQ(gs.status, 0) << gs.output;
    }
    EXPECT_EQ(identify(peerName), "64x32") << c.name;
    EXPECT_EQ(qvRunCommand("identify -format '%z' '" + peerName + "'").output, c.depth) << c.name;
  }
}

// The name typed ends in ".bmp" while JPEG is chosen: the file holds JPEG
// data and is named for it, and no ".bmp" appears.
TEST_F(PanSampleTest, PlainImageWrittenUnderItsFormatsExtension) {
  ASSERT_EQ(exportWith(0, 0, 64, 32, "typed.bmp", 4), 1);
  EXPECT_FALSE(exists(file("typed.bmp")));
  EXPECT_EQ(qvRunCommand("identify -format '%m %wx%h' '" + file("typed.jpg") + "' 2>&1").output, "JPEG 64x32");
}

TEST_F(PanSampleTest, EscapeStopsACubeAndTheExportSaysSo) {
  host_.escapeFromPoll = 1;
  EXPECT_EQ(exportWith(2, 2, 100, 600, "stopped.wrl"), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Image generation interrupted."});
  EXPECT_FALSE(exists(file("stopped.wrl")));
}

TEST_F(PanSampleTest, SphereShowsTheFloorBelowTheHorizonAndTheCeilingAbove) {
  lookFromTheMiddle();
  ASSERT_EQ(exportWith(0, 0, 128, 64, "sphere.png", 5), 1);
  EXPECT_EQ(identify(file("sphere.png")), "128x64");
  QvImage image;
  ASSERT_EQ(image.Load(file("sphere.png").c_str()), 1);
  ASSERT_EQ(image.Width(), 128);
  ASSERT_EQ(image.Height(), 64);
  auto *pixels = static_cast<unsigned char *>(image.GetPixels(8));
  ASSERT_NE(pixels, nullptr);
  // Mean brightness of a band of rows (row 0 at the bottom).
  auto band = [&](int first, int last) {
    double sum = 0;
    for (int y = first; y < last; ++y)
      for (int x = 0; x < 128; ++x)
        for (int k = 0; k < 3; ++k) sum += pixels[(static_cast<size_t>(y) * 128 + x) * 4 + k];
    return sum / ((last - first) * 128 * 3);
  };
  const double below = band(0, 8), above = band(56, 64);
  EXPECT_GT(below, 10) << "the floor under the eye is seen";
  EXPECT_GT(above, 10) << "the ceiling over the eye is seen";
}

// ---- A room with one red wall ----

namespace {

// The sample room with its wall at +y (the plane y = 4, facing into the
// room) painted red: a red copy of the white paint, given to that wall's
// polygons only.
std::string withRedWall(std::string text) {
  const std::string white = "\tAttr: White Paint\n";
  const size_t begin = text.find(white);
  // The block's lines after its first are indented twice.
  size_t end = text.find('\n', begin) + 1;
  while (text.compare(end, 2, "\t\t") == 0) end = text.find('\n', end) + 1;
  std::string red = text.substr(begin, end - begin);
  red.replace(0, white.size(), "\tAttr: Red Paint\n");
  const size_t diffuse = red.find("Diffuse: ");
  red.replace(diffuse, red.find('\n', diffuse) - diffuse, "Diffuse: 0.8 0.05 0.05");
  text.insert(end, red);
  const std::string wall = "\tLayer: Walls\n\tAttr: White Paint\n";
  for (size_t at = text.find(wall); at != std::string::npos; at = text.find(wall, at + 1)) {
    const size_t next = text.find("\nEntity:", at);
    if (text.substr(at, next + 1 - at).find("Plane EQ: 0 -1 0 4\n") == std::string::npos) continue;
    text.replace(at, wall.size(), "\tLayer: Walls\n\tAttr: Red Paint\n");
  }
  return text;
}

class PanRedWallTest : public PanSampleTest {
 protected:
  std::string room(const std::string &sample) const override { return withRedWall(sample); }
};

}  // namespace

TEST_F(PanRedWallTest, CubeStripEndsWithTheFaceTowardTheRedWall) {
  lookFromTheMiddle();
  ASSERT_EQ(exportWith(0, 2, 100, 600, "strip.png", 5), 1) << ::testing::PrintToString(host_.messages);
  QvPeerImage strip;
  ASSERT_TRUE(qvReadPeerImage("convert '" + file("strip.png") + "' -depth 8 ppm:- 2>/dev/null", strip));
  ASSERT_EQ(strip.width, 100);
  ASSERT_EQ(strip.height, 600);
  // Mean red, green and blue of the face shown in a band of 100 rows from the top.
  auto face = [&](int band) {
    std::array<double, 3> mean{};
    for (int y = band * 100; y < band * 100 + 100; ++y)
      for (int x = 0; x < 100; ++x)
        for (int k = 0; k < 3; ++k) mean[k] += strip.at(x, y, k) / 10000.0;
    return mean;
  };
  // The picture shows the strip's last rows first: the face along +y on top.
  const std::array<double, 3> towardRed = face(0);
  EXPECT_GT(towardRed[0], 2 * towardRed[1]) << "red over green";
  EXPECT_GT(towardRed[0], 2 * towardRed[2]) << "red over blue";
  // The face along -y, the third in the strip from its end, sees white walls.
  const std::array<double, 3> away = face(2);
  EXPECT_LT(away[0], 1.5 * away[1]) << "no red face away from the red wall";
}

// ---- A host that loads its plug-ins at start-up ----

#include "displaysettings.h"
#include "fileio.h"
#include "imagetexture.h"
#include "layertable.h"
#include "occltree.h"
#include "pathlist.h"
#include "solcurrent.h"
#include "texture.h"
#include "viewmatrix.h"

namespace {

// Opens a solution as doc/plugin-host.md tells a host to: its textures are
// searched beside it and along its own list, read by the image reader, and
// shown.
bool openAsHost(const std::string &solution) {
  if (solReadFile(solution.c_str(), nullptr, 100) == -1) return false;
  pathList *paths = pathListCreate(pathGetDirectory(solution.c_str()));
  pathListMerge(paths, solGetTexturePathList());
  texturePathSet(paths);
  pathListDestroy(paths);
  textureSetReader(imageLoadTexture);
  displaySetTextures(1);
  return true;
}

// Mean red, green and blue of face k of a cube strip as a viewer shows it
// (face k in rows k w to k w + w from the top).
std::array<double, 3> faceMean(const QvPeerImage &strip, int k) {
  const int w = strip.width;
  std::array<double, 3> mean{};
  for (int y = k * w; y < k * w + w; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) mean[c] += strip.at(x, y, c) / double(w * w);
  return mean;
}

class PanHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host loads its plug-ins before any solution is open.
    plugIn_ = std::make_unique<LoadedPlugIn>("qvpan");
    ASSERT_NE(pan(), nullptr);
    texturesShown_ = displayGetTextures();
    reader_ = textureGetReader();
    pathListCopy(paths_, texturePathGet());
    ASSERT_FALSE(scratch_.path().empty());
    solve("room");
    ASSERT_EQ(solInit(1), 1);
    solutionOpen_ = true;
    ASSERT_TRUE(openAsHost(file("room.zr")));
    solSetDisplayBrightness(100);
  }
  void TearDown() override {
    plugIn_.reset();
    if (solutionOpen_) solFree();
    displaySetTextures(texturesShown_);
    textureSetReader(reader_);
    texturePathSet(paths_);
    pathListDestroy(paths_);
  }
  QvPlugInTransPanoramic *pan() { return static_cast<QvPlugInTransPanoramic *>(plugIn_->object); }
  std::string file(const std::string &name) const { return scratch_.file(name); }

  // The sample room solved as <name>.zr, its text changed by `edit` first.
  void solve(const std::string &name, const std::function<std::string(std::string)> &edit = nullptr) {
    const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
    for (const char *sample : {"floor.rgb", "downlight.ies"}) writeText(file(sample), readText(samples + sample));
    std::string text = readText(samples + "room.zm");
    writeText(file(name + ".zm"), edit ? edit(text) : text);
    QvProgramRun made = qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad -term 5 " + file(name + ".zm") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // The eye and focus of the solution's view, as the position dialog shows them.
  std::array<double, 6> viewPoints() {
    vec3 eye, target;
    EXPECT_EQ(viewGetEyeTarget(solGetView(), &eye, &target), 1);
    const double f = unitsCurrentLengthFactor(1);
    return {eye.x * f, eye.y * f, eye.z * f, target.x * f, target.y * f, target.z * f};
  }
  std::array<double, 6> shown() {
    const CpanPositionDlg &p = pan()->m_dlg->m_position;
    return {p.m_eye[0], p.m_eye[1], p.m_eye[2], p.m_focus[0], p.m_focus[1], p.m_focus[2]};
  }

  // The dialog confirmed with a plain PNG of the projection (0 sphere, 2
  // cube) and size, then the export; the export's result, -1 when the
  // dialog was not confirmed. `position` runs in the position dialog.
  int exportPng(int projection, int width, int height, const std::string &name,
                const std::function<void(QvDialogModel &)> &position = nullptr) {
    host_.scripts.push_back({[=, this](QvDialogModel &d) {
      choose(d, IDC_PAN_FORMAT, 0);
      choose(d, IDC_PAN_PROJECTION, projection);
      choose(d, IDC_PAN_IMAGEFORMAT, 5);
      choose(d, IDC_PAN_PRESET, 5);
      type(d, IDC_PAN_WIDTH, std::to_string(width));
      if (projection != 2) type(d, IDC_PAN_HEIGHT, std::to_string(height));
      if (position) d.Click(IDC_PAN_POSITION);
      d.Control(IDC_PAN_FILE).text = file(name);
      d.Click(IDOK);
      if (d.IsOpen()) d.Click(IDCANCEL);
    }});
    if (position) host_.scripts.push_back({[=](QvDialogModel &d) {
      position(d);
      d.Click(IDOK);
    }});
    CString proposed;
    if (pan()->DoExportDlg(proposed) != IDOK) return -1;
    return pan()->Export(nullptr, nullptr, 10);
  }

  QvPeerImage strip(const std::string &name) {
    QvPeerImage image;
    EXPECT_TRUE(qvReadPeerImage("convert '" + file(name) + "' -depth 8 ppm:- 2>/dev/null", image)) << name;
    return image;
  }

  TestHost host_;
  QvScratchDir scratch_;
  std::unique_ptr<LoadedPlugIn> plugIn_;
  bool solutionOpen_ = false;
  int texturesShown_ = 0;
  textureReaderFn reader_ = nullptr;
  pathList *paths_ = pathListCreate(nullptr);
};

// Types the eye and focus, given in metres, into the position dialog,
// which shows the display unit.
std::function<void(QvDialogModel &)> typePoints(const std::array<double, 6> &metres) {
  return [=](QvDialogModel &d) {
    const int ids[6] = {IDC_PAN_EYE_X, IDC_PAN_EYE_Y, IDC_PAN_EYE_Z, IDC_PAN_FOCUS_X, IDC_PAN_FOCUS_Y, IDC_PAN_FOCUS_Z};
    for (int i = 0; i < 6; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", metres[i] * unitsCurrentLengthFactor(1));
      d.Control(ids[i]).text = text;
    }
  };
}

}  // namespace

// Made before the solution was open, the plug-in exports from the view of
// the solution open when its dialog opens: every face of the cube shows
// the lit room, and the sphere does too.
TEST_F(PanHostTest, PlugInMadeBeforeTheSolutionExportsTheRoom) {
  ASSERT_EQ(exportPng(2, 60, 360, "cube.png"), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_EQ(shown(), viewPoints());
  QvPeerImage cube = strip("cube.png");
  ASSERT_EQ(cube.height, 360);
  for (int k = 0; k < 6; ++k) {
    const std::array<double, 3> mean = faceMean(cube, k);
    EXPECT_GT(mean[0] + mean[1] + mean[2], 3 * 40.0) << "face " << k << " is dark";
  }
  ASSERT_EQ(exportPng(0, 120, 60, "sphere.png"), 1) << ::testing::PrintToString(host_.messages);
  QvPeerImage sphere = strip("sphere.png");
  ASSERT_EQ(sphere.width, 120);
  double sum = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) sum += sphere.at(x, y, 0) + sphere.at(x, y, 1) + sphere.at(x, y, 2);
  EXPECT_GT(sum / (120 * 60 * 3), 40.0) << "the sphere is dark";
  EXPECT_TRUE(host_.messages.empty()) << ::testing::PrintToString(host_.messages);
}

// What the user types in the position dialog stays while the solution's
// view stays; another view, of the same solution or of another one opened
// since, brings its own eye and focus.
TEST_F(PanHostTest, TheEyeFollowsTheOpenViewAndKeepsWhatTheUserTyped) {
  ASSERT_EQ(exportPng(2, 10, 60, "a.png", typePoints({1.5, 2, 1.2, 2.5, 2, 1.2})), 1)
      << ::testing::PrintToString(host_.messages);
  const std::array<double, 6> typed = shown();
  vec3 eye, focus;
  pan()->GetLookAt(eye, focus);
  EXPECT_FLOAT_EQ(eye.x, 1.5f);
  EXPECT_FLOAT_EQ(eye.z, 1.2f);
  EXPECT_FLOAT_EQ(focus.x, 2.5f);
  ASSERT_EQ(exportPng(2, 10, 60, "b.png"), 1);
  EXPECT_EQ(shown(), typed) << "the view did not change";

  const vec3 newEye{1, 1, 1.6f}, newTarget{4, 3, 1.2f};
  ASSERT_EQ(viewSetEyeTarget(solGetView(), &newEye, &newTarget), 1);
  ASSERT_EQ(exportPng(2, 10, 60, "c.png"), 1);
  EXPECT_EQ(shown(), viewPoints());
  const double f = unitsCurrentLengthFactor(1);
  EXPECT_NEAR(shown()[0], 1 * f, 1e-5);
  EXPECT_NEAR(shown()[4], 3 * f, 1e-5);

  // Another solution, whose view looks at another centre.
  const std::array<double, 6> first = viewPoints();
  solve("other", [](std::string text) {
    const std::string from = "center: 3.599999904632568, 2.900000095367432";
    text.replace(text.find(from), from.size(), "center: 1.5, 1.0");
    return text;
  });
  solFree();
  ASSERT_EQ(solInit(1), 1);
  ASSERT_TRUE(openAsHost(file("other.zr")));
  ASSERT_EQ(exportPng(2, 10, 60, "d.png"), 1);
  EXPECT_EQ(shown(), viewPoints());
  EXPECT_NE(shown(), first);
}

// The floor's texture is one metre of planks 25 cm wide, its rows along x.
// The cube's down face from 1.35 m above the floor spans 2.7 m of it (a
// 90-degree view) over 216 pixels, 80 to the metre: the joints between the
// rows are darker lines every 20 pixels across the face's rows. A floor in
// its plain colour shows none.
TEST_F(PanHostTest, TheFloorShowsItsPlanks) {
  ASSERT_EQ(exportPng(2, 216, 1296, "floor.png", typePoints({2.5, 2, 1.35, 3.5, 2, 1.35})), 1)
      << ::testing::PrintToString(host_.messages);
  EXPECT_TRUE(host_.messages.empty()) << ::testing::PrintToString(host_.messages);
  QvPeerImage cube = strip("floor.png");
  const int w = 216;
  ASSERT_EQ(cube.height, 6 * w);
  // Per row of the down face (the last), the median of its blue channel,
  // which the lit floor does not saturate.
  std::vector<int> profile(w);
  for (int y = 0; y < w; ++y) {
    std::vector<int> row(w);
    for (int x = 0; x < w; ++x) row[x] = cube.at(x, 5 * w + y, 2);
    std::nth_element(row.begin(), row.begin() + w / 2, row.end());
    profile[y] = row[w / 2];
  }
  std::vector<int> dips;
  for (int y = 3; y + 3 < w; ++y)
    if (profile[y] <= profile[y - 1] && profile[y] < profile[y + 1] &&
        profile[y] + 3 <= std::min(profile[y - 3], profile[y + 3]))
      dips.push_back(y);
  ASSERT_GE(dips.size(), 8u) << ::testing::PrintToString(profile);
  for (size_t i = 1; i < dips.size(); ++i) EXPECT_NEAR(dips[i] - dips[i - 1], 20, 2) << ::testing::PrintToString(dips);
}

// A texture whose file the host's search path does not lead to is shown in
// its faces' plain colours, and the user is told which and where it was
// looked for; the panorama is still written.
TEST_F(PanHostTest, ATextureNotFoundIsTold) {
  ASSERT_EQ(mkdir(file("elsewhere").c_str(), 0755), 0);
  pathList *paths = pathListCreate(file("elsewhere").c_str());
  texturePathSet(paths);
  pathListDestroy(paths);
  ASSERT_EQ(exportPng(2, 10, 60, "plain.png"), 1);
  ASSERT_EQ(host_.messages.size(), 1u) << ::testing::PrintToString(host_.messages);
  const std::string &told = host_.messages[0];
  EXPECT_EQ(told.rfind("The panorama " + file("plain.png") + " shows 1 of the solution's textures", 0), 0u) << told;
  EXPECT_NE(told.find("\nThe texture file floor.rgb was not found (looked in: " + file("elsewhere")), std::string::npos)
      << told;
  EXPECT_TRUE(exists(file("plain.png")));
}

// An eye that can show nothing is told and nothing is written: a sphere or
// a cylinder turned toward a focus at the eye itself, and a solution whose
// layers are all hidden.
TEST_F(PanHostTest, AnEyeThatSeesNothingIsTold) {
  ASSERT_EQ(exportPng(0, 40, 20, "still.png", typePoints({2, 2, 1, 2, 2, 1})), 0);
  ASSERT_EQ(host_.messages.size(), 1u) << ::testing::PrintToString(host_.messages);
  EXPECT_EQ(host_.messages[0].rfind("The eye and the focus are the same point, 2, 2, 1:", 0), 0u) << host_.messages[0];
  EXPECT_FALSE(exists(file("still.png")));
  // The cube needs no focus.
  host_.messages.clear();
  ASSERT_EQ(exportPng(2, 10, 60, "cube.png"), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_TRUE(host_.messages.empty()) << ::testing::PrintToString(host_.messages);

  layerTable *layers = solGetLayerTable();
  for (int i = 0, n = layerTableCount(layers); i < n; ++i) layerTableGet(layers, i)->flags &= ~LAYER_VISIBLE;
  occlMarkDirty(1, 1);
  for (int projection : {0, 2}) {
    host_.messages.clear();
    const std::string name = "hidden" + std::to_string(projection) + ".png";
    ASSERT_EQ(exportPng(projection, 40, 20, name, typePoints({2, 2, 1, 3, 2, 1})), 0) << projection;
    ASSERT_EQ(host_.messages.size(), 1u) << ::testing::PrintToString(host_.messages);
    EXPECT_EQ(host_.messages[0].rfind("No surface of the solution faces the eye at 2, 2, 1,", 0), 0u)
        << host_.messages[0];
    EXPECT_FALSE(exists(file(name))) << name;
  }
}
