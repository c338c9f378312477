// Blocks, inserts, block modes, block libraries and focus points.
#include <algorithm>
#include <cmath>

#include "blocknest.h"
#include "cmap.h"
#include "qvmessage.h"
#include "ktbreader.h"
#include "geommat.h"
#include "ktbfixture.h"
#include "modelfiles.h"
#include "modelmerge.h"

namespace {

Drawing blockDefinition(Drawing d, const char *name) {
  d.entity("BLOCK").pair(8, "0").pair(2, name).pair(70, 0).point(10, 0, 0, 0);
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.entity("ENDBLK");
  return d;
}

vec3 translationOf(const entity *e) {
  const float *m = e->geometry.instance->matrix.m;
  return {m[12], m[13], m[14]};
}

}  // namespace

TEST_F(KtbTest, BlockDefinitionAndInsert) {
  Drawing d;
  d.section("BLOCKS");
  d = blockDefinition(d, "CHAIR");
  d.endsec().section("ENTITIES");
  d.entity("INSERT").pair(8, "0").pair(2, "CHAIR").point(10, 5, 6, 7).pair(38, 2.0)
      .pair(41, 2.0).pair(42, 2.0).pair(43, 2.0);
  d.endsec().eof();
  ASSERT_EQ(read(d), 1);
  block *chair = findBlock("CHAIR");
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(polygonsOf(chair->entities).size(), 1u);
  auto instances = instancesOf(model_.entities);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0]->geometry.instance->block, chair);
  vec3 t = translationOf(instances[0]);
  // Group code 38 after 30 replaces the z.
  EXPECT_FLOAT_EQ(t.x, 5);
  EXPECT_FLOAT_EQ(t.y, 6);
  EXPECT_FLOAT_EQ(t.z, 2);
  EXPECT_FLOAT_EQ(instances[0]->geometry.instance->matrix.m[0], 2);
  EXPECT_TRUE(topPolygons().empty());
}

TEST_F(KtbTest, InsertOfAnAnonymousBlockReachesItsDefinition) {
  Drawing d;
  d.section("BLOCKS");
  d = blockDefinition(d, "*U1");
  d.endsec().section("ENTITIES");
  d.entity("INSERT").pair(8, "0").pair(2, "*U1").point(10, 1, 0, 0);
  // A '*' name the drawing never defined is still read with '_'.
  d.entity("INSERT").pair(8, "0").pair(2, "*X9").point(10, 2, 0, 0);
  d.endsec().eof();
  ASSERT_EQ(read(d), 1);
  auto instances = instancesOf(model_.entities);
  ASSERT_EQ(instances.size(), 2u);
  for (entity *e : instances) {
    const char *expected = translationOf(e).x == 1 ? "*U1" : "_X9";
    EXPECT_EQ(e->geometry.instance->block, findBlock(expected)) << expected;
  }
  EXPECT_EQ(polygonsOf(findBlock("*U1")->entities).size(), 1u);
  EXPECT_EQ(findBlock("_U1"), nullptr);
}

TEST_F(KtbTest, ArraysOfInserts) {
  struct Case {
    int rows, columns;
    size_t instances;
  };
  const Case cases[] = {{3, 2, 6}, {0, -4, 1}, {1, 1, 1}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("INSERT").pair(8, "0").pair(2, "MARK").point(10, 100, 0, 0).pair(50, 90.0)
        .pair(70, c.columns).pair(71, c.rows).pair(44, 2.0).pair(45, 5.0);
    ASSERT_EQ(read(entities(body)), 1);
    auto instances = instancesOf(model_.entities);
    ASSERT_EQ(instances.size(), c.instances) << c.rows << "x" << c.columns;
    // The unknown block exists, empty.
    block *mark = findBlock("MARK");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->entities, nullptr);
    if (c.instances != 6) continue;
    // Offsets (2 c, 5 r) turned by 90 degrees: (-5 r, 2 c) from the insertion point.
    std::vector<std::pair<int, int>> found;
    for (entity *e : instances) {
      vec3 t = translationOf(e);
      found.push_back({static_cast<int>(std::lround(t.x - 100)), static_cast<int>(std::lround(t.y))});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<int, int>> expected = {{-10, 0}, {-10, 2}, {-5, 0}, {-5, 2}, {0, 0}, {0, 2}};
    EXPECT_EQ(found, expected);
  }
}

