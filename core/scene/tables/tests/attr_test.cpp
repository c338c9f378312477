// Attributes: material setters, the table, and both file forms.
#include <cmath>
#include <cstring>
#include <vector>

#include "attrfile.h"
#include "attrtable.h"
#include "byteorder.h"
#include "entity.h"
#include "modelapi.h"
#include "qvmessage.h"
#include "scene_fixtures.h"

namespace {

// Gives each test its own table, which holds just the default attr at the start. Counts in the
// tests below include that record.
class AttrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parse error is kept outside the table, so a message from an earlier test would otherwise
    // still be there when this one looks at parseErrorText.
    parseErrorReset();
    attrTableInit(&table_, "Test Table");
  }
  void TearDown() override { attrTableFree(&table_); }
  attrTable table_;
};

TEST_F(AttrTest, NewTableHoldsDefaultAttrWithDefaults) {
  ASSERT_EQ(attrTableCount(&table_), 1);
  attr *a = attrTableFind(&table_, ".Default Attr");
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->diffuse.r, 0.7f);
  EXPECT_FLOAT_EQ(a->bumpHeight, -0.75f);
  EXPECT_FLOAT_EQ(a->bumpWidth, 40.0f);
  EXPECT_FLOAT_EQ(a->noiseMagnitude, 0.4f);
  // Compared as a whole, so a new attr must have no other flag set.
  EXPECT_EQ(a->flags, ATTR_NO_REFRACTION);
  EXPECT_EQ(a->texture, nullptr);
}

TEST_F(AttrTest, GeneratedAndRepeatedNames) {
  attr *a = attrTableAdd(&table_, "");
  ASSERT_NE(a, nullptr);
  // Nine characters are the letter A and eight more, the same length as the "L%08x" names of lamps
  // and layers.
  EXPECT_EQ(std::strlen(a->base.name), 9u);
  EXPECT_EQ(a->base.name[0], 'A');
  EXPECT_EQ(attrTableAdd(&table_, a->base.name), a);
  // The default attr and the generated one make 2: adding the generated name again returned the
  // existing record.
  EXPECT_EQ(attrTableCount(&table_), 2);
}

// The name is cut before find as before add, so a long name finds the
// record it created instead of creating a second one.
TEST_F(AttrTest, LongNamesAreCutBeforeFindAndAdd) {
  std::string longName(200, 'x');
  attr *a = attrTableAdd(&table_, longName.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::strlen(a->base.name), 127u);
  EXPECT_EQ(attrTableFind(&table_, longName.c_str()), a);
  EXPECT_EQ(attrTableAdd(&table_, longName.c_str()), a);
}

