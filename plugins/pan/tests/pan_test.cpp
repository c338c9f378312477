// The panorama exporter: its answers to the host, the progress throttle,
// the dialogs' couplings, and panoramas of the solved sample room written
// in every format and read back by independent readers.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "image.h"
#include "panfiles.h"
#include "pangenerate.h"
#include "panplugin.h"
#include "qvmessage.h"
#include "procparams.h"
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
    for (const char *name : {"room.zm", "floor.rgb", "downlight.ies"})
      writeText(file(name), readText(samples + name));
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

  // Runs the dialog with the choices, then the export; the export's result.
  int exportWith(int format, int projection, int width, int height, const std::string &name,
                 int imageFormat = -1) {
    CString proposed;
    host_.scripts.push_back({[=, this](QvDialogModel &d) {
      choose(d, IDC_PAN_FORMAT, format);
      choose(d, IDC_PAN_PROJECTION, projection);
      if (imageFormat >= 0) choose(d, IDC_PAN_IMAGEFORMAT, imageFormat);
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
  struct Case { int imageFormat; const char *name; const char *depth; };
  // Entries: BMP, Targa, TIFF, SGI, JPEG, PNG.
  const Case cases[] = {{0, "p.bmp", "8"}, {1, "p.tga", "8"}, {5, "p.png", "8"}};
  for (const Case &c : cases) {
    ASSERT_EQ(exportWith(0, 0, 64, 32, c.name, c.imageFormat), 1) << c.name;
    EXPECT_EQ(identify(file(c.name)), "64x32") << c.name;
    EXPECT_EQ(qvRunCommand("identify -format '%z' '" + file(c.name) + "'").output, c.depth) << c.name;
  }
}

TEST_F(PanSampleTest, EscapeStopsACubeAndTheExportSaysSo) {
  host_.escapeFromPoll = 1;
  EXPECT_EQ(exportWith(2, 2, 100, 600, "stopped.wrl"), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Image generation interrupted."});
  EXPECT_FALSE(exists(file("stopped.wrl")));
}

TEST_F(PanSampleTest, SphereShowsTheFloorBelowTheHorizonAndTheCeilingAbove) {
  // The eye in the middle of the room, looking along +y.
  vec3 low, high;
  ASSERT_EQ(solGetBounds(&low, &high), 1);
  const double toDisplay = unitsCurrentLengthFactor(1);
  const double middle[3] = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  for (int k = 0; k < 3; ++k) {
    pan()->m_dlg->m_position.m_eye[k] = middle[k] * toDisplay;
    pan()->m_dlg->m_position.m_focus[k] = (middle[k] + (k == 1 ? 1 : 0)) * toDisplay;
  }
  ASSERT_EQ(exportWith(0, 0, 128, 64, "sphere.png", 5), 1);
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
