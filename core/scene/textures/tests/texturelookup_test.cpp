// Software lookups: level choice, filtering, summary colours and the mixing
// of a texel with the material colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "texture_fixtures.h"
#include "textureload.h"
#include "texturelookup.h"
#include "texturetable.h"

namespace {
namespace texturelookup_test {

using texfix::FakeImage;

// Used where a value passes through float arithmetic; texels that should come out untouched are
// compared with EXPECT_EQ instead.
constexpr float kTol = 1e-6f;
// Indexed [y][x], row first. The four colours differ from one another, so a swapped or shifted
// coordinate shows up as a wrong colour.
const uint32_t kChecker[2][2] = {{TEXEL_PACK(255, 0, 0, 255), TEXEL_PACK(0, 255, 0, 255)},
                                 {TEXEL_PACK(0, 0, 255, 255), TEXEL_PACK(255, 255, 255, 255)}};

class TextureLookupTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    textureTableInit(&table_);
  }
  // Undoes SetUp in reverse: the table goes first, while the base fixture's state still exists.
  void TearDown() override {
    textureTableFree(&table_);
    TextureTest::TearDown();
  }
  // Registers the image with the fixture and creates a texture for it in table_, which also
  // disposes of it at the end. The two kinds go to textureNew unchanged.
  texture *textureOf(const std::string &name, const FakeImage &image, int minKind, int magKind) {
    std::string path = addImage(name, image);
    return textureNew(path.c_str(), &table_, minKind, magKind);
  }
  // The 2 x 2 checker above: (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) white.
  texture *checker(int minKind, int magKind) {
    FakeImage image;
    image.width = image.height = 2;
    image.texel = [](int x, int y) { return kChecker[y][x]; };
    return textureOf("checker.rgb", image, minKind, magKind);
  }
  // 4 x 4, red 0 in columns 0-1 and 255 in columns 2-3: level 0 and 1 read 0
  // at (0, 0), level 2 (1 x 1) reads 128.
  texture *halves(int minKind) {
    // Halving gives level 1 a column of 0 and a column of 255, and level 2 the value (0 + 255 + 0
    // + 255 + 2) >> 2 = 128. The kind is part of the name, so textures of different kinds never
    // share a name in the one table.
    FakeImage image;
    image.width = image.height = 4;
    image.texel = [](int x, int) { return x < 2 ? TEXEL_PACK(0, 0, 0, 255) : TEXEL_PACK(255, 0, 0, 255); };
    return textureOf("halves" + std::to_string(minKind) + ".rgb", image, minKind, 0);
  }
  // The outputs start at -1, which no texel can give, so a failed lookup can't pass for black. It
  // uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
  float redAt(texture *t, float s, float tt, float footprint) {
    float rgb[3] = {-1, -1, -1}, alpha = -1;
    EXPECT_TRUE(texLookupColor(&t->image, s, tt, footprint, rgb, &alpha));
    return rgb[0];
  }
  textureTable table_;
};

TEST_F(TextureLookupTest, NearestFilteringGivesExactTexels) {
  texture *t = checker(0, 0);
  // The expected column is the whole part of twice the fractional part of s, and the row follows
  // from t likewise. For example, 2.6 wraps to 0.6 and gives 1.2, column 1; -0.25 wraps to 0.75,
  // also column 1; exactly 1.0 wraps back to column 0.
  struct Case {
    float s, t;
    int x, y;
  } cases[] = {
      {0.25f, 0.25f, 0, 0}, {0.75f, 0.25f, 1, 0}, {0.25f, 0.75f, 0, 1}, {0.75f, 0.75f, 1, 1},
      {1.0f, 0.25f, 0, 0},  {-0.25f, 0.25f, 1, 0}, {-1.0f, 0.75f, 0, 1}, {2.6f, 0.6f, 1, 1},
  };
  for (const Case &c : cases) {
    float rgb[3], alpha;
    ASSERT_TRUE(texLookupColor(&t->image, c.s, c.t, 0.0f, rgb, &alpha));
    uint32_t expected = kChecker[c.y][c.x];
    EXPECT_EQ(rgb[0], TEXEL_RED(expected) / 255.0f) << c.s << " " << c.t;
    EXPECT_EQ(rgb[1], TEXEL_GREEN(expected) / 255.0f) << c.s << " " << c.t;
    EXPECT_EQ(rgb[2], TEXEL_BLUE(expected) / 255.0f) << c.s << " " << c.t;
    EXPECT_EQ(alpha, 1.0f);
  }
}

