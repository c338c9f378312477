/*
 * Checks the typed records that LoadChunkDataMvx builds from the bytes of single chunks: mesh
 * arrays, keyframe tracks, view entries and node headers. A case composes chunks with Bytes and
 * chunk, has load wrap them in a 0x4D4D root and read them as a file, then loads the data of the
 * nodes it wants and compares fields. Reading the tree and loading data are separate steps, so a
 * chunk can join the tree cleanly and still fail when its data is loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxtoolkit.h"

namespace {

// The load helper returns only the first chunk; a case reaches the others through next.
class MvxDataTest : public MvxFileTest {
protected:
  // Reads a mesh file holding the given chunks and returns the first one.
  MvxChunk *load(const std::vector<Bytes> &chunks) { return read(chunk(0x4D4D, Bytes(), chunks), "mvxdata")->children; }
};

} // namespace

TEST_F(MvxDataTest, MeshArrays) {
  MvxChunk *mesh = load({chunk(0x4100, Bytes(), {
      chunk(0x4110, Bytes().u16(2).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6)),
      chunk(0x4140, Bytes().u16(1).f32(0.25f).f32(0.75f)),
      chunk(0x4120, Bytes().u16(1).u16(0).u16(1).u16(1).u16(7),
            {chunk(0x4130, Bytes().str("brick").u16(1).u16(0)), chunk(0x4150, Bytes().u32(5))}),
  })});
  ASSERT_FALSE(ErrorPendingMvx());
  auto *vertices = static_cast<MvxVertexList *>(LoadChunkDataMvx(SearchChunkMvx(mesh, 0x4110)));
  ASSERT_EQ(vertices->count, 2);
  EXPECT_EQ(vertices->points[1][2], 6.0f);
  auto *uv = static_cast<MvxTexVertList *>(LoadChunkDataMvx(SearchChunkMvx(mesh, 0x4140)));
  EXPECT_EQ(uv->uv[0][1], 0.75f);
  auto *faces = static_cast<MvxFaceList *>(LoadChunkDataMvx(SearchChunkMvx(mesh, 0x4120)));
  ASSERT_EQ(faces->count, 1);
  // The fourth word of a face follows its three vertex indices.
  EXPECT_EQ(faces->faces[0][3], 7);
  auto *group = static_cast<MvxMaterialFaces *>(LoadChunkDataMvx(SearchChunkMvx(mesh, 0x4130)));
  EXPECT_STREQ(group->material, "brick");
  EXPECT_EQ(group->count, 1);
  auto *smoothing = static_cast<MvxSmoothing *>(LoadChunkDataMvx(SearchChunkMvx(mesh, 0x4150)));
  ASSERT_EQ(smoothing->count, 1u);
  EXPECT_EQ(smoothing->masks[0], 5u);
  // release and read again
  MvxChunk *vertexChunk = SearchChunkMvx(mesh, 0x4110);
  // Releasing drops only the record: the node stays in the tree, and the next load builds the data
  // again.
  ReleaseChunkDataMvx(vertexChunk);
  EXPECT_EQ(vertexChunk->data, nullptr);
  EXPECT_EQ(static_cast<MvxVertexList *>(LoadChunkDataMvx(vertexChunk))->points[0][0], 1.0f);
}

// A count of zero gives a record with count 0, while a chunk with no known layout gives null.
TEST_F(MvxDataTest, EmptyListsAndShortChunks) {
  MvxChunk *faces = load({chunk(0x4120, Bytes().u16(0), {chunk(0x4150, Bytes())}), chunk(0x1234, Bytes())});
  ASSERT_FALSE(ErrorPendingMvx());
  EXPECT_EQ(faces->children->tag, 0x4150); // sub-chunks right after the count
  EXPECT_EQ(static_cast<MvxFaceList *>(LoadChunkDataMvx(faces))->count, 0);
  EXPECT_EQ(static_cast<MvxSmoothing *>(LoadChunkDataMvx(faces->children))->count, 0u);
  EXPECT_EQ(LoadChunkDataMvx(faces->next), nullptr); // no layout, length 6
}

// The first case claims 40000 points of 12 bytes, 480000 in all, but holds one. The key count
// 0x7fffffff would overflow a 32-bit product with even the smallest key head of 6 bytes.
TEST_F(MvxDataTest, CountsPastTheChunkAreRefused) {
  struct Case { const char *name; Bytes chunkBytes; } cases[] = {
      {"vertices", chunk(0x4110, Bytes().u16(40000).f32(1).f32(2).f32(3))},
      {"material faces", chunk(0x4130, Bytes().str("m").u16(50000).u16(1))},
      {"track keys", chunk(0xB020, Bytes().u16(0).u32(0).u32(0).u32(0x7fffffff).u32(0).u16(0))},
  };
  for (Case &c : cases) {
    ClearErrListMvx();
    MvxChunk *node = load({c.chunkBytes});
    // The tree itself reads without error; the counts are refused only by the load below.
    ASSERT_FALSE(ErrorPendingMvx()) << c.name;
    LoadChunkDataMvx(node);
    EXPECT_EQ(ReturnErrorListMvx()[0].code, 4) << c.name;
  }
}

TEST_F(MvxDataTest, KeyHeadsCarryTheSplineValuesTheirFlagsName) {
  Bytes track;
  track.u16(3).u32(0).u32(0).u32(2);
  track.u32(0).u16(0).f32(1).f32(2).f32(3);                                   // 6-byte head
  // 0x1F has five bits set, so five floats follow the frame and the flags: 4 + 2 + 5 * 4 = 26
  // bytes. The key's own three values come after them.
  track.u32(10).u16(0x1F).f32(.1f).f32(.2f).f32(.3f).f32(.4f).f32(.5f).f32(7).f32(8).f32(9); // 26-byte head
  MvxChunk *node = load({chunk(0xB020, track), chunk(0xB026, Bytes().u16(0).u32(0).u32(0).u32(1).u32(4).u16(0).str("box"))});
  auto *position = static_cast<MvxTrack *>(LoadChunkDataMvx(node));
  ASSERT_EQ(position->keyCount, 2u);
  EXPECT_EQ(position->flags, 3);
  // A spline value whose flag is not set reads as 0.
  EXPECT_EQ(position->keys[0].spline[0], 0.0f);
  EXPECT_EQ(position->values[2], 3.0f);
  EXPECT_EQ(position->keys[1].frame, 10);
  EXPECT_EQ(position->keys[1].spline[4], 0.5f);
  // Values lie flat, three to a key: index 5 is key 1, component 2.
  EXPECT_EQ(position->values[5], 9.0f);
  auto *morph = static_cast<MvxTrack *>(LoadChunkDataMvx(node->next));
  ASSERT_EQ(morph->keyCount, 1u);
  EXPECT_STREQ(morph->morphNames[0], "box");
  EXPECT_FALSE(ErrorPendingMvx());

  // Copying hands data read from a file over to the copy, so position and morph belong to the copy
  // from here on and end with it.
  MvxChunk *copy = CopyChunkTreeMvx(node);
  EXPECT_EQ(static_cast<MvxTrack *>(copy->data)->values[5], 9.0f);
  FreeChunkTreeMvx(copy);
}

TEST_F(MvxDataTest, ViewEntryAndNodeHeader) {
  Bytes entry;
  for (int v : {1, 2, 3, 4, 5, 6, 18}) entry.u16(v);
  // The camera field is 11 bytes: three letters, the terminator and seven bytes of filler that
  // must not show in the name.
  entry.f32(0.5f).f32(1).f32(2).f32(3).f32(20).f32(30).raw("cam").u8(0).raw("xxxxxxx");
  MvxChunk *layout = load({chunk(0x7001, Bytes().u16(0).u16(1).u16(0).u16(0).u16(0).u16(0).u16(0),
                                 {chunk(0x7011, entry)}),
                           chunk(0xB010, Bytes().str("node").u16(1).u16(2).u16(0xFFFF))});
  ASSERT_FALSE(ErrorPendingMvx());
  EXPECT_EQ(static_cast<uint16_t *>(LoadChunkDataMvx(layout))[1], 1);
  auto *view = static_cast<MvxViewEntry *>(LoadChunkDataMvx(layout->children));
  EXPECT_EQ(view->values[6], 18);
  EXPECT_EQ(view->verticalAngle, 30.0f);
  EXPECT_STREQ(view->camera, "cam");
  auto *header = static_cast<MvxNodeHeader *>(LoadChunkDataMvx(layout->next));
  EXPECT_STREQ(header->name, "node");
  EXPECT_EQ(header->flags2, 2);
  EXPECT_EQ(header->parent, -1);
  EXPECT_FALSE(ErrorPendingMvx());
}
