/*
 * Builds material entries, in a scene or a material library, and checks the MvxMaterial records
 * filled from them. Each 0xAFFF entry holds a name and optional chunks, and whatever is absent
 * must come out as a default. Percentages and colours each exist in several encodings, so the
 * tests fix how they are scaled, held within 0 to 1 and ranked against each other. Map slots can
 * own extra data, which makes refilling and releasing a record part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mvxfiletest.h"
#include "mvxmaterial.h"

namespace {

class MvxMaterialTest : public MvxFileTest {
protected:
  void load(const Bytes &file) {
    read(file, "mvxmaterial");
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

// An integer percentage is divided by 100 on reading, so whole(40) gives 0.4.
Bytes whole(int percent) { return chunk(0x0030, Bytes().u16(percent)); }
// A float percentage is already a fraction: fraction(0.4f) is read as 0.4 and not divided again.
Bytes fraction(float value) { return chunk(0x0031, Bytes().f32(value)); }
// The tag picks the encoding, 0x0011 for a plain byte colour and 0x0012 for a gamma-corrected one.
Bytes byteColour(int tag, int r, int g, int b) { return chunk(tag, Bytes().u8(r).u8(g).u8(b)); }

// The name chunk is put in front of the children, so a material with no children is still a valid
// named entry.
Bytes entry(const char *name, std::vector<Bytes> children = {}) {
  children.insert(children.begin(), chunk(0xA000, Bytes().str(name)));
  return chunk(0xAFFF, Bytes(), children);
}

// The mesh is added after the materials, so the count must pass over objects in the same list.
Bytes scene(std::vector<Bytes> materials) {
  materials.push_back(chunk(0x4000, Bytes().str("box"), {chunk(0x4100, Bytes())}));
  return chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), materials)});
}

} // namespace

TEST_F(MvxMaterialTest, DefaultsOfABareEntry) {
  load(scene({entry("plain")}));
  ASSERT_EQ(GetMaterialCountMvx(db), 1);
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(db, 0, &material);
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->name, "plain");
  EXPECT_EQ(material->diffuse[0], 0.0f);
  EXPECT_EQ(material->transparency, 0.0f);
  EXPECT_EQ(material->storedValue, 1.0f);
  // Shading defaults to 3, not 0, so a missing 0xA100 chunk can be told from one that was cleared.
  EXPECT_EQ(material->shading, 3);
  EXPECT_EQ(material->reflectionFlags, 0);
  EXPECT_EQ(material->reflectionValues[0], 100);
  EXPECT_EQ(material->reflectionValues[1], 1);
  // All map slots are checked, because a bare entry has no map chunks. Tiling and scale must start
  // at 1 even there, and extraData at null, as no slot owns data yet.
  for (const MvxMap &map : material->maps) {
    EXPECT_STREQ(map.file, "");
    EXPECT_EQ(map.tiling, 1);
    EXPECT_EQ(map.scale[0], 1.0f);
    EXPECT_EQ(map.scale[1], 1.0f);
    EXPECT_EQ(map.extraData, nullptr);
  }
  ReleaseMaterialMvx(&material);
  EXPECT_EQ(material, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxMaterialTest, PercentagesAndColours) {
  // A pointer to member lets one loop check a different float field per case. The limits work on
  // the scaled value: 12.5 becomes 1, and -20 percent becomes -0.2 and then 0. The 0xA08A chunk
  // flips the sign of furtherPercentage, giving -0.3, and must leave transparency at 0.3.
  struct Case { const char *name; std::vector<Bytes> children; float MvxMaterial::*field; float expected; } cases[] = {
      {"integer transparency", {chunk(0xA050, Bytes(), {whole(40)})}, &MvxMaterial::transparency, 0.4f},
      {"float transparency as stored", {chunk(0xA050, Bytes(), {fraction(0.4f)})}, &MvxMaterial::transparency, 0.4f},
      {"float shininess above 1 held", {chunk(0xA040, Bytes(), {fraction(12.5f)})}, &MvxMaterial::shininess, 1.0f},
      {"negative transparency held", {chunk(0xA050, Bytes(), {whole(-20)})}, &MvxMaterial::transparency, 0.0f},
      {"shininess", {chunk(0xA040, Bytes(), {whole(25)})}, &MvxMaterial::shininess, 0.25f},
      {"shininess strength", {chunk(0xA041, Bytes(), {fraction(0.5f)})}, &MvxMaterial::shininessStrength, 0.5f},
      {"reflection", {chunk(0xA053, Bytes(), {whole(10)})}, &MvxMaterial::reflection, 0.1f},
      {"self-illumination", {chunk(0xA084, Bytes(), {whole(100)})}, &MvxMaterial::selfIllumination, 1.0f},
      {"further percentage", {chunk(0xA052, Bytes(), {whole(30)})}, &MvxMaterial::furtherPercentage, 0.3f},
      {"negated after it", {chunk(0xA052, Bytes(), {whole(30)}), chunk(0xA08A, Bytes())},
       &MvxMaterial::furtherPercentage, -0.3f},
      {"transparency not negated", {chunk(0xA050, Bytes(), {whole(30)}), chunk(0xA08A, Bytes())},
       &MvxMaterial::transparency, 0.3f},
      {"stored value", {chunk(0xA087, Bytes().f32(0.75f))}, &MvxMaterial::storedValue, 0.75f},
  };
  for (Case &c : cases) {
    ClearErrListMvx();
    load(scene({entry("m", c.children)}));
    MvxMaterial *material = nullptr;
    GetMaterialByIndexMvx(db, 0, &material);
    ASSERT_NE(material, nullptr) << c.name;
    EXPECT_FLOAT_EQ((*material).*c.field, c.expected) << c.name;
    ReleaseMaterialMvx(&material);
  }

  // Each byte channel is divided by 255, so 51 gives 0.2 and 102 gives 0.4. The plain diffuse
  // colour is black, so 0.2 in green can have come only from the gamma child.
  load(scene({entry("coloured", {
      chunk(0xA010, Bytes(), {byteColour(0x0011, 255, 0, 0)}),
      chunk(0xA020, Bytes(), {byteColour(0x0011, 0, 0, 0), byteColour(0x0012, 0, 51, 0)}), // gamma child wins
      chunk(0xA030, Bytes(), {byteColour(0x0011, 0, 0, 102)}),
      chunk(0xA100, Bytes().u16(4)), chunk(0xA080, Bytes()), chunk(0xA08E, Bytes())})}));
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(db, 0, &material);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->ambient[0], 1.0f);
  EXPECT_FLOAT_EQ(material->diffuse[1], 0.2f);
  EXPECT_FLOAT_EQ(material->specular[2], 0.4f);
  EXPECT_EQ(material->shading, 4);
  EXPECT_EQ(material->selfIlluminated, 1);
  EXPECT_EQ(material->faceMapped, 0);
  // The empty chunks above act by being present, so flags without a chunk, such as faceMapped and
  // optionFlags[0], stay 0.
  EXPECT_EQ(material->optionFlags[3], 1);
  EXPECT_EQ(material->optionFlags[0], 0);
  ReleaseMaterialMvx(&material);
}

TEST_F(MvxMaterialTest, FloatColoursWhenThereIsNoByteColour) {
  // The blue of 1.5 lies above the range on purpose, to show that float colours are cut to 1.
  Bytes red = chunk(0x0010, Bytes().f32(0.8f).f32(0.1f).f32(1.5f));
  Bytes gamma = chunk(0x0013, Bytes().f32(0.5f).f32(0.5f).f32(0.5f));
  struct Case {
    const char *name;
    std::vector<Bytes> children;
    float diffuse[3];
  } cases[] = {
      {"float only, clamped", {red}, {0.8f, 0.1f, 1.0f}},
      {"gamma-corrected float wins", {red, gamma}, {0.5f, 0.5f, 0.5f}},
      {"a byte colour wins over floats", {red, byteColour(0x0011, 0, 51, 0)}, {0, 0.2f, 0}},
  };
  for (Case &c : cases) {
    load(scene({entry("m", {chunk(0xA020, Bytes(), c.children)})}));
    MvxMaterial *material = nullptr;
    GetMaterialByIndexMvx(db, 0, &material);
    ASSERT_NE(material, nullptr) << c.name;
    // Together the cases give the ranking: a byte colour beats a float one, and among floats the
    // gamma-corrected one wins. In the last case green is 51 / 255 = 0.2 from the bytes, not 0.1
    // from the float.
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(material->diffuse[k], c.diffuse[k]) << c.name;
    ReleaseMaterialMvx(&material);
  }
}

TEST_F(MvxMaterialTest, ShadingClearedByItsChunk) {
  // The stored shading is 2 and the default is 3, so a result of 0 can come only from the 0xA085
  // chunk that follows.
  load(scene({entry("flat", {chunk(0xA100, Bytes().u16(2)), chunk(0xA085, Bytes())})}));
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(db, 0, &material);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->shading, 0);
  ReleaseMaterialMvx(&material);
}

TEST_F(MvxMaterialTest, MapRecords) {
  Bytes extra = chunk(0xA336, Bytes().raw("xyz"));
  // The flag word is 0x2 + 0x8 + 0x80 = 0x8A, which sets bits 1, 3 and 7. Scales 2 and 3 and
  // offsets 0.25 and 0.5 all differ, so a swap of the two axes would be seen.
  load(scene({entry("textured", {
      chunk(0xA200, Bytes(), {whole(60), chunk(0xA300, Bytes().str("brick.jpg")), chunk(0xA351, Bytes().u16(0x2 | 0x8 | 0x80)),
                              chunk(0xA353, Bytes().f32(0.3f)), chunk(0xA354, Bytes().f32(2)),
                              chunk(0xA356, Bytes().f32(3)), chunk(0xA358, Bytes().f32(0.25f)),
                              chunk(0xA35A, Bytes().f32(0.5f)), chunk(0xA35C, Bytes().f32(90)),
                              byteColour(0xA364, 255, 0, 0), extra}),
      chunk(0xA230, Bytes(), {fraction(0.7f), chunk(0xA300, Bytes().str("bump.gif"))}),
      chunk(0xA310, Bytes().u8(1).u8(2).u16(5).u32(200).u32(3))})}));
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(db, 0, &material);
  ASSERT_NE(material, nullptr);
  // This reference points into the record itself, so it is good only until the record is filled
  // again or released.
  const MvxMap &texture = material->maps[0];
  EXPECT_STREQ(texture.file, "brick.jpg");
  EXPECT_FLOAT_EQ(texture.strength, 0.6f);
  EXPECT_EQ(texture.tiling, 1); // bit 0 clear
  EXPECT_EQ(texture.mirror, 1);
  EXPECT_EQ(texture.flagBits[0], 1); // bit 3
  EXPECT_EQ(texture.flagBits[3], 1); // bit 7
  EXPECT_EQ(texture.flagBits[1], 0);
  EXPECT_EQ(texture.tintKind, 1);
  EXPECT_FLOAT_EQ(texture.blur, 0.3f);
  EXPECT_EQ(texture.scale[0], 2.0f);
  // The second scale comes from 0xA356 and the first from 0xA354, each in a chunk of its own.
  EXPECT_EQ(texture.scale[1], 3.0f);
  EXPECT_EQ(texture.offset[0], 0.25f);
  EXPECT_EQ(texture.offset[1], 0.5f);
  EXPECT_EQ(texture.rotation, 90.0f);
  // The 0xA364 tint goes to the third colour of the map, with its red of 255 scaled to 1.
  EXPECT_EQ(texture.colours[2][0], 1.0f);
  // The size is asserted before the compare, so memcmp does not run on a null or shorter block.
  ASSERT_EQ(texture.extraSize, 3);
  EXPECT_EQ(std::memcmp(texture.extraData, "xyz", 3), 0);
  const MvxMap &bump = material->maps[4]; // 0xA230 is the fifth slot
  EXPECT_STREQ(bump.file, "bump.gif");
  // The bump map stores its strength as a float, so 0.7 is kept, while the texture's integer 60
  // became 0.6.
  EXPECT_FLOAT_EQ(bump.strength, 0.7f);
  // The 0xA310 data starts with two single bytes that are not checked here. The 16-bit flags
  // follow, then the two 32-bit values that replace the defaults of 100 and 1.
  EXPECT_EQ(material->reflectionFlags, 5);
  EXPECT_EQ(material->reflectionValues[0], 200);
  EXPECT_EQ(material->reflectionValues[1], 3);
  EXPECT_FALSE(ErrorPendingMvx());

  // a second fill of the same record frees the first one's map data
  GetMaterialByIndexMvx(db, 0, &material);
  EXPECT_EQ(material->maps[0].extraSize, 3);
  ReleaseMaterialMvx(&material);
}

TEST_F(MvxMaterialTest, TilingModesFromTheMapFlags) {
  // Bit 0 decides first: when clear, tiling is 1 whatever bit 4 says. When it is set, bit 4
  // chooses between 2 (0x11) and 3 (0x1).
  struct Case { int flags; int tiling; } cases[] = {{0x0, 1}, {0x10, 1}, {0x11, 2}, {0x1, 3}};
  for (const Case &c : cases) {
    load(scene({entry("m", {chunk(0xA200, Bytes(), {chunk(0xA351, Bytes().u16(c.flags))})})}));
    MvxMaterial *material = nullptr;
    GetMaterialByIndexMvx(db, 0, &material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->maps[0].tiling, c.tiling) << c.flags;
    ReleaseMaterialMvx(&material);
  }
}

TEST_F(MvxMaterialTest, FromAMaterialLibrary) {
  // A library has its entries directly under the root, with no 0x3D3D section between, and the
  // same getters must find them there.
  load(chunk(0x3DAA, Bytes(), {entry("stone", {chunk(0xA020, Bytes(), {byteColour(0x0011, 0, 255, 0)})}),
                               entry("wood")}));
  ASSERT_EQ(GetMaterialCountMvx(db), 2);
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(db, 1, &material);
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->name, "wood");
  // Going back from index 1 to 0 refills the record, so both the name and the green of 255 / 255
  // must be those of "stone".
  GetMaterialByIndexMvx(db, 0, &material);
  EXPECT_STREQ(material->name, "stone");
  EXPECT_EQ(material->diffuse[1], 1.0f);
  ReleaseMaterialMvx(&material);
  // The index equals the count, so it is one too far, and the released pointer stays null without
  // an error.
  GetMaterialByIndexMvx(db, 2, &material);
  EXPECT_EQ(material, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxMaterialTest, DatabaseChecks) {
  // The root tag is unknown, so the entry inside it must not be counted even though it is well
  // formed.
  read(chunk(0x1234, Bytes(), {entry("x")}));
  EXPECT_EQ(GetMaterialCountMvx(db), 0);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 6);

  ClearErrListMvx();
  MvxDatabase *empty = nullptr;
  // A database that was created but never read into gives code 5, distinct from the 6 for a wrong
  // root. It is separate from the fixture's db and so is released here.
  InitDatabaseMvx(&empty);
  MvxMaterial *material = nullptr;
  GetMaterialByIndexMvx(empty, 0, &material);
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 5);
  ReleaseDatabaseMvx(&empty);

  ClearErrListMvx();
  // The db still has the root that gave code 6, so getting 2 shows that the missing output pointer
  // is noticed first.
  GetMaterialByIndexMvx(db, 0, nullptr);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 2);
}