TEST_F(KtbTest, NeverBlocksDropTheirEntities) {
  for (const char *name : {"*MODEL_SPACE", "FOC_IN", "*PAPER_SPACE", "*Model_Space", "*Paper_Space",
                           "$Model_Space", "$PAPER_SPACE", "foc_in"}) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing d;
    d.section("BLOCKS");
    d = blockDefinition(d, name);
    d.endsec().section("ENTITIES");
    face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    d.endsec().eof();
    ASSERT_EQ(read(d), 1) << name;
    EXPECT_EQ(findBlock(name), nullptr) << name;
    EXPECT_EQ(modelBlockCount(&model_), 0) << name;
    EXPECT_EQ(topPolygons().size(), 1u) << name;
  }
}

TEST_F(KtbTest, BlockNamesCompareWithoutCase) {
  struct Case {
    const char *defined;
    const char *inserted;
  };
  const Case cases[] = {{"Chair", "CHAIR"}, {"TABLE_1", "table_1"}, {"Lamp", "Lamp"}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing d;
    d.section("BLOCKS");
    d = blockDefinition(d, c.defined);
    d.endsec().section("ENTITIES");
    d.entity("INSERT").pair(8, "0").pair(2, c.inserted).point(10, 1, 2, 3);
    d.entity("INSERT").pair(8, "0").pair(2, c.defined).point(10, 4, 5, 6);
    d.endsec().eof();
    ASSERT_EQ(read(d), 1) << c.inserted;
    EXPECT_EQ(modelBlockCount(&model_), 1) << c.inserted;
    block *b = findBlock(c.defined);
    ASSERT_NE(b, nullptr) << c.defined;
    auto instances = instancesOf(model_.entities);
    ASSERT_EQ(instances.size(), 2u) << c.inserted;
    for (entity *e : instances) EXPECT_EQ(e->geometry.instance->block, b) << c.inserted;
  }
}

// A block that inserts itself, directly or through another block, would
// never end (the extents, the writers and the solver all recurse): such an
// insert is left out, the rest of the drawing is read.
TEST_F(KtbTest, BlocksNeverHoldThemselves) {
  struct Case {
    const char *name;
    std::vector<std::pair<const char *, const char *>> blocks;  // name, the block it inserts
    int blockMode;
    const char *layer;  // of the top-level insert of "A"
    int instancesKept;  // in all blocks
    size_t topInstances;
  };
  const Case cases[] = {
      {"itself", {{"A", "a"}}, 0, "0", 0, 1},
      {"through another", {{"A", "B"}, {"B", "A"}}, 0, "0", 1, 1},
      {"through two others", {{"A", "B"}, {"B", "C"}, {"C", "A"}}, 0, "0", 2, 1},
      // The insert itself would land in the layer's block A.
      {"a layer block of its own name", {}, 3, "A", 0, 0},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setBlockMode(c.blockMode, nullptr);
    Drawing d;
    d.section("BLOCKS");
    for (const auto &[name, inserted] : c.blocks) {
      d.entity("BLOCK").pair(8, "0").pair(2, name).point(10, 0, 0, 0);
      face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      d.entity("INSERT").pair(8, "0").pair(2, inserted).point(10, 1, 0, 0);
      d.entity("ENDBLK");
    }
    d.endsec().section("ENTITIES");
    d.entity("INSERT").pair(8, c.layer).pair(2, "A").point(10, 0, 0, 0);
    d.endsec().eof();
    ASSERT_EQ(read(d), 1) << c.name;
    table_->setBlockMode(0, nullptr);
    int kept = 0;
    for (int i = 0; i < modelBlockCount(&model_); ++i)
      kept += static_cast<int>(instancesOf(modelGetBlock(&model_, i)->entities).size());
    EXPECT_EQ(kept, c.instancesKept) << c.name;
    EXPECT_EQ(instancesOf(model_.entities).size(), c.topInstances) << c.name;
  }
}