// Every derived term worked out by hand from the setter's rules:
// k = specular reflectance held in 0.0001..0.9999 (single precision: 0.9999f
// is 0.99989998, 0.0001f is 1.0000000e-4); t0 = 0.1 ln(k) / ln(0.5); r = 1 - k;
// t1 = 0.2 r; t2 = 0.25 r^2 + 0.01; t3 = 2 (0.2 r)^2. Effective reflectance =
// diffuse x (1 - Kst) x scale, desaturated by 1 - bleed toward its luminance
// 0.263 R + 0.655 G + 0.082 B; transmittance = diffuse x Kst.
TEST_F(AttrTest, MaterialDerivesFlagsAndTerms) {
  // storedRefraction is separate from refraction because the setter does not keep each index as
  // given: the second case passes 0.05 and expects 1.0 with ATTR_NO_REFRACTION. The reflectance
  // has no such twin, since the record keeps the input, even 1.5, while the limit on k applies to
  // the derived terms.
  struct Case {
    const char *name;
    color diffuse;
    float reflectance, transmittance, refraction, scale, bleed;
    float storedRefraction;
    unsigned flags;
    float terms[4];
    color effective, transmitted;
  } cases[] = {
      // k = 0.9999f, r = 1.0001659e-4: t0 = 0.1 x 1.0002159e-4 / 0.69314718 = 1.4430066e-5,
      // t1 = 2.0003319e-5, t2 = 2.5e-9 + 0.01, t3 = 2 x (2.0003319e-5)^2 = 8.0026552e-10.
      // Effective 0.5 x 0.75 x 2 = 0.75; transmitted 0.5 x 0.25 = 0.125.
      {"glossy glass", {0.5f, 0.5f, 0.5f}, 1.5f, 0.25f, 1.02f, 2.0f, 1.0f, 1.02f, ATTR_TRANSMITS,
       {1.4430066e-5f, 2.0003319e-5f, 0.0100000025f, 8.0026552e-10f},
       {0.75f, 0.75f, 0.75f}, {0.125f, 0.125f, 0.125f}},
      // k = 0.5, r = 0.5: t0 = 0.1, t1 = 0.1, t2 = 0.0625 + 0.01, t3 = 2 x 0.01.
      // Luminance of (0.8, 0.4, 0.2) = 0.2104 + 0.262 + 0.0164 = 0.4888; half way
      // toward it: (0.8 - 0.1556, 0.4 + 0.0444, 0.2 + 0.1444).
      {"half bleed", {0.8f, 0.4f, 0.2f}, 0.5f, 0.0f, 0.05f, 1.0f, 0.5f, 1.0f, ATTR_NO_REFRACTION,
       {0.1f, 0.1f, 0.0725f, 0.02f},
       {0.6444f, 0.4444f, 0.3444f}, {0, 0, 0}},
      // Diffuse clamped to (1, 0, 0.5). k = 0.0001, r = 0.9999: t0 = 0.1 x 9.2103404 /
      // 0.69314718 = 1.3287712, t1 = 0.19998, t2 = 0.24995 + 0.01, t3 = 2 x 0.19998^2.
      // Effective (1, 0, 0.5) x 0.5 = (0.5, 0, 0.25), made grey: 0.1315 + 0.0205 = 0.152.
      {"no bleed", {2.0f, -1.0f, 0.5f}, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f,
       ATTR_NO_REFRACTION | ATTR_TRANSMITS, {1.3287712f, 0.19998f, 0.25995f, 0.079984f},
       {0.152f, 0.152f, 0.152f}, {0.5f, 0.0f, 0.25f}},
  };
  for (const Case &c : cases) {
    attr *a = attrTableAdd(&table_, c.name);
    // The setter clamps the colour it is given, so it gets a copy and the case table stays as
    // written.
    color diffuse = c.diffuse;
    ASSERT_EQ(attrSetMaterial(a, &diffuse, c.reflectance, c.transmittance, c.refraction, c.scale,
                              c.bleed), 1);
    EXPECT_FLOAT_EQ(a->specularReflectance, c.reflectance) << c.name;
    EXPECT_FLOAT_EQ(a->refractionIndex, c.storedRefraction) << c.name;
    EXPECT_EQ(a->flags, c.flags) << c.name;
    // The tolerance is relative because the terms run from about 8e-10 to 1.3. A fixed tolerance
    // of 1e-6 would accept 0 for the smallest, while 1e-5 of the expected value checks about five
    // digits of each.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(a->specularTerms[i], c.terms[i], 1e-5 * c.terms[i]) << c.name << " term " << i;
    const float effective[3] = {a->effectiveReflectance.r, a->effectiveReflectance.g,
                                a->effectiveReflectance.b};
    const float expectEffective[3] = {c.effective.r, c.effective.g, c.effective.b};
    const float transmitted[3] = {a->transmittance.r, a->transmittance.g, a->transmittance.b};
    const float expectTransmitted[3] = {c.transmitted.r, c.transmitted.g, c.transmitted.b};
    // Here the tolerance is absolute: some expected values are 0, where a relative one would
    // shrink to nothing and demand an exact match.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(effective[i], expectEffective[i], 1e-6) << c.name << " effective " << i;
      EXPECT_NEAR(transmitted[i], expectTransmitted[i], 1e-6) << c.name << " transmitted " << i;
    }
  }
  // Checks the caller's variable and not the record: 2.0 comes back as 1 and -1.0 as 0, so callers
  // must expect their colour to change.
  color bright = {2.0f, -1.0f, 0.5f};
  attr *a = attrTableAdd(&table_, "m");
  attrSetMaterial(a, &bright, 0, 0, 1, 1, 1);
  EXPECT_FLOAT_EQ(bright.r, 1.0f);  // clamped in place
  EXPECT_FLOAT_EQ(bright.g, 0.0f);
}

