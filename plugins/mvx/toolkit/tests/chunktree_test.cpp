/*
 * Checks how nested chunks become a tree of nodes, and how such trees are searched, extended and
 * copied. The MvxTreeTest cases build a file from Bytes, read it through load and walk the result
 * by children and next or with the search functions. They cover where sub-chunks start after a
 * parent's own data, what happens to bad lengths, and the 0x80F0 nodes that give keyframe nodes
 * their parent's name. The MvxChunks cases need no file. The error list outlives a single read, so
 * cases that read in a loop clear it each time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mvxfiletest.h"
#include "mvxtoolkit.h"

namespace {

// Lists direct children only, in list order; a node without children gives an empty vector.
std::vector<int> childTags(const MvxChunk *node) {
  std::vector<int> tags;
  for (const MvxChunk *child = node->children; child; child = child->next) tags.push_back(child->tag);
  return tags;
}

// The name with its terminator stands before the children, so the reader has to measure the string
// to find the first of them.
Bytes namedObject(const char *name, std::vector<Bytes> children) {
  return chunk(0x4000, Bytes().str(name), children);
}

// The parent is given by the id that its node stores in 0xB030; 0xFFFF stands for no parent.
Bytes nodeHeader(const char *name, int parent) {
  return chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(uint16_t(parent)));
}

class MvxTreeTest : public MvxFileTest {
protected:
  MvxChunk *load(const Bytes &file) { return read(file, "mvxtree"); }
};

} // namespace

TEST_F(MvxTreeTest, MeshFileExpandsWithOwnDataSkipped) {
  Bytes mesh = chunk(0x4100, Bytes(), {chunk(0x4110, Bytes().u16(1).f32(1).f32(2).f32(3)),
                                       chunk(0x4120, Bytes().u16(1).u16(0).u16(0).u16(0).u16(0),
                                             {chunk(0x4130, Bytes().str("mat").u16(1).u16(0))})});
  Bytes file = chunk(0x4D4D, Bytes(), {chunk(0x0002, Bytes().u32(3)),
                                       chunk(0x3D3D, Bytes(), {chunk(0x0100, Bytes().f32(1)),
                                                               namedObject("box", {mesh})})});
  MvxChunk *root = load(file);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
  EXPECT_EQ(root->tag, 0x4D4D);
  EXPECT_EQ(childTags(root), (std::vector<int>{0x0002, 0x3D3D}));
  MvxChunk *faces = SearchChunkMvx(root, 0x4120);
  ASSERT_NE(faces, nullptr);
  // The count and one face take 2 + 8 bytes, so the child starts 16 bytes into the chunk, header
  // included.
  EXPECT_EQ(childTags(faces), std::vector<int>{0x4130}); // found after the 8-byte faces
  EXPECT_EQ(SearchChunkMvx(root, 0x4000)->children->tag, 0x4100); // after the name
  EXPECT_EQ(SearchSiblingMvx(root->children, 0x3D3D), root->children->next);
  // The search runs forward from the node it is given, so an earlier sibling is not found.
  EXPECT_EQ(SearchSiblingMvx(root->children->next, 0x0002), nullptr);

  auto *version = static_cast<uint32_t *>(LoadChunkDataMvx(root->children));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(*version, 3u);
  // The same pointer comes back, so a record already handed out stays valid when the chunk is
  // loaded again.
  EXPECT_EQ(LoadChunkDataMvx(root->children), version); // read once
}

// Children join their parent in file order, however many there are.
TEST_F(MvxTreeTest, ManyChildrenKeepTheirFileOrder) {
  const int tags[] = {0x0002, 0x3D3D, 0x0100};
  std::vector<Bytes> sections;
  std::vector<int> expected;
  for (int i = 0; i < 3000; ++i) {
    const int tag = tags[i % 3];
    sections.push_back(tag == 0x3D3D ? chunk(tag, Bytes()) : chunk(tag, Bytes().u32(uint32_t(i))));
    expected.push_back(tag);
  }
  MvxChunk *root = load(chunk(0x4D4D, Bytes(), sections));
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
  EXPECT_EQ(childTags(root), expected);
  long position = 0;
  for (const MvxChunk *child = root->children; child; child = child->next) {
    // Tags repeat every three chunks and would not show two chunks of the same tag swapped; rising
    // file positions do.
    EXPECT_GT(child->position, position);
    position = child->position;
  }
}

// The child is well formed, yet nothing below a root of unknown tag is read, and this is no error.
TEST_F(MvxTreeTest, UnknownRootGivesBareRoot) {
  MvxChunk *root = load(chunk(0x1234, Bytes(), {chunk(0x0002, Bytes().u32(3))}));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->tag, 0x1234);
  EXPECT_EQ(root->children, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

// Each case must record code 4 first. The face count is refused while the tree is read, without
// loading data, since sub-chunks start only after the faces: 60000 of them would need 480000 bytes
// in a chunk of 8.
TEST_F(MvxTreeTest, CorruptLengthsAreRefused) {
  struct Case { const char *name; Bytes file; } cases[] = {
      // a child claims more bytes than its parent holds
      {"child past parent", Bytes().u16(0x4D4D).u32(18).u16(0x3D3D).u32(1000).u32(0).u32(0)},
      // a child length below its own header
      {"child shorter than header", Bytes().u16(0x4D4D).u32(12).u16(0x3D3D).u32(2)},
      // the root claims more than the file
      {"root past file", Bytes().u16(0x4D4D).u32(100000).u16(0x0002).u32(10).u32(3)},
      // a face count running past the chunk
      {"face count", chunk(0x4D4D, Bytes(), {chunk(0x4120, Bytes().u16(60000))})},
  };
  for (Case &c : cases) {
    ClearErrListMvx();
    load(c.file);
    EXPECT_TRUE(ErrorPendingMvx()) << c.name;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, 4) << c.name;
  }
}

// The file is only a 6-byte header, so the size is cut to 6 whether or not reading goes on after
// errors.
TEST_F(MvxTreeTest, RootClaimingMoreThanTheFileIsCutToIt) {
  for (int flag : {0, 1}) {
    ClearErrListMvx();
    SetContinueAfterErrorsMvx(flag);
    MvxChunk *root = load(Bytes().u16(0x3434).u32(0x96303434u)); // unknown tag, 2.5 GB claimed
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->size, 6u) << flag;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, 4) << flag;
    EXPECT_EQ(LoadChunkDataMvx(root), nullptr) << flag; // nothing past the header to read
  }
}

// Unlike in the ordinary sections above, a bad length here records no error. The length of 0x8001
// is its own header, the bad header and a 10-byte chunk, 22 in all; reading resumes 6 bytes on, at
// 0x8004.
TEST_F(MvxTreeTest, ExtendedDataDropsChunksPastItsEnd) {
  Bytes extended;
  extended.u16(0x8001).u32(6 + 6 + 6 + 4);
  extended.u16(0x8003).u32(40);           // runs past 0x8001's end: not attached
  extended.u16(0x8004).u32(10).u32(7);    // read right after the bad header
  Bytes file = chunk(0x4D4D, Bytes(), {extended});
  MvxChunk *root = load(file);
  MvxChunk *section = SearchChunkMvx(root, 0x8001);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(childTags(section), std::vector<int>{0x8004});
  EXPECT_FALSE(ErrorPendingMvx());
}

// The foreign 0x0002 ends the section, so the valid 0x8003 behind it is lost as well. The root
// goes on after the section's stated end and finds its own 0x0002.
TEST_F(MvxTreeTest, ExtendedDataStopsAtForeignTag) {
  Bytes extended = chunk(0x8001, Bytes(), {chunk(0x8002, Bytes().u32(1)), chunk(0x0002, Bytes().u32(1)),
                                           chunk(0x8003, Bytes().u32(1))});
  MvxChunk *root = load(chunk(0x4D4D, Bytes(), {extended, chunk(0x0002, Bytes().u32(5))}));
  EXPECT_EQ(childTags(SearchChunkMvx(root, 0x8001)), std::vector<int>{0x8002});
  EXPECT_EQ(childTags(root), (std::vector<int>{0x8001, 0x0002}));
}

TEST_F(MvxTreeTest, KeyframeParentNames) {
  Bytes keyframes = chunk(0xB000, Bytes(), {
      chunk(0xB002, Bytes(), {chunk(0xB030, Bytes().u16(0)), nodeHeader("base", 0xFFFF),
                              chunk(0xB011, Bytes().str("one"))}),
      chunk(0xB002, Bytes(), {chunk(0xB030, Bytes().u16(1)), nodeHeader("arm", 0)}),
      chunk(0xB003, Bytes(), {chunk(0xB030, Bytes().u16(2)), nodeHeader("cam", 1)}),
  });
  MvxChunk *root = load(chunk(0x4D4D, Bytes(), {keyframes}));
  ASSERT_FALSE(ErrorPendingMvx());
  MvxChunk *section = SearchChunkMvx(root, 0xB000);
  MvxChunk *base = section->children, *arm = base->next, *cam = arm->next;
  EXPECT_EQ(SearchChunkMvx(base, 0x80F0), nullptr);
  MvxChunk *armParent = SearchChunkMvx(arm, 0x80F0);
  ASSERT_NE(armParent, nullptr);
  // The parent's 0xB011 name is joined to its node name with a dot.
  EXPECT_STREQ(static_cast<char *>(armParent->data), "base.one");
  // This node was made in memory and has no bytes in the file; copying treats such data
  // differently from data read from a file.
  EXPECT_EQ(armParent->stream, MVX_NO_STREAM);
  MvxChunk *camParent = SearchChunkMvx(cam, 0x80F0);
  ASSERT_NE(camParent, nullptr);
  EXPECT_STREQ(static_cast<char *>(camParent->data), "arm");
}

// The first node has no 0xB030, so parent 0 is resolved by place in the list, where "first" is
// number 0.
TEST_F(MvxTreeTest, MissingIdsRenumberInListOrder) {
  Bytes keyframes = chunk(0xB000, Bytes(), {
      chunk(0xB002, Bytes(), {nodeHeader("first", 0xFFFF)}),
      chunk(0xB005, Bytes(), {chunk(0xB030, Bytes().u16(7)), nodeHeader("lamp", 0)}),
  });
  MvxChunk *root = load(chunk(0x4D4D, Bytes(), {keyframes}));
  MvxChunk *lampParent = SearchChunkMvx(SearchChunkMvx(root, 0xB005), 0x80F0);
  ASSERT_NE(lampParent, nullptr);
  EXPECT_STREQ(static_cast<char *>(lampParent->data), "first");
}

// Of nodes that share an id, the first in the file is the parent, wherever
// the child stands.
TEST_F(MvxTreeTest, ParentIsTheFirstNodeOfItsId) {
  // The child stands before both candidates, so its parent can be settled only once the later
  // nodes are known.
  Bytes keyframes = chunk(0xB000, Bytes(), {
      chunk(0xB002, Bytes(), {chunk(0xB030, Bytes().u16(3)), nodeHeader("child", 5)}),
      chunk(0xB002, Bytes(), {chunk(0xB030, Bytes().u16(5)), nodeHeader("first", 0xFFFF)}),
      chunk(0xB002, Bytes(), {chunk(0xB030, Bytes().u16(5)), nodeHeader("second", 0xFFFF)}),
  });
  MvxChunk *root = load(chunk(0x4D4D, Bytes(), {keyframes}));
  ASSERT_FALSE(ErrorPendingMvx());
  MvxChunk *childParent = SearchChunkMvx(SearchChunkMvx(root, 0xB000)->children, 0x80F0);
  ASSERT_NE(childParent, nullptr);
  EXPECT_STREQ(static_cast<char *>(childParent->data), "first");
}

TEST(MvxChunks, InsertKeepsCanonicalOrder) {
  MvxChunk *parent = NewChunkMvx(0x4D4D);
  for (int tag : {0x3D3D, 0x80F0, 0x0002, 0xB000, 0x2D2D, 0x1234}) InsertChunkMvx(parent, NewChunkMvx(tag));
  // The order is neither that of insertion nor numeric: 0x2D2D went in fifth and comes out first,
  // ahead of 0x0002.
  EXPECT_EQ(childTags(parent), (std::vector<int>{0x2D2D, 0x0002, 0x3D3D, 0xB000, 0x80F0, 0x1234}));
  FreeChunkTreeMvx(parent);
}

// Data made in memory is duplicated, so both trees own one. Data of a file-backed node moves to
// the copy instead.
TEST(MvxChunks, CopyOwnsInMemoryDataAndTakesFileData) {
  MvxChunk *parent = NewChunkMvx(0xB010);
  MvxChunk *name = NewChunkMvx(0x80F0);
  name->data = strdup("parent");
  InsertChunkMvx(parent, name);
  MvxChunk *fileBacked = NewChunkMvx(0x0002);
  // Any stream other than MVX_NO_STREAM marks the data as read from a file; no stream has to be
  // open for this.
  fileBacked->stream = 0;
  fileBacked->data = calloc(1, sizeof(MvxRawData));
  InsertChunkMvx(parent, fileBacked);
  // Kept aside because copying clears the pointer in the source node.
  void *fileData = fileBacked->data;

  MvxChunk *copy = CopyChunkTreeMvx(parent);
  ASSERT_NE(copy, nullptr);
  MvxChunk *copiedName = SearchChunkMvx(copy, 0x80F0);
  EXPECT_STREQ(static_cast<char *>(copiedName->data), "parent");
  EXPECT_NE(copiedName->data, name->data);
  EXPECT_EQ(SearchChunkMvx(copy, 0x0002)->data, fileData);
  // With the source pointer null, freeing both trees releases the moved data once.
  EXPECT_EQ(fileBacked->data, nullptr);
  FreeChunkTreeMvx(parent);
  FreeChunkTreeMvx(copy);
}

TEST(MvxChunks, NullArguments) {
  ClearErrListMvx();
  CreateDatabaseMvx(nullptr, nullptr);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 2);
  // Leaves no error behind for the tests that run after this one.
  ClearErrListMvx();
}
