// Blocks that place each other: containment, cycles and the nesting limit,
// on models whose naive walks take exponential or quadratic time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blockfile.h"
#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "instance.h"
#include "modelapi.h"
#include "parse_error.h"
#include "polygon.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "scene_fixtures.h"

namespace {

// A block table whose block i holds `copies` instances of block i + 1 (the
// last block is empty), with the line of every "Instance:" written down.
struct Chain {
  std::string text;
  std::vector<int> instanceLines;  // per block, the line of its first instance
};

std::string blockName(int i) { return std::string("B").append(std::to_string(i)); }

Chain chainTable(int blocks, int copies) {
  Chain c;
  int line = 1;
  auto add = [&](const std::string &s) {
    c.text += s + "\n";
    ++line;
  };
  add("Helvantrix Block Table (V5)");
  add("");
  add("Block Table:");
  for (int i = 0; i < blocks; ++i) {
    add("\tBlock: " + blockName(i));
    add("\t\tFlags: 0x0");
    add("\t\tBase Point: 0 0 0");
    c.instanceLines.push_back(0);
    if (i + 1 == blocks) continue;
    for (int k = 0; k < copies; ++k) {
      add("\t\tEntity:");
      add("\t\t\tFlags: 0x1");
      add("\t\t\tLayer: 0");
      add("\t\t\tAttr: BYBLOCK");
      if (k == 0) c.instanceLines.back() = line;
      add("\t\t\tInstance:");
      add("\t\t\t\tFlags: 0x0");
      add("\t\t\t\tBlock: " + blockName(i + 1));
      add("\t\t\t\tMatrix: 1 0 0 0");
      add("\t\t\t\t        0 1 0 0");
      add("\t\t\t\t        0 0 1 0");
      add("\t\t\t\t        0 0 0 1");
    }
  }
  add("");
  add("Table End");
  return c;
}

int readTable(model *m, const std::string &text) {
  parseErrorReset();
  FILE *f = streamOf(text);
  int ok = blockReadTableAscii5(f, m, nullptr);
  std::fclose(f);
  return ok;
}

}  // namespace