// Linear filtering takes texel i of n to sit at i / n, not at the middle of its cell, so the
// points that give a pure texel differ from those of the nearest test.
TEST_F(TextureLookupTest, LinearFilteringPutsTexelsAtTheirCorners) {
  texture *t = checker(5, 1);
  float rgb[3], alpha;
  ASSERT_TRUE(texLookupColor(&t->image, 0.25f, 0.25f, 0.0f, rgb, &alpha));
  // 0.25 x 2 = 0.5 lies midway between texels 0 and 1 in both directions, so each weighs a
  // quarter. Every channel is 255 in two of the four texels, hence 0.5.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], 0.5f, kTol) << k;  // mean of the four
  ASSERT_TRUE(texLookupColor(&t->image, 0.5f, 0.5f, 0.0f, rgb, &alpha));
  // 0.5 x 2 = 1 falls exactly on texel (1, 1), whose weight is then 1, so the white must come back
  // without rounding.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[k], 1.0f) << k;  // texel (1, 1)
}

TEST_F(TextureLookupTest, SmallFootprintsMagnifyWhateverTheMinificationKind) {
  texture *nearestMag = checker(5, 0);
  float rgb[3], alpha;
  // Level 0 of a 2 x 2 image has scale 1 / 2, so a footprint of 0.49 is just below it and the
  // magnification kind 0 applies, although the minification kind is 5.
  ASSERT_TRUE(texLookupColor(&nearestMag->image, 0.25f, 0.25f, 0.49f, rgb, &alpha));
  EXPECT_EQ(rgb[0], 1.0f);  // nearest texel (0, 0), not the linear mean
  EXPECT_EQ(rgb[1], 0.0f);
  ASSERT_TRUE(texLookupTrilinear(&nearestMag->image, 0.25f, 0.25f, 0.0f, rgb, &alpha));
  EXPECT_NEAR(rgb[1], 0.5f, kTol);  // trilinear magnifies linearly
}

// The levels of the 4 x 4 image have sides 4, 2 and 1, so their scales are 0.25, 0.5 and 1. A
// footprint of 0.75 lies midway between the last two, which makes it both the tie for kind 4 and
// the even blend for kinds 3 and 5.
TEST_F(TextureLookupTest, LevelChoiceByKind) {
  const float level2 = 128 / 255.0f;
  struct Case {
    int kind;
    float footprint;
    float red;
  } cases[] = {
      {4, 0.75f, level2},        // halfway between levels 1 and 2: the coarser
      {4, 0.7f, 0.0f},           // nearer level 1
      {2, 5.0f, level2},         // beyond the coarsest
      {5, 2.0f, level2},         // beyond the coarsest: that level alone
      {5, 0.5f, 0.0f},           // exactly level 1's scale: level 1 alone
      {5, 0.75f, level2 / 2},    // blended halfway
      {3, 0.75f, level2 / 2},
      {1, 5.0f, 0.0f},           // level 0 only
      {0, 5.0f, 0.0f},
  };
  for (const Case &c : cases) {
    texture *t = halves(c.kind);
    // The point (0, 0) falls exactly on texel (0, 0) at each level, so linear kinds mix in no
    // neighbour and the red value depends on the level choice alone.
    EXPECT_NEAR(redAt(t, 0, 0, c.footprint), c.red, 1e-5f) << c.kind << " " << c.footprint;
  }
}

TEST_F(TextureLookupTest, AlphaAndTheAverageColour) {
  texture *opaque = checker(0, 0);
  float rgb[3], alpha;
  // The average reports alpha 0 for this three-channel image, while texLookupColor gives 1 for the
  // same checker in the nearest test. Callers can't treat the two alphas alike.
  ASSERT_TRUE(textureAverageColor(opaque, rgb, &alpha));
  EXPECT_EQ(alpha, 0.0f);  // no alpha channel
  EXPECT_NEAR(rgb[0], 128 / 255.0f, kTol);  // (255 + 0 + 0 + 255 + 2) >> 2
  EXPECT_EQ(textureAverageColor(nullptr, rgb, &alpha), 0);

  FakeImage seeThrough;
  seeThrough.channels = 4;
  seeThrough.texel = [](int, int) { return TEXEL_PACK(10, 20, 30, 51); };
  texture *t = textureOf("alpha.rgb", seeThrough, 0, 0);
  // The image has one uniform colour, so neither the sample position nor the level can alter the
  // result: alpha is 51 / 255 = 0.2 from both lookups.
  ASSERT_TRUE(texLookupColor(&t->image, 0.5f, 0.5f, 0.0f, rgb, &alpha));
  EXPECT_NEAR(alpha, 0.2f, kTol);
  ASSERT_TRUE(texLookupLastColor(&t->image, rgb, &alpha));
  EXPECT_NEAR(alpha, 0.2f, kTol);
}

