/*
 * Checks that mesh, background and atmosphere settings come out of a parsed chunk tree with the
 * expected values, defaults and active choice. Most tests nest chunks into a small file, load it
 * through the fixture and ask for one record, which the getter creates when it is handed a null
 * pointer. The last two tests cover a file without the settings chunks and databases the getter
 * refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxsettings.h"

namespace {

class MvxSettingsTest : public MvxFileTest {
protected:
  // A failed assertion here ends load() alone, not the calling test, so the tests that read a
  // record's fields assert its pointer first.
  void load(const Bytes &file) {
    read(file, "mvxsettings");
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

Bytes colour(float r, float g, float b) { return chunk(0x0010, Bytes().f32(r).f32(g).f32(b)); }

} // namespace

TEST_F(MvxSettingsTest, MeshSettingsWithByteAmbient) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      chunk(0x0100, Bytes().f32(2.5f)), chunk(0x1420, Bytes().u16(1024)),
      chunk(0x2100, Bytes(), {chunk(0x0011, Bytes().u8(128).u8(64).u8(0))})})}));
  MvxMeshSet *set = nullptr;
  GetMeshSetMvx(db, &set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->masterScale, 2.5f);
  EXPECT_EQ(set->shadowMapSize, 1024);
  // No chunk in this file carries the value, so 3.0 is the default the getter fills in.
  EXPECT_EQ(set->shadowValue3, 3.0f);
  EXPECT_FLOAT_EQ(set->ambient[0], 0.5f); // 128 / 256
  EXPECT_FLOAT_EQ(set->ambient[1], 0.25f);
  ReleaseMeshSetMvx(&set);
  EXPECT_EQ(set, nullptr);
}

TEST_F(MvxSettingsTest, BackgroundKindsAndGammaColours) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      chunk(0x1100, Bytes().str("sky.gif")),
      chunk(0x1200, Bytes(), {colour(1, 0, 0), chunk(0x0013, Bytes().f32(0).f32(1).f32(0))}),
      chunk(0x1300, Bytes().f32(0.3f), {colour(1, 1, 1), colour(0.5f, 0.5f, 0.5f), colour(0, 0, 0)}),
      chunk(0x1201, Bytes()), chunk(0x1301, Bytes())})}));
  MvxBackground *background = nullptr;
  GetBackgroundMvx(db, &background);
  ASSERT_NE(background, nullptr);
  EXPECT_STREQ(background->bitmap, "sky.gif");
  EXPECT_EQ(background->solid[1], 1.0f); // the gamma child replaces the plain one
  EXPECT_EQ(background->gradientMidpoint, 0.3f);
  EXPECT_EQ(background->gradient[1][0], 0.5f);
  // Both empty marker chunks, 0x1201 and 0x1301, are in the file; the solid background is expected
  // to win.
  EXPECT_EQ(background->active, MVX_BG_SOLID);
  ReleaseBackgroundMvx(&background);
}

TEST_F(MvxSettingsTest, AtmosphereFogAndLayeredFlags) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x3D3D, Bytes(), {
      chunk(0x2200, Bytes().f32(1).f32(2).f32(3).f32(4), {colour(0.1f, 0.2f, 0.3f)}),
      chunk(0x2302, Bytes().f32(5).f32(6).f32(7).u32((1u << 20) | 3u)),
      chunk(0x2303, Bytes())})}));
  MvxAtmosphere *atmosphere = nullptr;
  GetAtmosphereMvx(db, &atmosphere);
  ASSERT_NE(atmosphere, nullptr);
  EXPECT_EQ(atmosphere->fogFarDensity, 4.0f);
  EXPECT_EQ(atmosphere->fogColour[2], 0.3f);
  EXPECT_EQ(atmosphere->fogBackground, 0); // no 0x2210 child
  EXPECT_EQ(atmosphere->layerDensity, 7.0f);
  EXPECT_EQ(atmosphere->layerFalloff, 1);  // bit 1 wins over bit 0
  // Set by bit 20 of the flags word at the end of chunk 0x2302.
  EXPECT_EQ(atmosphere->layerBackground, 1);
  EXPECT_EQ(atmosphere->cueFarPlane, 1000.0f);
  EXPECT_EQ(atmosphere->active, MVX_ATMO_LAYERED_FOG);
  ReleaseAtmosphereMvx(&atmosphere);
}

// With no 0x3D3D chunk in the file the getter has nothing to fill: the pointer stays null and no
// error is noted.
TEST_F(MvxSettingsTest, MissingMeshDataLeavesRecordUntouched) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x0002, Bytes().u32(3))}));
  MvxMeshSet *set = nullptr;
  GetMeshSetMvx(db, &set);
  EXPECT_EQ(set, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

// Three refusals in turn: a null database (2), a database without a root (5) and a root of the
// wrong kind (6). The list is cleared between them so that entry 0 belongs to the latest call.
TEST_F(MvxSettingsTest, DatabaseChecks) {
  MvxMeshSet *set = nullptr;
  GetMeshSetMvx(nullptr, &set);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 2);
  ClearErrListMvx();
  InitDatabaseMvx(&db);
  GetMeshSetMvx(db, &set);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 5);
  ClearErrListMvx();
  db->root = NewChunkMvx(0x3DAA);
  GetMeshSetMvx(db, &set);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 6);
  ClearErrListMvx();
  // The same root passes when the second argument is 1, so the refusal above depends on what the
  // caller accepts.
  EXPECT_EQ(CheckDatabaseMvx(db, 1), db->root);
  EXPECT_EQ(set, nullptr);
}
