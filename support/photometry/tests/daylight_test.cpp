/*
 * Checks the daylight calculation, the sky model built on it and the calendar and time zone
 * helpers. Most sun and sky tests start from naturalLightDefaults, change a few settings, run them
 * through compute and examine the naturalLight that comes back; the sky functions then take that
 * result as input. Expected values are worked out by hand, derived from other fields of the same
 * result, or compared between two ways of getting the same quantity. The calendar tests use tables
 * of cases placed at the edges of the ranges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calendar.h"
#include "sky.h"
#include "sun.h"

namespace {

constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// nl starts uninitialised, so whatever a test reads from it must have been written by
// sunSkyCompute.
naturalLight compute(const naturalLightSettings &s) {
  naturalLight nl;
  sunSkyCompute(&s, &nl);
  return nl;
}

TEST(Sun, DefaultsGiveTheExpectedPosition) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  EXPECT_EQ(s.day, 172);
  naturalLight nl = compute(s);
  // Worked out here independently of the library: 91/368 of a circle is about 89 degrees, whose
  // sine is almost 1, so the declination is close to its greatest value of 0.4093 radians.
  double declination = 0.4093 * std::sin(2 * 3.14159265358979 * (172 - 81) / 368);
  EXPECT_NEAR(declination / kRadPerDeg, 23.45, 0.02);
  // Clock time 10 less the daylight-saving hour is 9; lying 1 degree east of the zone meridian
  // adds 12/180 = 0.067 hours, and the equation of time takes a little off again.
  EXPECT_NEAR(nl.solarTime, 9.04, 0.01);
  EXPECT_NEAR(nl.altitude / kRadPerDeg, 49.1, 0.1);
  // Azimuth counts from south and is positive toward the west, so a morning sun is negative.
  EXPECT_NEAR(nl.azimuth / kRadPerDeg, -78.5, 0.2);
  EXPECT_EQ(nl.skyClass, SKY_CLEAR);
  EXPECT_FLOAT_EQ(nl.constant, 131835.0f);
  // The sun stands east of south in the morning: +x is east.
  EXPECT_GT(nl.sunDirection.x, 0.0f);
  EXPECT_NEAR(nl.sunDirection.z, std::sin(nl.altitude), 1e-6);
  EXPECT_LT(nl.sunrise, nl.solarNoon);
  EXPECT_LT(nl.solarNoon, nl.sunset);
  // The corrections of solar time with their signs reversed, since this converts solar 12 back to
  // clock time.
  EXPECT_NEAR(nl.solarNoon, 12 + 1 - nl.equationOfTime - (75 - 74) * 12.0 / 180, 1e-4);
  EXPECT_GT(nl.directNormalIlluminance, 50000.0f);
  EXPECT_NEAR(nl.directHorizontalIlluminance, nl.directNormalIlluminance * std::sin(nl.altitude), 1.0f);
}

// Both limits, 0.35 and 0.75, belong to the partly cloudy class. Covers of -1 and 3 are brought
// into 0..1 first and so count as clear and overcast.
TEST(Sun, SkyClassByCover) {
  struct Case {
    float cover;
    int skyClass;
  } cases[] = {{-1, 0}, {0.3499f, 0}, {0.35f, 1}, {0.75f, 1}, {0.7501f, 2}, {3, 2}};
  for (const Case &c : cases) {
    naturalLightSettings s;
    naturalLightDefaults(&s);
    s.skyCover = c.cover;
    EXPECT_EQ(compute(s).skyClass, c.skyClass) << c.cover;
  }
}

TEST(Sun, OvercastHasNoDirectSun) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  s.skyCover = 1.0f;
  // The ratio of zenith luminance to horizontal illuminance must hold at each hour, independent of
  // the sun's height.
  for (float time : {8.0f, 12.0f, 16.0f}) {
    s.time = time;
    naturalLight nl = compute(s);
    EXPECT_EQ(nl.directNormalIlluminance, 0.0f);
    EXPECT_NEAR(nl.zenithLuminance, 0.409f * nl.skyHorizontalIlluminance, 1e-2);
  }
}

TEST(Sun, ColoursAreNormalisedByLuminance) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  // Black has luminance 0 and cannot be divided by it; the result is expected to be white instead.
  s.sunColor = {0, 0, 0};
  s.skyColor = {2, 2, 2};
  naturalLight nl = compute(s);
  EXPECT_FLOAT_EQ(nl.sunColor.r, 1.0f);
  EXPECT_FLOAT_EQ(nl.sunColor.b, 1.0f);
  EXPECT_NEAR(nl.skyColor.g, 1.0f, 1e-6);
  EXPECT_EQ(nl.settings.sunColor.r, 0.0f);  // the settings stay as given
}

TEST(Sun, OverridesAndClamps) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  naturalLight plain = compute(s);
  s.positionOverride = 1;
  s.altitude = 0.5f;
  s.azimuth = 1.0f;
  s.illuminanceOverride = 1;
  s.directNormalIlluminance = 1234.0f;
  naturalLight nl = compute(s);
  EXPECT_EQ(nl.altitude, 0.5f);
  EXPECT_EQ(nl.azimuth, 1.0f);
  EXPECT_EQ(nl.directNormalIlluminance, 1234.0f);
  // Overriding the position moves the sun only; sunrise and sunset still follow from the date and
  // site.
  EXPECT_EQ(nl.sunrise, plain.sunrise);
  EXPECT_EQ(nl.sunset, plain.sunset);

  naturalLightSettings a, b;
  naturalLightDefaults(&a);
  naturalLightDefaults(&b);
  // Latitude 2.0 lies beyond pi/2 and day 400 beyond 365, so after clamping a and b describe the
  // same moment and must agree exactly.
  a.latitude = 2.0f;
  b.latitude = float(3.14159265358979 / 2);
  a.day = 400;
  b.day = 365;
  EXPECT_EQ(compute(a).altitude, compute(b).altitude);
  vec3 up = {0, 0, 1}, down = {0, 0, -1};
  EXPECT_NEAR(sunIlluminanceOnPlane(&plain, &up), plain.directHorizontalIlluminance, 1.0f);
  EXPECT_EQ(sunIlluminanceOnPlane(&plain, &down), 0.0f);
}

TEST(Sky, ZenithLuminanceOfEveryKind) {
  // One cover from each sky class, so that each luminance formula is reached.
  for (float cover : {0.0f, 0.5f, 1.0f}) {
    naturalLightSettings s;
    naturalLightDefaults(&s);
    s.skyCover = cover;
    naturalLight nl = compute(s);
    vec3 zenith = {0, 0, 1};
    EXPECT_NEAR(skyLuminanceAt(&nl, &zenith), nl.zenithLuminance, nl.zenithLuminance * 1e-4) << cover;
    // At the zenith the azimuth has no meaning, so the 1.0 passed here must not matter.
    EXPECT_NEAR(skyLuminanceAtAngles(&nl, 0.0f, 1.0f), nl.zenithLuminance, nl.zenithLuminance * 1e-4)
        << cover;
    vec3 below = {0.6f, 0.0f, -0.8f};
    EXPECT_EQ(skyLuminanceAt(&nl, &below), 0.0f) << cover;
  }
}

TEST(Sky, ClearSkyIsBrightestNearTheSun) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  naturalLight nl = compute(s);
  // Same height as the sun but on the opposite side, so the two directions differ only in their
  // distance from the sun.
  vec3 away = {-nl.sunDirection.x, -nl.sunDirection.y, nl.sunDirection.z};
  EXPECT_GT(skyLuminanceAt(&nl, &nl.sunDirection), skyLuminanceAt(&nl, &away));
  // The angle form agrees with the direction form.
  float theta = nl.zenithAngle, phi = nl.azimuth;
  EXPECT_NEAR(skyLuminanceAtAngles(&nl, theta, phi), skyLuminanceAt(&nl, &nl.sunDirection),
              skyLuminanceAt(&nl, &nl.sunDirection) * 1e-3);
}

TEST(Sky, SunBelowTheHorizonDarkensTheSky) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  s.time = 23.0f;
  naturalLight nl = compute(s);
  for (float p : nl.skyParameters) EXPECT_EQ(p, 0.0f);
  vec3 up = {0, 0, 1};
  EXPECT_EQ(skyIrradiance(&nl, &up), 0.0f);
}

TEST(Sky, IrradianceAndSamples) {
  for (float cover : {0.0f, 0.5f, 1.0f}) {
    naturalLightSettings s;
    naturalLightDefaults(&s);
    s.skyCover = cover;
    // A turned model makes sure that the exact and the sampled irradiance both take north into
    // account.
    s.north = 0.3f;
    naturalLight nl = compute(s);
    vec3 up = {0, 0, 1}, down = {0, 0, -1};
    float exact = skyIrradiance(&nl, &up);
    EXPECT_GT(exact, 0.0f);
    EXPECT_EQ(skyIrradiance(&nl, &down), 0.0f);
    skyModel *m = skyCreate(&nl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bandCount, 5);
    EXPECT_EQ(m->sectorCount, 20);
    EXPECT_NEAR(skyIrradianceSamples(m, &up), exact, exact * 0.02) << cover;
    // A wall rather than a roof: the horizon cuts its view of the sky, and the samples are allowed
    // 10 percent instead of 2.
    vec3 side = {0.6f, 0.8f, 0};
    float sideExact = skyIrradiance(&nl, &side);
    EXPECT_NEAR(skyIrradianceSamples(m, &side), sideExact, sideExact * 0.1) << cover;
    skyFree(m);
  }
  skyFree(nullptr);
}

TEST(Sky, VerticalTerms) {
  naturalLightSettings s;
  naturalLightDefaults(&s);
  naturalLight nl = compute(s);
  const float *p = nl.skyParameters;
  // p[3] is a float and is multiplied first, so 3 / 2 is not an integer division.
  EXPECT_NEAR(skyVerticalTerm(&nl, nl.azimuth), p[2] + p[3] * 3 / 2, 1e-2);
  EXPECT_EQ(skyVerticalTerm(&nl, nl.azimuth + 3.14159265f), 0.0f);
  EXPECT_NEAR(skyVerticalTermLinear(&nl, nl.azimuth), p[5] + p[4], 1e-2);
  s.skyCover = 1;
  // p points into nl and would now show the overcast parameters.
  nl = compute(s);
  EXPECT_EQ(skyVerticalTerm(&nl, 2.0f), nl.skyParameters[2]);
  EXPECT_EQ(skyVerticalTermLinear(&nl, 2.0f), nl.skyParameters[4]);
}

TEST(Calendar, DaysAndMonths) {
  // The months before June have 31 + 28 + 31 + 30 + 31 = 151 days, and 151 + 21 = 172. February
  // always has 28, which is why the 29th gives 0.
  EXPECT_EQ(calDayOfYear(6, 21), 172);
  EXPECT_EQ(calDayOfYear(2, 29), 0);
  EXPECT_EQ(calDayOfYear(13, 1), 0);
  EXPECT_EQ(calDaysInMonth(4), 30);
  EXPECT_EQ(calDaysInMonth(0), 0);
  struct Case {
    int day, month, dayOfMonth;
  } cases[] = {{1, 1, 1}, {59, 2, 28}, {60, 3, 1}, {334, 11, 30}, {335, 12, 1}, {365, 12, 31}};
  for (const Case &c : cases) {
    int m = 0, d = 0;
    ASSERT_EQ(calMonthDay(c.day, &m, &d), 1) << c.day;
    EXPECT_EQ(m, c.month) << c.day;
    EXPECT_EQ(d, c.dayOfMonth) << c.day;
  }
  int m = -7, d = -7;
  // A day outside 1..365 returns 0 and leaves the output alone, as the -7 shows.
  EXPECT_EQ(calMonthDay(0, &m, &d), 0);
  EXPECT_EQ(calMonthDay(366, &m, &d), 0);
  EXPECT_EQ(m, -7);
  EXPECT_EQ(std::string(calMonthName(2)), "February");
  EXPECT_EQ(std::string(calMonthAbbrev(5)), "May");
  EXPECT_EQ(calMonthName(13), nullptr);
}

TEST(Calendar, ClockTimes) {
  // On the twelve-hour clock 12:30 am is 0.5 and 12:30 pm is 12.5. In the 24-hour case 23 hours
  // and 90 minutes make 24.5, which wraps to 0.5.
  EXPECT_FLOAT_EQ(timeFromClock(1, 12, 30, 0), 0.5f);
  EXPECT_FLOAT_EQ(timeFromClock(1, 12, 30, 1), 12.5f);
  EXPECT_FLOAT_EQ(timeFromClock(0, 23, 90, 0), 0.5f);
  struct Case {
    int twelve;
    float hours;
    int hour, minute, pm;
  } cases[] = {{0, 23.9999f, 0, 0, 0}, {1, 13.25f, 1, 15, 1}, {1, 12.5f, 0, 30, 1},
               {1, 0.25f, 0, 15, 0},   {0, -0.5f, 23, 30, 0}, {0, 17.75f, 17, 45, 0}};
  for (const Case &c : cases) {
    int h = -1, mi = -1, pm = -1;
    timeToClock(c.twelve, c.hours, &h, &mi, &pm);
    EXPECT_EQ(h, c.hour) << c.hours;
    EXPECT_EQ(mi, c.minute) << c.hours;
    EXPECT_EQ(pm, c.pm) << c.hours;
  }
}

TEST(Calendar, TimeZones) {
  EXPECT_EQ(tzCount(), 31);
  // 1.2915436 radians is 74 degrees west. tzFromLongitude takes radians, but tzContainsLongitude
  // below takes degrees.
  EXPECT_EQ(tzFromLongitude(1.2915436f), 2);
  EXPECT_EQ(tzFromLongitude(0.0f), 27);
  EXPECT_NEAR(tzMeridian(2), 75 * kRadPerDeg, 1e-6);
  EXPECT_EQ(tzGetFlag(15), 1);
  EXPECT_EQ(tzContainsLongitude(2, 74), 1);
  // West is positive, so -170 is 170 degrees east, the same place as 190 west.
  EXPECT_EQ(tzContainsLongitude(8, -170), 1);
  EXPECT_EQ(tzContainsLongitude(8, 100), 0);
  for (int k = 0; k < tzCount(); ++k) EXPECT_NE(tzName(k), nullptr) << k;
  EXPECT_EQ(tzName(31), nullptr);
  EXPECT_NE(std::string(tzName(2)).find("Eastern"), std::string::npos);
}

}  // namespace
