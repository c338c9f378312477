// The material preview: swatches, the empty sphere, progress stops and
// refraction through the sphere onto a background image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "attrtable.h"
#include "preview.h"
#include "solapi.h"
#include "texelgrid.h"
#include "textureimage.h"

namespace {

constexpr int kSize = 8;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(solInit(1), 1);
    attrTableInit(&table_, "t");
    pixels_.assign(4 * kSize * kSize, 0x11);
  }
  void TearDown() override {
    for (textureImage *image : {&background_, &second_})
      if (image->levels) textureImageFree(image);
    attrTableFree(&table_);
    solFree();
  }

  attr *material(color diffuse, float ksr, float kst, float index) {
    attr *a = attrTableAdd(&table_, "m");
    attrSetMaterial(a, &diffuse, ksr, kst, index, 1.0f, 1.0f);
    return a;
  }

  // A loaded single-level image of one texel colour (red in the low byte).
  textureImage *plainImage(uint32_t texel, textureImage *image = nullptr) {
    if (!image) image = &background_;
    textureImageInit(image, "plain");
    image->levels = static_cast<texelGrid *>(std::calloc(1, sizeof(texelGrid)));
    texelGridInit(&image->levels[0], 4, 4);
    for (int i = 0; i < 16; ++i) image->levels[0].texels[i] = texel;
    image->levelCount = 1;
    image->flags |= TEXIMAGE_LOADED | TEXIMAGE_PYRAMID;
    return image;
  }

  const unsigned char *pixel(int row, int column) const {
    return &pixels_[4 * (row * kSize + column)];
  }

  attrTable table_{};
  textureImage background_{}, second_{};
  std::vector<unsigned char> pixels_;
};

TEST_F(PreviewTest, NullMaterialShowsTheBackground) {
  EXPECT_EQ(shadeMaterialPreview(nullptr, kSize, pixels_.data(), 0, nullptr, nullptr, 1.0f,
                                 nullptr, nullptr),
            1);
  for (int r = 0; r < kSize; ++r)
    for (int c = 0; c < kSize; ++c) {
      const unsigned char *p = pixel(r, c);
      EXPECT_EQ(p[0], 0x80);
      EXPECT_EQ(p[2], 0x80);
      EXPECT_EQ(p[3], 0x11) << "the fourth byte is not written";
    }
  textureImage *image = plainImage(0x00306090u);  // red 0x90, green 0x60, blue 0x30
  shadeMaterialPreview(nullptr, kSize, pixels_.data(), 0, nullptr, image, 1.0f, nullptr, nullptr);
  EXPECT_EQ(pixel(3, 5)[0], 0x30);
  EXPECT_EQ(pixel(3, 5)[1], 0x60);
  EXPECT_EQ(pixel(3, 5)[2], 0x90);
}

TEST_F(PreviewTest, SwatchOfAnUntexturedMaterial) {
  attr *a = material({1.0f, 0.5f, 0.0f}, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(solRayPreviewMaterial(a, kSize, pixels_.data(), SHADE_PREVIEW_SWATCH, nullptr,
                                  nullptr, 1.0f, nullptr, nullptr),
            1);
  for (int i = 0; i < kSize * kSize; ++i) {
    EXPECT_EQ(pixels_[4 * i + 2], 255);
    EXPECT_EQ(pixels_[4 * i + 1], 127);
    EXPECT_EQ(pixels_[4 * i + 0], 0);
  }
  // Without a material the swatch is mid grey.
  shadeMaterialPreview(nullptr, kSize, pixels_.data(), SHADE_PREVIEW_SWATCH, nullptr, nullptr,
                       1.0f, nullptr, nullptr);
  EXPECT_EQ(pixel(0, 0)[1], 127);
}

TEST_F(PreviewTest, ProgressStopsAfterTheRowItIsTold) {
  attr *a = material({0.5f, 0.5f, 0.5f}, 0.3f, 0.0f, 1.5f);
  std::vector<int> rows;
  auto stopAfterFirst = [](int row, void *user) {
    static_cast<std::vector<int> *>(user)->push_back(row);
    return 1;
  };
  for (int flags : {0, SHADE_PREVIEW_SWATCH}) {
    rows.clear();
    pixels_.assign(pixels_.size(), 0x11);
    shadeMaterialPreview(a, kSize, pixels_.data(), flags, nullptr, nullptr, 1.0f,
                         stopAfterFirst, &rows);
    EXPECT_EQ(rows, std::vector<int>{0}) << flags;
    EXPECT_NE(pixel(0, 4)[0], 0x11) << flags;
    for (int r = 1; r < kSize; ++r)
      for (int c = 0; c < kSize; ++c) EXPECT_EQ(pixel(r, c)[0], 0x11) << flags << " " << r;
  }
}

TEST_F(PreviewTest, SphereIsLitAndItsCornersShowTheBackground) {
  attr *a = material({0.8f, 0.8f, 0.8f}, 0.0f, 0.0f, 1.5f);
  shadeMaterialPreview(a, kSize, pixels_.data(), 0, nullptr, nullptr, 1.0f, nullptr, nullptr);
  EXPECT_EQ(pixel(0, 0)[1], 0x80);  // x^2 + y^2 = 2: off the sphere
  // The light stands up and to the left: the upper-left of the sphere is
  // brighter than the lower-right.
  EXPECT_GT(pixel(5, 3)[1], pixel(2, 6)[1]);
}

TEST_F(PreviewTest, IndexBelowOneMakesTheRimReflectTotally) {
  // Clear glass of index 0.5 against a white and a black background: the
  // centre shows what lies behind, the rim (its cosine below sqrt(0.75))
  // reflects totally and shows neither.
  textureImage *white = plainImage(0xFFFFFFFFu);
  textureImage *black = plainImage(0xFF000000u, &second_);
  attr *glass = material({1.0f, 1.0f, 1.0f}, 0.9999f, 1.0f, 0.5f);
  const int n = 32;
  std::vector<unsigned char> onWhite(4 * n * n), onBlack(4 * n * n);
  shadeMaterialPreview(glass, n, onWhite.data(), 0, nullptr, white, 1.0f, nullptr, nullptr);
  shadeMaterialPreview(glass, n, onBlack.data(), 0, nullptr, black, 1.0f, nullptr, nullptr);
  const int centre = 4 * (16 * n + 16);  // x = y = 0
  const int rim = 4 * (16 * n + 1);      // x = -0.9375, y = 0
  EXPECT_GT(onWhite[centre + 1], onBlack[centre + 1]);
  EXPECT_EQ(onWhite[rim + 1], onBlack[rim + 1]);
}

}  // namespace
