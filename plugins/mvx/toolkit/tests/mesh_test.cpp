/*
 * Checks three readers of scene data: meshes by index, cameras by name and the viewport layout.
 * The input is built from nested chunks and read into the fixture's db, and each getter then fills
 * a record that the test releases. Meshes own their vertices, faces and groups apart from the
 * database, so the same mesh can be read twice. For viewports the tests settle which section and
 * which entry of the layout is used, and when defaults or a null pointer result.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxmesh.h"

namespace {

class MvxMeshTest : public MvxFileTest {
protected:
  void load(const Bytes &file) {
    read(file, "mvxmesh");
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

// Makes one face over three vertices. With groups set, the face list also gets a material group
// "red" holding face 0, and a smoothing chunk with one 32-bit mask for the single face.
Bytes triangle(bool groups) {
  std::vector<Bytes> faceChildren;
  if (groups) faceChildren = {chunk(0x4130, Bytes().str("red").u16(1).u16(0)), chunk(0x4150, Bytes().u32(9))};
  return chunk(0x4100, Bytes(), {
      chunk(0x4110, Bytes().u16(3).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0)),
      chunk(0x4120, Bytes().u16(1).u16(0).u16(1).u16(2).u16(7), faceChildren)});
}

} // namespace

TEST_F(MvxMeshTest, MeshesCountedAndFilledInListOrder) {
  // The light comes first, so mesh index 0 is the second object, and three objects give a mesh
  // count of 2.
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      chunk(0x4000, Bytes().str("lamp"), {chunk(0x4600, Bytes().f32(0).f32(0).f32(0))}),
      chunk(0x4000, Bytes().str("plain"), {triangle(false)}),
      chunk(0x4000, Bytes().str("painted"), {chunk(0x4012, Bytes()), triangle(true)})})}));
  EXPECT_EQ(GetMeshCountMvx(db), 2);
  MvxMeshObject *mesh = nullptr;
  GetMeshByIndexMvx(db, 0, &mesh);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name, "plain");
  EXPECT_EQ(mesh->groupCount, 0); // faces without material groups
  EXPECT_EQ(mesh->faceCount, 1);

  GetMeshByIndexMvx(db, 1, &mesh);
  EXPECT_STREQ(mesh->name, "painted");
  EXPECT_EQ(mesh->flags[3], 1); // 0x4012
  ASSERT_EQ(mesh->vertexCount, 3);
  // Vertex 2 is (0, 1, 0), so its y is 1.
  EXPECT_EQ(mesh->vertices[2][1], 1.0f);
  // A face is four words: the vertex numbers 0, 1 and 2, then the 7 checked here.
  EXPECT_EQ(mesh->faces[0][3], 7);
  ASSERT_EQ(mesh->groupCount, 1);
  EXPECT_STREQ(mesh->groups[0].name, "red");
  ASSERT_EQ(mesh->smoothingCount, 1u);
  EXPECT_EQ(mesh->smoothing[0], 9u);

  // the database still reads its own copy of the data
  MvxMeshObject *again = nullptr;
  GetMeshByIndexMvx(db, 1, &again);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->vertices[1][0], 1.0f);
  RelMeshObjMvx(&again);

  // Index 2 would be valid if the light were counted. As only two meshes exist, the pointer must
  // stay null.
  MvxMeshObject *untouched = nullptr;
  GetMeshByIndexMvx(db, 2, &untouched);
  EXPECT_EQ(untouched, nullptr);
  RelMeshObjMvx(&mesh);
  EXPECT_EQ(mesh, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxMeshTest, CameraByName) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      chunk(0x4000, Bytes().str("box"), {triangle(false)}),
      chunk(0x4000, Bytes().str("view"), {chunk(0x4700,
          Bytes().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(10).f32(48),
          {chunk(0x4710, Bytes()), chunk(0x4720, Bytes().f32(2).f32(500))})})})}));
  MvxCamera *camera = nullptr;
  GetCameraByNameMvx(db, "view", &camera);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->target[2], 6.0f);
  EXPECT_EQ(camera->roll, 10.0f);
  EXPECT_EQ(camera->fov, 50.0f); // 2400 / 48
  EXPECT_EQ(camera->optionFlag, 1);
  EXPECT_EQ(camera->ranges[1], 500.0f);
  EXPECT_FALSE(ErrorPendingMvx());
  ReleaseCameraMvx(&camera);

  // The name belongs to a mesh, so no camera is returned and code 8 is pushed. The pointer was
  // released above, so null shows that nothing new was made.
  GetCameraByNameMvx(db, "box", &camera);
  EXPECT_EQ(camera, nullptr);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 8);
}

#include "mvxviewport.h"

namespace {

Bytes viewEntry(int tag, int kind, float zoom) {
  // The camera name is followed by a zero byte and then by "zzz", because the name ends at the
  // zero. If the rest of the field were read too, the name would not compare equal to "camera1".
  Bytes entry;
  for (int v : {0, 0, 0, 0, 0, 0}) entry.u16(v);
  entry.u16(kind).f32(zoom).f32(1).f32(2).f32(3).f32(45).f32(60).raw("camera1").u8(0).raw("zzz");
  return chunk(tag, entry);
}

// The second word is the number of the current entry, counted from 0, so layout(1, ...) asks for
// the second one.
Bytes layout(int current, std::vector<Bytes> children) {
  return chunk(0x7001, Bytes().u16(0).u16(current).u16(0).u16(0).u16(0).u16(0).u16(0), children);
}

} // namespace

TEST_F(MvxMeshTest, ViewportKindsAndEntryChoice) {
  // Some stored kinds are translated: 0xFFFF becomes 8, 18 becomes 9 and 12 becomes 0, while 3
  // passes unchanged.
  struct Case { int stored; int kind; } cases[] = {{0xFFFF, 8}, {18, 9}, {12, 0}, {3, 3}};
  for (const Case &c : cases) {
    load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {layout(1, {
        viewEntry(0x7011, 1, 1.0f), chunk(0x7020, Bytes().u16(5).u16(6).u16(640).u16(480)),
        viewEntry(0x7011, c.stored, 2.0f)})})}));
    MvxViewport *view = nullptr;
    GetViewportMvx(db, &view);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewKind, c.kind) << c.stored;
    // The two entries differ in zoom, so 2 proves that the second was chosen. The size chunk
    // between them must not count as an entry.
    EXPECT_EQ(view->userZoom, 2.0f);
    EXPECT_EQ(view->width, 640);
    EXPECT_STREQ(view->camera, "camera1");
    ReleaseViewportMvx(&view);
  }
}

TEST_F(MvxMeshTest, ViewportLayoutOnlyFromKeyframesWhenPresent) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {layout(1, {
      viewEntry(0x7012, 2, 1.0f), viewEntry(0x7011, 3, 2.0f)})}), chunk(0xB000, Bytes())}));
  MvxViewport *view = nullptr;
  // A record is made beforehand, so the null afterwards shows that GetViewportMvx removes an
  // existing record when it finds no layout.
  InitViewportMvx(&view);
  GetViewportMvx(db, &view); // the keyframe section has no layout: the mesh data is not consulted
  EXPECT_EQ(view, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxMeshTest, ViewportIgnoresEntriesAfterTheLastOne) {
  // The 0x7012 tag marks the last entry, so the 0x7011 after it is ignored. If it were read, the
  // kind would be 3 and the zoom 2.
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {layout(1, {
      viewEntry(0x7012, 2, 1.0f), viewEntry(0x7011, 3, 2.0f)})})}));
  MvxViewport *view = nullptr;
  GetViewportMvx(db, &view);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewKind, 1); // no second entry: the defaults stand
  EXPECT_EQ(view->userZoom, 0.7395f);
  ReleaseViewportMvx(&view);
}

TEST_F(MvxMeshTest, RepeatedSmoothingChunkKeepsTheFirst) {
  // The masks 1 and 2 differ so that the kept chunk can be recognised. With one face, one mask is
  // a full set, and the count must not grow to 2.
  Bytes faces = chunk(0x4120, Bytes().u16(1).u16(0).u16(1).u16(2).u16(0),
                      {chunk(0x4150, Bytes().u32(1)), chunk(0x4150, Bytes().u32(2))});
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {chunk(0x4000, Bytes().str("box"), {chunk(0x4100, Bytes(), {
      chunk(0x4110, Bytes().u16(3).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0)), faces})})})}));
  MvxMeshObject *mesh = nullptr;
  GetMeshByIndexMvx(db, 0, &mesh);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->smoothingCount, 1u);
  EXPECT_EQ(mesh->smoothing[0], 1u);
  RelMeshObjMvx(&mesh); // the second chunk's masks stay with the copy and go with it
}
