#include <gtest/gtest.h>

#include <string>

#include "mvxfixture.h"
#include "mvxkeyframer.h"

namespace {

class MvxKeyframerTest : public ::testing::Test {
protected:
  MvxDatabase *db = nullptr;
  std::string path;
  void SetUp() override { ClearErrListMvx(); }
  void TearDown() override {
    ReleaseDatabaseMvx(&db);
    CloseAllFilesMvx();
    ClearErrListMvx();
    if (!path.empty()) std::remove(path.c_str());
  }
  void load(const Bytes &file) {
    path = writeTemp(file, "mvxkf");
    MvxStream *stream = OpenStreamMvx(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    InitDatabaseMvx(&db);
    CreateDatabaseMvx(stream, db);
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

Bytes node(int tag, const char *name) {
  return chunk(tag, Bytes(), {chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(0xFFFF))});
}

} // namespace

TEST_F(MvxKeyframerTest, NoSectionGivesDefaultsAndInsertsOne) {
  load(chunk(0x4D4D, Bytes(), {chunk(0x0002, Bytes().u32(3)), chunk(0x3D3D, Bytes())}));
  MvxKfSet *set = nullptr;
  GetKfSetMvx(db, &set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->length, 30);
  EXPECT_EQ(set->segmentFirst, 0);
  EXPECT_EQ(set->segmentLast, 30);
  EXPECT_EQ(set->currentFrame, 0);
  EXPECT_EQ(set->segmentInUse, 0);
  MvxChunk *section = SearchSiblingMvx(db->root->children, 0xB000);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section, db->root->children->next->next); // after the version and the mesh data
  EXPECT_EQ(GetCameraNodeCountMvx(db), 0);
  ReleaseKfsetMvx(&set);
  EXPECT_EQ(set, nullptr);
}

TEST_F(MvxKeyframerTest, SettingsAndNodeCounts) {
  Bytes header;
  header.u16(5).str("scene.mvx").u32(100);
  load(chunk(0x4D4D, Bytes(), {chunk(0xB000, Bytes(), {
      chunk(0xB00A, header), chunk(0xB008, Bytes().u32(10).u32(90)), chunk(0xB009, Bytes().u32(42)),
      node(0xB003, "cam"), node(0xB004, "cam"), node(0xB003, "cam2"), node(0xB002, "box"),
      node(0xB007, "spot"), node(0xB006, "spot")})}));
  MvxKfSet *set = nullptr;
  GetKfSetMvx(db, &set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->length, 100);
  EXPECT_EQ(set->currentFrame, 42);
  EXPECT_EQ(set->segmentInUse, 1);
  EXPECT_EQ(set->segmentFirst, 10);
  EXPECT_EQ(set->segmentLast, 90);
  ReleaseKfsetMvx(&set);
  EXPECT_EQ(GetCameraNodeCountMvx(db), 2);
  EXPECT_EQ(GetObjectNodeCountMvx(db), 1);
  EXPECT_EQ(GetOmnilightNodeCountMvx(db), 0);
  EXPECT_EQ(GetSpotlightNodeCountMvx(db), 1);
  EXPECT_FALSE(ErrorPendingMvx());
}

#include "mvxmotion.h"

namespace {

Bytes positionTrack(float x) {
  return chunk(0xB020, Bytes().u16(0).u32(0).u32(0).u32(1).u32(0).u16(0).f32(x).f32(0).f32(0));
}

} // namespace

TEST_F(MvxKeyframerTest, CameraMotionsWithTargetsAndSharedNames) {
  load(chunk(0x4D4D, Bytes(), {chunk(0xB000, Bytes(), {
      chunk(0xB003, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(1).u16(2).u16(0xFFFF)), positionTrack(5),
                              chunk(0xB024, Bytes().u16(0).u32(0).u32(0).u32(1).u32(3).u16(0).f32(15))}),
      chunk(0xB004, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(0).u16(4).u16(0xFFFF)), positionTrack(9)}),
      chunk(0xB003, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(0).u16(0).u16(0xFFFF)), positionTrack(7)})})}));
  EXPECT_EQ(GetCameraNodeCountMvx(db), 2);
  MvxCameraMotion *motion = nullptr;
  GetCameraMotionByIndexMvx(db, 1, &motion); // same name: the first node answers
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->name, "cam");
  EXPECT_EQ(motion->flags1, 1);
  ASSERT_EQ(motion->position.keyCount, 1);
  EXPECT_EQ(motion->position.values[0], 5.0f);
  EXPECT_EQ(motion->fov.keyCount, 0); // no field-of-view track
  ASSERT_EQ(motion->roll.keyCount, 1);
  EXPECT_EQ(motion->roll.keys[0].frame, 3);
  EXPECT_EQ(motion->roll.values[0], 15.0f);
  EXPECT_EQ(motion->targetFlags2, 4);
  ASSERT_EQ(motion->targetPosition.keyCount, 1);
  EXPECT_EQ(motion->targetPosition.values[0], 9.0f);
  ReleaseCameraMotionMvx(&motion);

  GetCameraMotionByIndexMvx(db, 2, &motion);
  EXPECT_EQ(motion, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}