TEST_F(KtbTest, FocusInsertsInAnyCase) {
  Drawing body;
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "GLASS");
  body.entity("INSERT").pair(8, "GLASS").pair(2, "Foc_Out").point(10, 0, 0, 5);
  ASSERT_EQ(read(entities(body)), 1);
  layer *glass = modelFindLayer(&model_, "GLASS");
  ASSERT_NE(glass, nullptr);
  EXPECT_TRUE(glass->flags & LAYER_FOCUS);
  EXPECT_EQ(modelBlockCount(&model_), 0);
}

TEST_F(KtbTest, BlockModes) {
  Drawing body;
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "WALLS", "1");
  face(body, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, "WALLS", "1");
  face(body, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, "FLOOR", "5");
  struct Case {
    int mode;
    const char *name;
    std::vector<std::pair<std::string, size_t>> blocks;  // name and polygons
  };
  const Case cases[] = {
      {1, nullptr, {{"TOP", 3}}},
      {1, "HOUSE", {{"HOUSE", 3}}},
      {2, nullptr, {{"COLOR1", 2}, {"COLOR5", 1}}},
      {3, nullptr, {{"WALLS", 2}, {"FLOOR", 1}}},
      {4, nullptr, {{"3DFACE01", 1}, {"3DFACE02", 1}, {"3DFACE03", 1}}},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setBlockMode(c.mode, c.name);
    ASSERT_EQ(read(entities(body)), 1) << c.mode;
    EXPECT_TRUE(topPolygons().empty()) << c.mode;
    EXPECT_EQ(instancesOf(model_.entities).size(), c.blocks.size()) << c.mode;
    for (const auto &[name, count] : c.blocks) {
      block *b = findBlock(name.c_str());
      ASSERT_NE(b, nullptr) << c.mode << " " << name;
      EXPECT_EQ(polygonsOf(b->entities).size(), count) << c.mode << " " << name;
      EXPECT_EQ(b->referenceCount, 1) << name;
    }
  }
  table_->setBlockMode(0, nullptr);
}

TEST_F(KtbTest, EntityBlockNamesUseTwoDigitsAtLeast) {
  Drawing body;
  for (int i = 0; i < 102; ++i) body.entity("POINT").point(10, 0, 0, 0);
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  body.entity("POLYLINE").pair(70, 0).entity("SEQEND");
  table_->setBlockMode(4, nullptr);
  ASSERT_EQ(read(entities(body)), 1);
  EXPECT_NE(findBlock("3DFACE103"), nullptr);
  // A polyline gets its block even when it makes no polygons; it is named
  // with the ordinal of its SEQEND, which counts as an entity of its own.
  EXPECT_NE(findBlock("POLYLINE105"), nullptr);
  EXPECT_EQ(findBlock("POINT01"), nullptr);
  table_->setBlockMode(0, nullptr);
}

TEST_F(KtbTest, LibraryBlockReplacesTheDrawingsDefinition) {
  // A block library with a two-polygon CHAIR.
  model library;
  modelInit(&library);
  block *chair = modelAddBlock(&library, "CHAIR");
  for (int i = 0; i < 2; ++i) {
    entity *e = modelAddPolygon(&library, chair, 3, 0, 0, 1.0f, nullptr, library.currentLayer);
    vec3 p[3] = {{0, 0, static_cast<float>(i)}, {1, 0, static_cast<float>(i)}, {0, 1, static_cast<float>(i)}};
    for (int k = 0; k < 3; ++k) modelSetPolygonVertex(e, k, &p[k], nullptr, nullptr);
    modelFinishPolygon(e, 0, 0);
  }
  Drawing d;
  d.section("BLOCKS");
  d = blockDefinition(d, "CHAIR");
  d.endsec().section("ENTITIES");
  d.entity("INSERT").pair(8, "0").pair(2, "CHAIR").point(10, 1, 1, 0);
  d.endsec().eof();
  model *libraries[1] = {&library};
  ASSERT_EQ(read(d, nullptr, libraries, 1), 1);
  block *copy = findBlock("CHAIR");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(polygonsOf(copy->entities).size(), 2u);
  EXPECT_TRUE(copy->flags & BLOCK_COPIED_IN);
  EXPECT_EQ(instancesOf(model_.entities).size(), 1u);
  modelFree(&library);
}

