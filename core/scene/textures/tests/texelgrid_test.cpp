// Texel grids: wrapping access, halving, resampling and the mip pyramid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "texelgrid.h"
#include "textureimage.h"

namespace {

// A grid whose texel at (x, y) has red x, green y, blue x + y, alpha 255.
texelGrid coordinateGrid(int width, int height) {
  // The colours name the texel they came from, so a wrong wrap shows up as a wrong colour. Callers
  // free the returned grid.
  texelGrid g;
  EXPECT_TRUE(texelGridInit(&g, width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) texelGridSet(&g, x, y, TEXEL_PACK(x, y, x + y, 255));
  return g;
}

TEST(TexelGrid, InitRaisesSidesButScaleUsesTheRequest) {
  // Sides below 1 are raised to 1, and the scale is one over the longer side asked for: 0 x 4
  // gives a 1 x 4 grid with scale 1/4.
  struct Case {
    int width, height;
    int16_t gotWidth, gotHeight;
    float scale;
  } cases[] = {
      {8, 4, 8, 4, 1.0f / 8}, {0, 4, 1, 4, 1.0f / 4}, {-3, 2, 1, 2, 1.0f / 2}, {1, 1, 1, 1, 1.0f},
  };
  for (const Case &c : cases) {
    texelGrid g;
    ASSERT_TRUE(texelGridInit(&g, c.width, c.height));
    EXPECT_EQ(g.width, c.gotWidth) << c.width << "x" << c.height;
    EXPECT_EQ(g.height, c.gotHeight) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(g.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_EQ(texelGridGet(&g, 0, 0), 0u);
    texelGridFree(&g);
  }
}

TEST(TexelGrid, SidesBeyondSixteenBitsAreRefused) {
  texelGrid g;
  EXPECT_FALSE(texelGridInit(&g, TEXEL_GRID_MAX_SIDE + 1, 1));
  // g was not initialised before the call, so the null has to come from the refusing init itself.
  EXPECT_EQ(g.texels, nullptr);
  EXPECT_FALSE(texelGridInit(&g, 1, 40000));
}

TEST(TexelGrid, CoordinatesWrapBothWays) {
  texelGrid g = coordinateGrid(3, 2);
  // 4 wraps to 1 in three columns and 3 to 1 in two rows. On the next line -1 must become 2 and 1,
  // where the % operator alone would leave -1.
  EXPECT_EQ(texelGridGet(&g, 4, 3), TEXEL_PACK(1, 1, 2, 255));
  EXPECT_EQ(texelGridGet(&g, -1, -1), TEXEL_PACK(2, 1, 3, 255));
  uint32_t q[4];
  texelGridGet2x2(&g, 2, 1, q);  // last column and row: neighbours are column 0 and row 0
  // The order is the texel itself, its right neighbour, the one in the next row, then the diagonal
  // one.
  EXPECT_EQ(q[0], TEXEL_PACK(2, 1, 3, 255));
  EXPECT_EQ(q[1], TEXEL_PACK(0, 1, 1, 255));
  EXPECT_EQ(q[2], TEXEL_PACK(2, 0, 2, 255));
  EXPECT_EQ(q[3], TEXEL_PACK(0, 0, 0, 255));
  uint32_t column[2];
  texelGridGetColumn(&g, 1, column);
  EXPECT_EQ(column[1], TEXEL_PACK(1, 1, 2, 255));
  texelGridFree(&g);
}

TEST(TexelGrid, HalvingRoundsAndUsesTheTopLeftTexels) {
  // Three halves to one, so a single 2 x 2 block is read. The rounding term matters: without the
  // 2, red would be 2 >> 2 = 0 instead of 1.
  texelGrid g = coordinateGrid(3, 3);
  texelGridSet(&g, 2, 2, TEXEL_PACK(255, 255, 255, 255));  // never used
  texelGrid half;
  ASSERT_TRUE(texelGridInit(&half, 1, 1));
  EXPECT_TRUE(texelGridHalve(&g, &half));
  // (0+1+0+1+2)>>2 = 1 red, the same green, blue (0+1+1+2+2)>>2 = 1.
  EXPECT_EQ(texelGridGet(&half, 0, 0), TEXEL_PACK(1, 1, 1, 255));
  texelGridFree(&g);
  texelGridFree(&half);
}

TEST(TexelGrid, ResamplingToTheSameSizeIsExactAndOneTexelFillsAnySize) {
  texelGrid g = coordinateGrid(5, 3), same;
  ASSERT_TRUE(texelGridInit(&same, 5, 3));
  ASSERT_TRUE(texelGridResample(&g, &same));
  // A byte compare leaves no room for rounding, so at equal sizes each texel must come through
  // unblended.
  EXPECT_EQ(std::memcmp(g.texels, same.texels, 15 * sizeof(uint32_t)), 0);

  texelGrid one, big;
  ASSERT_TRUE(texelGridInit(&one, 1, 1));
  texelGridSet(&one, 0, 0, TEXEL_PACK(10, 20, 30, 40));
  ASSERT_TRUE(texelGridInit(&big, 4, 4));
  ASSERT_TRUE(texelGridResample(&one, &big));
  // With one texel, wrapping leads every neighbour back to it, and the weights have to add up to
  // one to keep its colour.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(big.texels[i], TEXEL_PACK(10, 20, 30, 40)) << i;
  for (texelGrid *p : {&g, &same, &one, &big}) texelGridFree(p);
}

TEST(TexelGrid, ReducingAveragesWithWrappingEdges) {
  // Alternating black and white columns reduce to mid grey.
  texelGrid stripes, half;
  ASSERT_TRUE(texelGridInit(&stripes, 8, 1));
  for (int x = 0; x < 8; ++x) texelGridSet(&stripes, x, 0, x % 2 ? TEXEL_PACK(200, 200, 200, 200) : 0);
  ASSERT_TRUE(texelGridInit(&half, 4, 1));
  ASSERT_TRUE(texelGridResample(&stripes, &half));
  // 0 and 200 in equal parts average 100, with 1 allowed for rounding. Eight columns keep
  // alternating across the wrapped edge, so the end texels get the same mean.
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(double(TEXEL_RED(texelGridGet(&half, x, 0))), 100, 1) << x;
  texelGridFree(&stripes);
  texelGridFree(&half);
}

// A loaded image of the given size, every texel (7, 7, 7, 7).
textureImage loadedImage(int width, int height) {
  // Builds by hand the state that the pyramid tests start from: one level, a count of 1 and the
  // loaded flag.
  textureImage image;
  textureImageInit(&image, "grid");
  image.levels = static_cast<texelGrid *>(std::calloc(1, sizeof(texelGrid)));
  texelGridInit(&image.levels[0], width, height);
  for (int i = 0; i < width * height; ++i) image.levels[0].texels[i] = TEXEL_PACK(7, 7, 7, 7);
  image.levelCount = 1;
  image.flags |= TEXIMAGE_LOADED;
  return image;
}

TEST(TexturePyramid, LevelsRoundUpToPowersOfTwoAndHalveToOne) {
  struct Case {
    int width, height;
    int levels;
    int16_t firstWidth, firstHeight;
  } cases[] = {
      {1, 1, 1, 1, 1}, {2, 1, 2, 2, 1}, {3, 1, 3, 4, 1}, {100, 30, 8, 128, 32}, {129, 3, 9, 256, 4},
  };
  // 100 x 30 rises to 128 x 32, and seven halvings bring 128 down to 1, which makes eight levels;
  // the longer side alone sets the count.
  for (const Case &c : cases) {
    textureImage image = loadedImage(c.width, c.height);
    ASSERT_TRUE(textureImageBuildPyramid(&image));
    EXPECT_EQ(image.levelCount, c.levels) << c.width << "x" << c.height;
    EXPECT_EQ(image.levels[0].width, c.firstWidth);
    EXPECT_EQ(image.levels[0].height, c.firstHeight);
    const texelGrid &last = image.levels[image.levelCount - 1];
    EXPECT_EQ(last.width, 1);
    EXPECT_EQ(last.height, 1);
    EXPECT_EQ(last.texels[0], TEXEL_PACK(7, 7, 7, 7));  // a uniform image stays uniform
    EXPECT_TRUE(image.flags & TEXIMAGE_PYRAMID);
    textureImageFree(&image);
  }
}

TEST(TexturePyramid, ExampleLevelSizes) {
  textureImage image = loadedImage(100, 30);
  ASSERT_TRUE(textureImageBuildPyramid(&image));
  const int16_t sizes[8][2] = {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(image.levels[i].width, sizes[i][0]) << i;
    EXPECT_EQ(image.levels[i].height, sizes[i][1]) << i;
  }
  EXPECT_FLOAT_EQ(image.levels[6].scale, 0.5f);  // from the 2 x 0 asked for
  // Kept to show that the second build does not replace the texels, which equal sizes alone would
  // not reveal.
  uint32_t *level0 = image.levels[0].texels;
  EXPECT_TRUE(textureImageBuildPyramid(&image));  // built already: untouched
  EXPECT_EQ(image.levels[0].texels, level0);
  EXPECT_EQ(image.levelCount, 8);
  textureImageFree(&image);
}

}  // namespace
