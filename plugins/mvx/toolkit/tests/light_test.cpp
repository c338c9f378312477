/*
 * Builds scenes with a mesh and several lights, then reads the lights back by index and by name.
 * Omni lights and spotlights share the 0x4000 object and its 0x4600 light chunk, and a 0x4610
 * child is what makes a light a spotlight, so counting and indexing run separately for each kind.
 * The getters fill a caller-held MvxLight that can be filled again and is released at the end.
 * Failed lookups are judged by the first slot of the error list, so it has to be cleared between
 * cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxlight.h"

namespace {

class MvxLightTest : public MvxFileTest {
protected:
  void load(const Bytes &file) {
    read(file, "mvxlight");
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

Bytes point(float x, float y, float z) { return Bytes().f32(x).f32(y).f32(z); }

// An omni light is a 0x4600 chunk without a 0x4610 child. The children given go inside the light
// chunk, beside its position.
Bytes omni(const char *name, float x, std::vector<Bytes> children = {}) {
  return chunk(0x4000, Bytes().str(name), {chunk(0x4600, point(x, 0, 0), children)});
}

// Two child lists are needed because the settings live at two levels: spotChildren inside 0x4610,
// and lightChildren beside it in 0x4600. The five floats are the target, then hotspot 30 and
// falloff 40.
Bytes spot(const char *name, float x, std::vector<Bytes> spotChildren = {}, std::vector<Bytes> lightChildren = {}) {
  lightChildren.insert(lightChildren.begin(), chunk(0x4610, point(1, 2, 3).f32(30).f32(40), spotChildren));
  return chunk(0x4000, Bytes().str(name), {chunk(0x4600, point(x, 0, 0), lightChildren)});
}

// Puts a mesh called "box" before the lights, so that a light's index differs from its place among
// the objects and a getter that counted meshes would be caught.
Bytes scene(std::vector<Bytes> objects) {
  objects.insert(objects.begin(), chunk(0x4000, Bytes().str("box"), {chunk(0x4100, Bytes())}));
  return chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), objects)});
}

} // namespace

TEST_F(MvxLightTest, OmniAndSpotCountedApartInListOrder) {
  // The kinds alternate, so each index counts within its own kind: "lamp2" is the third light but
  // omni light 1.
  load(scene({omni("lamp1", 1), spot("spot1", 2), omni("lamp2", 3), spot("spot2", 4)}));
  EXPECT_EQ(GetOmnilightCountMvx(db), 2);
  EXPECT_EQ(GetSpotlightCountMvx(db), 2);
  struct Case { bool spotKind; int index; const char *name; float x; } cases[] = {
      {false, 0, "lamp1", 1}, {false, 1, "lamp2", 3}, {true, 0, "spot1", 2}, {true, 1, "spot2", 4}};
  for (const Case &c : cases) {
    MvxLight *light = nullptr;
    (c.spotKind ? GetSpotlightByIndexMvx : GetOmnilightByIndexMvx)(db, c.index, &light);
    ASSERT_NE(light, nullptr) << c.name;
    EXPECT_STREQ(light->name, c.name);
    EXPECT_EQ(light->position[0], c.x) << c.name;
    // The spot pointer tells the kinds apart: it is set for a spotlight and null for an omni
    // light.
    EXPECT_EQ(light->spot != nullptr, c.spotKind) << c.name;
    ReleaseLightMvx(&light);
    EXPECT_EQ(light, nullptr);
  }
  MvxLight *none = nullptr;
  // With two lights of each kind, index 2 is just past the end and -1 lies before the start.
  // Neither may create a record or push an error.
  GetOmnilightByIndexMvx(db, 2, &none);
  GetSpotlightByIndexMvx(db, -1, &none);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxLightTest, ByExactNameAndOnlyOfTheAskedKind) {
  load(scene({omni("lamp", 1), spot("spot", 2)}));
  // Two failures are kept apart: a name that exists on another kind of object pushes code 8, while
  // a name that matches nothing gives null with no error.
  struct Case { const char *name; bool spotKind; bool found; int code; } cases[] = {
      {"lamp", false, true, 0}, {"spot", true, true, 0},
      {"spot", false, false, 8},  // a spotlight is not an omni light
      {"lamp", true, false, 8},   // nor the other way round
      {"box", false, false, 8},   // a mesh is no light
      {"lam", false, false, 0},   // no prefix matches
      {"LAMP", false, false, 0}};
  for (const Case &c : cases) {
    // The expected code is read from slot 0, which would still hold the 8 of an earlier case
    // without this.
    ClearErrListMvx();
    MvxLight *light = nullptr;
    (c.spotKind ? GetSpotlightByNameMvx : GetOmnilightByNameMvx)(db, c.name, &light);
    EXPECT_EQ(light != nullptr, c.found) << c.name << " " << c.spotKind;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, c.code) << c.name << " " << c.spotKind;
    ReleaseLightMvx(&light);
  }
}

TEST_F(MvxLightTest, DefaultsWhenOnlyThePositionIsGiven) {
  load(scene({omni("lamp", 5), spot("spot", 6)}));
  MvxLight *light = nullptr;
  GetOmnilightByNameMvx(db, "lamp", &light);
  ASSERT_NE(light, nullptr);
  // No colour chunk: the format's own default, the same grey in every
  // channel (0.70885, about 181 of 255), as stated by the format rather than
  // derived; a colour from a neighbouring record or 0 would both show here.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(light->colour[i], 0.70885f) << i;
  EXPECT_EQ(light->multiplier, 1.0f);
  EXPECT_EQ(light->ranges[0], 10.0f);
  EXPECT_EQ(light->ranges[1], 100.0f);
  EXPECT_EQ(light->optionFlags[0], 0);
  EXPECT_EQ(light->excludedCount, 0);
  EXPECT_EQ(light->spot, nullptr);

  GetSpotlightByNameMvx(db, "spot", &light); // the same record, filled again
  ASSERT_NE(light, nullptr);
  ASSERT_NE(light->spot, nullptr);
  EXPECT_STREQ(light->name, "spot");
  // The target comes from the 0x4610 data, where point(1, 2, 3) puts 3 in z. The light's own
  // position is a separate field.
  EXPECT_EQ(light->spot->target[2], 3.0f);
  EXPECT_EQ(light->spot->hotspot, 30.0f);
  EXPECT_EQ(light->spot->falloff, 40.0f);
  EXPECT_EQ(light->spot->values[0], 0.0f);
  EXPECT_EQ(light->spot->values[2], 1.0f);
  EXPECT_EQ(light->spot->shadowValues[1], 3.0f);
  EXPECT_EQ(light->spot->shadowMapSize, 512);
  EXPECT_EQ(light->spot->castsShadows, 0);
  EXPECT_EQ(light->spot->localShadow, 0);
  EXPECT_EQ(light->spot->hasBitmap, 0);
  ReleaseLightMvx(&light);
}

TEST_F(MvxLightTest, ValuesFromEveryChunk) {
  // The lamp carries a byte colour and two 0x4654 exclusions, the spotlight a float colour and
  // none. Reading both into one record shows that each value comes from its own light.
  load(scene({
      omni("lamp", 0, {chunk(0x0011, Bytes().u8(255).u8(51).u8(0)), chunk(0x465B, Bytes().f32(0.5f)),
                       chunk(0x4625, Bytes()), chunk(0x4659, Bytes().f32(2)), chunk(0x465A, Bytes().f32(20)),
                       chunk(0x4654, Bytes().str("box")), chunk(0x4654, Bytes().str("floor"))}),
      spot("spot", 0,
           {chunk(0x4656, Bytes().f32(7)), chunk(0x4651, Bytes()), chunk(0x4652, Bytes()), chunk(0x4640, Bytes()),
            chunk(0x4641, Bytes().f32(2).f32(4).u16(1024)), chunk(0x4653, Bytes().str("slide.gif"))},
           {chunk(0x0010, point(0.25f, 0.5f, 1))})}));
  MvxLight *light = nullptr;
  GetOmnilightByIndexMvx(db, 0, &light);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(light->colour[1], 0.2f); // 51 / 255
  EXPECT_EQ(light->multiplier, 0.5f);
  EXPECT_EQ(light->optionFlags[0], 0);
  // The empty 0x4625 chunk counts by its presence alone, and it sets the second flag while the
  // first stays 0.
  EXPECT_EQ(light->optionFlags[1], 1);
  EXPECT_EQ(light->ranges[0], 2.0f);
  EXPECT_EQ(light->ranges[1], 20.0f);
  ASSERT_EQ(light->excludedCount, 2);
  // Exclusions keep file order, so the second 0x4654 chunk is entry 1.
  EXPECT_STREQ(light->excluded[1], "floor");

  GetSpotlightByIndexMvx(db, 0, &light);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(light->spot, nullptr);
  // A float colour is taken as stored, without the division by 255 that byte channels get.
  EXPECT_EQ(light->colour[1], 0.5f);
  // The lamp left two exclusions in this record, so the refill must bring the count back to 0.
  EXPECT_EQ(light->excludedCount, 0);
  EXPECT_EQ(light->spot->values[0], 7.0f);
  EXPECT_EQ(light->spot->optionFlags[0], 0);
  EXPECT_EQ(light->spot->optionFlags[1], 1);
  EXPECT_EQ(light->spot->optionBytes[1], 1);
  EXPECT_EQ(light->spot->castsShadows, 1);
  EXPECT_EQ(light->spot->localShadow, 1);
  EXPECT_EQ(light->spot->shadowValues[0], 2.0f);
  EXPECT_EQ(light->spot->shadowMapSize, 1024);
  EXPECT_EQ(light->spot->hasBitmap, 1);
  EXPECT_STREQ(light->spot->bitmap, "slide.gif");
  ReleaseLightMvx(&light);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxLightTest, DatabaseChecks) {
  // Neither root can hold lights, whether it is a known one such as the material library or an
  // unknown tag. Both give a count of 0 and code 6.
  struct Case { const char *name; Bytes file; int code; } cases[] = {
      {"material library", chunk(0x3DAA, Bytes(), {chunk(0xAFFF, Bytes())}), 6},
      {"unknown root", chunk(0x1234, Bytes()), 6}};
  for (const Case &c : cases) {
    ClearErrListMvx();
    read(c.file);
    EXPECT_EQ(GetOmnilightCountMvx(db), 0) << c.name;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, c.code) << c.name;
  }
  ClearErrListMvx();
  MvxLight *light = nullptr;
  // The database still has the unknown root that gave code 6 above. Getting 2 here shows that the
  // null name is noticed before the root is looked at.
  GetSpotlightByNameMvx(db, nullptr, &light);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 2);
  ClearErrListMvx();
  EXPECT_EQ(GetSpotlightCountMvx(nullptr), 0);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 2);
}