TEST_F(KtbTest, MaterialMapBlockReplacesColouredEntities) {
  model source;
  modelInit(&source);
  block *lamp = modelAddBlock(&source, "LAMP");
  entity *e = modelAddPolygon(&source, lamp, 3, 0, 0, 1.0f, nullptr, source.currentLayer);
  vec3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int k = 0; k < 3; ++k) modelSetPolygonVertex(e, k, &p[k], nullptr, nullptr);
  modelFinishPolygon(e, 0, 0);
  cmap map;
  cmapInitDefault(&map);
  ASSERT_NE(cmapSetBlock(&source, lamp, 2, &map), nullptr);

  Drawing body;
  face(body, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, "0", "2");
  body.entity("ARC").pair(8, "0").pair(62, "2").point(10, 0, 0, 0).pair(40, 1.0)
      .pair(50, 0.0).pair(51, 90.0).pair(39, 1.0);
  ASSERT_EQ(read(entities(body), &map), 1);
  auto instances = instancesOf(model_.entities);
  ASSERT_EQ(instances.size(), 1u);
  vec3 t = translationOf(instances[0]);
  EXPECT_FLOAT_EQ(t.x, 2);
  EXPECT_FLOAT_EQ(t.y, 2);
  // The arc is not replaced: its band is built.
  EXPECT_FALSE(topPolygons().empty());
  cmapFree(&map);
  modelFree(&source);
}

TEST_F(KtbTest, FocusPointsOfLayersAndBlocks) {
  Drawing d;
  d.section("BLOCKS");
  d.entity("BLOCK").pair(8, "0").pair(2, "SHADE").point(10, 0, 0, 0);
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.entity("INSERT").pair(8, "0").pair(2, "FOC_IN").point(10, 0, 0, -5);
  d.entity("ENDBLK");
  d.endsec().section("ENTITIES");
  d.entity("INSERT").pair(8, "GLASS").pair(2, "FOC_OUT").point(10, 0, 0, 5);
  d.entity("INSERT").pair(8, "GLASS").pair(2, "FOC_OUT").point(10, 0, 0, -5);
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "GLASS");
  d.endsec().eof();
  ASSERT_EQ(read(d), 1);
  layer *glass = modelFindLayer(&model_, "GLASS");
  ASSERT_NE(glass, nullptr);
  vec3 point;
  int away = 0;
  ASSERT_EQ(layerGetFocusPoint(glass, &point, &away), 1);
  EXPECT_FLOAT_EQ(point.z, 5);  // the first focus insert on a layer wins
  EXPECT_NE(away, 0);
  // The layer's polygon faces away from (0, 0, 5): downward.
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_NEAR(polygons[0]->plane[2], -1.0f, 1e-6);
  block *shade = findBlock("SHADE");
  ASSERT_NE(shade, nullptr);
  EXPECT_FLOAT_EQ(shade->focusPoint.z, -5);
  auto blockPolygons = polygonsOf(shade->entities);
  ASSERT_EQ(blockPolygons.size(), 1u);
  EXPECT_NEAR(blockPolygons[0]->plane[2], -1.0f, 1e-6);
  EXPECT_EQ(findBlock("FOC_IN"), nullptr);
}

namespace {

// The 1-based line of the first line that is exactly `word`.
int lineOf(const std::string &text, const std::string &word) {
  int line = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string current = text.substr(start, end - start);
    if (current == word) return line;
    ++line;
    start = end + 1;
  }
  return 0;
}

}  // namespace

