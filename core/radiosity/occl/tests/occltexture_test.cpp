// Textured see-through occluders: a texel's alpha as coverage, the
// material's transmission through the texel colour, and textures that give
// no texel.
#include <string>

#include "occl_fixtures.h"
#include "procparams.h"
#include "texelgrid.h"
#include "texorientstore.h"
#include "texsurface.h"
#include "texture_fixtures.h"
#include "texturetable.h"

namespace {

using texfix::FakeImage;

// Checks how much light a ray keeps when it crosses occluders whose textures are a single repeated
// texel, first on one patch record through rayElementTransmission, then through the trees with
// rayOccluded. The fixture owns the texture table that the tests' textures are created in. A
// material receives its texture and scale before occlBuildElements makes the records that the
// queries read.
class TexturedOccluderTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    texOrientInit();
    textureTableInit(&table_);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the table goes first and the base fixture last.
    textureTableFree(&table_);
    texOrientFree();
    TextureTest::TearDown();
  }
  // A texture of one texel, red green blue alpha in 0..255.
  texture *uniform(const std::string &name, uint32_t texel) {
    FakeImage image;
    image.channels = 4;
    // The texel is captured by value, so the function stays valid after uniform returns. It
    // ignores the coordinates, which makes the lookup position irrelevant to the colour.
    image.texel = [texel](int, int) { return texel; };
    return textureNew(addImage(name, image).c_str(), &table_, 0, 0);
  }
  textureTable table_;
};

TEST_F(TexturedOccluderTest, TheTexelDecidesWhatGetsThrough) {
  texture *clear = uniform("clear.rgb", TEXEL_PACK(255, 255, 255, 0));
  texture *quarter = uniform("quarter.rgb", TEXEL_PACK(255, 255, 255, 64));
  texture *solid = uniform("solid.rgb", TEXEL_PACK(255, 255, 255, 255));
  texture *missing = textureNew("nowhere.rgb", &table_, 0, 0);
  // About 0.251. Without transmission the quarter texture leaves 0.749 of the light; with half
  // transmission it leaves 0.749 + 0.251 * 0.5, about 0.875.
  const float quarterAlpha = 64 / 255.0f;
  const uint16_t coverage = ATTR_TEXTURE_ON | ATTR_TEXTURE_REPLACES;
  struct Case {
    const char *name;
    texture *tex;
    uint16_t flags;
    int blocked;
    float through;  // of a white colour
  } cases[] = {
      {"alpha 0 passes light unchanged", clear, coverage, 0, 1.0f},
      {"alpha 0.25, no transmission: 0.75 grey", quarter, coverage, 0, 1 - quarterAlpha},
      {"alpha 0.25, transmits half", quarter, coverage | ATTR_TRANSMITS, 0,
       1 - quarterAlpha + quarterAlpha * 0.5f},
      {"opaque texel, no transmission, blocks", solid, coverage, 1, 1.0f},
      {"opaque texel, transmits half", solid, coverage | ATTR_TRANSMITS, 0, 0.5f},
      {"alpha not coverage, no transmission, blocks", quarter,
       ATTR_TEXTURE_ON | ATTR_TEXTURE_MODULATES, 1, 1.0f},
      {"no texel, no transmission: passes", missing, coverage, 0, 1.0f},
      {"no texel, transmits: the transmission colour", missing, coverage | ATTR_TRANSMITS, 0,
       0.25f},
  };
  Scene scene;
  std::vector<solSurface *> leaves;
  for (const Case &c : cases) {
    // The colour 0.25 and the factor 0.5 differ so that the result shows which was used: a white
    // opaque texel gives 0.5, a missing texel gives 0.25.
    attr *a = scene.material(c.flags, {0.25f, 0.25f, 0.25f}, 0.5f, {0.8f, 0.8f, 0.8f});
    a->texture = c.tex;
    a->textureScale = 1;
    // The squares all lie in the same place. That does no harm, because each record is queried
    // directly and not through a tree.
    leaves.push_back(scene.addPolygon(squareAt(1, 0, 0, 2), a));
  }
  ASSERT_EQ(occlBuildElements(), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    ray r = rayAlong({0.5f, 1.5f, 3}, {0, 0, -1});
    color colour{1, 1, 1};
    solSurface *leaf = leaves[i];
    EXPECT_EQ(rayElementTransmission(leaf->patches->intersection, &r, &colour), c.blocked)
        << c.name;
    // The colour is only checked when light gets through, so the 1.0 in the blocking rows is never
    // compared.
    if (!c.blocked) {
      EXPECT_NEAR(colour.r, c.through, 1e-6) << c.name;
      EXPECT_NEAR(colour.b, c.through, 1e-6) << c.name;
    }
    // The crossing is recorded for the texture lookup, with patch parameters.
    EXPECT_EQ(r.hit.surface, leaf) << c.name;
    EXPECT_EQ(r.hit.patch, leaf->patches) << c.name;
    EXPECT_NEAR(r.hit.distance, 2, 1e-6) << c.name;
    // The square has side 2 with its corner at the origin, so x 0.5 gives 0.5 / 2 = 0.25 and y 1.5
    // gives 0.75.
    EXPECT_NEAR(r.hit.s, 0.25f, 1e-6) << c.name;
    EXPECT_NEAR(r.hit.t, 0.75f, 1e-6) << c.name;
    // Crossing a see-through patch must not shorten the ray, or occluders behind it would be
    // missed.
    EXPECT_EQ(r.far, FLT_MAX) << c.name;
  }
}

