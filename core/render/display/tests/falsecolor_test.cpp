/*
 * Checks how light values become entries of a colour table and how the legend of that table is
 * laid out and drawn. The entry count, the limits and the log scale are set first and decide the
 * entry; a test then compares the packed colour of a value with that of the expected entry. The
 * legend tests read the computed frame, pixels from an offscreen context and the strings passed to
 * the text callback. The settings outlive a test, so the FalseColor fixture resets them before and
 * after.
 */
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display_fixtures.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "falsecolor.h"
#include "solapi.h"
#include "units.h"
#include "view.h"
#include "viewport.h"

namespace {

// Entries are opaque while values carry the opacity, so alpha is dropped before the two are
// compared.
uint32_t rgbOf(uint32_t packed) { return packed & 0xffffffu; }

std::vector<std::string> texts;
// The callback receives nothing but the text, so the strings go to a global list. push_back copies
// them, so the pointer need not stay valid after the call.
void recordText(const char *text) { texts.push_back(text); }
void bigFont(int *w, int *h, int *d) { *w = 20, *h = 16, *d = 4; }

// Each test starts from the false-colour settings of a new process, with no
// legend attached and no host callbacks, whatever the test before it left.
class FalseColor : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    falseColorSetCount(50);
    falseColorSetHue(1);
    falseColorSetLuminance(0);
    falseColorSetLog(0);
    falseColorSetMin(0.0f);
    falseColorSetMax(0.0f);
    displaySetOpacity(1.0f);
    falseColorLegendDetach();
    displaySetTextCallback(nullptr);
    displaySetFontMetricsCallback(nullptr);
    texts.clear();
  }
};
using FalseColorLegend = FalseColor;

TEST_F(FalseColor, CountLimits) {
  // 300 is refused and the 50 from the reset stays, while 0 and -4 both select 240. The rows
  // depend on their order, since a refused count shows the one before it.
  struct Case {
    int n, result, count;
  } cases[] = {{300, 0, 50}, {0, 1, 240}, {-4, 1, 240}, {240, 1, 240}, {12, 1, 12}};
  for (const Case &c : cases) {
    EXPECT_EQ(falseColorSetCount(c.n), c.result) << c.n;
    EXPECT_EQ(falseColorGetCount(), c.count) << c.n;
  }
}

TEST_F(FalseColor, RampEntries) {
  falseColorSetCount(2);
  EXPECT_EQ(rgbOf(falseColorEntryPacked(0)), displayPackColor(0, 0, 255, 0));
  EXPECT_EQ(rgbOf(falseColorEntryPacked(1)), displayPackColor(0, 255, 0, 0));
  EXPECT_EQ(falseColorEntryPacked(1) >> 24, 255u);
  falseColorSetHue(0);
  falseColorSetCount(4);
  // Entry i of n sits at i / n of the ramp, so the last of four greys is 192 and not 255.
  const unsigned greys[] = {0, 64, 128, 192};
  for (int i = 0; i < 4; ++i) {
    float rgb[3];
    ASSERT_EQ(falseColorEntry(i, rgb), 1);
    EXPECT_FLOAT_EQ(rgb[1], greys[i] / 255.0f) << i;
  }
  float rgb[3];
  EXPECT_EQ(falseColorEntry(4, rgb), 0);
  EXPECT_EQ(falseColorEntry(-1, rgb), 0);
}

TEST_F(FalseColor, ValuesMapOntoTheTable) {
  falseColorSetCount(10);
  falseColorSetMin(0.0f);
  falseColorSetMax(100.0f);
  // The entry is the value's share of the range times the count, cut to a whole number: 55 of 100
  // gives 5.5 and so entry 5. The upper limit would give 10, one past the end, and is held at 9;
  // values outside the limits go to the nearest end.
  struct Case {
    float irradiance;
    int entry;
  } cases[] = {{-5, 0}, {0, 0}, {9.99f, 0}, {10.5f, 1}, {55, 5}, {99.9f, 9}, {100, 9}, {500, 9}};
  for (const Case &c : cases) {
    const color grey{c.irradiance, c.irradiance, c.irradiance};
    EXPECT_EQ(rgbOf(falseColorOfValue(&grey)), rgbOf(falseColorEntryPacked(c.entry))) << c.irradiance;
  }
  displaySetOpacity(0.5f);
  const color any{1, 1, 1};
  EXPECT_EQ(falseColorOfValue(&any) >> 24, 128u);
}