TEST_F(AttrTest, GlowAndTileSize) {
  attr *a = attrTableAdd(&table_, "g");
  color black = {0, 0, 0}, red = {1, 0, 0}, yellow = {0.5f, 0.5f, 0};
  // Radiance = colour x luminance / L: red has L = 0.263, 100 / 0.263 = 380.22814.
  attrSetGlow(a, &red, 100.0f);
  EXPECT_TRUE(a->flags & ATTR_GLOWS);
  EXPECT_NEAR(a->glowRadiance.r, 380.22814f, 1e-4);
  EXPECT_EQ(a->glowRadiance.g, 0.0f);
  // (0.5, 0.5, 0) has L = 0.1315 + 0.3275 = 0.459: 0.5 x 10 / 0.459 = 10.893246.
  attrSetGlow(a, &yellow, 10.0f);
  EXPECT_NEAR(a->glowRadiance.r, 10.893246f, 1e-5);
  EXPECT_NEAR(a->glowRadiance.g, 10.893246f, 1e-5);
  EXPECT_EQ(a->glowRadiance.b, 0.0f);
  EXPECT_FLOAT_EQ(a->glowLuminance, 10.0f);
  attrSetGlow(a, &red, 0.0f);
  // Luminance 0 switches the glow off but keeps the colour, so the next check still finds red.
  EXPECT_FALSE(a->flags & ATTR_GLOWS);
  EXPECT_FLOAT_EQ(a->glowColor.r, 1.0f);
  // Black has L = 0, which the radiance formula above would divide by. The setter stores luminance
  // 0 instead of the 5 it was given.
  attrSetGlow(a, &black, 5.0f);
  EXPECT_FLOAT_EQ(a->glowLuminance, 0.0f);
  float w = 0, h = 0;
  attrSetTileSize(a, 0.0f, 2.0f);
  // A width of 0 means there is no tile size, even though the height is 2. With both sides
  // positive the getter returns the flag bit itself, so callers should test for nonzero.
  EXPECT_EQ(attrGetTileSize(a, &w, &h), 0);
  attrSetTileSize(a, 3.0f, 2.0f);
  EXPECT_EQ(attrGetTileSize(a, &w, &h), ATTR_TILE_SIZE);
  EXPECT_FLOAT_EQ(w, 3.0f);
}

TEST_F(AttrTest, VariantsAreNumbered) {
  attr *a = attrTableAdd(&table_, "Wood");
  attr *v1 = attrCreateVariant(&table_, a, "dark");
  attr *v2 = attrCreateVariant(&table_, a, "dark");
  ASSERT_NE(v1, nullptr);
  ASSERT_NE(v2, nullptr);
  // A variant's name is the base name, a space and the suffix. The second request finds that name
  // taken and gets a 2 directly after it, so the two calls yield two records.
  EXPECT_STREQ(v1->base.name, "Wood dark");
  EXPECT_STREQ(v2->base.name, "Wood dark2");
}

TEST_F(AttrTest, DefaultAttrCanBeDeletedFromTheTable) {
  // The table itself does not protect the default attr. That rule belongs to modelRemoveAttr,
  // which refuses the same record in ModelRemoveAttrRefusesUsedAndDefault.
  EXPECT_EQ(attrTableDelete(&table_, attrTableFind(&table_, ".Default Attr")), 1);
  EXPECT_EQ(attrTableCount(&table_), 0);
}

TEST_F(AttrTest, BinaryTableOfDefaultAttrIs241Bytes) {
  std::string bytes = written([&](FILE *f) { EXPECT_EQ(attrWriteTableBinary(f, &table_, nullptr), 1); });
  // 241 is the 132-byte header, 96 bytes of fixed fields and the 13 characters of ".Default Attr".
  ASSERT_EQ(bytes.size(), 241u);
  auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  // The header holds the version as two bytes, the table name in 128 bytes from offset 2 and the
  // record count at 130, so the first record starts at 132.
  EXPECT_EQ(be::getU16(p), 8);
  EXPECT_STREQ(reinterpret_cast<const char *>(p + 2), "Test Table");
  EXPECT_EQ(be::getU16(p + 130), 1);
  const unsigned char *r = p + 132;
  // The record starts with the length of its name, 13. The name follows the fixed fields at 132 +
  // 96 = 228 and runs to the end of the file without a terminating zero.
  EXPECT_EQ(be::getU16(r), 13);
  EXPECT_EQ(be::getU16(r + 2), 0);
  EXPECT_EQ(be::getI32(r + 56), -1);
  EXPECT_FLOAT_EQ(be::getF32(r + 36), -1.0f);
  EXPECT_FLOAT_EQ(be::getF32(r + 8), 0.7f);
  EXPECT_EQ(bytes.substr(228), ".Default Attr");
}

