// Lamps, sockets, lamp instances, blocks and block files.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "blockcontents.h"
#include "blockfile.h"
#include "blocktable.h"
#include "byteorder.h"
#include "entity.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelapi.h"
#include "modelcopy.h"
#include "modelscale.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "spotbeam.h"

namespace {

// Unit square in the plane z = 0, its corners counter-clockwise seen from +z. The flip test relies
// on this winding when it expects the plane's third component to become -1.
const vec3 kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Adds the square to block b, or to the model itself when b is null, as the scaling test does. It
// checks with EXPECT because a gtest ASSERT returns without a value and cannot stand in a function
// that returns an entity.
entity *addQuad(model *m, block *b) {
  entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, nullptr, modelFindLayer(m, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &kSquare[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

// A lamp asked for as a spot is stored as a point lamp: what makes it a spot is its distribution,
// which starts out isotropic with flux 1. The unknown kind 9 also falls back to point.
TEST_F(ModelTest, LampKindsAreNormalised) {
  lamp *spot = modelAddLamp(&model_, "S", LAMP_SPOT);
  EXPECT_EQ(spot->kind, LAMP_POINT);
  EXPECT_EQ(lidGetKind(&spot->distribution), LID_ISOTROPIC);
  EXPECT_FLOAT_EQ(lidGetFlux(&spot->distribution), 1.0f);
  EXPECT_EQ(modelAddLamp(&model_, "A", LAMP_AREA)->distribution.kind, LID_DIFFUSE);
  EXPECT_EQ(modelAddLamp(&model_, "X", 9)->kind, LAMP_POINT);
}

TEST_F(ModelTest, ReferencedLampsCannotBeDeleted) {
  lamp *l = modelAddLamp(&model_, "L", LAMP_POINT);
  block *b = modelAddBlock(&model_, "B");
  // The block's lamp instance holds a counted reference, and that count is what makes
  // modelRemoveLamp answer 0 below.
  lampInstance *li = blockSetLamp(&model_, b, l, b);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(modelRemoveLamp(&model_, l), 0);
  // A null lamp removes the entry for that owner, so null is the expected result here and not a
  // sign of failure. The reference goes with it, and the lamp can be removed.
  EXPECT_EQ(blockSetLamp(&model_, b, nullptr, b), nullptr);
  EXPECT_EQ(modelRemoveLamp(&model_, l), 1);
}

// Clearing the model gives back the lamp uses of the records it drops,
// so the lamps it keeps can still be deleted.
TEST_F(ModelTest, ClearReleasesLampUses) {
  lamp *l = modelAddLamp(&model_, "L", LAMP_POINT);
  block *b = modelAddBlock(&model_, "B");
  ASSERT_NE(blockSetLamp(&model_, b, l, b), nullptr);
  entity *e = modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(instanceSetLamp(&model_, e->geometry.instance, l, b), nullptr);
  // One use comes from the block's own lamp list and one from the placed instance's list.
  EXPECT_EQ(l->referenceCount, 2);
  modelClear(&model_);
  // The lamp record outlives modelClear, so l may still be read here and then removed.
  EXPECT_EQ(l->referenceCount, 0);
  EXPECT_EQ(modelRemoveLamp(&model_, l), 1);
}

TEST_F(ModelTest, PolygonSocketWithRepeatedFourthPointHasThree) {
  // The last two corners agree in all three coordinates, so the fourth is not taken as a corner of
  // its own.
  vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}};
  lampSocket *s = lampSocketPolygon(&model_, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_EQ(s->pointCount, 3);
  lampSocketFree(&model_, s);
}

TEST_F(ModelTest, LampInstanceOutputBySocketKind) {
  lamp *l = modelAddLamp(&model_, "White", LAMP_POINT);
  block *b = modelAddBlock(&model_, "B");
  vec3 origin = {0, 0, 0}, end = {2, 0, 0};
  struct Case {
    lampSocket *socket;
    float expected;
  };
  // The same lamp is used in every case, so the differences between the expected values come from
  // the kind and size of the socket alone.
  const Case cases[] = {
      {lampSocketPoint(&model_, &origin, nullptr), 88.41941678148665f},
      {lampSocketLine(&model_, &origin, &end, nullptr), 1.0f / (2.0f * 0.5921762508291906f)},
      {lampSocketPolygon(&model_, &kSquare[0], &kSquare[1], &kSquare[2], &kSquare[3]),
       1.0f / 3.14159265f},
      {lampSocketOther(&model_, &origin, &end), 1.0f},
  };
  for (const Case &c : cases) {
    b->socket = c.socket;
    // This lamp instance lives on the stack and is filled by hand, not made by lampInstanceCreate,
    // so the lamp's reference count does not change and nothing has to be released.
    lampInstance li{};
    li.lamp = l;
    li.owner = b;
    color out;
    lampInstanceOutput(&li, &out);
    EXPECT_FLOAT_EQ(out.r, c.expected);
    EXPECT_FLOAT_EQ(out.b, c.expected);
  }
}

TEST_F(ModelTest, SocketFrameRoundTripsExactly) {
  vec3 location = {1, 2, 3}, direction = {0.3f, -0.5f, -0.8f};
  lampSocket *s = lampSocketPoint(&model_, &location, &direction);
  std::string text = written([&](FILE *f) { lampSocketWriteAscii(f, s, ""); });
  // The text holds a bare socket without a table header, so the read version is set by hand.
  // Version 5 is the first for which the reader expects the Frame line the writer puts out.
  lampSetReadVersion(5);
  FILE *f = streamOf(text);
  lampSocket *back = nullptr;
  ASSERT_EQ(lampSocketReadAscii(f, &model_, &back), 1) << parseErrorText();
  std::fclose(f);
  ASSERT_NE(back, nullptr);
  // The elements are compared with EXPECT_EQ and no tolerance, because the writer gives enough
  // digits for each float to return bit for bit.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back->frame.m[i], s->frame.m[i]) << i;
  EXPECT_FLOAT_EQ(back->location.z, 3.0f);
}

// A socket holds at most four points.
TEST_F(ModelTest, SocketPointCountsOutside3To4AreRefused) {
  // Versions 5 and 3 take the two branches of the reader, each with its own check of the count.
  // Only the version 5 layout has a Frame line.
  for (int version : {5, 3}) {
    lampSetReadVersion(version);
    std::string frame = version == 5 ? "\tFrame: 1 0 0 0 1 0 0 0 1\n" : "";
    // One point line follows the count of 5. If the count were let through, reading would fail at
    // the second point with a different message, which is why the message is checked as well as
    // the result.
    FILE *f = streamOf("Socket:\n\tType: Area\n" + frame + "\tNpts: 5\n\tPt1: 0 0 0\n");
    lampSocket *s = nullptr;
    // Clears the text left by the previous round, so that the search below sees only this round's
    // message.
    parseErrorReset();
    EXPECT_EQ(lampSocketReadAscii(f, &model_, &s), 0);
    std::fclose(f);
    EXPECT_NE(std::string(parseErrorText()).find("3 or 4"), std::string::npos) << parseErrorText();
  }
}

TEST_F(ModelTest, OldTextLampTables) {
  struct Case {
    const char *name;
    std::string text;
  };
  // The same spot lamp in three old layouts. V3 has separate Filter and Color lines; V1 and V0
  // have only Color, and its 0.5 green is expected in the filter. V0 also lacks the title and the
  // units line.
  const Case cases[] = {
      {"V3 spot",
       "Helvantrix Source Table (V3)\n\nSource Table: T\nLight Units: AS\n"
       "\tSource: Spot\n\t\tType: Spot\n\t\tFlags: 0x4\n\t\tFilter: 1 0.5 1\n\t\tColor: 1 1 1\n"
       "\t\tIntensity: 2\n\t\tBeam Spread: 30\n\t\tField Spread: 60\n\nTable End\n"},
      {"V1", "Helvantrix Lamp Table (V1)\n\nLamp Table: T\nLight Units: SI\n"
             "\tLamp: Spot\n\t\tType: Spot\n\t\tFlags: 0x0\n\t\tIntensity: 2\n\t\tColor: 1 0.5 1\n"
             "\t\tBeam Spread: 30\n\t\tField Spread: 60\n\nTable End\n"},
      {"V0", "Lamp Table: T\n\tLamp: Spot\n\t\tType: Spot\n\t\tIntensity: 2\n\t\tColor: 1 0.5 1\n"
             "\t\tBeam Spread: 30\n\t\tField Spread: 60\n\nTable End\n"},
  };
  for (const Case &c : cases) {
    parseErrorReset();
    FILE *f = streamOf(c.text);
    lampTable table;
    ASSERT_EQ(lampReadTableAscii(f, &table, nullptr), 1) << c.name << ": " << parseErrorText();
    std::fclose(f);
    lamp *l = lampTableFind(&table, "Spot");
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->kind, LAMP_POINT) << c.name;
    EXPECT_EQ(l->flags & LAMP_OLD_0004, 0) << c.name;
    // The spreads in the text are full angles in degrees while the distribution keeps cosines of
    // half angles: a beam of 30 gives cos 15, a field of 60 gives cos 30.
    EXPECT_NEAR(lidSpotGetCosBeam(&l->distribution), std::cos(15 * M_PI / 180), 1e-6) << c.name;
    EXPECT_NEAR(lidSpotGetCosField(&l->distribution), std::cos(30 * M_PI / 180), 1e-6) << c.name;
    EXPECT_FLOAT_EQ(lidGetIntensity(&l->distribution), 2.0f) << c.name;
    EXPECT_FLOAT_EQ(l->filter.g, 0.5f) << c.name;
    lampTableFree(&table);
  }
  // An unknown light unit makes the read fail, and the message has to name the unit.
  FILE *f = streamOf("Helvantrix Source Table (V5)\n\nSource Table: T\nLight Units: XY\n");
  lampTable table;
  EXPECT_EQ(lampReadTableAscii(f, &table, nullptr), 0);
  std::fclose(f);
  EXPECT_NE(std::string(parseErrorText()).find("XY"), std::string::npos);
}

TEST_F(ModelTest, LampTablesRoundTrip) {
  lamp *l = modelAddLamp(&model_, "Down", LAMP_POINT);
  lid spot;
  lidInit(&spot);
  lidMakeSpot(&spot, 500.0f, 0.5f, 0.8f);
  color filter = {1, 0.9f, 0.8f}, colour = {1, 1, 0.5f};
  ASSERT_EQ(lampSetDistribution(l, &filter, &colour, &spot), 1);
  // The caller's distribution is freed before the lamp is written, so the rest of the test depends
  // on the lamp keeping its own copy.
  lidFree(&spot);
  std::string first = written([&](FILE *f) { lampWriteTableAscii(f, &model_.lamps, 1); });
  FILE *f = streamOf(first);
  lampTable back;
  ASSERT_EQ(lampReadTableAscii(f, &back, nullptr), 1) << parseErrorText();
  std::fclose(f);
  std::string second = written([&](FILE *out) { lampWriteTableAscii(out, &back, 1); });
  // Comparing the two texts covers each field the writer puts out, without listing them here.
  EXPECT_EQ(first, second);
  lampTableFree(&back);

  std::string binary = written([&](FILE *out) { EXPECT_EQ(lampWriteTableBinary(out, &model_.lamps), 1); });
  f = streamOf(binary);
  ASSERT_EQ(lampReadTableBinary(f, &back, 7), 1);
  std::fclose(f);
  lamp *b = lampTableFind(&back, "Down");
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->color.b, 0.5f);
  EXPECT_FLOAT_EQ(b->filter.g, 0.9f);
  EXPECT_FLOAT_EQ(lidGetFlux(&b->distribution), 500.0f);
  EXPECT_EQ(b->referenceCount, 0);  // counts are not restored
  // Only one lamp is added by this test, yet four are expected, so a change to the lamps a table
  // starts with also changes this number.
  EXPECT_EQ(lampTableCount(&back), 4);
  lampTableFree(&back);
}

TEST_F(ModelTest, OldBinaryLampRecordsUpgrade) {
  // Version 2 under a 130-byte header: intensity, a colour that becomes the filter, spreads in degrees.
  std::vector<unsigned char> file(130 + 176, 0);
  std::strcpy(reinterpret_cast<char *>(&file[0]), "Old");
  be::putU16(&file[128], 1);
  // The offsets below count from the start of the record, at byte 130 of the file. The be::
  // helpers store numbers big-endian whatever the host, and the zero fill ends the name strings.
  unsigned char *r = &file[130];
  std::strcpy(reinterpret_cast<char *>(r), "Beam");
  be::putU16(r + 132, LAMP_SPOT);
  be::putF32(r + 140, 3.0f);
  be::putF32(r + 144, 0.25f);
  be::putF32(r + 148, 0.5f);
  be::putF32(r + 152, 0.75f);
  be::putF64(r + 160, 40.0);
  be::putF64(r + 168, 80.0);
  // The string is built from iterators because the data is full of zero bytes; built from a
  // character pointer it would stop at the first one.
  FILE *f = streamOf(std::string(file.begin(), file.end()));
  lampTable table;
  ASSERT_EQ(lampReadTableBinary(f, &table, 6), 1);
  std::fclose(f);
  // Reading the table sets the read version as a side effect, here to 2.
  EXPECT_EQ(lampGetReadVersion(), 2);
  lamp *l = lampTableFind(&table, "Beam");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, LAMP_POINT);
  // The stored colour 0.25, 0.5, 0.75 is now the filter, and the lamp's own colour becomes white.
  // The 40 degree spread is halved before its cosine is taken, hence cos 20 below.
  EXPECT_FLOAT_EQ(l->filter.r, 0.25f);
  EXPECT_FLOAT_EQ(l->color.g, 1.0f);
  EXPECT_NEAR(lidSpotGetCosBeam(&l->distribution), std::cos(20 * M_PI / 180), 1e-6);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l->distribution), 3.0f);
  lampTableFree(&table);
}

