// Material maps: the palette, the entries and the file forms.
#include <cstring>
#include <string>

#include "allocwatch.h"
#include "attrtable.h"
#include "blocktable.h"
#include "cmap.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelapi.h"
#include "polygon.h"
#include "qvmessage.h"
#include "scene_fixtures.h"

namespace {

// Each case has to match within 1e-5. An index outside 0 to 255 must give 0 and leave the caller's
// colour as it was.
TEST(CmapPalette, ColoursFollowTheRule) {
  struct Case {
    int index;
    color expected;
  };
  // The coloured cases work out as hue, saturation and value. For 140 the value is 0.81, the
  // saturation 1 and the place within the sector 0.25, so the middle part is 0.81 * (1 - 0.25) =
  // 0.6075. For 141 the saturation is 0.95: the low part is 0.81 * 0.05 = 0.0405 and the middle
  // one 0.81 * (1 - 0.95 * 0.25) = 0.617625. The greys at 250 and 255 fit steps of 0.135, as 6 *
  // 0.135 = 0.81.
  const Case cases[] = {
      {0, {0, 0, 0}},
      {1, {0.9f, 0, 0}},
      {3, {0, 0.621f, 0}},
      {9, {0.7749f, 0.7992f, 0.8496f}},
      {10, {0.81f, 0, 0}},
      {11, {0.81f, 0.0405f, 0.0405f}},
      {12, {0.63f, 0, 0}},
      {50, {0.81f, 0.81f, 0}},    // second sector, first step: (q, v, p)
      {140, {0, 0.6075f, 0.81f}},        // fourth sector, a quarter on: (p, q, v)
      {141, {0.0405f, 0.617625f, 0.81f}},  // the same, less saturated
      {250, {0.135f, 0.135f, 0.135f}},
      {255, {0.81f, 0.81f, 0.81f}},
  };
  for (const Case &c : cases) {
    // No expected part is negative, so one that the call leaves unset fails its comparison.
    color got = {-1, -1, -1};
    ASSERT_EQ(cmapPaletteColor(c.index, &got), 1) << c.index;
    EXPECT_NEAR(got.r, c.expected.r, 1e-5) << c.index;
    EXPECT_NEAR(got.g, c.expected.g, 1e-5) << c.index;
    EXPECT_NEAR(got.b, c.expected.b, 1e-5) << c.index;
  }
  color untouched = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(cmapPaletteColor(256, &untouched), 0);
  EXPECT_EQ(cmapPaletteColor(-1, &untouched), 0);
  EXPECT_EQ(untouched.r, 0.5f);
}

// Gives each test a default map beside the base fixture's model, and a scratch directory for
// files. The map is made after the model's set-up and freed before its tear-down.
class CmapTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(cmapInitDefault(&map_), 1);
  }
  void TearDown() override {
    cmapFree(&map_);
    ModelTest::TearDown();
  }
  std::string path(const char *name) { return dir_.file(name); }
  cmap map_;
  QvScratchDir dir_;
};

// Follows entries through their states: default, with the palette's colour and their own number as
// name, then mapped to an attribute, then cleared. After that the map itself grows and shrinks.
TEST_F(CmapTest, EntriesNamesAndColours) {
  EXPECT_EQ(map_.count, 256);
  EXPECT_TRUE(map_.flags & CMAP_SET_UP);
  color c;
  ASSERT_EQ(cmapGetColor(1, &map_, &c), 1);
  EXPECT_FLOAT_EQ(c.r, 0.9f);
  ASSERT_EQ(cmapGetColor(250, &map_, &c), 1);
  EXPECT_NEAR(c.g, 0.135f, 1e-6);
  EXPECT_STREQ(cmapGetName(42, &map_), "42");
  EXPECT_EQ(cmapGetName(256, &map_), nullptr);
  // White goes in so that the 0 read back proves the failing call wrote the colour.
  // cmapPaletteColor, by contrast, leaves it alone.
  c = {1, 1, 1};
  EXPECT_EQ(cmapGetColor(300, &map_, &c), 0);
  EXPECT_EQ(c.r, 0.0f);

  attr *red = modelAddAttr(&model_, "Red");
  color diffuse = {0.8f, 0.1f, 0.1f};
  attrSetMaterial(red, &diffuse, 0, 0, 1, 1, 1);
  // The map keeps its own copy in the embedded model under the same name, so entry 3 does not
  // point into model_.
  attr *copy = cmapSetAttr(red, 3, &map_);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, red);
  EXPECT_EQ(cmapGetModel(&map_), &map_.embedded);
  EXPECT_EQ(modelFindAttr(&map_.embedded, "Red"), copy);
  EXPECT_EQ(cmapGetAttr(3, &map_), copy);
  EXPECT_EQ(cmapGetBlock(3, &map_), nullptr);
  EXPECT_STREQ(cmapGetName(3, &map_), "Red");
  // The attribute's diffuse colour now replaces the palette's, whose red for entry 3 is 0.
  ASSERT_EQ(cmapGetColor(3, &map_, &c), 1);
  EXPECT_FLOAT_EQ(c.r, 0.8f);
  EXPECT_EQ(cmapSetAttr(red, 256, &map_), nullptr);
  EXPECT_EQ(cmapClearEntry(3, &map_), 1);
  EXPECT_EQ(cmapGetAttr(3, &map_), nullptr);
  EXPECT_EQ(cmapClearEntry(-1, &map_), 0);

  ASSERT_EQ(cmapResize(&map_, 300), 1);
  EXPECT_EQ(map_.count, 300);
  EXPECT_STREQ(cmapGetName(299, &map_), "299");
  EXPECT_EQ(cmapGetColor(299, &map_, &c), 0);  // beyond the palette
  // Shrinking to 10 keeps entries 0 to 9, so 10 is the first number without a name.
  ASSERT_EQ(cmapResize(&map_, 10), 1);
  EXPECT_EQ(cmapGetName(10, &map_), nullptr);
}