TEST_F(FalseColor, EqualLimitsGiveTheFirstEntry) {
  falseColorSetCount(10);
  falseColorSetMin(5.0f);
  falseColorSetMax(5.0f);
  // An empty range has no width to divide by, so values below, at and above the limit take entry
  // 0.
  for (float v : {0.0f, 5.0f, 50.0f}) {
    const color grey{v, v, v};
    EXPECT_EQ(rgbOf(falseColorOfValue(&grey)), rgbOf(falseColorEntryPacked(0))) << v;
  }
}

TEST_F(FalseColor, RangesAndTicks) {
  falseColorSetCount(50);
  falseColorSetMax(100.0f);
  float low, high, middle;
  ASSERT_EQ(falseColorRange(0, &low, &high, &middle), 1);
  EXPECT_FLOAT_EQ(low, 0.0f);
  EXPECT_FLOAT_EQ(high, 2.0f);
  EXPECT_FLOAT_EQ(middle, 1.0f);
  EXPECT_EQ(falseColorRange(50, &low, &high, &middle), 0);
  float ticks[11];
  falseColorTickValues(11, ticks);
  for (int k = 0; k < 11; ++k) EXPECT_NEAR(ticks[k], 10.0f * k, 1e-4f) << k;

  falseColorSetMax(99.0f);
  // The log scale works on 1 + value, which keeps 0 within its domain. Limits 0 and 99 become 0
  // and 2 in log10, so the middle tick is 10 to the power 1, less 1, which is 9.
  falseColorSetLog(1);
  float logTicks[3];
  falseColorTickValues(3, logTicks);
  EXPECT_NEAR(logTicks[0], 0.0f, 1e-4f);
  EXPECT_NEAR(logTicks[1], 9.0f, 1e-3f);
  EXPECT_NEAR(logTicks[2], 99.0f, 1e-2f);
  ASSERT_EQ(falseColorRange(49, &low, &high, &middle), 1);
  EXPECT_NEAR(high, 99.0f, 1e-2f);
  const color nine{9.5f, 9.5f, 9.5f};  // log10(10.5) x 25 = 25.5
  EXPECT_EQ(rgbOf(falseColorOfValue(&nine)), rgbOf(falseColorEntryPacked(25)));
  // A single tick has no spacing to compute and lands on the lower limit. Starting from -1 shows
  // that the value is written.
  float one = -1;
  falseColorTickValues(1, &one);
  EXPECT_EQ(one, 0.0f);
}

TEST_F(FalseColor, ZeroReturnsToTheAutomaticLimit) {
  falseColorSetMax(40.0f);
  falseColorUpdate();
  EXPECT_EQ(falseColorGetMax(), 40.0f);
  // A maximum of 0 asks for the automatic limit, which the update takes from the solution's
  // largest illuminance.
  falseColorSetMax(0.0f);
  falseColorUpdate();
  EXPECT_EQ(falseColorGetMax(), solGetMaxIlluminance());
}

TEST_F(FalseColorLegend, PixelFrameLayout) {
  OffscreenContext gl(200, 100);
  ASSERT_TRUE(gl.current());
  view v;
  viewInitForViewport(&v, VIEW_TOP, 10);
  falseColorLegend(&v);
  falseColorFrame f;
  ASSERT_EQ(falseColorGetFrame(&f), 1);
  EXPECT_EQ(f.attached, 0);
  EXPECT_FLOAT_EQ(f.width.x, 199.0f);
  EXPECT_FLOAT_EQ(f.height.y, 9.9f);
  EXPECT_EQ(f.stripPixels, 9);
  EXPECT_EQ(f.charWidth, 5);
  EXPECT_EQ(f.lineHeight, 12);
  EXPECT_EQ(f.descent, 3);
  EXPECT_EQ(f.tickHalfWidth, 1);
  // e = 9 x 0.2 x 2.84528, d = 3 / e.
  const double e = 9 * 0.2 * 2.84528, d = 3 / e;
  // The heights come out near 0.142, 0.392, 0.642 and 0.892, a quarter apart.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.heights[k], ((d - 0.5) * 0.8 + 0.5 + k) * 0.25, 1e-5) << k;
}

