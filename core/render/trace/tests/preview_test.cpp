// The material preview: swatches, the empty sphere, progress stops and
// refraction through the sphere onto a background image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "attrtable.h"
#include "preview.h"
#include "shadeterms.h"
#include "solapi.h"
#include "texelgrid.h"
#include "textureimage.h"
#include "tonemap.h"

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

// The preview's sphere worked out apart from it: a sphere of radius 1 at
// the origin seen along -z from far away, lit by a point light at
// (-6, 3, 18) of intensity 200000, whose irradiance at distance d and
// incidence cosine k is 200000 k^2 / d^2 (counted once through the light's
// reflectance and once through the ambient reflectance); a mirror ray that
// leaves toward the viewer meets the plane z = 3 within 5 of the axis and
// sees mid grey there. The reflection model's terms are the exported ones.
color referenceSphere(const attr *a, int n, int row, int column, const toneMap *exposure) {
  const float x = -1.0f + 2.0f * column / n, y = -1.0f + 2.0f * row / n;
  const float z = std::sqrt(1.0f - x * x - y * y);
  const float toLight[3] = {-6.0f - x, 3.0f - y, 18.0f - z};
  const float d = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] +
                            toLight[2] * toLight[2]);
  const float L[3] = {toLight[0] / d, toLight[1] / d, toLight[2] / d};
  const float cosine = x * L[0] + y * L[1] + z * L[2];
  const int kind = shadeMaterialClass(a);
  color D = a->diffuse;
  shadeTerms T{};
  T.depthRemains = 1;
  T.reflect = kind != SHADE_THIN;
  T.refract = 0;  // the cases let nothing through
  if (kind == SHADE_METAL)
    shadeMetalView(a, z, 0.0f, &D, &T);
  else if (kind == SHADE_THIN)
    shadeThinView(0.0f, &D, &T);
  else
    shadeDielectricView(a, z, 0.0f, &D, &T);
  if (kind == SHADE_THIN) {
    T.lightBrdf = T.diffuse;
  } else {
    float h[3] = {L[0], L[1], L[2] + 1.0f};
    const float length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const float cl = std::fmax(cosine, 0.0001f);
    const float ch = std::fmax((x * h[0] + y * h[1] + z * h[2]) / length, 0.0001f);
    if (kind == SHADE_METAL)
      shadeMetalLight(a, z, cl, ch, &D, &T);
    else
      shadeDielectricLight(a, z, cl, ch, &D, &T);
  }
  color result{0, 0, 0};
  auto add = [&](const color &light, const color &k) {
    if (std::fmax(std::fmax(k.r, k.g), k.b) <= 0.0001f) return;
    result.r += light.r * k.r, result.g += light.g * k.g, result.b += light.b * k.b;
  };
  if (cosine > 0) {
    const float irradiance = 200000.0f * cosine * cosine / (d * d);
    add({irradiance, irradiance, irradiance}, T.lightBrdf);
    add({irradiance, irradiance, irradiance}, T.ambientReflectance);
  }
  const float R[3] = {2 * z * x, 2 * z * y, 2 * z * z - 1};
  if (T.reflect && R[2] > 0 && std::fabs(x + (3 - z) * R[0] / R[2]) < 5 &&
      std::fabs(y + (3 - z) * R[1] / R[2]) < 5) {
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    color seen;
    toneMapInverse(exposure, grey, &seen);
    add(seen, T.mirror);
  }
  float display[3];
  toneMapApply(exposure, &result, display);
  return {display[0], display[1], display[2]};
}

int byteOf(float v) { return v >= 1.0f ? 255 : (v > 0.0f ? int(v * 255.0f) : 0); }

}  // namespace

TEST_F(PreviewTest, SphereShadingFollowsTheReflectionModel) {
  struct Case {
    const char *name;
    color diffuse;
    float ksr, index;
    bool metal;
  };
  const Case cases[] = {
      {"thin", {0.6f, 0.4f, 0.2f}, 0.0f, 1.0f, false},
      {"dielectric", {0.3f, 0.5f, 0.7f}, 0.4f, 1.5f, false},
      {"metal", {0.9f, 0.6f, 0.3f}, 0.5f, 1.5f, true},
  };
  toneMap *exposure = toneMapCreate();
  const toneMap *display = solGetToneMap();
  toneMapSet(exposure, display ? display->brightness : 50.0f, display ? display->contrast : 50.0f,
             0, 0);
  for (const Case &c : cases) {
    attr *a = attrTableAdd(&table_, c.name);
    color diffuse = c.diffuse;
    attrSetMaterial(a, &diffuse, c.ksr, 0.0f, c.index, 1.0f, 1.0f);
    if (c.metal) a->flags |= ATTR_METAL;
    ASSERT_EQ(shadeMaterialClass(a), c.metal ? SHADE_METAL : c.index == 1.0f ? SHADE_THIN
                                                                           : SHADE_DIELECTRIC);
    shadeMaterialPreview(a, kSize, pixels_.data(), 0, nullptr, nullptr, 1.0f, nullptr, nullptr);
    int compared = 0;
    for (int r = 0; r < kSize; ++r)
      for (int col = 0; col < kSize; ++col) {
        const float x = -1.0f + 2.0f * col / kSize, y = -1.0f + 2.0f * r / kSize;
        if (x * x + y * y > 1) continue;
        const color expected = referenceSphere(a, kSize, r, col, exposure);
        const unsigned char *p = pixel(r, col);
        EXPECT_NEAR(p[2], byteOf(expected.r), 1) << c.name << " " << r << " " << col;
        EXPECT_NEAR(p[1], byteOf(expected.g), 1) << c.name << " " << r << " " << col;
        EXPECT_NEAR(p[0], byteOf(expected.b), 1) << c.name << " " << r << " " << col;
        ++compared;
      }
    EXPECT_GT(compared, 30) << c.name;
  }
  toneMapFree(exposure);
}