// Writes a map whose block holds an instance of another block and reads it back, then reads edited
// copies of the same text.
TEST_F(CmapTest, FilesRoundTripNestedBlocksAndRefuseBadEntries) {
  attr *red = modelAddAttr(&model_, "Red");
  color diffuse = {0.8f, 0.1f, 0.1f};
  attrSetMaterial(red, &diffuse, 0, 0, 1, 1, 1);
  modelAddAttr(&model_, "Unused");
  block *leg = modelAddBlock(&model_, "Leg");
  entity *e = modelAddPolygon(&model_, leg, 3, 0, 0, 1.0f, red, modelFindLayer(&model_, "0"));
  const vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  block *chair = modelAddBlock(&model_, "Chair");
  mat4 identity;
  geomMat4Identity(&identity);
  // Only Chair is given to the map below. Leg has to come along through this instance.
  ASSERT_NE(modelAddInstance(&model_, chair, leg, &identity, nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(cmapSetAttr(red, 3, &map_), nullptr);
  ASSERT_NE(cmapSetBlock(&model_, chair, 5, &map_), nullptr);

  std::string name = path("chairs.map");
  ASSERT_EQ(cmapWriteFile(name.c_str(), &map_), 1);
  FILE *f = std::fopen(name.c_str(), "rb");
  std::string text = contentsOf(f);
  std::fclose(f);
  // With position 0, rfind can match only at the very start, so this checks how the file begins.
  EXPECT_EQ(text.rfind("\nHelvantrix Material Map (V7)\n\nColor Map: ", 0), 0u);
  EXPECT_NE(text.find("Map Size: 256\n"), std::string::npos);
  // The leading newline ties the number to the start of a line. Without it the search would also
  // accept entry 13 or 43.
  EXPECT_NE(text.find("\n3: Attr: Red\n"), std::string::npos);
  EXPECT_NE(text.find("\n5: Block: Chair\n"), std::string::npos);
  EXPECT_NE(text.find("\n42: Default: \n"), std::string::npos);

  cmap back;
  ASSERT_EQ(cmapReadFile(name.c_str(), &back, nullptr), 1) << messageGetLastError();
  EXPECT_EQ(back.count, 256);
  EXPECT_TRUE(back.flags & CMAP_SET_UP);
  ASSERT_NE(cmapGetAttr(3, &back), nullptr);
  EXPECT_FLOAT_EQ(cmapGetAttr(3, &back)->diffuse.r, 0.8f);
  block *chairBack = cmapGetBlock(5, &back);
  ASSERT_NE(chairBack, nullptr);
  ASSERT_NE(chairBack->entities, nullptr);
  // The flag tells which kind of geometry the entity holds, so it is checked before
  // geometry.instance is followed.
  ASSERT_TRUE(chairBack->entities->flags & ENTITY_INSTANCE);
  block *legBack = chairBack->entities->geometry.instance->block;
  ASSERT_NE(legBack, nullptr);
  ASSERT_NE(legBack->entities, nullptr);
  // Comparing pointers shows that Leg's polygon and entry 3 share one attribute after reading,
  // rather than having two of the same name.
  EXPECT_EQ(legBack->entities->attr, cmapGetAttr(3, &back));
  EXPECT_EQ(cmapGetAttr(4, &back), nullptr);
  cmapFree(&back);

  struct Case {
    const char *name;
    const char *from, *to;
    int readOk;
    int entry;  // expected default after the read
  };
  const Case cases[] = {
      {"missing attr leaves the entry default", "7: Default: ", "7: Attr: Missing", 1, 7},
      {"entry past the map", "255: Default: ", "300: Default: ", 0, -1},
      {"negative entry", "255: Default: ", "-1: Default: ", 0, -1},
      {"entry that is no number", "255: Default: ", "x: Default: ", 0, -1},
      {"broken attribute table", "Attribute Table:", "Attribute Tabel:", 0, -1},
      {"broken block table", "Block Table:", "Block Tabel:", 0, -1},
      // Sized only once the entries are there: no map of 100 million entries.
      {"size beyond the entries", "Map Size: 256", "Map Size: 100000000", 0, -1},
  };
  for (const Case &c : cases) {
    std::string edited = text;
    // Each case edits a fresh copy, so the changes do not add up. Only the first match is
    // replaced: "7: Default: " also occurs within the lines for 17 and 27, so the edit relies on
    // entry 7 standing before them.
    edited.replace(edited.find(c.from), std::strlen(c.from), c.to);
    std::string editedName = path("edited.map");
    FILE *out = std::fopen(editedName.c_str(), "wb");
    std::fwrite(edited.data(), 1, edited.size(), out);
    std::fclose(out);
    cmap read;
    const bool watched = allocWatchStart();
    EXPECT_EQ(cmapReadFile(editedName.c_str(), &read, nullptr), c.readOk) << c.name;
    // Where the watch does not start, only the limit on allocations is skipped; the other checks
    // of the case still count.
    if (watched) {
      EXPECT_LT(allocWatchLargestSince(), 16 * edited.size()) << c.name;
    }
    if (c.readOk) {
      EXPECT_EQ(read.count, 256) << c.name;
      EXPECT_EQ(cmapGetAttr(c.entry, &read), nullptr) << c.name;
      EXPECT_STREQ(cmapGetName(c.entry, &read), std::to_string(c.entry).c_str()) << c.name;
    } else {
      EXPECT_NE(std::string(messageGetLastError()).find("edited.map"), std::string::npos) << c.name;
    }
    // Needed after a failed read as well, because cmapReadFile returns 0 without freeing what it
    // has built so far.
    cmapFree(&read);
  }
}

// In these files an attribute's place is its entry number, and flag 0x20 decides whether the entry
// gets it. Only A2 has the flag, so entries 0 and 1 stay default and entry 2 maps to A2.
TEST_F(CmapTest, OldMapsMapTheFlaggedAttributes) {
  const char *attrs =
      "Attr: A0\n\tFlags: 0x0\n\tDiffuse: 0.1 0.1 0.1\n\tSpecular: 0 0 0\n\tGlow: 0 0 0 0\n"
      "\tK_dr: 0 K_sr: 0 K_dt: 0 K_st: 0\n\tRefraction Index: 1 Absorption Coeff: 0\n"
      "Attr: A1\n\tFlags: 0x0\n\tDiffuse: 0.1 0.1 0.1\n\tSpecular: 0 0 0\n\tGlow: 0 0 0 0\n"
      "\tK_dr: 0 K_sr: 0 K_dt: 0 K_st: 0\n\tRefraction Index: 1 Absorption Coeff: 0\n"
      "Attr: A2\n\tFlags: 0x20\n\tDiffuse: 0.2 0.4 0.6\n\tSpecular: 0 0 0\n\tGlow: 0 0 0 0\n"
      "\tK_dr: 0 K_sr: 0 K_dt: 0 K_st: 0\n\tRefraction Index: 1 Absorption Coeff: 0\n";
  struct Case {
    const char *name, *head;
  };
  // The second form begins at the Color Map line, so the reader finds no version tag and has to go
  // back to the start.
  const Case cases[] = {
      {"V1", "\nHelvantrix Material Map (V1)\n\nColor Map: old.map\n\nMap Size: 3\n\n"},
      {"no header", "Color Map: old.map\nMap Size: 3\n"},
  };
  for (const Case &c : cases) {
    std::string text = c.head;
    text += attrs;
    std::string name = path("old.map");
    FILE *out = std::fopen(name.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    cmap read;
    ASSERT_EQ(cmapReadFile(name.c_str(), &read, nullptr), 1) << c.name << ": " << messageGetLastError();
    EXPECT_EQ(read.count, 3) << c.name;
    EXPECT_EQ(cmapGetAttr(0, &read), nullptr) << c.name;
    EXPECT_EQ(cmapGetAttr(1, &read), nullptr) << c.name;
    attr *a = cmapGetAttr(2, &read);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_STREQ(a->base.name, "A2") << c.name;
    EXPECT_FLOAT_EQ(a->diffuse.b, 0.6f) << c.name;
    cmapFree(&read);
  }
}

TEST_F(CmapTest, FileFailuresAreReported) {
  EXPECT_EQ(cmapWriteFile("/nonexistent-dir/x.map", &map_), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("/nonexistent-dir/x.map"), std::string::npos);
  // This device can be opened but refuses data as if the disk were full, so it covers a failure
  // that comes after opening.
  EXPECT_EQ(cmapWriteFile("/dev/full", &map_), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("/dev/full"), std::string::npos);
  cmap read;
  // The open fails before cmapReadFile touches the map, so there is nothing to free here.
  EXPECT_EQ(cmapReadFile("/nonexistent-dir/x.map", &read, nullptr), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("/nonexistent-dir/x.map"), std::string::npos);
}

}  // namespace
