// The tone map: exposure from brightness and the natural-light flags, the
// mapping and its inverse, and the guards against dividing by 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tonemap.h"

namespace {

struct ToneMapDeleter {
  void operator()(toneMap *t) const { toneMapFree(t); }
};
using ToneMapPtr = std::unique_ptr<toneMap, ToneMapDeleter>;

ToneMapPtr created() { return ToneMapPtr(toneMapCreate()); }

// Relative closeness for values stored as floats.
void expectClose(double actual, double expected, const std::string &what) {
  EXPECT_NEAR(actual, expected, 2e-6 * std::fabs(expected)) << what;
}

TEST(ToneMap, DefaultsAndDerivedFields) {
  ToneMapPtr t = created();
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(toneMapGetBrightness(t.get()), 50);
  EXPECT_FLOAT_EQ(toneMapGetContrast(t.get()), 50);
  EXPECT_EQ(toneMapGetNaturalLight(t.get()), 0);
  EXPECT_EQ(toneMapGetExterior(t.get()), 0);

  EXPECT_EQ(toneMapGetBrightness(nullptr), 0);
  EXPECT_EQ(toneMapGetExterior(nullptr), 0);
  toneMapSetBrightness(nullptr, 3);  // nothing happens
}

// The derived fields worked out by hand: b' = 0.7 b (0 when b < 0), E = 4
// for natural light seen from outside else 2, k = 5.5 x 10^(0.05 b' - 5 - E + 2),
// o = 0.02 c, s = (o + 1) k, luminanceWeight = k pi.
TEST(ToneMap, ExposureOfBrightnessContrastAndFlags) {
  struct Case {
    const char *name;
    float brightness, contrast;
    int naturalLight, exterior;
    double offset, scale, luminanceWeight;
  } cases[] = {
      // b' = 35, k = 5.5 x 10^-3.25 = 5.5 x 5.6234133e-4 = 3.0928773e-3; o = 1, s = 2k
      {"defaults", 50, 50, 0, 0, 1.0, 6.1857546e-3, 9.7165606e-3},
      // same k; o = 2, s = 3k = 9.2786319e-3
      {"contrast 100", 50, 100, 0, 0, 2.0, 9.2786319e-3, 9.7165606e-3},
      // o = 0, s = k
      {"contrast 0", 50, 0, 0, 0, 0.0, 3.0928773e-3, 9.7165606e-3},
      // b' = 0, k = 5.5 x 10^-5 = 5.5e-5; s = 1.1e-4, k pi = 1.7278760e-4
      {"brightness 0", 0, 50, 0, 0, 1.0, 1.1e-4, 1.7278760e-4},
      // b' = 0 as for brightness 0
      {"negative brightness", -20, 50, 0, 0, 1.0, 1.1e-4, 1.7278760e-4},
      // b' = 70, k = 5.5 x 10^-1.5 = 5.5 x 3.1622777e-2 = 0.17392527; s = 2k
      {"brightness 100", 100, 50, 0, 0, 1.0, 0.34785054, 0.54640235},
      // E = 4: k = 5.5 x 10^-5.25 = 3.0928773e-5, a hundredth of the interior's
      {"exterior daylight", 50, 50, 1, 1, 1.0, 6.1857546e-5, 9.7165606e-5},
      // natural light alone, or exterior alone, keeps E = 2
      {"natural light inside", 50, 50, 1, 0, 1.0, 6.1857546e-3, 9.7165606e-3},
      {"exterior without natural light", 50, 50, 0, 1, 1.0, 6.1857546e-3, 9.7165606e-3},
  };
  for (const Case &c : cases) {
    ToneMapPtr t = created();
    toneMapSet(t.get(), c.brightness, c.contrast, c.naturalLight, c.exterior);
    EXPECT_FLOAT_EQ(t->offset, float(c.offset)) << c.name;
    expectClose(t->scale, c.scale, std::string(c.name) + ": scale");
    expectClose(t->luminanceWeight, c.luminanceWeight, std::string(c.name) + ": luminanceWeight");
    EXPECT_FLOAT_EQ(toneMapGetBrightness(t.get()), c.brightness) << c.name;
  }
  // Each setter recomputes the derived fields.
  ToneMapPtr t = created();
  toneMapSetContrast(t.get(), 100);
  expectClose(t->scale, 9.2786319e-3, "after toneMapSetContrast");
  toneMapSetNaturalLight(t.get(), 1);
  toneMapSetExterior(t.get(), 1);
  expectClose(t->scale, 9.2786319e-5, "after toneMapSetExterior");
}

// Display colours worked out by hand: L = 0.263 |R| + 0.655 |G| + 0.082 |B|,
// f = s / (L luminanceWeight + o), out = (R f, G f, B f).
TEST(ToneMap, ApplyMapsColoursKeepingSignsAndBlack) {
  struct Case {
    const char *name;
    float brightness;
    int exterior;
    color in;
    float out[3];
  } cases[] = {
      {"black", 50, 0, {0, 0, 0}, {0, 0, 0}},
      // L = 1; f = 6.1857546e-3 / (9.7165606e-3 + 1) = 6.1262287e-3
      {"white", 50, 0, {1, 1, 1}, {6.1262287e-3f, 6.1262287e-3f, 6.1262287e-3f}},
      // L = 0.526 + 0.655 + 0.041 = 1.222; L lw = 1.1873637e-2;
      // f = 6.1857546e-3 / 1.0118736 = 6.1131690e-3
      {"negative green", 50, 0, {2, -1, 0.5f}, {1.2226338e-2f, -6.1131690e-3f, 3.0565845e-3f}},
      // L = 26.3 + 26.2 + 0.246 = 52.746; L lw = 0.51250970;
      // f = 6.1857546e-3 / 1.5125097 = 4.0897289e-3
      {"bright", 50, 0, {100, 40, 3}, {0.40897289f, 0.16358915f, 1.2269187e-2f}},
      // exterior daylight: L lw = 52.746 x 9.7165606e-5 = 5.1250970e-3;
      // f = 6.1857546e-5 / 1.0051251 = 6.1542136e-5
      {"bright outside", 50, 1, {100, 40, 3}, {6.1542136e-3f, 2.4616855e-3f, 1.8462641e-4f}},
  };
  for (const Case &c : cases) {
    ToneMapPtr t = created();
    toneMapSet(t.get(), c.brightness, 50, c.exterior, c.exterior);
    float out[3] = {-9, -9, -9};
    toneMapApply(t.get(), &c.in, out);
    for (int i = 0; i < 3; ++i)
      expectClose(out[i], c.out[i], std::string(c.name) + " channel " + std::to_string(i));
  }
  float out[3] = {1, 1, 1};
  color c{2, -1, 0.5f};
  toneMapApply(nullptr, &c, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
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

  // A display colour at or past scale / luminanceWeight divides by 1e-7. With
  // the defaults that limit is 2k / (k pi) = 2 / pi = 0.63661977 (L of a grey
  // is its value); twice it, 1.2732395, maps back to 1.2732395 x o / 1e-7.
  ToneMapPtr t = created();
  float display[3] = {1.2732395f, 1.2732395f, 1.2732395f};
  color back;
  toneMapInverse(t.get(), display, &back);
  EXPECT_NEAR(back.r, 1.2732395e7, 1e-3 * 1.2732395e7);
  toneMapInverse(nullptr, display, &back);
  EXPECT_EQ(back.r, 0);
}

TEST(ToneMap, MemoryCountsLiveRecords) {
  int base = toneMapMemoryUsed();
  toneMap *a = toneMapCreate();
  toneMap *b = toneMapCreate();
  toneMapFree(a);
  EXPECT_EQ(toneMapMemoryUsed() - base, 28);
  toneMapFree(b);
  toneMapFree(nullptr);
  EXPECT_EQ(toneMapMemoryUsed(), base);
}

}  // namespace