TEST_F(TextureLookupTest, PercentileColour) {
  FakeImage grey;
  grey.width = grey.height = 10;
  // In a uniform image every percentile is the same value, so the result can be compared exactly.
  grey.texel = [](int, int) { return TEXEL_PACK(100, 100, 100, 255); };
  float rgb[3];
  ASSERT_TRUE(texturePercentileColor(textureOf("grey.rgb", grey, 0, 0), rgb));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[k], 100 / 255.0f) << k;

  FakeImage white;  // one texel: the threshold must still reach it
  ASSERT_TRUE(texturePercentileColor(textureOf("white.rgb", white, 0, 0), rgb));
  EXPECT_EQ(rgb[0], 1.0f);

  FakeImage ramp;  // 20 texels 0, 10, ..., 190 in red: the 19th is the 95th percentile
  ramp.width = 20;
  ramp.height = 1;
  ramp.texel = [](int x, int) { return TEXEL_PACK(10 * x, 0, 0, 255); };
  texture *t = textureOf("ramp.rgb", ramp, 0, 0);
  // Loaded explicitly so that the size of level 0 can be checked before the percentile is taken
  // from it.
  ASSERT_TRUE(textureLoadImage(&t->image));
  // Level 0 is resampled to 32 x 1 first; the percentile is of that level.
  EXPECT_EQ(t->image.levels[0].width, 32);
  ASSERT_TRUE(texLookupPercentileColor(&t->image, rgb));
  // In the source the 19th value is 180, but resampling blends neighbours and wraps at the edge:
  // column 31 of 32 sits at 31 / 1.6 = 19.375 and mixes 190 with 0 into 118. The test therefore
  // accepts a band instead of one value.
  EXPECT_GT(rgb[0], 150 / 255.0f);
  EXPECT_LT(rgb[0], 200 / 255.0f);
  EXPECT_EQ(texturePercentileColor(nullptr, rgb), 0);
}

TEST_F(TextureLookupTest, UnloadableImagesAndBadCoordinatesGiveNothing) {
  // textureNew still returns a texture for a file that can't be found; the failure is expected as
  // a 0 from the lookup together with the reported error.
  texture *t = textureNew("missing.rgb", &table_, 0, 0);
  float rgb[3], alpha;
  EXPECT_EQ(texLookupColor(&t->image, 0.5f, 0.5f, 0.0f, rgb, &alpha), 0);
  EXPECT_TRUE(texfix::errorIs(5105, "missing.rgb"));
  texture *c = checker(0, 0);
  // One bad value in s and one in t, so that both coordinates are seen to be checked.
  EXPECT_EQ(texLookupColor(&c->image, std::nanf(""), 0.5f, 0.0f, rgb, &alpha), 0);
  EXPECT_EQ(texLookupColor(&c->image, 0.5f, INFINITY, 0.0f, rgb, &alpha), 0);
}

// ---- Mixing with the material colour ----

class TextureMixTest : public TextureLookupTest {
 protected:
  // With the unit edges along x and y, the point (x, y, 0) has u = x and v = y, so the tests can
  // pass texture coordinates as positions.
  void SetUp() override {
    TextureLookupTest::SetUp();
    vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    texOrientSetForShape(&orientation_, nullptr, 0, &v0, &v1, &v2);
    material_.tex = checker(0, 0);
  }
  // The colour at (x, y, 0), mixed into grey 0.5.
  int mix(float x, float y, color *out, float *alpha) {
    // The colour is reset on each call, so one case can't affect the next. Grey 0.5 differs from
    // the checker's channels, which are 0 or 1, so an untouched colour can be told from a mixed
    // one.
    colorSetGray(out, 0.5f);
    vec3 point{x, y, 0};
    vec2 uv{};
    return textureColorAtPoint(&orientation_, &material_, &point, 0.0f, 0, out, &uv, alpha);
  }
  textureOrientation orientation_{};
  texMaterial material_{0, nullptr, 1.0f, {1, 1}};
};