TEST_F(ModelTest, BlockTableRulesAndCopies) {
  block *b = modelAddBlock(&model_, "B");
  entity *e = addQuad(&model_, b);
  // An entity belongs to one block at a time, so adding it to a second block is refused.
  EXPECT_EQ(blockAddEntity(modelAddBlock(&model_, "Other"), e), 0);
  // Copying a block into the model it already belongs to gives back the block itself.
  EXPECT_EQ(blockCopyToModel(&model_, b, nullptr, COPY_BLOCKS), b);
  ASSERT_NE(modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The instance added above refers to the block, and a block in use cannot be deleted.
  EXPECT_EQ(blockTableDelete(&model_.blocks, b), 0);
}

TEST_F(ModelTest, BlockTableTextRoundTrips) {
  block *socket = modelAddBlock(&model_, "Lamp Block");
  vec3 origin = {0, 0, 1};
  // The socket is given without any lamp, which is what makes the reader supply a default one
  // further down.
  socket->socket = lampSocketPoint(&model_, &origin, nullptr);
  block *b = modelAddBlock(&model_, "Chair");
  b->basePoint = {1, 2, 3};
  addQuad(&model_, b);
  // A null layer is written "_NIL" and read back as layer "0"; give it one.
  ASSERT_NE(modelAddInstance(&model_, b, socket, nullptr, nullptr, nullptr,
                             modelFindLayer(&model_, "0")),
            nullptr);
  std::string first = written([&](FILE *f) {
    blockWriteTableAscii(f, &model_.blocks, &model_.orientations, 1, nullptr);
  });
  FILE *f = streamOf(first);
  model back;
  modelInit(&back);
  lampSetReadVersion(5);
  ASSERT_EQ(blockReadTableAscii5(f, &back, nullptr), 1) << parseErrorText();
  std::fclose(f);
  block *lampBlock = modelFindBlock(&back, "Lamp Block");
  ASSERT_NE(lampBlock, nullptr);
  // A socket block read without lamp instances gains a default lamp.
  ASSERT_NE(lampBlock->lampInstances, nullptr);
  EXPECT_TRUE(lampBlock->flags & BLOCK_DEFAULT_LAMP);
  EXPECT_STREQ(lampBlock->lampInstances->lamp->base.name, "Lamp Block");
  // The single reference is the instance placed in Chair.
  EXPECT_EQ(lampBlock->referenceCount, 1);
  // The first text was written before the default lamp existed. The lamp list and its flag are set
  // aside so that the second text can match it.
  lampBlock->flags &= ~BLOCK_DEFAULT_LAMP;
  lampInstance *gained = lampBlock->lampInstances;
  lampBlock->lampInstances = nullptr;
  std::string second = written([&](FILE *out) {
    blockWriteTableAscii(out, &back.blocks, &back.orientations, 1, nullptr);
  });
  EXPECT_EQ(first, second);
  // The list goes back before modelFree, so that it is released with the model instead of being
  // lost.
  lampBlock->lampInstances = gained;
  modelFree(&back);
}

// In a block file too, the kind bits of an entity's flags line do not
// decide how its geometry is taken: a polygon flagged as an instance (its
// normals once read as lamp instances) and an instance flagged as a
// polygon (once freed into the polygons' pool) keep their kinds.
TEST_F(ModelTest, BlockEntityKindFollowsTheGeometryNotTheFlags) {
  block *leg = modelAddBlock(&model_, "Leg");
  addQuad(&model_, leg);
  block *chair = modelAddBlock(&model_, "Chair");
  addQuad(&model_, chair);
  // The instance goes into Leg and places Chair, so Leg holds a polygon and an instance while
  // Chair holds just a polygon. The final counts of 2 and 1 come from this.
  ASSERT_NE(modelAddInstance(&model_, leg, chair, nullptr, nullptr, nullptr,
                             modelFindLayer(&model_, "0")),
            nullptr);
  const std::string good = written([&](FILE *f) {
    blockWriteTableAscii(f, &model_.blocks, &model_.orientations, 1, nullptr);
  });
  struct Case {
    const char *name;
    const char *from, *to;
  };
  const Case cases[] = {
      {"polygon flagged as an instance", "Flags: 0x14\n", "Flags: 0x15\n"},
      {"instance flagged as a polygon", "Flags: 0x11\n", "Flags: 0x14\n"},
      {"both kinds", "Flags: 0x14\n", "Flags: 0x15\n"},
  };
  for (const Case &c : cases) {
    std::string text = good;
    // Only the first matching flags line is changed; the other polygon keeps its proper flags.
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    text.replace(at, std::strlen(c.from), c.to);
    if (std::strcmp(c.name, "both kinds") == 0) {
      const size_t instance = text.find("Flags: 0x11\n");
      ASSERT_NE(instance, std::string::npos);
      // 12 is the length of the line being replaced, its newline included.
      text.replace(instance, 12, "Flags: 0x15\n");
    }
    FILE *f = streamOf(text);
    model back;
    modelInit(&back);
    ASSERT_EQ(blockReadTableAscii5(f, &back, nullptr), 1) << c.name << ": " << parseErrorText();
    std::fclose(f);
    int polygons = 0, instances = 0;
    for (const char *name : {"Leg", "Chair"}) {
      block *b = modelFindBlock(&back, name);
      ASSERT_NE(b, nullptr) << c.name;
      entity *e = b->entities;
      // The entities form a ring, so the walk ends when it is back at the first one. Testing at
      // the end needs a block with at least one entity, which both blocks have.
      do {
        // Exactly one of the two kind bits may be left after reading, even where the text set
        // both.
        const uint16_t kind = e->flags & (ENTITY_INSTANCE | ENTITY_POLYGON);
        EXPECT_TRUE(kind == ENTITY_INSTANCE || kind == ENTITY_POLYGON) << c.name;
        polygons += kind == ENTITY_POLYGON;
        instances += kind == ENTITY_INSTANCE;
        e = e->next;
      } while (e != b->entities);
    }
    EXPECT_EQ(polygons, 2) << c.name;
    EXPECT_EQ(instances, 1) << c.name;
    modelFree(&back);
  }
}

TEST_F(ModelTest, BlockTableHeadersAndOptionalFocus) {
  // This reader refuses a V3 title, and its message has to mention the table heading.
  FILE *f = streamOf("Helvantrix Block Table (V3)\n\nBlock Table:\n\nTable End\n");
  EXPECT_EQ(blockReadTableAscii5(f, &model_, nullptr), 0);
  std::fclose(f);
  EXPECT_NE(std::string(parseErrorText()).find("Block Table:"), std::string::npos);
  f = streamOf("Helvantrix Block Table (V5)\n\nBlock Table:\n\tBlock: B\n\t\tFlags: 0x0\n"
               "\t\tBase Point: 1 2 3\n\nTable End\n");
  ASSERT_EQ(blockReadTableAscii5(f, &model_, nullptr), 1) << parseErrorText();
  std::fclose(f);
  EXPECT_EQ(modelGetFileVersion(), 5);
  block *b = modelFindBlock(&model_, "B");
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->basePoint.y, 2.0f);
  // The text has no focus point line, which is allowed and leaves the point at zero.
  EXPECT_FLOAT_EQ(b->focusPoint.x, 0.0f);
}

