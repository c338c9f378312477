// The tone map: exposure from brightness and the natural-light flags, the
// mapping and its inverse, and the guards against dividing by 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tonemap.h"

namespace {

// Checks exposure, mapping, inverse and memory count of the tone map through its functions, and
// reads offset, scale and luminanceWeight straight from the record where the derived values
// matter. A mapped channel is c * scale / (l * luminanceWeight + offset), with l a weighted sum of
// the channels' magnitudes, and several tests recompute this by hand. Maps are held in smart
// pointers that hand them to toneMapFree, so a failed assertion that leaves a test early still
// frees them; only the memory test frees by hand.
struct ToneMapDeleter {
  void operator()(toneMap *t) const { toneMapFree(t); }
};
using ToneMapPtr = std::unique_ptr<toneMap, ToneMapDeleter>;

ToneMapPtr created() { return ToneMapPtr(toneMapCreate()); }

TEST(ToneMap, DefaultsAndDerivedFields) {
  ToneMapPtr t = created();
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(toneMapGetBrightness(t.get()), 50);
  EXPECT_FLOAT_EQ(toneMapGetContrast(t.get()), 50);
  EXPECT_EQ(toneMapGetNaturalLight(t.get()), 0);
  EXPECT_EQ(toneMapGetExterior(t.get()), 0);

  toneMapSetContrast(t.get(), 100);
  // At the default brightness k is about 0.00309, so scale is about 0.00928 and luminanceWeight
  // about 0.00972. The tolerances are multiples of the expected values because a fixed 1e-6 would
  // be loose for numbers this small.
  double k = 5.5 * std::pow(10.0, -3.25);
  EXPECT_FLOAT_EQ(t->offset, 2.0f);
  EXPECT_NEAR(t->scale, 3 * k, 3 * k * 1e-6);
  EXPECT_NEAR(t->luminanceWeight, k * M_PI, k * M_PI * 1e-6);

  EXPECT_EQ(toneMapGetBrightness(nullptr), 0);
  EXPECT_EQ(toneMapGetExterior(nullptr), 0);
  toneMapSetBrightness(nullptr, 3);  // nothing happens
}

TEST(ToneMap, ExposureOfFlagsAndBrightness) {
  ToneMapPtr interior = created(), exterior = created(), natural = created();
  toneMapSetNaturalLight(exterior.get(), 1);
  toneMapSetExterior(exterior.get(), 1);
  toneMapSetNaturalLight(natural.get(), 1);  // natural light alone keeps the interior exposure
  // Scale and luminanceWeight fall by the same factor of 100, so their quotient, the display value
  // at which the mapping saturates, stays where it was.
  EXPECT_NEAR(exterior->scale / interior->scale, 0.01, 1e-8);
  EXPECT_NEAR(exterior->luminanceWeight / interior->luminanceWeight, 0.01, 1e-8);
  EXPECT_EQ(natural->scale, interior->scale);

  ToneMapPtr negative = created(), zero = created();
  toneMapSetBrightness(negative.get(), -20);
  toneMapSetBrightness(zero.get(), 0);
  // A negative brightness gives the exposure of 0, yet the getter still returns the stored -20:
  // the limit applies to the derived fields and not to the setting.
  EXPECT_EQ(negative->scale, zero->scale);
  EXPECT_FLOAT_EQ(toneMapGetBrightness(negative.get()), -20);
}

TEST(ToneMap, ApplyKeepsSignsAndBlack) {
  ToneMapPtr t = created();
  float out[3];
  color black{0, 0, 0};
  toneMapApply(t.get(), &black, out);
  EXPECT_EQ(out[0], 0);
  color c{2, -1, 0.5f};
  toneMapApply(t.get(), &c, out);
  // The green channel counts with its magnitude: 0.526 + 0.655 + 0.041 = 1.222. With its sign kept
  // the sum would be -0.088 and could pull the denominator below the offset.
  double l = 0.263 * 2 + 0.655 * 1 + 0.082 * 0.5;
  double f = t->scale / (l * t->luminanceWeight + t->offset);
  EXPECT_NEAR(out[0], 2 * f, 1e-6 * f);
  EXPECT_LT(out[1], 0);
  EXPECT_NEAR(out[1], -f, 1e-6 * f);
  // The array still holds the previous result, so the zeros show that a null map writes its output
  // and does not merely return.
  toneMapApply(nullptr, &c, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

TEST(ToneMap, InverseUndoesApply) {
  const color colors[] = {{0, 0, 0},      {1, 1, 1},     {0.2f, 0.5f, 0.9f}, {100, 40, 3},
                          {-0.5f, 2, 7},  {1e-4f, 0, 0}, {300, 300, 300},    {12.5f, 0, 0.01f}};
  // The inverse loses float precision as a display value nears saturation
  // (scale / luminanceWeight); these stay where displays are useful.
  const float contrasts[] = {0.5f, 50, 100, 400};
  const float brightnesses[] = {0, 50};
  for (float contrast : contrasts) {
    for (float brightness : brightnesses) {
      ToneMapPtr t = created();
      toneMapSet(t.get(), brightness, contrast, 0, 0);
      for (const color &c : colors) {
        float display[3];
        color back;
        toneMapApply(t.get(), &c, display);
        toneMapInverse(t.get(), display, &back);
        const float in[3] = {c.r, c.g, c.b}, out[3] = {back.r, back.g, back.b};
        // The error bound is relative to the channel; the tiny constant keeps it above 0 for
        // channels that are 0.
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(out[i], in[i], 1e-5 * std::fabs(in[i]) + 1e-30)
              << "contrast " << contrast << " brightness " << brightness << " channel " << i
              << " of " << c.r << " " << c.g << " " << c.b;
      }
    }
  }
}

TEST(ToneMap, NoDivisionByZeroOrNegativeDenominators) {
  ToneMapPtr flat = created();
  toneMapSetContrast(flat.get(), 0);
  float out[3];
  color black{0, 0, 0};
  // For black the luminance term vanishes and only the offset is left in the denominator; the
  // result must be exactly 0 and not the NaN of 0 / 0.
  toneMapApply(flat.get(), &black, out);
  for (float v : out) EXPECT_EQ(v, 0);
  color grey{0.5f, 0.5f, 0.5f};
  toneMapApply(flat.get(), &grey, out);
  for (float v : out) EXPECT_TRUE(std::isfinite(v));

  ToneMapPtr negative = created();
  toneMapSetContrast(negative.get(), -30);
  const color samples[] = {{0, 0, 0}, {1e-3f, 0, 0}, {0.5f, 0.2f, 0.1f}, {50, 50, 50}};
  for (const color &c : samples) {
    toneMapApply(negative.get(), &c, out);
    for (float v : out) EXPECT_TRUE(std::isfinite(v)) << c.r;
  }
  toneMapApply(negative.get(), &black, out);
  for (float v : out) EXPECT_EQ(v, 0);

  // A display colour at or past scale / luminanceWeight divides by 1e-7.
  ToneMapPtr t = created();
  float limit = t->scale / t->luminanceWeight;
  // The luminance weights add up to 1, so with a positive offset a grey stays below the limit
  // however bright it is. Twice the limit would make the inverse's denominator negative without
  // the guard.
  float display[3] = {limit * 2, limit * 2, limit * 2};
  color back;
  toneMapInverse(t.get(), display, &back);
  EXPECT_NEAR(back.r, display[0] * t->offset / 1e-7, 1e-3 * back.r);
  toneMapInverse(nullptr, display, &back);
  EXPECT_EQ(back.r, 0);
}

TEST(ToneMap, MemoryCountsLiveRecords) {
  int base = toneMapMemoryUsed();
  toneMap *a = toneMapCreate();
  toneMap *b = toneMapCreate();
  toneMapFree(a);
  // The count is taken against a base because other records may be alive. One of two records is
  // left here, which accounts for 28 bytes.
  EXPECT_EQ(toneMapMemoryUsed() - base, 28);
  toneMapFree(b);
  toneMapFree(nullptr);
  EXPECT_EQ(toneMapMemoryUsed(), base);
}

}  // namespace