TEST_F(AttrTest, BinaryTableReadsBackTheRecords) {
  attr *a = attrTableAdd(&table_, "Glass");
  // The values differ from those of a new attr where the checks below look, so a field lost on the
  // way would show up as its default.
  color c = {0.2f, 0.4f, 0.6f}, glow = {0.5f, 0.5f, 0.5f};
  attrSetMaterial(a, &c, 0.3f, 0.6f, 1.5f, 0.9f, 0.4f);
  attrSetGlow(a, &glow, 12.0f);
  attrSetTileSize(a, 2.5f, 1.5f);
  a->templateName = strdup("Template");
  a->flags |= ATTR_BUMP;
  FILE *f = std::tmpfile();
  ASSERT_EQ(attrWriteTableBinary(f, &table_, nullptr), 1);
  std::rewind(f);
  // Passed in without attrTableInit, because the reader sets the table up itself. The texture
  // table is different: it has to be initialised before the call.
  attrTable back;
  textureTable textures;
  textureTableInit(&textures);
  ASSERT_EQ(attrReadTableBinary(f, &back, &textures, 0), 1);
  std::fclose(f);
  EXPECT_STREQ(back.name, "Test Table");
  // The version belongs to the last read, not to a table, so it must be asked for before another
  // table is read.
  EXPECT_EQ(attrGetReadVersion(), 8);
  attr *b = attrTableFind(&back, "Glass");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->flags, a->flags);
  EXPECT_FLOAT_EQ(b->diffuse.b, 0.6f);
  EXPECT_FLOAT_EQ(b->refractionIndex, 1.5f);
  EXPECT_FLOAT_EQ(b->colorBleed, 0.4f);
  EXPECT_FLOAT_EQ(b->reflectanceScale, 0.9f);
  EXPECT_FLOAT_EQ(b->glowLuminance, 12.0f);
  EXPECT_FLOAT_EQ(b->tileWidth, 2.5f);
  EXPECT_STREQ(b->templateName, "Template");
  attrTableFree(&back);
  textureTableFree(&textures);
}

// Old binary records built from their layouts upgrade to the newest values.
TEST_F(AttrTest, OldBinaryRecordsUpgrade) {
  // Size is the length of one record in that version, and the other numbers are byte offsets in
  // it. An offset of -1 says that the version has no such field, so nothing is written for it and
  // the upgraded default is expected.
  struct Case {
    int version, size;
    int diffuse, refraction, texture, bump;
  };
  const Case cases[] = {
      {1, 208, 132, 192, -1, -1}, {2, 208, 132, 192, 204, -1}, {3, 216, 132, 192, 208, -1},
      {4, 240, 132, 192, 208, 212}, {5, 216, 132, 176, 184, 188},
  };
  for (const Case &c : cases) {
    // Header and one record, zero where nothing is set: version 1 gives 132 + 208 = 340 bytes. A
    // wrong record size in the reader would run past the end or misplace the fields.
    std::vector<unsigned char> file(132 + c.size, 0);
    be::putU16(&file[0], static_cast<uint16_t>(c.version));
    std::strcpy(reinterpret_cast<char *>(&file[2]), "Old");
    be::putU16(&file[130], 1);
    unsigned char *r = &file[132];
    std::strcpy(reinterpret_cast<char *>(r), "Brick");
    be::putU16(r + 128, 0x0300);
    be::putF32(r + c.diffuse, 0.25f);
    be::putF32(r + c.diffuse + 4, 0.5f);
    be::putF32(r + c.diffuse + 8, 0.75f);
    // The index is an eight-byte double in these records but a float in memory, hence the
    // comparison with 1.33f.
    be::putF64(r + c.refraction, 1.33);
    // An index of -1 stands for no texture, which the null check below relies on.
    if (c.texture >= 0) be::putI32(r + c.texture, -1);
    if (c.bump >= 0) be::putF32(r + c.bump, 3.0f);
    // These are the last four bytes of the 216-byte record. textureScale is still expected to be 1
    // for version 5, so the 7 must not end up there.
    if (c.version == 5) be::putF32(r + 212, 7.0f);
    FILE *f = streamOf(std::string(file.begin(), file.end()));
    attrTable back;
    textureTable textures;
    textureTableInit(&textures);
    ASSERT_EQ(attrReadTableBinary(f, &back, &textures, 1), 1) << "version " << c.version;
    std::fclose(f);
    // Reading these files leaves the table with the records of the file and adds no default attr,
    // so code that needs one cannot count on finding it.
    EXPECT_EQ(attrTableFind(&back, ".Default Attr"), nullptr);
    attr *a = attrTableFind(&back, "Brick");
    ASSERT_NE(a, nullptr) << "version " << c.version;
    EXPECT_FLOAT_EQ(a->diffuse.g, 0.5f) << "version " << c.version;
    EXPECT_FLOAT_EQ(a->refractionIndex, 1.33f) << "version " << c.version;
    EXPECT_EQ(a->texture, nullptr);
    EXPECT_FLOAT_EQ(a->reflectanceScale, 1.0f);
    EXPECT_FLOAT_EQ(a->colorBleed, 1.0f);
    EXPECT_FLOAT_EQ(a->textureScale, 1.0f);
    // Versions 4 and 5 carry a bump height and give 3; the earlier ones have none and get -0.75,
    // the value of a new attr.
    EXPECT_FLOAT_EQ(a->bumpHeight, c.bump >= 0 ? 3.0f : -0.75f) << "version " << c.version;
    // The file sets 0x0300 in each version, but the bits may survive only from version 4 on. Up to
    // version 3 the reader has to drop them.
    EXPECT_EQ((a->flags & 0x0300) != 0, c.version > 3) << "version " << c.version;
    attrTableFree(&back);
    textureTableFree(&textures);
  }
}

