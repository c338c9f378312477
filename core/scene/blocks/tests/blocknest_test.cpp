// Blocks that place each other: containment, cycles and the nesting limit,
// on models whose naive walks take exponential or quadratic time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "modelapi.h"
#include "parse_error.h"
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