// 24 blocks each placing the next twice: 2^23 paths from the first block to
// the last, one block each to visit.
TEST_F(ModelTest, DoublyPlacedChainsResolveOnce) {
  Chain c = chainTable(24, 2);
  ASSERT_EQ(readTable(&model_, c.text), 1) << parseErrorText();
  EXPECT_EQ(model_.instanceCount, 46);
  for (int i = 1; i < 24; ++i)
    EXPECT_EQ(modelFindBlock(&model_, blockName(i).c_str())->referenceCount, 2) << i;
  blockNesting n = blockNestingScan(&model_, nullptr);
  EXPECT_EQ(n.depth, 24);
  EXPECT_EQ(n.instance, nullptr);

  // Placing the first block in the last would close a cycle through every
  // path; placing the last in the first is fine.
  block *first = modelFindBlock(&model_, "B0");
  block *last = modelFindBlock(&model_, "B23");
  EXPECT_EQ(modelAddInstance(&model_, last, first, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(modelAddInstance(&model_, first, last, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(blockReaches(first, last));
  EXPECT_FALSE(blockReaches(last, first));
}

// Chains one block deeper than the limit, and far deeper, are refused at
// the line of the instance that goes a level too deep, which the message
// names with its block.
TEST_F(ModelTest, NestingDeeperThanTheLimitIsRefusedWithItsLine) {
  struct Case {
    int blocks;
    int expected;
  };
  const Case cases[] = {{BLOCK_NESTING_LIMIT, 1}, {BLOCK_NESTING_LIMIT + 1, 0}, {300, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.blocks);
    model m;
    modelInit(&m);
    Chain c = chainTable(k.blocks, 1);
    EXPECT_EQ(readTable(&m, c.text), k.expected);
    if (!k.expected) {
      int owner = -1;
      for (int i = 0; i < k.blocks; ++i)
        if (c.instanceLines[i] == parseErrorLine()) owner = i;
      ASSERT_GE(owner, 0) << "line " << parseErrorLine() << " holds no instance";
      std::string reason = messageFormat("qvmsg", 6538, static_cast<int>(BLOCK_NESTING_LIMIT),
                                         blockName(owner + 1).c_str(), blockName(owner).c_str());
      EXPECT_NE(std::string(parseErrorText()).find(reason), std::string::npos) << parseErrorText();
    }
    modelFree(&m);
  }
}

// Instances that close a cycle are dropped, each once; the rest stay.
TEST_F(ModelTest, CyclesThroughSeveralBlocksAreCut) {
  Chain c = chainTable(3, 1);
  // Make the last block place the first.
  std::string back =
      "\tBlock: B2\n\t\tFlags: 0x0\n\t\tBase Point: 0 0 0\n\t\tEntity:\n\t\t\tFlags: 0x1\n"
      "\t\t\tLayer: 0\n\t\t\tAttr: BYBLOCK\n\t\t\tInstance:\n\t\t\t\tFlags: 0x0\n"
      "\t\t\t\tBlock: B0\n\t\t\t\tMatrix: 1 0 0 0\n\t\t\t\t        0 1 0 0\n"
      "\t\t\t\t        0 0 1 0\n\t\t\t\t        0 0 0 1\n";
  std::string text = c.text;
  std::size_t at = text.find("\n\tBlock: B2\n") + 1;
  text.replace(at, std::string("\tBlock: B2\n\t\tFlags: 0x0\n\t\tBase Point: 0 0 0\n").size(),
               back);
  ASSERT_EQ(readTable(&model_, text), 1) << parseErrorText();
  EXPECT_EQ(model_.instanceCount, 2);
  std::vector<entity *> cycles;
  blockNestingScan(&model_, &cycles);
  EXPECT_TRUE(cycles.empty());
}

namespace {

// Blocks B0 .. B(n-1), each holding the triangle (0,0,0) (1,0,0) (0,1,0)
// and, but for the last, two instances of the next block: one in place, one
// moved by (1, 0, 0).
void doublingChain(model *m, int blocks) {
  std::vector<block *> chain;
  for (int i = 0; i < blocks; ++i) chain.push_back(modelAddBlock(m, blockName(i).c_str()));
  const vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mat4 moved = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
  for (int i = 0; i < blocks; ++i) {
    entity *e = modelAddPolygon(m, chain[i], 3, 0, 0, 1.0f, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 3; ++k) modelSetPolygonVertex(e, k, &corners[k], nullptr, nullptr);
    ASSERT_EQ(modelFinishPolygon(e, 1, 0), 1);
    if (i + 1 == blocks) continue;
    ASSERT_NE(modelAddInstance(m, chain[i], chain[i + 1], nullptr, nullptr, nullptr, nullptr),
              nullptr);
    ASSERT_NE(modelAddInstance(m, chain[i], chain[i + 1], &moved, nullptr, nullptr, nullptr),
              nullptr);
  }
}

// The n-th instance entity of a block's ring, in ring order.
entity *instanceEntity(block *b, int n) {
  for (entity *e : entityRingOf(b->entities))
    if ((e->flags & ENTITY_INSTANCE) && n-- == 0) return e;
  return nullptr;
}

}  // namespace

// A block placed twice per level is counted once, and counts and extents are
// those of every placement: three blocks under a quarter turn, two under a
// turn of 45 degrees, worked out by hand below.
TEST_F(ModelTest, NestedPlacementsAreCountedAndMeasuredAsEveryPlacement) {
  doublingChain(&model_, 3);
  // B2 holds 1 face; B1 its own and two B2s, 3; B0 its own and two B1s, 7.
  // B0 spans x 0..3, y 0..1: each level moves one copy by 1 in x.
  // A quarter turn (x, y) -> (10 - y, x) takes B0 to x 9..10, y 0..3.
  mat4 quarter = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}};
  // B1's points (0,0) (1,0) (0,1) (2,0) (1,1) turned by 45 degrees,
  // (x, y) -> ((x - y) r, (x + y) r) with r = 1/sqrt(2), then moved up by
  // 20: x from -r to 2r, y from 20 to 20 + 2r. The box of B1 turned
  // instead would reach y = 20 + 3r at its corner (2, 1).
  const float r = 1.0f / std::sqrt(2.0f);
  mat4 turned = {{r, r, 0, 0, -r, r, 0, 0, 0, 0, 1, 0, 0, 20, 0, 1}};
  ASSERT_NE(modelAddInstance(&model_, nullptr, modelFindBlock(&model_, "B0"), &quarter, nullptr,
                             nullptr, nullptr),
            nullptr);
  ASSERT_NE(modelAddInstance(&model_, nullptr, modelFindBlock(&model_, "B1"), &turned, nullptr,
                             nullptr, nullptr),
            nullptr);
  model_.currentLayer = modelFindLayer(&model_, "0");

  int faces = -1, instances = -1;
  EXPECT_EQ(modelCountFaces(&model_, &faces, &instances, 0), 10);
  EXPECT_EQ(faces, 7 + 3);
  EXPECT_EQ(instances, 7 + 3);  // 1 + 2 + 4 placements under B0, 1 + 2 under B1

  modelMeasureExtents(&model_);
  const float tolerance = 1e-5f;
  EXPECT_NEAR(model_.minExtents.x, -r, tolerance);
  EXPECT_NEAR(model_.maxExtents.x, 10, tolerance);
  EXPECT_NEAR(model_.minExtents.y, 0, tolerance);
  EXPECT_NEAR(model_.maxExtents.y, 20 + 2 * r, tolerance);
  EXPECT_NEAR(model_.minExtents.z, 0, tolerance);
  EXPECT_NEAR(model_.maxExtents.z, 0, tolerance);
}

// n blocks placing the next twice, the first placed once: 2^n - 1
// placements. Up to the limit they are counted; past it the count stops at
// the instance that passes it, the deepest one: in block n - 21, its
// second instance, where 2 (2^20 - 1) placements pass 2^20.
TEST_F(ModelTest, PlacementsPastTheLimitNameTheInstanceThatPassesIt) {
  static_assert(BLOCK_PLACEMENT_LIMIT == 1 << 20, "the cases count on a limit of 2^20");
  struct Case {
    int blocks;
    long long count;
    int owner;  // the block holding the instance named; -1 for none
  };
  const Case cases[] = {{20, (1 << 20) - 1, -1}, {21, (1 << 20) + 1, 0}, {24, (1 << 20) + 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.blocks);
    model m;
    modelInit(&m);
    doublingChain(&m, c.blocks);
    modelAddInstance(&m, nullptr, modelFindBlock(&m, "B0"), nullptr, nullptr, nullptr, nullptr);
    blockPlacements found = blockPlacementsCount(&m);
    EXPECT_EQ(found.count, c.count);
    if (c.owner < 0) {
      EXPECT_EQ(found.instance, nullptr);
    } else {
      EXPECT_EQ(found.instance, instanceEntity(modelFindBlock(&m, blockName(c.owner).c_str()), 1));
    }
    modelFree(&m);
  }
}

// The model of 24 levels in a preparation file is refused at the
// line of the instance that passes the limit, before anything walks it.
TEST_F(ModelTest, APreparationFileExpandingPastTheLimitIsRefusedAtItsLine) {
  doublingChain(&model_, 24);
  modelAddInstance(&model_, nullptr, modelFindBlock(&model_, "B0"), nullptr, nullptr, nullptr,
                   nullptr);
  char pattern[] = "/tmp/qvplacementsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/nested.prep";
  ASSERT_EQ(modelWriteAscii(file.c_str(), &model_, nullptr, 0), 1);

  model read;
  modelInit(&read);
  EXPECT_EQ(modelReadAscii(file.c_str(), &read, 0, nullptr, 0), 0);
  modelFree(&read);
  const std::string reason =
      messageFormat("qvmsg", 6540, file.c_str(), static_cast<int>(BLOCK_PLACEMENT_LIMIT), "B4", "B3");
  EXPECT_NE(std::string(parseErrorText()).find(reason), std::string::npos) << parseErrorText();

  // The line named is the second "Instance:" of the block B3 (whose name
  // line has one tab; the instances' block lines have more).
  FILE *f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  const std::string text = contentsOf(f);
  std::fclose(f);
  std::size_t at = text.find("\n\tBlock: B3\n");
  ASSERT_NE(at, std::string::npos);
  for (int k = 0; k < 2; ++k) at = text.find("Instance:", at + 1);
  ASSERT_NE(at, std::string::npos);
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
  EXPECT_EQ(parseErrorLine(), line);
  std::system(("rm -rf " + std::string(pattern)).c_str());
}
