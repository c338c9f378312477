// Files as written by other tools or damaged on the way: over-long names,
// bad chunk lengths and truncation are read without a crash, with the
// errors listed and as much of the scene as can be trusted.
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxlight.h"
#include "mvxmaterial.h"
#include "mvxmesh.h"

namespace {

class MvxDamagedTest : public MvxFileTest {};

// A mesh of n vertices in a row and n - 2 faces, all of one material.
Bytes strip(int n, const char *material) {
  Bytes vertices, faces, group;
  vertices.u16(n);
  for (int i = 0; i < n; i++) vertices.f32(float(i)).f32(float(i % 2)).f32(0);
  faces.u16(n - 2);
  group.str(material).u16(n - 2);
  for (int i = 0; i < n - 2; i++) {
    faces.u16(i).u16(i + 1).u16(i + 2).u16(0);
    group.u16(i);
  }
  return chunk(0x4100, Bytes(), {chunk(0x4110, vertices), chunk(0x4120, faces, {chunk(0x4130, group)})});
}

Bytes material(const char *name) {
  return chunk(0xAFFF, Bytes(), {chunk(0xA000, Bytes().str(name)),
                                  chunk(0xA020, Bytes(), {chunk(0x0011, Bytes().u8(0).u8(255).u8(0))})});
}

Bytes longNamesFile() {
  return chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      material("DefaultMaterial_0"),
      chunk(0x4000, Bytes().str("floor_floor_1"), {strip(4, "DefaultMaterial_0")}),
      chunk(0x4000, Bytes().str("ceiling_ceiling_2"), {strip(6, "DefaultMaterial_0")}),
      chunk(0x4000, Bytes().str("lamp"), {chunk(0x4600, Bytes().f32(0).f32(0).f32(3))})})});
}

// Every record getter over the database: none may crash on what is left.
void readEverything(MvxDatabase *db) {
  for (int i = 0, n = GetMeshCountMvx(db); i < n; i++) {
    MvxMeshObject *mesh = nullptr;
    GetMeshByIndexMvx(db, i, &mesh);
    RelMeshObjMvx(&mesh);
  }
  for (int i = 0, n = GetMaterialCountMvx(db); i < n; i++) {
    MvxMaterial *record = nullptr;
    GetMaterialByIndexMvx(db, i, &record);
    ReleaseMaterialMvx(&record);
  }
  for (int i = 0, n = GetOmnilightCountMvx(db); i < n; i++) {
    MvxLight *light = nullptr;
    GetOmnilightByIndexMvx(db, i, &light);
    ReleaseLightMvx(&light);
  }
}

} // namespace

TEST_F(MvxDamagedTest, OverLongNamesAreCutAndTheirMeshesKept) {
  SetContinueAfterErrorsMvx(1); // as the importer sets it by default
  read(longNamesFile());
  ASSERT_EQ(GetMeshCountMvx(db), 2);
  struct Case { const char *name; int vertices; int faces; } cases[] = {{"floor_floo", 4, 2}, {"ceiling_ce", 6, 4}};
  for (int i = 0; i < 2; i++) {
    const Case &c = cases[i];
    MvxMeshObject *mesh = nullptr;
    GetMeshByIndexMvx(db, i, &mesh);
    ASSERT_NE(mesh, nullptr) << c.name;
    EXPECT_STREQ(mesh->name, c.name);
    ASSERT_EQ(mesh->vertexCount, c.vertices) << c.name;
    EXPECT_EQ(mesh->vertices[c.vertices - 1][0], float(c.vertices - 1)) << c.name;
    ASSERT_EQ(mesh->faceCount, c.faces) << c.name;
    EXPECT_EQ(mesh->faces[c.faces - 1][2], c.vertices - 1) << c.name;
    ASSERT_EQ(mesh->groupCount, 1) << c.name;
    EXPECT_STREQ(mesh->groups[0].name, "DefaultMaterial_") << c.name;
    EXPECT_EQ(mesh->groups[0].faceCount, c.faces) << c.name;
    RelMeshObjMvx(&mesh);
  }
  ASSERT_EQ(GetMaterialCountMvx(db), 1);
  MvxMaterial *record = nullptr;
  GetMaterialByIndexMvx(db, 0, &record);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, "DefaultMaterial_"); // the groups find it under the same cut name
  EXPECT_EQ(record->diffuse[1], 1.0f);
  ReleaseMaterialMvx(&record);
  EXPECT_EQ(GetOmnilightCountMvx(db), 1); // what follows the long names is read too

  // A cut name is noted for the user, not recorded as an error.
  EXPECT_TRUE(errorCodes().empty()) << testing::PrintToString(errorCodes());
  EXPECT_GT(CutNameCountMvx(), 0);
}

