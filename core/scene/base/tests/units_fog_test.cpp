// Units, their conversions and names; the fog setting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fog.h"
#include "units.h"

namespace {

TEST(Units, LengthFactorsBothWays) {
  struct Case { int id; float fromMeters; float toMeters; };
  const Case cases[] = {{UNIT_MILLIMETRES, 1000.0f, 0.001f}, {UNIT_CENTIMETRES, 100.0f, 0.01f},
                        {UNIT_METERS, 1.0f, 1.0f},          {UNIT_KILOMETRES, 0.001f, 1000.0f},
                        {UNIT_INCHES, 39.3701f, 0.0254f},   {UNIT_FEET, 3.28084f, 0.3048f},
                        {UNIT_MILES, 0.0006214f, 1609.34f}, {99, 1.0f, 1.0f}};
  for (const Case &c : cases) {
    EXPECT_FLOAT_EQ(unitsLengthFactor(1, c.id), c.fromMeters) << c.id;
    EXPECT_FLOAT_EQ(unitsLengthFactor(0, c.id), c.toMeters) << c.id;
  }
}

// The current units are process-wide, so this test counts on the load-time defaults and puts each
// unit back before it ends. A unit left changed would alter what later tests in the same run see.
TEST(Units, ConversionsFollowTheCurrentUnits) {
  EXPECT_EQ(unitsGetLength(), UNIT_METERS);
  EXPECT_EQ(unitsGetLight(), UNIT_INTERNATIONAL);
  EXPECT_EQ(unitsGetTime(), UNIT_SECONDS);
  unitsSetLength(UNIT_FEET);
  EXPECT_NEAR(unitsLengthFromMeters(1), 3.28084, 1e-6);
  // An area takes the length factor twice, so one square foot is 0.3048 * 0.3048, about 0.0929
  // square meters.
  EXPECT_NEAR(unitsAreaToSquareMeters(1), double(0.3048f) * double(0.3048f), 1e-12);
  unitsSetLength(UNIT_METERS);

  EXPECT_DOUBLE_EQ(unitsToDisplayIlluminance(100), 100);
  unitsSetLight(UNIT_AMERICAN);
  EXPECT_NEAR(unitsToDisplayIlluminance(100), 9.290313, 1e-9);
  EXPECT_NEAR(unitsFromDisplayLuminance(1), 10.7639, 1e-9);
  EXPECT_EQ(std::string(unitsIlluminanceName()), "Illuminance (fc)");
  // Setting through one interface and reading through the other shows that both names work on the
  // same state.
  solSetUnitsLight(UNIT_INTERNATIONAL);
  EXPECT_EQ(std::string(unitsIlluminanceName()), "Illuminance (lux)");

  unitsSetTime(UNIT_HOURS);
  EXPECT_FLOAT_EQ(unitsTimeFactor(0), 3600.0f);
  EXPECT_FLOAT_EQ(solUnitsTimeFactor(1), 0.00027777778f);
  unitsSetTime(UNIT_SECONDS);
}

TEST(Units, NamesComeFromTheCatalogue) {
  EXPECT_EQ(std::string(unitsLengthName(UNIT_FEET)), "feet");
  // Minutes and meters share one abbreviation message. Both texts are copied into strings before
  // they are compared, because a later lookup may overwrite the earlier result.
  EXPECT_EQ(std::string(unitsTimeAbbrev(UNIT_MINUTES)), std::string(unitsLengthAbbrev(UNIT_METERS)));
  // An id past the end of the name table gives an empty string, not null, so building a
  // std::string from it is valid.
  EXPECT_EQ(std::string(unitsLengthName(42)), "");
}

TEST(Fog, RangesAndEffectiveDensity) {
  // A function number of 4 is expected to read back as 0, while 3 is kept.
  fogSetFunction(4);
  EXPECT_EQ(fogGetFunction(), 0);
  fogSetFunction(3);
  EXPECT_EQ(fogGetFunction(), 3);
  fogSetDensity(1.5f);
  EXPECT_EQ(fogGetDensity(), 1.0f);
  EXPECT_DOUBLE_EQ(fogGetEffectiveDensity(), 2.0);
  // Halving the density from 1 to 0.5 is expected to divide the effective density by eight, from
  // 2.0 to 0.25, so the relation with function 3 is not linear.
  fogSetDensity(0.5f);
  EXPECT_DOUBLE_EQ(fogGetEffectiveDensity(), 0.25);
  // NaN fails ordinary range comparisons, so it gets its own case: it is expected to be stored as
  // zero.
  fogSetDensity(std::nanf(""));
  EXPECT_EQ(fogGetDensity(), 0.0f);
  EXPECT_EQ(fogGetEffectiveDensity(), 0.0);
  color c = {0.2f, 0.3f, 0.4f}, back;
  fogSetColor(&c);
  fogGetColor(&back);
  EXPECT_TRUE(colorEqual(&c, &back));
}

}  // namespace