// An array of inserts asks for rows x columns instances from two 16-bit
// counts: past the limit the drawing is refused at the insert's line
// before any instance (or its block) is made.
TEST_F(KtbTest, ArraysPastTheLimitAreRefusedBeforeAnythingIsMade) {
  struct Case {
    int rows, columns;
    int result;
  };
  const Case cases[] = {{32767, 32767, 0}, {256, 257, 0}, {256, 256, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    body.entity("INSERT").pair(8, "0").pair(2, "MARK").point(10, 0, 0, 0).pair(70, c.columns)
        .pair(71, c.rows).pair(44, 1.0).pair(45, 1.0);
    Drawing d = entities(body);
    messageClearError();
    ASSERT_EQ(read(d), c.result);
    if (c.result) {
      EXPECT_EQ(instancesOf(model_.entities).size(), 65536u);
      continue;
    }
    EXPECT_EQ(model_.instanceCount, 0);
    EXPECT_EQ(findBlock("MARK"), nullptr);
    EXPECT_STREQ(messageGetLastError(),
                 messageFormat("qvmsg", 4922, lineOf(d.text(), "INSERT"), c.rows, c.columns,
                               static_cast<int>(KTB_INSERT_LIMIT)));
  }
}

namespace {

// Blocks N0 .. N(n-1) defined one after the other, each holding a face and,
// but for the last, `copies` inserts of the next (the k-th moved by k + 1
// in x); N0 inserted once at the top.
Drawing nestedBlocks(int blocks, int copies) {
  Drawing d;
  d.section("BLOCKS");
  for (int i = 0; i < blocks; ++i) {
    const std::string name = std::string("N").append(std::to_string(i));
    d.entity("BLOCK").pair(8, "0").pair(2, name.c_str()).point(10, 0, 0, 0);
    face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::string inner = std::string("N").append(std::to_string(i + 1));
    for (int k = 0; k < copies && i + 1 < blocks; ++k)
      d.entity("INSERT").pair(8, "0").pair(2, inner.c_str()).point(10, k + 1.0f, 0, 0);
    d.entity("ENDBLK");
  }
  d.endsec().section("ENTITIES");
  d.entity("INSERT").pair(8, "0").pair(2, "N0").point(10, 0, 0, 0);
  d.endsec().eof();
  return d;
}

}  // namespace

// Blocks defined one inside the next, deeper than a model may nest, refuse
// the drawing at the insert that goes one level too deep.
TEST_F(KtbTest, NestingPastTheLimitIsRefused) {
  const int blocks = BLOCK_NESTING_LIMIT + 2;
  Drawing d = nestedBlocks(blocks, 1);
  messageClearError();
  ASSERT_EQ(read(d), 0);
  std::string error = messageGetLastError();
  // Whichever insert is named, the line given is that insert's: the first
  // INSERT after the i-th BLOCK.
  const std::string &text = d.text();
  bool named = false;
  std::size_t at = 0;
  for (int i = 0; i + 1 < blocks && !named; ++i) {
    at = text.find("\nBLOCK\n", at + 1);
    std::size_t insert = text.find("\nINSERT\n", at);
    int line = 2 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(insert), '\n'));
    std::string inner = "N" + std::to_string(i + 1), outer = "N" + std::to_string(i);
    named = error == messageFormat("qvmsg", 4924, line, static_cast<int>(BLOCK_NESTING_LIMIT),
                                   inner.c_str(), outer.c_str());
  }
  EXPECT_TRUE(named) << error;
}

// 24 blocks each inserting the next twice, the first inserted once: 2^24 - 1
// placements from 48 inserts. The drawing is refused at the insert that
// passes the limit, the deepest one: an insert of N4 in N3, where the second
// of the two brings 2 (2^20 - 1) placements past 2^20 (which of the two
// comes second is the block's order).
TEST_F(KtbTest, BlocksExpandingPastThePlacementLimitAreRefused) {
  static_assert(BLOCK_PLACEMENT_LIMIT == 1 << 20, "the insert named counts on a limit of 2^20");
  Drawing d = nestedBlocks(24, 2);
  messageClearError();
  ASSERT_EQ(read(d), 0);
  // The two INSERTs after the fourth BLOCK (N3), counted as the nesting
  // test counts lines.
  const std::string &text = d.text();
  std::size_t at = 0;
  for (int i = 0; i <= 3; ++i) at = text.find("\nBLOCK\n", at + 1);
  const std::string error = messageGetLastError();
  bool named = false;
  for (int k = 0; k < 2; ++k) {
    at = text.find("\nINSERT\n", at + 1);
    const int line = 2 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    named = named || error == messageFormat("qvmsg", 4925, (dir_.path() + "/drawing.ktb").c_str(),
                                            line, static_cast<int>(BLOCK_PLACEMENT_LIMIT), "N4", "N3");
  }
  EXPECT_TRUE(named) << error;
}