TEST_F(AttrTest, OldHeaderWithoutTextureTableReadsVersion1) {
  // This older header has no version field: the name starts at 0, the count is at 128 and the
  // record follows at 130, so the file is 130 + 208 = 338 bytes long.
  std::vector<unsigned char> file(130 + 208, 0);
  std::strcpy(reinterpret_cast<char *>(&file[0]), "Old");
  be::putU16(&file[128], 1);
  std::strcpy(reinterpret_cast<char *>(&file[130]), "Stone");
  be::putF64(&file[130 + 192], 1.0);
  FILE *f = streamOf(std::string(file.begin(), file.end()));
  attrTable back;
  // The null texture table sets this call apart from the other binary reads, which pass one and
  // get the 132-byte header with its version.
  ASSERT_EQ(attrReadTableBinary(f, &back, nullptr, 0), 1);
  std::fclose(f);
  EXPECT_EQ(attrGetReadVersion(), 1);
  EXPECT_NE(attrTableFind(&back, "Stone"), nullptr);
  attrTableFree(&back);
}

TEST_F(AttrTest, TextTableRoundTripsByteForByte) {
  attr *a = attrTableAdd(&table_, "Metal");
  color c = {0.3f, 0.35f, 0.4f};
  attrSetMaterial(a, &c, 0.8f, 0.1f, 1.2f, 0.95f, 0.5f);
  attrSetTileSize(a, 0.5f, 0.25f);
  a->flags |= ATTR_METAL;
  std::string first = written([&](FILE *f) { attrWriteTableAscii(f, &table_, 1); });
  FILE *f = streamOf(first);
  attrTable back;
  textureTable textures;
  textureTableInit(&textures);
  ASSERT_EQ(attrReadTableAscii(f, &back, &textures), 1) << parseErrorText();
  std::fclose(f);
  std::string second = written([&](FILE *out) { attrWriteTableAscii(out, &back, 1); });
  // Comparing two written texts covers each printed field and the number format without naming
  // them. It proves that reading loses nothing the writer prints, not that the printed values are
  // right.
  EXPECT_EQ(first, second);
  attrTableFree(&back);
  textureTableFree(&textures);
}

TEST_F(AttrTest, TextWithoutHeaderIsVersion0) {
  const char *text =
      "Attribute Table: Old\n"
      "\tAttr: Plaster\n"
      "\t\tFlags: 0x0\n"
      "\t\tDiffuse: 0.9 0.9 0.8\n"
      "\t\tSpecular: 0 0 0\n"
      "\t\tGlow: 0 0 0 0\n"
      "\t\tK_dr: -1 K_sr: 0.1 K_dt: -1 K_st: 0\n"
      "\t\tRefraction Index: 1 Absorption Coeff: 0\n"
      "\nTable End\n";
  FILE *f = streamOf(text);
  attrTable back;
  // The text starts directly with the table line. The reader must notice that no header is there
  // and still parse that line, then accept the older Specular and Absorption Coeff entries and
  // several K_ values on one line.
  ASSERT_EQ(attrReadTableAscii(f, &back, nullptr), 1) << parseErrorText();
  std::fclose(f);
  EXPECT_EQ(attrGetReadVersion(), 0);
  attr *a = attrTableFind(&back, "Plaster");
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->diffuse.b, 0.8f);
  EXPECT_FLOAT_EQ(a->specularReflectance, 0.1f);
  attrTableFree(&back);
}