TEST_F(TextureMixTest, FlagsDecideHowTheTexelMeetsTheColour) {
  // Modulation multiplies grey, texel and scale: green is 0.5 x 1 x 1 = 0.5, and red is 0.5 x 0 =
  // 0. With both flags and scale 2, 0.5 x 1 x 2 = 1. With no flag the texel's alpha of 1 leaves
  // nothing of the grey.
  struct Case {
    uint16_t flags;
    float scale;
    color expected;  // at texel (1, 0), green
  } cases[] = {
      {TEXMATERIAL_REPLACE, 1.0f, {0, 1, 0}},
      {TEXMATERIAL_REPLACE, 0.5f, {0, 0.5f, 0}},
      {TEXMATERIAL_MODULATE, 1.0f, {0, 0.5f, 0}},
      {TEXMATERIAL_MODULATE | TEXMATERIAL_REPLACE, 2.0f, {0, 1, 0}},
      {0, 1.0f, {0, 1, 0}},  // opaque texel laid over the colour
  };
  for (const Case &c : cases) {
    material_.flags = c.flags;
    material_.textureScale = c.scale;
    color out;
    float alpha = -1;
    ASSERT_EQ(mix(0.75f, 0.25f, &out, &alpha), 1) << c.flags;
    EXPECT_NEAR(out.r, c.expected.r, kTol) << c.flags << " " << c.scale;
    EXPECT_NEAR(out.g, c.expected.g, kTol) << c.flags << " " << c.scale;
    EXPECT_NEAR(out.b, c.expected.b, kTol) << c.flags << " " << c.scale;
    EXPECT_EQ(alpha, 1.0f);
  }
}

TEST_F(TextureMixTest, TranslucentTexelsBlendByTheirAlpha) {
  FakeImage half;
  half.channels = 4;
  half.texel = [](int, int) { return TEXEL_PACK(255, 255, 255, 51); };
  // Takes the place of the checker from SetUp. The flags stay 0, so the texel is blended by its
  // alpha.
  material_.tex = textureOf("half.rgb", half, 0, 0);
  color out;
  float alpha;
  ASSERT_EQ(mix(0.5f, 0.5f, &out, &alpha), 1);
  EXPECT_NEAR(alpha, 0.2f, kTol);
  // A fifth of white over four fifths of grey gives 0.4 + 0.2 = 0.6.
  EXPECT_NEAR(out.r, 0.5f * 0.8f + 0.2f, 1e-5f);
}

TEST_F(TextureMixTest, NoTextureOrNoTextureAtThePointLeavesTheColour) {
  color out;
  float alpha = -1;
  material_.tex = nullptr;
  EXPECT_EQ(mix(0.5f, 0.5f, &out, &alpha), 0);
  EXPECT_EQ(out.r, 0.5f);
  // Alpha is written even when the result is 0: it was -1 before the call and must now be 1.
  EXPECT_EQ(alpha, 1.0f);

  material_.tex = checker(0, 0);
  // Clamps u only. At x = 1.5, u lies outside the 0 to 1 that texOrientWrap accepts in this mode,
  // so the grey stays; the last call uses an inside point to show that the same setup still
  // textures.
  orientation_.flags = TEXORIENT_CLAMP << TEXORIENT_U_WRAP_SHIFT;
  EXPECT_EQ(mix(1.5f, 0.5f, &out, &alpha), 0);
  EXPECT_EQ(out.g, 0.5f);
  EXPECT_EQ(mix(0.75f, 0.25f, &out, &alpha), 1);
}

TEST_F(TextureMixTest, TexelAtIsTheUnmixedTexelAndTileSizeRepeats) {
  material_.flags = TEXMATERIAL_TILE_SIZE;
  material_.tileSize = vec2{2, 2};
  color out;
  vec3 point{1.5f, 0.5f, 0};  // u = 0.75, v = 0.25 with tiles of 2
  vec2 uv{};
  float alpha;
  // No base colour goes in, so the exact 1 and 0 below are the texel itself. The edges have length
  // 1, so the tile size divides x and y by 2 and the point lands on texel (1, 0).
  ASSERT_EQ(textureTexelAtPoint(&orientation_, &material_, &point, 0.0f, &out, &uv, &alpha), 1);
  EXPECT_NEAR(uv.x, 0.75f, kTol);
  EXPECT_EQ(out.g, 1.0f);
  EXPECT_EQ(out.r, 0.0f);
}

}  // namespace texturelookup_test
}  // namespace
