// A window whose material has a texture: each sub-patch lets through what
// the texel at its centre lets through.
#include <gtest/gtest.h>

#include <string>

#include "attrtable.h"
#include "light.h"
#include "lightlists.h"
#include "mesh_fixtures.h"
#include "natlight.h"
#include "sky.h"
#include "surflistedit.h"
#include "texelgrid.h"
#include "texorientstore.h"
#include "texture_fixtures.h"
#include "texturetable.h"
#include "windowlight.h"

namespace {

using meshfix::sameColor;

// Window lights need live surface, light and sky state, so the fixture starts these on top of the
// texture fixture. TearDown releases the light data before the surfaces its records point to.
class TexturedWindow : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    surfListBegin(1);
    texOrientInit();
    lightsInit();
    lightListsInit();
    natLightReset();
    natLightSetOn(1);
    textureTableInit(&textures_);
    attrTableInit(&attrs_, "windows");
  }
  void TearDown() override {
    lightListsFree();
    lightsFree();
    surfListEnd();
    texOrientFree();
    // The attributes refer to textures held in textures_, so their table goes first.
    attrTableFree(&attrs_);
    textureTableFree(&textures_);
    TextureTest::TearDown();
  }

  // Glass of transmission factor 0.5 over a white diffuse colour, with a
  // one-texel image (or one that is missing) and the mixing flags.
  attr *texturedGlass(const char *name, bool imageThere, uint16_t mixing) {
    texfix::FakeImage image;
    image.channels = 4;
    // Red passes whole, green about half (128 / 255 = 0.502) and blue not at all; the alpha of 128
    // counts only under the replacing flag.
    image.texel = [](int, int) { return uint32_t(TEXEL_PACK(255, 128, 0, 128)); };
    std::string path = dir_.file(std::string(name) + ".rgb");
    if (imageThere) addImage(std::string(name) + ".rgb", image);
    attr *a = attrTableAdd(&attrs_, name);
    color white{1, 1, 1};
    attrSetMaterial(a, &white, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f);
    // The texture is made from the path whether or not an image was added there, which gives the
    // case without a texel.
    attrSetTexture(a, textureNew(path.c_str(), &textures_, 0, 0));
    a->flags |= mixing;
    return a;
  }

  attrTable attrs_{};
  textureTable textures_{};
};

// For green, replacing gives 0.502 * 0.5 * 0.502 = 0.126 of the sky, while modulating leaves the
// alpha out and gives 0.251.
TEST_F(TexturedWindow, TheTexelAtTheCentreFiltersTheSky) {
  const float alpha = 128.0f / 255.0f;
  const color texel{1.0f, 128.0f / 255.0f, 0.0f};
  struct Case {
    const char *name;
    bool imageThere;
    uint16_t mixing;
    int opening;
    color through;
  } cases[] = {
      {"the texel replaces, its alpha gives coverage", true, ATTR_TEXTURE_REPLACES, 0,
       {texel.r * 0.5f * alpha, texel.g * 0.5f * alpha, 0}},
      {"the texel modulates", true, ATTR_TEXTURE_MODULATES, 0, {texel.r * 0.5f, texel.g * 0.5f, 0}},
      {"no texel: the transmission colour", false, ATTR_TEXTURE_MODULATES, 0, {0.5f, 0.5f, 0.5f}},
      {"an opening is open", true, ATTR_TEXTURE_REPLACES, 1, {1, 1, 1}},
  };
  // The windows face down, so their outer side looks up, and one sky irradiance serves every case.
  const vec3 up{0, 0, 1};
  color sky;
  colorScale(&sky, &natLightGet()->skyColor, skyIrradiance(natLightGet(), &up));
  float x = 0;
  for (const Case &c : cases) {
    attr *a = texturedGlass(c.name, c.imageThere, c.mixing);
    solSurface *s = meshfix::listedPolygon({{x, 0, 3}, {x, 1, 3}, {x + 1, 1, 3}, {x + 1, 0, 3}}, a);
    // Windows are one unit wide and start two apart, so no two of them touch.
    x += 2;
    // Needed on each pass, since the window was listed after the previous preparation.
    ASSERT_EQ(surfListPrepare(), 1);
    light *l = lightListsAddWindow(s, c.opening, 0);
    ASSERT_NE(l, nullptr) << c.name;
    ASSERT_EQ(lightPrepare(l), 1) << c.name;
    const windowLight *w = static_cast<const windowLight *>(l->record);
    ASSERT_EQ(w->patchCount, 1) << c.name;
    color expected;
    colorMultiply(&expected, &sky, &c.through);
    EXPECT_TRUE(sameColor(w->roots[0]->colour, expected, 1e-3f * sky.g)) << c.name;
  }
}

}  // namespace