TEST_F(AttrTest, TextErrorsNameTheirMessage) {
  const std::string header = "Helvantrix Attribute Table (V8)\n\nAttribute Table: T\n";
  const std::string body =
      "\t\tFlags: 0x2000\n\t\tDiffuse: 1 1 1\n\t\tGlow: 0 0 0 0\n"
      "\t\tK_dr: -1\n\t\tK_sr: 0\n\t\tK_dt: -1\n\t\tK_st: 0\n\t\tRefraction Index: 1\n"
      "\t\tReflectance Scale: 1\n\t\tColor Bleed: 1\n"
      "\t\tBumpHeight: 0 BumpWidth: 0 BumpClamp: 0\n\t\tNoiseMag: 0 NoiseFreq: 0 NoiseLayers: 0\n"
      "\t\tTexture: _NIL\n\t\tTexture Scale: 1\n\t\tTemplate Name: _NIL\n";
  struct Case {
    std::string text;
    const char *expected;
  };
  // In the first case the body has no Tile Size line, which a V8 table must have, so the message
  // has to name it. In the second the attr is called BYLAYER, a name the reader refuses.
  const Case cases[] = {
      {header + "\tAttr: A\n" + body + "\nTable End\n", "Tile Size"},
      {header + "\tAttr: BYLAYER\n" + body, "BYLAYER"},
  };
  for (const Case &c : cases) {
    // Needed in each round: the check searches the shared error text, and a message left from the
    // round before could hide that no new one came.
    parseErrorReset();
    FILE *f = streamOf(c.text);
    attrTable back;
    EXPECT_EQ(attrReadTableAscii(f, &back, nullptr), 0);
    std::fclose(f);
    EXPECT_NE(std::string(parseErrorText()).find(c.expected), std::string::npos)
        << parseErrorText();
    // Runs after a failed read too, so the reader has to leave the table in a state that
    // attrTableFree can take.
    attrTableFree(&back);
  }
}

// A value a material's key does not take is told at its own line with the
// key and the value, and a decimal comma with how to write it; a line that
// is missing is told as missing.
TEST_F(AttrTest, AValueItsKeyDoesNotTakeIsToldAtItsLine) {
  const std::string header = "Helvantrix Attribute Table (V8)\n\nAttribute Table: T\n\tAttr: A\n";
  const std::string body =
      "\t\tFlags: 0x0\n\t\tDiffuse: 1 1 1\n\t\tGlow: 0 0 0 0\n"
      "\t\tK_dr: -1\n\t\tK_sr: 0\n\t\tK_dt: -1\n\t\tK_st: 0\n\t\tRefraction Index: 1\n"
      "\t\tReflectance Scale: 1\n\t\tColor Bleed: 1\n"
      "\t\tBumpHeight: 0 BumpWidth: 0 BumpClamp: 0\n\t\tNoiseMag: 0 NoiseFreq: 0 NoiseLayers: 0\n"
      "\t\tTexture: _NIL\n\t\tTexture Scale: 1\n\t\tTemplate Name: _NIL\n\nTable End\n";
  struct Case {
    const char *from, *to;  // the body's line and what it becomes
    int line;
    const char *expected;
  };
  const Case cases[] = {
      {"Diffuse: 1 1 1", "Diffuse: 0,8 0,79 0,75", 6,
       "Diffuse: \"0,8 0,79 0,75\" is not 3 numbers: decimals are written with a point (0.8 0.79 0.75)"},
      {"Glow: 0 0 0 0", "Glow: 0 0 0 bright", 7, "Glow: \"0 0 0 bright\" is not 4 numbers"},
      {"Refraction Index: 1", "Refraction Index: 1,5", 12,
       "Refraction Index: \"1,5\" is not a number: decimals are written with a point (1.5)"},
      {"Texture Scale: 1", "Texture Scale: x", 18, "Texture Scale: \"x\" is not a number"},
      {"\t\tGlow: 0 0 0 0\n", "", 7, "Expected the attribute's \"Glow:\" line"},
  };
  for (const Case &c : cases) {
    std::string text = body;
    // Each from must occur in the body exactly as written: if find fails, replace throws
    // out_of_range. Only the first match is changed.
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    parseErrorReset();
    FILE *f = streamOf(header + text);
    attrTable back;
    EXPECT_EQ(attrReadTableAscii(f, &back, nullptr), 0) << c.to;
    std::fclose(f);
    EXPECT_NE(std::string(parseErrorText()).find(c.expected), std::string::npos) << c.to << "\n" << parseErrorText();
    EXPECT_EQ(parseErrorLine(), c.line) << c.to;
    attrTableFree(&back);
  }
}

