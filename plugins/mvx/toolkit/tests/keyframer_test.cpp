/*
 * Builds scene files in memory from nested chunks, passes them to read() and checks what the
 * keyframe getters make of the 0xB000 section: settings, node counts and the motions of cameras,
 * objects and lights. Camera and spotlight motions combine two nodes, the node itself and a target
 * node of the same name. A getter fills the record behind the caller's pointer, and the tests give
 * it back with the matching release call. An index outside the list is expected to give a null
 * pointer and no pending error.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvxfiletest.h"
#include "mvxkeyframer.h"

namespace {

class MvxKeyframerTest : public MvxFileTest {
protected:
  // The ASSERT macros need a function that returns void, which is why this returns nothing. A
  // failure here ends load() itself, not the test that called it.
  void load(const Bytes &file) {
    read(file, "mvxkf");
    ASSERT_FALSE(ErrorPendingMvx());
  }
};

// Makes the smallest node the counters accept: a tagged chunk whose one child is the 0xB010 header
// with name, two flag words and the parent id. The 0xFFFF stands for no parent.
Bytes node(int tag, const char *name) {
  return chunk(tag, Bytes(), {chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(0xFFFF))});
}

} // namespace

TEST_F(MvxKeyframerTest, NoSectionGivesDefaultsAndInsertsOne) {
  // The root has a version and an empty mesh section but no 0xB000, so each setting checked below
  // must come from the defaults.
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
  // The section inserted by GetKfSetMvx is empty, so counting nodes in it must still work and give
  // 0.
  EXPECT_EQ(GetCameraNodeCountMvx(db), 0);
  ReleaseKfsetMvx(&set);
  EXPECT_EQ(set, nullptr);
}

TEST_F(MvxKeyframerTest, SettingsAndNodeCounts) {
  Bytes header;
  // The length is the 32-bit number after the name. With 100 here, a result of 30 would mean the
  // default had not been replaced.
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
  // Two nodes carry 0xB003. The 0xB004 target shares the name "cam" but adds nothing, just as the
  // 0xB006 target leaves the spotlight count at 1.
  EXPECT_EQ(GetCameraNodeCountMvx(db), 2);
  EXPECT_EQ(GetObjectNodeCountMvx(db), 1);
  EXPECT_EQ(GetOmnilightNodeCountMvx(db), 0);
  EXPECT_EQ(GetSpotlightNodeCountMvx(db), 1);
  EXPECT_FALSE(ErrorPendingMvx());
}

#include "mvxmotion.h"

namespace {

// Writes a track with one key at frame 0: flag word, two unused numbers, key count 1, then frame,
// key flags and three floats. Only x varies, which is enough to tell which node a track was read
// from.
Bytes positionTrack(float x) {
  return chunk(0xB020, Bytes().u16(0).u32(0).u32(0).u32(1).u32(0).u16(0).f32(x).f32(0).f32(0));
}

} // namespace

TEST_F(MvxKeyframerTest, CameraMotionsWithTargetsAndSharedNames) {
  // Three nodes share the name "cam", and their x values of 5, 9 and 7 tell them apart: first
  // camera, target, second camera. The roll track has its key at frame 3 so that the frame is
  // checked with a number other than 0.
  load(chunk(0x4D4D, Bytes(), {chunk(0xB000, Bytes(), {
      chunk(0xB003, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(1).u16(2).u16(0xFFFF)), positionTrack(5),
                              chunk(0xB024, Bytes().u16(0).u32(0).u32(0).u32(1).u32(3).u16(0).f32(15))}),
      chunk(0xB004, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(0).u16(4).u16(0xFFFF)), positionTrack(9)}),
      chunk(0xB003, Bytes(), {chunk(0xB010, Bytes().str("cam").u16(0).u16(0).u16(0xFFFF)), positionTrack(7)})})}));
  // Nodes with equal names are counted one by one, so the count is 2 although both are called
  // "cam".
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

  // Index 2 is one past the last camera. The pointer was released just above, so it has to stay
  // null.
  GetCameraMotionByIndexMvx(db, 2, &motion);
  EXPECT_EQ(motion, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

namespace {

// A track head with its keys: each key is a frame and its value floats.
Bytes track(int tag, std::vector<std::pair<int, std::vector<float>>> keys, int flags = 0) {
  Bytes bytes;
  // The key count is taken from the list, so head and data agree. The number of floats per key is
  // not written, so the caller must supply what the tag calls for, such as three for 0xB020 and
  // four for 0xB021.
  bytes.u16(flags).u32(0).u32(0).u32(uint32_t(keys.size()));
  for (const auto &[frame, values] : keys) {
    bytes.u32(uint32_t(frame)).u16(0);
    for (float v : values) bytes.f32(v);
  }
  return chunk(tag, bytes);
}

// The parent is given as a node id, and 0xFFFF means none. It refers to the number written by
// id(), not to a position in the list.
Bytes header(const char *name, int flags1, int parent) {
  return chunk(0xB010, Bytes().str(name).u16(flags1).u16(0).u16(uint16_t(parent)));
}

Bytes id(int value) { return chunk(0xB030, Bytes().u16(value)); }

} // namespace

TEST_F(MvxKeyframerTest, ObjectMotionWithEveryTrack) {
  // Morph keys hold a name where other tracks hold floats, so track() cannot write them. The keys
  // are "box" at frame 0 and "ball" at frame 20.
  Bytes morph = chunk(0xB026, Bytes().u16(0).u32(0).u32(0).u32(2).u32(0).u16(0).str("box").u32(20).u16(0).str("ball"));
  // Hide keys are a frame and a flag word with no value, so the track has two keys while its
  // values pointer stays null.
  Bytes hide = chunk(0xB029, Bytes().u16(0).u32(0).u32(0).u32(2).u32(5).u16(0).u32(9).u16(0));
  // The second node names parent id 0, which is the id of "base", so the motion must report the
  // parent by name. Its position keys sit at frames 0 and 10.
  load(chunk(0x4D4D, Bytes(), {chunk(0xB000, Bytes(), {
      chunk(0xB002, Bytes(), {id(0), header("base", 0, 0xFFFF)}),
      chunk(0xB002, Bytes(), {id(1), header("box", 3, 0), chunk(0xB011, Bytes().str("copy")),
                              chunk(0xB013, Bytes().f32(1).f32(2).f32(3)),
                              chunk(0xB014, Bytes().f32(-1).f32(-1).f32(-1).f32(1).f32(1).f32(2)),
                              chunk(0xB015, Bytes().f32(30)),
                              track(0xB020, {{0, {1, 2, 3}}, {10, {4, 5, 6}}}, 3),
                              track(0xB021, {{0, {1.5f, 0, 0, 1}}}), track(0xB022, {{0, {2, 2, 2}}}),
                              morph, hide})})}));
  EXPECT_EQ(GetObjectNodeCountMvx(db), 2);
  MvxObjectMotion *motion = nullptr;
  GetObjectMotionByIndexMvx(db, 1, &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->name, "box");
  EXPECT_STREQ(motion->instance, "copy");
  EXPECT_STREQ(motion->parent, "base");
  EXPECT_EQ(motion->flags1, 3);
  EXPECT_EQ(motion->pivot[2], 3.0f);
  EXPECT_EQ(motion->box[5], 2.0f);
  EXPECT_EQ(motion->morphSmoothing, 30.0f);
  struct Case { const char *name; const MvxMotionTrack &track; int keys; } cases[] = {
      {"position", motion->position, 2}, {"rotation", motion->rotation, 1}, {"scale", motion->scale, 1},
      {"morph", motion->morph, 2}, {"hide", motion->hide, 2}};
  for (const Case &c : cases) EXPECT_EQ(c.track.keyCount, c.keys) << c.name;
  EXPECT_EQ(motion->position.flags, 3);
  EXPECT_EQ(motion->position.keys[1].frame, 10);
  // Values lie in one flat array, three per position key, so index 5 is z of the second key: 1 * 3
  // + 2.
  EXPECT_EQ(motion->position.values[5], 6.0f);
  EXPECT_EQ(motion->rotation.values[0], 1.5f);
  EXPECT_EQ(motion->rotation.values[3], 1.0f);
  ASSERT_NE(motion->morph.names, nullptr);
  EXPECT_STREQ(motion->morph.names[1], "ball");
  EXPECT_EQ(motion->hide.values, nullptr);
  EXPECT_EQ(motion->hide.keys[1].frame, 9);

  GetObjectMotionByIndexMvx(db, 0, &motion); // refilled: the first node has no tracks
  EXPECT_STREQ(motion->name, "base");
  // The parent word 0xFFFF gives an empty string, and "copy" from the previous fill must not
  // survive in the instance name.
  EXPECT_STREQ(motion->parent, "");
  EXPECT_STREQ(motion->instance, "");
  EXPECT_EQ(motion->position.keyCount, 0);
  EXPECT_EQ(motion->position.keys, nullptr);
  ReleaseObjectMotionMvx(&motion);
  EXPECT_EQ(motion, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}

TEST_F(MvxKeyframerTest, LightMotionsAndTheSpotTarget) {
  // The target "other" stands before the target "spot" on purpose. A lookup that took the first
  // 0xB006 would give flags 0 and one key with x 7, instead of 6 and two keys.
  load(chunk(0x4D4D, Bytes(), {chunk(0xB000, Bytes(), {
      chunk(0xB005, Bytes(), {header("lamp", 1, 0xFFFF), track(0xB020, {{0, {1, 1, 1}}}),
                              track(0xB025, {{0, {1, 0.5f, 0}}, {5, {0, 0, 1}}})}),
      chunk(0xB007, Bytes(), {header("spot", 2, 0xFFFF), track(0xB020, {{0, {0, 0, 5}}}),
                              track(0xB027, {{0, {20}}}), track(0xB028, {{0, {40}}, {8, {50}}}),
                              track(0xB024, {{0, {15}}})}),
      chunk(0xB006, Bytes(), {header("other", 0, 0xFFFF), track(0xB020, {{0, {7, 7, 7}}})}),
      chunk(0xB006, Bytes(), {header("spot", 6, 0xFFFF), track(0xB020, {{0, {0, 0, 0}}, {30, {9, 8, 7}}})})})}));
  EXPECT_EQ(GetOmnilightNodeCountMvx(db), 1);
  EXPECT_EQ(GetSpotlightNodeCountMvx(db), 1);
  MvxOmnilightMotion *omni = nullptr;
  GetOmnilightMotionByIndexMvx(db, 0, &omni);
  ASSERT_NE(omni, nullptr);
  EXPECT_STREQ(omni->name, "lamp");
  EXPECT_EQ(omni->flags1, 1);
  EXPECT_EQ(omni->position.keyCount, 1);
  ASSERT_EQ(omni->colour.keyCount, 2);
  EXPECT_EQ(omni->colour.values[1], 0.5f);
  EXPECT_EQ(omni->colour.keys[1].frame, 5);
  ReleaseOmnilightMotionMvx(&omni);

  MvxSpotlightMotion *spot = nullptr;
  GetSpotlightMotionByIndexMvx(db, 0, &spot);
  ASSERT_NE(spot, nullptr);
  EXPECT_STREQ(spot->name, "spot");
  EXPECT_EQ(spot->colour.keyCount, 0);
  EXPECT_EQ(spot->hotspot.values[0], 20.0f);
  ASSERT_EQ(spot->falloff.keyCount, 2);
  // Falloff has one float per key, so index 1 is already the second key, the 50 at frame 8.
  EXPECT_EQ(spot->falloff.values[1], 50.0f);
  EXPECT_EQ(spot->roll.values[0], 15.0f);
  EXPECT_EQ(spot->targetFlags1, 6); // the target of the same name, not the first target
  ASSERT_EQ(spot->targetPosition.keyCount, 2);
  EXPECT_EQ(spot->targetPosition.keys[1].frame, 30);
  // Three floats per key put x of the second key at index 3.
  EXPECT_EQ(spot->targetPosition.values[3], 9.0f);
  ReleaseSpotlightMotionMvx(&spot);

  // One index is past the end and the other is below zero. Both pointers were released before, so
  // they must still be null.
  GetSpotlightMotionByIndexMvx(db, 1, &spot);
  GetOmnilightMotionByIndexMvx(db, -1, &omni);
  EXPECT_EQ(spot, nullptr);
  EXPECT_EQ(omni, nullptr);
  EXPECT_FALSE(ErrorPendingMvx());
}
