// The options sheet run headless: the general page reads the scene and
// sets the options, the daylight page makes a light the sun.
#include <cmath>
#include <ctime>

#include "dialogrunner.h"
#include "lwsfixture.h"
#include "lwspages.h"
#include "testhost.h"

namespace {

// Noon of a local date, as the page's clock would give it.
std::time_t localNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The sheet of the importer on a test scene, as DoImportDlg builds it.
class PagesTest : public ::testing::Test {
 protected:
  PagesTest() : sheet_("Import", nullptr), general_(scene_, &sheet_, nullptr),
                daylight_(scene_, nullptr, localNoon(2024, 3, 10)) {
    general_.daylight = &daylight_;
    daylight_.general = &general_;
    sheet_.AddPage(&general_);
    sheet_.AddPage(&daylight_);
    setenv("KIV_HOME", QV_DATA_DIR, 1);
  }
  std::string WriteScene(const std::vector<std::string> &lines) {
    return dir_.write("scene.lws", sceneText(lines));
  }
  // Types the scene file's name and asks for it to be read.
  void Load(const std::string &path) {
    general_.Control(idcSceneFile).text = path;
    general_.OnCommand(idcSceneFile);
    general_.OnCommand(idcLoadScene);
  }
  int Run(const std::vector<QvDialogStep> &steps) { return qvRunDialogHeadless(sheet_, steps); }