TEST_F(AttrTest, UnnamedAttrGetsGeneratedName) {
  std::string text =
      "Helvantrix Attribute Table (V5)\n\nAttribute Table: T\n\tAttr: UNNAMED\n"
      "\t\tFlags: 0x0\n\t\tDiffuse: 1 1 1\n\t\tGlow: 0 0 0 0\n"
      "\t\tK_dr: -1 K_sr: 0 K_dt: -1 K_st: 0\n\t\tRefraction Index: 1\n"
      "\t\tBumpHeight: 0 BumpWidth: 0 BumpClamp: 0\n\t\tNoiseMag: 0 NoiseFreq: 0 NoiseLayers: 0\n"
      "\t\tTexture: _NIL\n\t\tTexture Scale: 1\n\nTable End\n";
  FILE *f = streamOf(text);
  attrTable back;
  ASSERT_EQ(attrReadTableAscii(f, &back, nullptr), 1) << parseErrorText();
  std::fclose(f);
  EXPECT_EQ(attrTableCount(&back), 2);
  // Position 1 in name order: ".Default Attr" sorts first because a point comes before the
  // letters. The leading A shows that UNNAMED was replaced by a generated name, not stored as one.
  attr *generated = attrTableGet(&back, 1);
  EXPECT_EQ(generated->base.name[0], 'A');
  attrTableFree(&back);
}

// Removing through the model refuses what the model still uses.
TEST_F(ModelTest, ModelRemoveAttrRefusesUsedAndDefault) {
  attr *used = modelAddAttr(&model_, "Used");
  attr *unused = modelAddAttr(&model_, "Unused");
  // The polygon is what makes the attr used. Without it the removal below would succeed, as it
  // does for Unused.
  entity *e = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, used, modelFindLayer(&model_, "0"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(modelRemoveAttr(&model_, used), 0);
  EXPECT_EQ(modelRemoveAttr(&model_, modelFindAttr(&model_, ".Default Attr")), 0);
  EXPECT_EQ(modelRemoveAttr(&model_, unused), 1);
  EXPECT_EQ(modelFindAttr(&model_, "Unused"), nullptr);
  layer *l = modelAddLayer(&model_, "Walls");
  // Goes through because nothing refers to it; the name ByLayer gives an attr no protection in the
  // model.
  EXPECT_EQ(modelRemoveAttr(&model_, modelAddAttr(&model_, "ByLayer")), 1);
  // A layer that points at the attr counts as a use, even though no polygon lies on that layer.
  l->attr = modelAddAttr(&model_, "LayerAttr");
  EXPECT_EQ(modelRemoveAttr(&model_, l->attr), 0);
}

}  // namespace