TEST_F(MvxDamagedTest, WithoutTheContinueFlagLongNamesAreReadAllTheSame) {
  read(longNamesFile());
  EXPECT_TRUE(errorCodes().empty()) << testing::PrintToString(errorCodes());
  EXPECT_GT(CutNameCountMvx(), 0);
  readEverything(db);
}

TEST_F(MvxDamagedTest, BadLengthsAreListedAndTheRestIsSafe) {
  Bytes box = chunk(0x4000, Bytes().str("box"), {strip(4, "m")});
  Bytes whole = chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {box, chunk(0x4000, Bytes().str("two"), {strip(5, "m")})})});
  Bytes truncated;
  truncated.data.assign(whole.data.begin(), whole.data.end() - 30); // cut inside the second mesh
  Bytes zeroLength = chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {box, Bytes().u16(0x4000).u32(0), box})});
  Bytes overrun = chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      box, chunk(0x4000, Bytes().str("bad"), {Bytes().u16(0x4100).u32(500).u16(0x4110).u32(8).u16(0)})})});
  struct Case { const char *name; const Bytes &file; int meshes; } cases[] = {
      {"truncated", truncated, 0}, // the mesh data now runs past the file: refused whole
      {"zero length", zeroLength, 1}, {"child past its parent", overrun, 1}};
  for (int flag : {1, 0}) {
    for (const Case &c : cases) {
      ClearErrListMvx();
      SetContinueAfterErrorsMvx(flag);
      read(c.file);
      std::vector<int> codes = errorCodes();
      ASSERT_FALSE(codes.empty()) << c.name << " flag " << flag;
      EXPECT_EQ(codes[0], 4) << c.name << " flag " << flag;
      if (flag) {
        EXPECT_EQ(GetMeshCountMvx(db), c.meshes) << c.name; // what came before the damage
        readEverything(db);
      } else {
        EXPECT_EQ(codes.back(), 14) << c.name;
      }
    }
  }
}

TEST_F(MvxDamagedTest, MapNamesReadAsTwelveCharacters) {
  struct Case { const char *stored; const char *kept; bool cut; } cases[] = {
      {"brick.jpg", "brick.jpg", false},
      {"brickwal.jpg", "brickwal.jpg", false},       // 12: the longest that fits
      {"brickwall.jpg", "brickwall.jp", true},       // 13
      {"a_very_long_texture_name.jpeg", "a_very_long_", true}};
  for (const Case &c : cases) {
    ClearErrListMvx();
    SetContinueAfterErrorsMvx(1);
    Bytes map = chunk(0xA200, Bytes(), {chunk(0x0030, Bytes().u16(50)),
                                        chunk(0xA300, Bytes().str(c.stored), {chunk(0xA351, Bytes().u16(0x1234))}),
                                        chunk(0xA351, Bytes().u16(0x11)), chunk(0xA354, Bytes().f32(4))});
    MvxChunk *root = read(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {chunk(0xAFFF, Bytes(), {
        chunk(0xA000, Bytes().str("m")), map, chunk(0xA100, Bytes().u16(2))})})}));
    MvxChunk *name = SearchChunkMvx(root, 0xA300);
    ASSERT_NE(name, nullptr) << c.stored;
    ASSERT_NE(name->children, nullptr) << c.stored; // found after the name's own terminator
    EXPECT_EQ(name->children->tag, 0xA351) << c.stored;
    EXPECT_STREQ(static_cast<const char *>(LoadChunkDataMvx(name)), c.kept);
    MvxMaterial *record = nullptr;
    GetMaterialByIndexMvx(db, 0, &record);
    ASSERT_NE(record, nullptr) << c.stored;
    EXPECT_STREQ(record->maps[0].file, c.kept);
    EXPECT_EQ(record->maps[0].tiling, 2) << c.stored; // the map's chunks after the name
    EXPECT_EQ(record->maps[0].scale[0], 4.0f) << c.stored;
    EXPECT_EQ(record->shading, 2) << c.stored;
    ReleaseMaterialMvx(&record);
    EXPECT_TRUE(errorCodes().empty()) << c.stored;
    EXPECT_EQ(CutNameCountMvx() > 0, c.cut) << c.stored;
  }
}
