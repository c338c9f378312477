// Texture mapping in terms of polygons and models.
#include <gtest/gtest.h>

#include "model.h"
#include "polygon.h"
#include "polygontexture.h"
#include "texturecopy.h"

namespace {

// Each test gets a fresh model holding one 2 x 2 square in z = 0, its corners counter-clockwise
// seen from +z.
class PolygonTexture : public ::testing::Test {
 protected:
  void SetUp() override {
    modelInit(&model_);
    square_ = polygonAlloc(&model_, 4, 0, 0);
    const vec3 corners[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    for (int i = 0; i < 4; ++i) polygonSetVertex(square_, i, &corners[i], nullptr, nullptr);
    // Takes the pointer's address, so the call may replace it; read square_ only afterwards.
    polygonFinish(&square_, 0, 0);
  }
  // Runs even when an ASSERT leaves a test early.
  void TearDown() override { modelFree(&model_); }
  model model_;
  polygon *square_ = nullptr;
};

TEST_F(PolygonTexture, HashGivesTheDefaultAndMarksThePolygon) {
  // The bit must start clear, or the check after the lookup would prove nothing.
  ASSERT_EQ(square_->flags & POLYGON_TEXTURE_MAPPED, 0);
  textureOrientation *o = texOrientHashOfPolygon(&model_.orientations, square_);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(square_->flags & POLYGON_TEXTURE_MAPPED, 0);
  textureOrientation expected{};
  texOrientDefaultForPolygon(&expected, square_);
  EXPECT_EQ(o->flags, expected.flags);
  // A second lookup must find the same entry, not make another.
  EXPECT_EQ(texOrientHashOfPolygon(&model_.orientations, square_), o);
}

TEST_F(PolygonTexture, SetStoresADerivedCopy) {
  const vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  textureOrientation o{};
  ASSERT_EQ(texOrientSetForPolygon(&o, square_, 0, &a, &b, &c), &o);
  texOrientHashSet(&model_.orientations, square_, &o);
  textureOrientation *stored = texOrientHashFind(&model_.orientations, square_);
  ASSERT_NE(stored, nullptr);
  // The table must hold its own copy, since o lives on this test's stack.
  EXPECT_NE(stored, &o);
  EXPECT_EQ(stored->v1.x, 1.0f);
  EXPECT_EQ(texOrientSetForPolygon(nullptr, square_, 0, &a, &b, &c), nullptr);
}

TEST_F(PolygonTexture, TexturesCopyIntoTheModelTable) {
  textureTable other;
  textureTableInit(&other);
  texture *t = textureTableFindOrAdd(&other, "brick.rgb");
  texture *copy = textureCopyToModel(&model_, t, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, t);
  EXPECT_EQ(textureTableFind(&model_.textures, "brick.rgb"), copy);
  textureTableFindOrAdd(&other, "wood.rgb");
  // Here other holds brick.rgb, already in the model, and wood.rgb, which is new.
  EXPECT_EQ(textureTableCopyToModel(&model_, &other, 0), 1);
  EXPECT_NE(textureTableFind(&model_.textures, "wood.rgb"), nullptr);
  // This local table is separate from model_, so TearDown does not release it.
  textureTableFree(&other);
}

}  // namespace