namespace {

// A one-attr text table of version v holding what that version holds.
std::string textTableOfVersion(int v) {
  // The lines are appended in file order, and each condition gives the versions that have the
  // line. Version 1 stops after Refraction Index; version 4 adds Roughness, the bump and noise
  // lines and Texture but has no Texture Scale, Tile Size or Template Name. A new version needs
  // its lines here and a higher limit in the loop below.
  std::string t = "Helvantrix Attribute Table (V" + std::to_string(v) + ")\n\nAttribute Table: Old\n";
  t += "\tAttr: Brick\n\t\tFlags: 0x2100\n\t\tDiffuse: 0.2 0.4 0.6\n";
  if (v <= 4) t += "\t\tSpecular: 0 0 0\n";
  t += "\t\tGlow: 0 0 0 0\n\t\tK_dr: -1\n\t\tK_sr: 0.3\n\t\tK_dt: -1\n\t\tK_st: 0\n";
  t += v >= 5 ? "\t\tRefraction Index: 1.5\n" : "\t\tRefraction Index: 1.5 Absorption Coeff: 0\n";
  if (v == 8) t += "\t\tReflectance Scale: 0.5\n\t\tColor Bleed: 0.25\n";
  if (v == 3 || v == 4) t += "\t\tRoughness: 0\n";
  if (v >= 4)
    t += "\t\tBumpHeight: 2 BumpWidth: 3 BumpClamp: 4\n"
         "\t\tNoiseMag: 5 NoiseFreq: 6 NoiseLayers: 7\n";
  if (v >= 2) t += "\t\tTexture: _NIL\n";
  if (v >= 5) t += "\t\tTexture Scale: 1\n";
  if (v >= 7) t += "\t\tTile Size: 5 6\n";
  if (v >= 6) t += "\t\tTemplate Name: Masonry\n";
  return t + "\nTable End\n";
}

TEST(AttrText, EveryVersionReadsAndUpgrades) {
  for (int v = 1; v <= 8; ++v) {
    parseErrorReset();
    FILE *f = streamOf(textTableOfVersion(v));
    attrTable table;
    ASSERT_EQ(attrReadTableAscii(f, &table, nullptr), 1) << "V" << v << ": " << parseErrorText();
    std::fclose(f);
    EXPECT_EQ(attrGetReadVersion(), v);
    attr *a = attrTableFind(&table, "Brick");
    ASSERT_NE(a, nullptr) << "V" << v;
    EXPECT_FLOAT_EQ(a->diffuse.g, 0.4f) << "V" << v;
    EXPECT_FLOAT_EQ(a->specularReflectance, 0.3f) << "V" << v;
    EXPECT_FLOAT_EQ(a->refractionIndex, 1.5f) << "V" << v;
    // Expected in all eight versions, including those before 4 that have no bump lines: there the
    // flag is set while the height falls back to -0.75.
    EXPECT_TRUE(a->flags & ATTR_BUMP) << "V" << v;
    EXPECT_FLOAT_EQ(a->bumpHeight, v >= 4 ? 2.0f : -0.75f) << "V" << v;
    EXPECT_FLOAT_EQ(a->noiseLayers, v >= 4 ? 7.0f : 1.0f) << "V" << v;
    EXPECT_FLOAT_EQ(a->reflectanceScale, v == 8 ? 0.5f : 1.0f) << "V" << v;
    EXPECT_FLOAT_EQ(a->colorBleed, v == 8 ? 0.25f : 1.0f) << "V" << v;
    // The Flags line is the same in each version, yet the tile bit is expected only from version 7
    // on, where the Tile Size line exists.
    EXPECT_EQ((a->flags & ATTR_TILE_SIZE) != 0, v >= 7) << "V" << v;
    if (v >= 7) {
      EXPECT_FLOAT_EQ(a->tileHeight, 6.0f);
    }
    if (v >= 6) {
      EXPECT_STREQ(a->templateName, "Masonry");
    } else {
      EXPECT_EQ(a->templateName, nullptr);
    }
    attrTableFree(&table);
  }
}

TEST(AttrText, DuplicateAttrsAreRefused) {
  std::string once = textTableOfVersion(8);
  // Cuts out the attr from its "Attr:" line up to the end marker. The next line takes the marker
  // off the first copy, adds the block again and closes the table once, which leaves the repeated
  // name as the sole error.
  std::string block = once.substr(once.find("\tAttr:"), once.find("\nTable End") - once.find("\tAttr:"));
  std::string twice = once.substr(0, once.find("\nTable End")) + "\n" + block + "\nTable End\n";
  FILE *f = streamOf(twice);
  attrTable table;
  EXPECT_EQ(attrReadTableAscii(f, &table, nullptr), 0);
  std::fclose(f);
  EXPECT_NE(std::string(parseErrorText()).find("Brick is defined twice"), std::string::npos)
      << parseErrorText();
  attrTableFree(&table);
}

TEST(AttrText, AttributeFileWriteFailureIsReported) {
  attrTable table;
  textureTable textures;
  attrTableInit(&table, "T");
  textureTableInit(&textures);
  // The error state is shared, so without this an earlier message could satisfy the check below.
  messageClearError();
  // The directory is meant not to exist, so opening the file for writing fails before anything is
  // written.
  EXPECT_EQ(attrWriteFile("/nonexistent-dir/attrs.txt", &table, &textures), 0);
  EXPECT_TRUE(messageHasError());
  attrTableFree(&table);
  textureTableFree(&textures);
}

// An attribute file starts with an empty line, which the texture table's
// reader must not take for a missing header: what is written reads back.
TEST(AttrText, AttributeFilesReadBackWhatWasWritten) {
  attrTable table, back;
  textureTable textures, backTextures;
  attrTableInit(&table, "T");
  textureTableInit(&textures);
  attrSetTexture(attrTableAdd(&table, "Wood"), textureTableFindOrAdd(&textures, "wood.rgb"));
  QvScratchDir dir;
  std::string path = dir.file("attrs.txt");
  ASSERT_EQ(attrWriteFile(path.c_str(), &table, &textures), 1);
  textureTableInit(&backTextures);
  ASSERT_EQ(attrReadFile(path.c_str(), &back, &backTextures), 1) << parseErrorText();
  // Removed before the remaining checks, since a failing ASSERT leaves the function at once.
  std::remove(path.c_str());
  attr *wood = attrTableFind(&back, "Wood");
  ASSERT_NE(wood, nullptr);
  ASSERT_NE(wood->texture, nullptr);
  // Compares addresses: the attr must point at the record in backTextures, the table handed to the
  // reader, and not at a separate one of the same name.
  EXPECT_EQ(wood->texture, textureTableFind(&backTextures, "wood.rgb"));
  attrTableFree(&back);
  textureTableFree(&backTextures);
  attrTableFree(&table);
  textureTableFree(&textures);
}

}  // namespace
