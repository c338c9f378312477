// Colour operations, with the destination aliasing a source as callers do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "qvcolor.h"

namespace {

// The tolerance is absolute, which suits the small values used here; name tells which table row
// failed.
void expectColor(const color &c, float r, float g, float b, const std::string &name) {
  EXPECT_NEAR(c.r, r, 1e-6) << name;
  EXPECT_NEAR(c.g, g, 1e-6) << name;
  EXPECT_NEAR(c.b, b, 1e-6) << name;
}

TEST(Color, OperationsAllowTheDestinationToBeASource) {
  // The negative green of b makes addAbs differ from add (2 + 4 = 6 against 2 - 4 = -2) and gives
  // clamp something to raise to 0.
  const color a{1, 2, 3}, b{2, -4, 0.5f}, c{0.5f, 0.25f, 2};
  struct Case {
    const char *name;
    std::function<void(color *)> apply;  // writes into its argument, which starts as a
    color expected;
  };
  // Expected values are worked out by hand from a, b and c. For multiplyDivide, 1 * 0.5 / 2 =
  // 0.25, 2 * 0.25 / 2 = 0.25 and 3 * 2 / 2 = 3.
  const Case cases[] = {
      {"negate", [&](color *d) { colorNegate(d, d); }, {-1, -2, -3}},
      {"add", [&](color *d) { colorAdd(d, d, &b); }, {3, -2, 3.5f}},
      {"subtract", [&](color *d) { colorSubtract(d, &b, d); }, {1, -6, -2.5f}},
      {"addAbs", [&](color *d) { colorAddAbs(d, d, &b); }, {3, 6, 3.5f}},
      {"average2", [&](color *d) { colorAverage2(d, d, &b); }, {1.5f, -1, 1.75f}},
      {"average3", [&](color *d) { colorAverage3(d, d, &b, &c); }, {3.5f / 3, -1.75f / 3, 5.5f / 3}},
      {"average4", [&](color *d) { colorAverage4(d, d, d, d, d); }, {1, 2, 3}},
      {"scale", [&](color *d) { colorScale(d, d, 2); }, {2, 4, 6}},
      {"divide", [&](color *d) { colorDivide(d, d, 2); }, {0.5f, 1, 1.5f}},
      {"divideByZero", [&](color *d) { colorDivide(d, d, 0); }, {0, 0, 0}},
      {"multiply", [&](color *d) { colorMultiply(d, d, &c); }, {0.5f, 0.5f, 6}},
      {"divideByColor", [&](color *d) { colorDivideByColor(d, d, &c); }, {2, 8, 1.5f}},
      {"divideByZeroComponent", [&](color *d) { color z{0, 1, 0}; colorDivideByColor(d, d, &z); }, {0, 2, 0}},
      {"multiplyScale", [&](color *d) { colorMultiplyScale(d, d, &c, 2); }, {1, 1, 12}},
      {"multiplyDivide", [&](color *d) { colorMultiplyDivide(d, d, &c, 2); }, {0.25f, 0.25f, 3}},
      {"addScaled", [&](color *d) { colorAddScaled(d, d, d, 2); }, {3, 6, 9}},
      {"addMultiply", [&](color *d) { colorAddMultiply(d, d, d, &c); }, {1.5f, 2.5f, 9}},
      {"addMultiplyScaled", [&](color *d) { colorAddMultiplyScaled(d, d, d, &c, 2); }, {2, 3, 15}},
      {"reflect", [&](color *d) { colorReflect(d, &c, d); }, {0.5f, 0.5f, 6}},
      {"lerp", [&](color *d) { colorLerp(d, d, &b, 0.5f); }, {1.5f, -1, 1.75f}},
      {"clamp", [&](color *d) { *d = b; colorClamp(d); }, {1, 0, 0.5f}},
      {"desaturateNone", [&](color *d) { colorDesaturate(d, 0); }, {1, 2, 3}},
      {"setGray", [&](color *d) { colorSetGray(d, 0.5f); }, {0.5f, 0.5f, 0.5f}},
      {"copy", [&](color *d) { colorSetRgb(d, &c.r); }, {0.5f, 0.25f, 2}},
  };
  for (const Case &test : cases) {
    // A fresh copy for each row, so no result leaks into the next one.
    color d = a;
    test.apply(&d);
    expectColor(d, test.expected.r, test.expected.g, test.expected.b, test.name);
  }
}

// Pure red isolates the first weight, and white shows that the three weights sum to 1.
TEST(Color, MagnitudeIsLuminanceAndDesaturationReachesIt) {
  color c{1, 0, 0};
  EXPECT_FLOAT_EQ(colorMagnitude(&c), 0.263f);
  color white{1, 1, 1};
  EXPECT_NEAR(colorMagnitude(&white), 1.0f, 1e-6);
  // c still holds pure red here, so its grey is the red weight in each channel.
  colorDesaturate(&c, 1);
  expectColor(c, 0.263f, 0.263f, 0.263f, "grey");
}

// Exercises both overloads: double arguments pick the double version, held to 1e-15, and the casts
// pick the float version, held to 1e-6.
TEST(Color, LuminanceWeighsEachChannelInTheCallersPrecision) {
  struct Case {
    const char *name;
    double r, g, b, expected;
  };
  // The unit rows pick out one weight each; mixed checks the sum, 2 * 0.263 + 0.655 + 0.5 * 0.082
  // = 1.222.
  const Case cases[] = {
      {"red", 1, 0, 0, 0.263}, {"green", 0, 1, 0, 0.655}, {"blue", 0, 0, 1, 0.082},
      {"mixed", 2, 1, 0.5, 0.526 + 0.655 + 0.041}, {"negative", -1, 0, 0, -0.263},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(colorLuminance(c.r, c.g, c.b), c.expected, 1e-15) << c.name;
    EXPECT_NEAR(colorLuminance(float(c.r), float(c.g), float(c.b)), c.expected, 1e-6) << c.name;
    // No row mixes signs, so the luminance of the magnitudes equals the magnitude of the expected
    // value. A row with both signs would need its own expected value here.
    EXPECT_NEAR(colorAbsLuminance(c.r, c.g, c.b), std::fabs(c.expected), 1e-15) << c.name;
    EXPECT_NEAR(colorAbsLuminance(-float(c.r), -float(c.g), -float(c.b)), std::fabs(c.expected), 1e-6) << c.name;
  }
}

// Source and destination are one record. The channels cover a plain value, 1 / (1 - 0.5) = 2, the
// cap at 0.999, and a negative value, which is raised to 0 and gives 1.
TEST(Color, InterreflectionStaysFinite) {
  color rho{0.5f, 1.0f, -1.0f};
  colorInterreflection(&rho, &rho);
  EXPECT_FLOAT_EQ(rho.r, 2.0f);
  // The tolerance is wider because 1 - 0.999 loses digits in float, and the division by about
  // 0.001 magnifies the error.
  EXPECT_NEAR(rho.g, 1000.0f, 0.1f);
  EXPECT_FLOAT_EQ(rho.b, 1.0f);
}

TEST(Color, HsvHexcone) {
  struct Case { float h, s, v, r, g, b; };
  // Besides the primaries, the rows cover the wrap of 360 to red, zero saturation and half
  // saturation. For (300, 0.5, 1) the sector is 5 and f is 0, so p = 0.5, q = 1 and the colour is
  // (1, 0.5, 1).
  const Case cases[] = {{0, 1, 1, 1, 0, 0}, {120, 1, 1, 0, 1, 0}, {240, 1, 1, 0, 0, 1},
                        {60, 1, 1, 1, 1, 0}, {360, 1, 0.5f, 0.5f, 0, 0}, {30, 0, 0.7f, 0.7f, 0.7f, 0.7f},
                        {300, 0.5f, 1, 1, 0.5f, 1}};
  for (const Case &t : cases) {
    color c;
    colorFromHsv(&c, t.h, t.s, t.v);
    expectColor(c, t.r, t.g, t.b, "h=" + std::to_string(t.h));
  }
}

TEST(Color, EqualGetAndPrint) {
  color a{0.5f, 1, 2}, b = a;
  EXPECT_TRUE(colorEqual(&a, &b));
  // The step is far above float resolution near 2, so the stored value really changes.
  b.b = 2.0001f;
  EXPECT_FALSE(colorEqual(&a, &b));
  float rgb[3];
  colorGetRgb(&a, rgb);
  char *text = nullptr;
  std::size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  colorPrint(out, rgb);
  // With open_memstream, text and size are valid only after a flush or close, so the stream is
  // closed before text is read. The buffer then has to be freed by the caller.
  std::fclose(out);
  float r, g, bl;
  EXPECT_EQ(std::sscanf(text, "%g %g %g", &r, &g, &bl), 3);
  // %g drops trailing zeros, so 1 and 2 print without a decimal point.
  EXPECT_STREQ(text, "0.5 1 2");
  free(text);
}

}  // namespace