// With textured occluders switched off (the processing parameter), a
// textured see-through material lets through its transmission colour
// alone, whatever its texels say.
TEST_F(TexturedOccluderTest, TexturesSwitchedOffLeaveTheMaterialsOwnTransmission) {
  Scene scene;
  attr *a = scene.material(ATTR_TEXTURE_ON | ATTR_TEXTURE_REPLACES | ATTR_TRANSMITS,
                           {0.25f, 0.25f, 0.25f}, 0.5f, {0.8f, 0.8f, 0.8f});
  a->texture = uniform("clear.rgb", TEXEL_PACK(255, 255, 255, 0));
  a->textureScale = 1;
  solSurface *pane = scene.addPolygon(squareAt(1, 0, 0, 2), a);
  ASSERT_EQ(occlBuildElements(), 1);
  struct Case {
    const char *name;
    int useTextures;
    float through;
  } cases[] = {{"textures on: the clear texel", 1, 1.0f}, {"textures off: the material", 0, 0.25f}};
  for (const Case &c : cases) {
    // The records were built once, before the loop, so the switch has to take effect at query
    // time.
    solSetVisibilityUseTextures(c.useTextures);
    ray r = rayAlong({0.5f, 1.5f, 3}, {0, 0, -1});
    color colour{1, 1, 1};
    EXPECT_EQ(rayElementTransmission(pane->patches->intersection, &r, &colour), 0) << c.name;
    EXPECT_NEAR(colour.g, c.through, 1e-6) << c.name;
  }
  // The setting outlives the test, so it is put back on. The loop uses EXPECT, which does not
  // return early, so this line is reached.
  solSetVisibilityUseTextures(1);
}

TEST_F(TexturedOccluderTest, ShadowRaysThroughLeavesOfGlass) {
  Scene scene;
  attr *leaf = scene.material(ATTR_TEXTURE_ON | ATTR_TEXTURE_REPLACES);
  leaf->texture = uniform("leaf.rgb", TEXEL_PACK(0, 255, 0, 64));
  leaf->textureScale = 1;
  attr *glass = scene.material(ATTR_TRANSMITS, {0.8f, 0.8f, 0.8f}, 0.8f);
  scene.addPolygon(squareAt(4, 0, 0, 2), leaf);
  scene.addPolygon(squareAt(2, 0, 0, 2), glass);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(occlTreeOpaque(), nullptr) << "both are see-through";
  ray r{};
  vec3 a{1, 1, 6}, b{1, 1, 0};
  raySegmentInit(&r, &a, &b, nullptr, nullptr);
  color colour{1, 1, 1};
  EXPECT_EQ(rayOccluded(&r, &colour), 0);
  // The leaf does not transmit, so its green does not tint the light: it leaves 0.749, and the
  // glass takes that to about 0.599.
  EXPECT_NEAR(colour.g, (1 - 64 / 255.0f) * 0.8f, 1e-6);
}

}  // namespace