  TestHost host_;
  RecordingHandler handler_;
  TempDir dir_;
  TestScene scene_;
  QvPropertySheet sheet_;
  CLwsGeneralPage general_;
  CLwsDaylightPage daylight_;
};

TEST_F(PagesTest, GeneralPageSetsTheOptions) {
  const std::string path = WriteScene({"LWSC", "1", "AddLight", "LightName Lamp", "LightType 1"});
  int result = Run({[&](QvDialogModel &) {
    EXPECT_FALSE(sheet_.OkEnabled());  // no scene named yet
    Load(path);
    EXPECT_TRUE(sheet_.OkEnabled());
    EXPECT_EQ(sheet_.DefaultButton(), IDOK);
    EXPECT_EQ(scene_.items.size(), 1u);
    // Mirror x and z with transform 1.
    general_.Control(idcMirrorX).check = 1;
    general_.Control(idcMirrorZ).check = 1;
    general_.OnCommand(idcMirrorX);
    EXPECT_EQ(general_.Control(idcTransform).items[1], "-x, -z, y");
    // Metres to millimetres.
    general_.Control(idcUnits).selection = 0;
    general_.OnCommand(idcUnits);
    EXPECT_EQ(general_.Control(idcLightDistance).text, "2500");
    // Lights without targets: no average distance, rule 2 falls back to 1.
    EXPECT_EQ(general_.Control(idcAverageDistance).text, "");
    EXPECT_FALSE(general_.Control(idcRuleAverage).enabled);
    general_.Control(idcBlockMode).selection = 1;
    general_.Control(idcRuleRatio).check = 0;
    general_.Control(idcRuleDistance).check = 1;
    general_.OnCommand(idcBlockMode);
    EXPECT_TRUE(general_.Control(idcBlockName).enabled);
    EXPECT_TRUE(general_.Control(idcLightDistance).enabled);
    EXPECT_FALSE(general_.Control(idcMaxRatio).enabled);
    sheet_.Click(IDOK);
  }});
  EXPECT_EQ(result, IDOK);
  const LWImportOptions &o = scene_.m_options;
  EXPECT_STREQ(o.axisText, "-x-zy");
  EXPECT_EQ(o.units, 1);
  EXPECT_FLOAT_EQ(o.lightDistance, 2500.0f);
  EXPECT_EQ(o.blockMode, 1);
  EXPECT_EQ(o.lightMode, 1);
  EXPECT_STREQ(o.sceneFile, path.c_str());
  EXPECT_FLOAT_EQ(o.viewportAspect, 1.0f);  // no viewport: aspect 1
}

TEST_F(PagesTest, ScaleAndNamesAreChecked) {
  const std::string path = WriteScene({"LWSC", "1"});
  Run({[&](QvDialogModel &) {
    Load(path);
    general_.Control(idcScale).text = "0";
    general_.OnCommand(idcScale);
    EXPECT_EQ(general_.scale, 1.0);  // nothing changes while typing
    general_.Control(idcScale).text = "2.5 ";
    general_.OnCommand(idcScale);
    EXPECT_EQ(general_.scale, 2.5);
    general_.Control(idcScale).text = "0";
    sheet_.Click(IDOK);
    EXPECT_TRUE(sheet_.IsOpen());  // string 15 keeps the page
    EXPECT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(general_.FocusedControl(), idcScale);
    general_.Control(idcSceneFile).text = "";
    general_.OnCommand(idcSceneFile);
    EXPECT_FALSE(sheet_.OkEnabled());
  }});
}

TEST_F(PagesTest, UnreadableSceneKeepsThePage) {
  Run({[&](QvDialogModel &) {
    Load(dir_.path() + "/missing.lws");
    EXPECT_TRUE(general_.loadPending);
    EXPECT_EQ(sheet_.DefaultButton(), idcLoadScene);
    EXPECT_FALSE(sheet_.SetActivePage(1));
    EXPECT_EQ(sheet_.ActiveIndex(), 0);
  }});
  // 20018 told at severity 7, for the load and again for leaving the page.
  ASSERT_EQ(handler_.told.size(), 2u);
  EXPECT_EQ(handler_.told[0].category, 7);
}

TEST_F(PagesTest, NoLightForTheSun) {
  const std::string path = WriteScene({"LWSC", "1", "AddLight", "LightName Bulb", "LightType 1"});
  int result = Run({[&](QvDialogModel &) {
    Load(path);
    ASSERT_TRUE(sheet_.SetActivePage(1));
    EXPECT_EQ(daylight_.Control(idcSunLight).items,
              (std::vector<std::string>{messageFormat("qvlws", 20029)}));
    EXPECT_FALSE(daylight_.Control(idcLatitude).enabled);
    sheet_.Click(IDOK);
  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(scene_.sunLight, nullptr);
}

TEST_F(PagesTest, DaylightPageMakesTheSun) {
  std::vector<std::string> lines{"LWSC", "1", "AddLight", "LightName Spot", "LightType 2",
                                 "AddLight", "LightName Sun", "LightType 0"};
  // Pitched 90 degrees: the light shines straight down.
  for (const std::string &l : motionLines("LightMotion", "0 10 0 0 90 0 1 1 1", "0 10 0 0 90 0 1 1 1"))
    lines.push_back(l);
  const std::string path = WriteScene(lines);
  int result = Run({[&](QvDialogModel &) {
    Load(path);
    ASSERT_TRUE(sheet_.SetActivePage(1));
    QvControl &lights = daylight_.Control(idcSunLight);
    ASSERT_EQ(lights.items.size(), 3u);
    EXPECT_EQ(lights.items[1], "Sun");  // distant lights first
    EXPECT_EQ(lights.items[2], "Spot");
    // The default city and the zone nearest to its meridian.
    EXPECT_EQ(daylight_.Control(idcCity).items[static_cast<std::size_t>(daylight_.Control(idcCity).selection)],
              messageFormat("qvlws", 20030));
    EXPECT_NEAR(daylight_.zoneMeridian, 75 * 0.017453292f, 1e-4);
    EXPECT_NEAR(daylight_.latitude, 40.71, 1e-4);
    lights.selection = 1;
    daylight_.OnCommand(idcSunLight);
    EXPECT_TRUE(daylight_.Control(idcLatitude).enabled);
    EXPECT_FLOAT_EQ(daylight_.sunAltitude, 90.0f);
    EXPECT_NEAR(daylight_.latitudeLimit, 23.451162f, 1e-4);
    EXPECT_TRUE(daylight_.LabelInConflict(idcLatitudeLabel));  // 40.71 is beyond it
    // December 1 in the first half of the year is the day of January 11.
    daylight_.Control(idcLatitude).text = "10";
    daylight_.Control(idcFirstHalf).check = 1;
    daylight_.Control(idcSecondHalf).check = 0;
    daylight_.Control(idcMonth).text = "12";
    daylight_.Control(idcDay).text = "1";
    daylight_.OnCommand(idcMonth);
    ASSERT_TRUE(daylight_.UpdateData(true));
    EXPECT_EQ(daylight_.dayOfYear, 11);
    daylight_.UpdateData(false);
    EXPECT_EQ(daylight_.Control(idcMonth).text, "1");
    EXPECT_EQ(daylight_.Control(idcDay).text, "11");
    EXPECT_FALSE(daylight_.LabelInConflict(idcLatitudeLabel));
    daylight_.Control(idcTime).text = "half past";
    EXPECT_FALSE(daylight_.UpdateData(true));
    daylight_.Control(idcTime).text = "7:30 PM";
    sheet_.Click(IDOK);
  }});
  EXPECT_EQ(result, IDOK);
  ASSERT_NE(scene_.sunLight, nullptr);
  EXPECT_EQ(scene_.sunLight->name, "Sun");
  // 7:30 PM is 19 h 30 min; a time read from the page is kept a quarter of a
  // minute past the minute shown: 19 + 30.25 / 60 = 19.5041667 h.
  EXPECT_NEAR(scene_.natLight.time, 19 + 30.25 / 60, 1e-5);
  EXPECT_NEAR(scene_.natLight.latitude, 10 * 3.14159265358979 / 180, 1e-6);
  EXPECT_EQ(scene_.natLight.day, 11);
  EXPECT_NEAR(scene_.natLight.altitude, 3.1415927f / 2, 1e-5);
}

TEST(DaylightDateTest, TheHalfOfTheYearStartsAsTheDateGiven) {
  const struct {
    int month, day, half;
  } cases[] = {{1, 1, 0},  {6, 21, 0},  {6, 22, 1}, {9, 1, 1},
               {12, 21, 1}, {12, 22, 0}, {12, 31, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(CLwsDaylightPage::HalfOfYear(localNoon(2023, c.month, c.day)), c.half)
        << c.month << "/" << c.day;
    TestScene scene;
    CLwsDaylightPage page(scene, nullptr, localNoon(2023, c.month, c.day));
    EXPECT_EQ(page.half, c.half) << c.month << "/" << c.day;
  }
}

TEST(DaylightTimeTest, ParseAndFormat) {
  const struct {
    const char *text;
    bool ok;
    float hours;
  } cases[] = {
      {"7:30 PM", true, 19.5041667f}, {"7:30", true, 7.5041667f},  {"12:00 AM", true, 0.0041667f},
      {"12:15 pm", true, 12.2541667f}, {"PM 7:30", true, 19.5041667f}, {"7 p", true, 19.0041667f},
      {"19", true, 19.0041667f},       {"24:00", false, 0},         {"13:00 PM", false, 0},
      {"7.30", false, 0},              {"7:60", false, 0},          {"x", false, 0},
      {"7:30 XM", false, 0},           {"7:30 PMX", false, 0},
  };
  for (const auto &c : cases) {
    float hours = -1;
    EXPECT_EQ(CLwsDaylightPage::ParseTime(c.text, &hours), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(hours, c.hours, 1e-5) << c.text;
    }
  }
  EXPECT_EQ(CLwsDaylightPage::FormatTime(19.5f), "7:30 PM");
  EXPECT_EQ(CLwsDaylightPage::FormatTime(0.0f), "12:00 AM");
  EXPECT_EQ(CLwsDaylightPage::FormatTime(30.0f), "11:59 PM");
}

}  // namespace
