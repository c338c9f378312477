// The sun solved backwards and the city list.
#include <cmath>
#include <cstdlib>

#include "lwsfixture.h"
#include "lwsun.h"
#include "qvmessage.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180;

TEST(SunTest, DayFromDeclination) {
  // Angles are in radians, and half chooses between the two days that share a declination: 0 gives
  // day 81 or 265. The extremes lie 92 days away: 81 + 92 = 173, and 81 - 92 = -11, which comes
  // out as 354 after adding 365. In the other half 265 + 92 = 357. A declination of 0.41 is beyond
  // the reachable range, so the call returns 0.
  const struct {
    float declination;
    int half;
    int result, day;
  } cases[] = {{0.4093f, 1, 1, 173}, {0, 1, 1, 81}, {0, 0, 1, 265}, {-0.4093f, 1, 1, 354},
               {-0.4093f, 0, 1, 357}, {0.41f, 1, 0, -1}};
  for (const auto &c : cases) {
    // Preset to -1 to show that a failing call leaves the day alone.
    int day = -1;
    EXPECT_EQ(sunDayFromDeclination(c.declination, c.half, &day), c.result) << c.declination;
    EXPECT_EQ(day, c.day) << c.declination << " " << c.half;
  }
}

TEST(SunTest, TimesAndPositions) {
  float t = 0, azimuth = 0;
  // On day 81 the declination is 0, so at the equator the sun stands overhead at solar noon, 12.
  ASSERT_EQ(sunTimeFromAltitude(81, 90 * kDeg, 0, 0, &t, &azimuth), 1);
  EXPECT_NEAR(t, 12.0f, 1e-3);
  EXPECT_NEAR(sunLocalTime(12, 80, 1.3f, 1.3f, 0), 12.1234f, 1e-4);
  // The last argument adds an hour: 23.9 + 0.1234 + 1 = 25.0234, less 24 gives 1.0234.
  EXPECT_NEAR(sunLocalTime(23.9f, 80, 1.3f, 1.3f, 1), 1.0234f, 1e-3);  // wraps past midnight
  // Out of reach: 80 degrees high at latitude 60 in December.
  t = 7;
  // On failure the time must stay untouched, hence the 7 set before the call.
  EXPECT_EQ(sunTimeFromAltitude(355, 80 * kDeg, 60 * kDeg, 1, &t, &azimuth), 0);
  EXPECT_FLOAT_EQ(t, 7.0f);

  // A position computed for a date and time solves back to them.
  const float latitude = 40 * kDeg, altitude = 35 * kDeg;
  const int day = 120;
  float solar = 0, solarAzimuth = 0;
  // The first call turns day 120 and an altitude into a time and an azimuth, and the second must
  // get the day and time back from that direction. The 1 picks the afternoon, which the check
  // against 12 confirms. Days are whole numbers, so one day of difference is allowed.
  ASSERT_EQ(sunTimeFromAltitude(day, altitude, latitude, 1, &solar, &solarAzimuth), 1);
  EXPECT_GT(solar, 12.0f);
  float backTime = 0;
  int backDay = 0;
  ASSERT_EQ(sunDateFromDirection(solarAzimuth, altitude, latitude, 1, &backTime, &backDay), 1);
  EXPECT_NEAR(backDay, day, 1);
  EXPECT_NEAR(backTime, solar, 0.05f);
}

// Points KIV_HOME at a temporary folder for the length of a test, so that city lists are looked up
// there.
class CityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *home = std::getenv("KIV_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. hadHome_ keeps an
    // unset variable apart from an empty one, so TearDown can restore either.
    saved_ = home ? home : "";
    hadHome_ = home != nullptr;
    setenv("KIV_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadHome_)
      setenv("KIV_HOME", saved_.c_str(), 1);
    else
      unsetenv("KIV_HOME");
  }
  TempDir dir_;
  std::string saved_;
  bool hadHome_ = false;
};

TEST_F(CityTest, LinesBecomeRecords) {
  const std::string longWord(40, 'w');
  // The second line fails on its zone of 13 and the third has too few fields. The last two are
  // valid but have names that are too long.
  dir_.write("cities.txt", "40.7 74.0 -5 1 New York\n"
                           "1 2 13 1 Nowhere\n"
                           "1 2 3\n"
                           "10 20 0 2 One Two Three Four Five Six\n" +
                               ("0 0 0 1 " + longWord + " " + longWord + " " + longWord + " " + longWord + "\n"));
  std::vector<cityRecord> cities;
  ASSERT_EQ(cityListLoad(cities, "cities.txt"), 1);
  ASSERT_EQ(cities.size(), 5u);
  EXPECT_EQ(cities[0].name, "New York");
  EXPECT_FLOAT_EQ(cities[0].latitude, 40.7f);
  EXPECT_FLOAT_EQ(cities[0].longitude, 74.0f);
  // Zone -5 becomes a meridian of 5 * 15 = 75 degrees, with the sign turned round and stored in
  // radians, unlike latitude and longitude, which stay in degrees. The fourth field is stored less
  // one: 1 gives 0 here and 2 gives 1 below.
  EXPECT_NEAR(cities[0].zoneMeridian, 75 * kDeg, 1e-5);
  EXPECT_EQ(cities[0].zoneNumber, 0);
  const std::string invalid = messageFormat("qvlws", 20027);
  // A bad line still takes up a record, with the message as its name and zeros as its values, so
  // the records stay in step with the lines.
  for (int i : {1, 2}) {
    EXPECT_EQ(cities[i].name, invalid) << i;
    EXPECT_FLOAT_EQ(cities[i].latitude, 0.0f);
    EXPECT_FLOAT_EQ(cities[i].zoneMeridian, 0.0f);
  }
  EXPECT_EQ(cities[3].name, "One Two Three Four Five");
  EXPECT_EQ(cities[3].zoneNumber, 1);
  // Words are cut to 29 bytes and the joined name to 99.
  EXPECT_EQ(cities[4].name.size(), 99u);
  EXPECT_EQ(cities[4].name.substr(0, 30), std::string(29, 'w') + " ");
}

TEST_F(CityTest, MissingOrEmptyList) {
  std::vector<cityRecord> cities;
  // A missing file and an empty one give the same answer, and the list stays empty.
  EXPECT_EQ(cityListLoad(cities, "none.txt"), 0);
  dir_.write("empty.txt", "");
  EXPECT_EQ(cityListLoad(cities, "empty.txt"), 0);
  EXPECT_TRUE(cities.empty());
}

TEST_F(CityTest, TheInstalledListIsValid) {
  // Replaces the temporary folder of SetUp with the installed data; TearDown restores the caller's
  // value as usual. The null name below then selects the default list.
  setenv("KIV_HOME", QV_DATA_DIR, 1);
  std::vector<cityRecord> cities;
  ASSERT_EQ(cityListLoad(cities, nullptr), 1);
  ASSERT_GT(cities.size(), 10u);
  bool defaultCity = false;
  for (const cityRecord &c : cities) {
    EXPECT_NE(c.name, messageFormat("qvlws", 20027));
    // The name in message 20030 must be found among the cities, or there would be no entry to
    // preselect by it.
    defaultCity = defaultCity || c.name == messageFormat("qvlws", 20030);
  }
  EXPECT_TRUE(defaultCity);
}

}  // namespace