TEST_F(FalseColorLegend, StripBarAndLabels) {
  OffscreenContext gl(200, 100);
  ASSERT_TRUE(gl.current());
  view v;
  viewInitForViewport(&v, VIEW_TOP, 10);
  falseColorSetCount(10);
  falseColorSetMax(100.0f);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  falseColorLegend(&v);
  // Bar cells span 0.05 .. 0.95 of the width over the lower half of the strip.
  EXPECT_EQ(dispfix::pixelAt(3, 2), displayPackColor(0, 0, 0, 255)) << "strip left of the bar";
  // Ten cells share 0.9 of the width, 0.09 each. Pixel 12 is at 12 / 199 = 0.06, in the first
  // cell, and pixel 186 at 0.93, in the last.
  EXPECT_EQ(rgbOf(dispfix::pixelAt(12, 2)), rgbOf(falseColorEntryPacked(0)));
  EXPECT_EQ(rgbOf(dispfix::pixelAt(186, 2)), rgbOf(falseColorEntryPacked(9)));
  EXPECT_EQ(dispfix::pixelAt(100, 7), displayPackColor(0, 0, 0, 255)) << "strip above the bar";
  EXPECT_EQ(rgbOf(dispfix::pixelAt(100, 50)), displayPackColor(128, 128, 128, 0)) << "view untouched";
  EXPECT_TRUE(texts.empty());

  displaySetTextCallback(recordText);
  displaySetFontMetricsCallback(bigFont);
  // With the old frame dropped, the next legend is laid out for the new font, and the half width
  // of a tick goes from 1 to 2.
  falseColorLegendDetach();
  falseColorLegend(&v);
  // One title and eleven tick labels. The assertion stops the test before the lines below index a
  // shorter list.
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[0], std::string(messageFormat("qvmsg", 19204, unitsIlluminanceName())));
  EXPECT_EQ(texts[1], "0");
  char last[32];
  std::snprintf(last, sizeof last, "%g", 100.0 * unitsToDisplayIlluminance(1.0));
  EXPECT_EQ(texts[11], last);
  falseColorFrame f;
  ASSERT_EQ(falseColorGetFrame(&f), 1);
  EXPECT_EQ(f.tickHalfWidth, 2);
}

TEST_F(FalseColorLegend, AttachedFrameSpansTheBottomOfTheView) {
  view v;
  viewInit(&v, VIEW_TOP, 10);
  // The viewport size is passed in, as this test makes no GL context.
  falseColorLegendAttach(&v, 200, 100);
  falseColorFrame f;
  ASSERT_EQ(falseColorGetFrame(&f), 1);
  EXPECT_EQ(f.attached, 1);
  EXPECT_EQ(f.stripPixels, 9);
  // One pixel along X is a 200th of the width; Y covers 0.21 of the view
  // height in clip space, which is 21 pixels of 100 over two.
  EXPECT_NEAR(f.pixelX.x * 200, f.width.x, 1e-4f);
  const float heightLength = std::sqrt(f.height.x * f.height.x + f.height.y * f.height.y +
                                       f.height.z * f.height.z);
  const float pixelLength = std::sqrt(f.pixelY.x * f.pixelY.x + f.pixelY.y * f.pixelY.y +
                                      f.pixelY.z * f.pixelY.z);
  EXPECT_NEAR(pixelLength * 0.21f * 100 / 2, heightLength, 1e-4f);
  falseColorLegendDetach();
  EXPECT_EQ(falseColorGetFrame(&f), 0);
}

}  // namespace

namespace {

// Luminance is what leaves the surface (light x diffuse / pi, plus its
// glow); illuminance what arrives.
TEST_F(DisplayTest, LuminanceOrIlluminance) {
  falseColorSetCount(10);
  falseColorSetMax(10.0f);
  const float pi = 3.14159265f;
  const color light{3 * pi, 3 * pi, 3 * pi};  // 1.5 leaves a 0.5 grey
  attr *lamp = material("lamp", 0.5f);
  color white{1, 1, 1};
  attrSetGlow(lamp, &white, 4.0f);
  // Ten entries up to 10 make an entry one unit wide. Illuminance is the light itself, 3 x pi =
  // 9.42, entry 9; the grey sends back 1.5, entry 1; the lamp adds 4 and reaches 5.5, entry 5. The
  // glowing surface stays opaque although the opacity is 0.5.
  struct Case {
    const char *name;
    attr *a;
    int luminance;
    int entry;
    uint32_t alpha;
  } cases[] = {
      {"illuminance", grey, 0, 9, 128},
      {"luminance", grey, 1, 1, 128},
      {"glowing", lamp, 1, 5, 255},  // 1.5 + 4
  };
  displaySetOpacity(0.5f);
  for (const Case &c : cases) {
    solSurface *s = square(0, 0, 1, 0, c.a);
    // falseColorOfValue takes just the light, so reflectance and glow come from the surface set
    // here.
    elemSetSurfaceColors(s);
    falseColorSetLuminance(c.luminance);
    const uint32_t packed = falseColorOfValue(&light);
    EXPECT_EQ(rgbOf(packed), rgbOf(falseColorEntryPacked(c.entry))) << c.name;
    EXPECT_EQ(packed >> 24, c.alpha) << c.name;
  }
}

}  // namespace