// An instance read into its own block is dropped.
TEST_F(ModelTest, SelfContainingInstancesAreDroppedWhenRead) {
  // The block Loop contains an instance of Loop. Kept, it would make the block contain itself
  // without end.
  FILE *f = streamOf(
      "Helvantrix Block Table (V5)\n\nBlock Table:\n\tBlock: Loop\n\t\tFlags: 0x0\n"
      "\t\tBase Point: 0 0 0\n\t\tEntity:\n\t\t\tFlags: 0x1\n\t\t\tLayer: 0\n\t\t\tAttr: BYBLOCK\n"
      "\t\t\tInstance:\n\t\t\t\tFlags: 0x0\n\t\t\t\tBlock: Loop\n"
      "\t\t\t\tMatrix: 1 0 0 0\n\t\t\t\t        0 1 0 0\n\t\t\t\t        0 0 1 0\n"
      "\t\t\t\t        0 0 0 1\n\nTable End\n");
  ASSERT_EQ(blockReadTableAscii5(f, &model_, nullptr), 1) << parseErrorText();
  std::fclose(f);
  block *loop = modelFindBlock(&model_, "Loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->entities, nullptr);
  // Dropping the instance must also undo its bookkeeping: no reference to the block may remain,
  // and the model's instance count has to be 0.
  EXPECT_EQ(loop->referenceCount, 0);
  EXPECT_EQ(model_.instanceCount, 0);
}

TEST_F(ModelTest, BlockFilesWriteEachRecordOnceAndRoundTrip) {
  attr *wood = modelAddAttr(&model_, "Wood");
  layer *furniture = modelAddLayer(&model_, "Furniture");
  modelAddAttr(&model_, "Unused");
  for (const char *name : {"Table", "Chair"}) {
    block *b = modelAddBlock(&model_, name);
    entity *e = addQuad(&model_, b);
    // Both blocks share this attribute and this layer, so a writer that worked block by block
    // without remembering would put them out twice.
    e->attr = wood;
    e->layer = furniture;
  }
  QvScratchDir dir;
  std::string path = dir.file("blocks.txt");
  ASSERT_EQ(blockWriteFile(path.c_str(), &model_), 1);
  FILE *f = std::fopen(path.c_str(), "rb");
  std::string first = contentsOf(f);
  std::fclose(f);
  // The right side finds the last definition of Wood, the only place where a Flags line follows
  // the name at that depth; the left side finds the first mention of any kind. When they agree
  // there is one definition, and it comes before the uses.
  EXPECT_EQ(first.find("Attr: Wood"), first.rfind("Attr: Wood\n\t\tFlags"));
  EXPECT_EQ(first.find("Attr: Unused"), std::string::npos);

  // The readers set up each table anew: the model's tables start freed.
  model back;
  modelInit(&back);
  modelFree(&back);
  ASSERT_EQ(blockReadTableAscii(path.c_str(), &back, nullptr, 0, 1), 1) << parseErrorText();
  // Written again under the same name, which the file's first line holds.
  std::string again = dir.file("blocks2.txt");
  ASSERT_EQ(blockWriteFile(path.c_str(), &back), 1);
  f = std::fopen(path.c_str(), "rb");
  std::string second = contentsOf(f);
  std::fclose(f);
  EXPECT_EQ(first, second);
  modelFree(&back);
  std::remove(path.c_str());

  // A file whose first line is not a known title has to fail, with that line quoted in the
  // message.
  FILE *bad = std::fopen(again.c_str(), "w");
  std::fputs("Not a block file\n", bad);
  std::fclose(bad);
  modelInit(&back);
  modelFree(&back);
  EXPECT_EQ(blockReadTableAscii(again.c_str(), &back, nullptr, 0, 0), 0);
  EXPECT_NE(std::string(parseErrorText()).find("Not a block file"), std::string::npos);
  modelFree(&back);
  std::remove(again.c_str());
}

TEST(SpotBeam, Conversions) {
  EXPECT_FLOAT_EQ(spotExponent(0.5f), 1.0f);
  // A cosine of 1 is limited to 0.99, giving ln 0.5 / ln 0.99 = 68.97; a cosine of 0 is limited to
  // 0.01, giving 0.1505.
  EXPECT_NEAR(spotExponent(1.0f), 68.9676f, 1e-3);
  EXPECT_NEAR(spotExponent(0.0f), 0.150515f, 1e-5);
  EXPECT_FLOAT_EQ(spotBeamAngle(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(spotBeamAngle(0.0f), static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(spotHalfCos(static_cast<float>(M_PI)), std::cos(static_cast<float>(M_PI) / 2));
  // The field edge itself is already dark: the angle's cosine must be greater than the field
  // cosine, not equal to it.
  EXPECT_FLOAT_EQ(spotIntensityAt(10, 0.5f, 0.8f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(spotIlluminanceAt(10, 0.5f, 0.8f, 0.0f, 1.0f, 1.0f), -1.0f);
  EXPECT_FLOAT_EQ(spotIntensityForIlluminance(0, 0.5f, 0.8f, 1, 1, 1), -1.0f);
  // The exponent for 0.8 is about 3.106, so intensity 100 gives a flux of about 153, and the
  // inverse has to lead back to 100.
  float flux = spotFluxFromIntensity(100, 0.5f, 0.8f);
  EXPECT_NEAR(spotIntensityFromFlux(flux, 0.5f, 0.8f), 100.0f, 1e-3);
}

TEST_F(ModelTest, ScalingTheModel) {
  entity *e = addQuad(&model_, nullptr);
  block *copied = modelAddBlock(&model_, "Copied");
  copied->flags = BLOCK_COPIED_IN;
  copied->basePoint = {1, 1, 1};
  block *socket = modelAddBlock(&model_, "Socket");
  vec3 at = {1, 2, 3};
  socket->socket = lampSocketPoint(&model_, &at, nullptr);  // read blocks lack flag 0x1
  // A factor of 0 is ignored and does not collapse the model: the vertex stays at 1.
  modelScale(&model_, 0.0f);
  EXPECT_FLOAT_EQ(polygonVertices(e->geometry.polygon)[2].x, 1.0f);
  modelScale(&model_, 2.0f);
  EXPECT_FLOAT_EQ(polygonVertices(e->geometry.polygon)[2].x, 2.0f);
  // A block flagged as copied in keeps its base point, while the vertex and the socket location
  // are doubled.
  EXPECT_FLOAT_EQ(copied->basePoint.x, 1.0f);
  EXPECT_FLOAT_EQ(socket->socket->location.z, 6.0f);
}

}  // namespace

namespace {

TEST_F(ModelTest, CopiedLampInstanceListsComeOutReversed) {
  block *first = modelAddBlock(&model_, "First");
  block *second = modelAddBlock(&model_, "Second");
  lamp *l = modelAddLamp(&model_, "L", LAMP_POINT);
  block *holder = modelAddBlock(&model_, "Holder");
  blockSetLamp(&model_, holder, l, first);
  blockSetLamp(&model_, holder, l, second);  // the list is newest first: Second, First
  lampInstance *copy = nullptr;
  // The copy is made within one model, so looking up the names finds the same lamp and blocks, and
  // owners can be compared by pointer. Second is copied first and First is then put before it.
  ASSERT_EQ(lampInstancesCopy(&model_, &copy, holder->lampInstances), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->owner, first);
  EXPECT_EQ(copy->next->owner, second);
  // Two references come from the holder's list and two from the copy; freeing the copy gives back
  // just its own two.
  EXPECT_EQ(l->referenceCount, 4);
  lampInstancesFree(&model_, copy);
  EXPECT_EQ(l->referenceCount, 2);
}

TEST_F(ModelTest, FlipPassesFlipEachBlockOnce) {
  block *b = modelAddBlock(&model_, "B");
  entity *p = addQuad(&model_, b);
  entity *i1 = modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, nullptr);
  entity *i2 = modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, nullptr);
  // Both instances place the same block. Within a pass the first flip marks the block as visited,
  // so the second leaves its polygon alone; ending the pass clears the mark.
  instanceFlipPassBegin();
  entityFlip(i1);
  entityFlip(i2);
  instanceFlipPassEnd();
  EXPECT_FLOAT_EQ(p->geometry.polygon->plane[2], -1.0f);
  EXPECT_FALSE(b->flags & BLOCK_VISITED);
  // Outside a pass nothing is remembered: the plane goes from -1 to 1 and back to -1.
  entityFlip(i1);
  entityFlip(i2);
  EXPECT_FLOAT_EQ(p->geometry.polygon->plane[2], -1.0f);  // flipped twice: back again
}

}  // namespace

namespace {

// Each search resumes one character after the last match, so overlapping matches are counted too.
int occurrences(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Records used by several blocks, directly or through the blocks they
// place, are written once; records no block uses are not written.
TEST_F(ModelTest, BlockFilesWriteSharedRecordsOnce) {
  texture *grain = textureTableFindOrAdd(&model_.textures, "wood.rgb");
  textureTableFindOrAdd(&model_.textures, "unused.rgb");
  attr *wood = modelAddAttr(&model_, "Wood");
  // The records form a chain, layer to attribute to texture, so the writer has to follow
  // references between records as well as those from entities.
  attrSetTexture(wood, grain);
  layer *furniture = modelAddLayer(&model_, "Furniture");
  furniture->attr = wood;
  modelAddLayer(&model_, "Unused");
  lamp *bulb = modelAddLamp(&model_, "Bulb", LAMP_POINT);
  modelAddLamp(&model_, "Spare", LAMP_POINT);

  block *light = modelAddBlock(&model_, "Light");
  vec3 origin = {0, 0, 0};
  light->socket = lampSocketPoint(&model_, &origin, nullptr);
  ASSERT_NE(blockSetLamp(&model_, light, bulb, light), nullptr);
  // Each of the two blocks uses the attribute and layer directly and places Light with the bulb,
  // which makes the lamp reachable by several routes.
  for (const char *name : {"Table", "Chair"}) {
    block *b = modelAddBlock(&model_, name);
    entity *e = addQuad(&model_, b);
    e->attr = wood;
    e->layer = furniture;
    entity *placed = modelAddInstance(&model_, b, light, nullptr, nullptr, wood, furniture);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(instanceSetLamp(&model_, placed->geometry.instance, bulb, light), nullptr);
  }

  QvScratchDir dir;
  std::string path = dir.file("shared.blk");
  ASSERT_EQ(blockWriteFile(path.c_str(), &model_), 1);
  FILE *f = std::fopen(path.c_str(), "rb");
  std::string text = contentsOf(f);
  std::fclose(f);
  // The single tab after the line break picks out definitions; the uses inside a block's entities
  // are indented deeper and do not match.
  EXPECT_EQ(occurrences(text, "\n\tTexture: wood.rgb\n"), 1) << text;
  EXPECT_EQ(occurrences(text, "\n\tAttr: Wood\n"), 1);
  EXPECT_EQ(occurrences(text, "\n\tLayer: Furniture\n"), 1);
  EXPECT_EQ(occurrences(text, "\n\tSource: Bulb\n"), 1);
  // These records were added but nothing refers to them, so their names may not appear anywhere in
  // the file.
  for (const char *unused : {"unused.rgb", "Unused", "Spare"})
    EXPECT_EQ(text.find(unused), std::string::npos) << unused;

  model back;
  modelInit(&back);
  modelFree(&back);
  ASSERT_EQ(blockReadTableAscii(path.c_str(), &back, nullptr, 0, 0), 1) << parseErrorText();
  std::remove(path.c_str());
  attr *woodBack = modelFindAttr(&back, "Wood");
  ASSERT_NE(woodBack, nullptr);
  ASSERT_NE(woodBack->texture, nullptr);
  EXPECT_STREQ(woodBack->texture->base.name, "wood.rgb");
  // Compared by pointer: the layer has to refer to the attribute in the new model's table, not to
  // a second record of the same name.
  EXPECT_EQ(modelFindLayer(&back, "Furniture")->attr, woodBack);
  lamp *bulbBack = modelFindLamp(&back, "Bulb");
  ASSERT_NE(bulbBack, nullptr);
  EXPECT_EQ(bulbBack->referenceCount, 3);  // the block's own instance and one per placement
  modelFree(&back);
}

}  // namespace
