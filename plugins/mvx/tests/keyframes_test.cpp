// Keyframe placement: instances of mesh and light blocks at the poses of
// the first keys, through the node hierarchy.
#include <cmath>

#include "geommat.h"
#include "mvximporttest.h"

using namespace mvxtest;

namespace {

constexpr float kHalfPi = 1.57079632679f;

class MvxKeyframes : public ImportTest {
 protected:
  // The one instance of the named block.
  const mat4 *placement(const char *name) {
    block *b = modelFindBlock(&scene_, name);
    if (!b) return nullptr;
    std::vector<instance *> found = instancesOf(scene_, b);
    return found.size() == 1 ? &found[0]->matrix : nullptr;
  }
  void expectMatrix(const mat4 *got, const float (&expected)[16], const char *what) {
    ASSERT_NE(got, nullptr) << what;
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got->m[i], expected[i], 1e-5) << what << " element " << i;
  }
};

Bytes omniNode(const std::string &name, int id, Point at) {
  return chunk(0xB005, Bytes(), {chunk(0xB030, Bytes().u16(id)),
                                  chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(0xFFFF)),
                                  track(0xB020, {at[0], at[1], at[2]})});
}

}  // namespace

TEST_F(MvxKeyframes, ObjectNodeWithScalePivotRotationAndPosition) {
  // Pivot (1, 2, 3) first, then scale 2, then a quarter turn of the key's
  // angle about z (p x R maps (x, y, z) to (y, -x, z)), then (10, 20, 30).
  Bytes node = objectNode("box", 0, 0xFFFF, {chunk(0xB013, point(1, 2, 3)), track(0xB020, {10, 20, 30}),
                                             track(0xB021, {kHalfPi, 0, 0, 1}), track(0xB022, {2, 2, 2})});
  ASSERT_EQ(import(meshFile({square("box").bytes()}, {node})), 1) << messageGetLastError();
  // Origin: (-1, -2, -3) x 2 = (-2, -4, -6), turned (-4, 2, -6), moved (6, 22, 24).
  const float expected[16] = {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 6, 22, 24, 1};
  expectMatrix(placement("box"), expected, "box");
}

TEST_F(MvxKeyframes, ParentsPlaceWithoutTheirPivot) {
  Bytes parent = objectNode("base", 0, 0xFFFF, {chunk(0xB013, point(1, 1, 1)), track(0xB020, {5, 0, 0})});
  Bytes child = objectNode("arm", 1, 0, {track(0xB020, {0, 1, 0})});
  ASSERT_EQ(import(meshFile({square("base").bytes(), square("arm").bytes()}, {parent, child})), 1)
      << messageGetLastError();
  const float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, -1, -1, 1};
  const float arm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 1, 0, 1};
  expectMatrix(placement("base"), base, "base");
  expectMatrix(placement("arm"), arm, "arm");
}

TEST_F(MvxKeyframes, BlocksWithoutNodesStandAtTheAxesAlone) {
  options_.scale = 2;
  geomMat4FromAxes("xzy", &options_.axes, 1);
  ASSERT_EQ(import(meshFile({square("loose").bytes()}, {objectNode("other", 0, 0xFFFF, {})})), 1)
      << messageGetLastError();
  const float axes[16] = {2, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 1};
  expectMatrix(placement("loose"), axes, "loose");
}

TEST_F(MvxKeyframes, LightsPlacedBySecondPassKeepTheirSize) {
  options_.scale = 2;
  ASSERT_EQ(import(meshFile({omni("bulb", {9, 9, 9}, 1), omni("lamp", {1, 0, 0}, 1)}, {omniNode("bulb", 0, {1, 2, 3})})),
            1)
      << messageGetLastError();
  // A node's first key, else the light's own position; positions scaled, sizes not.
  const float bulb[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 6, 1};
  const float lamp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
  expectMatrix(placement("bulb"), bulb, "bulb");
  expectMatrix(placement("lamp"), lamp, "lamp");
}

TEST_F(MvxKeyframes, ASelfParentedNodeIsACycle) {
  // Its parent name is its own key: with continue-after-errors it stays unplaced.
  Bytes node = objectNode("loop", 0, 0, {track(0xB020, {1, 0, 0})});
  ASSERT_EQ(import(meshFile({square("loop").bytes()}, {node})), 1) << messageGetLastError();
  options_.continueAfterErrors = 0;
  EXPECT_EQ(import(meshFile({square("loop").bytes()}, {node})), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("cycle"), std::string::npos) << messageGetLastError();
}

TEST_F(MvxKeyframes, SpotlightsLookAtTheirTargetRolledByDegrees) {
  auto node = [](int tag, int id, std::vector<Bytes> tracks) {
    tracks.insert(tracks.begin(), chunk(0xB010, Bytes().str("beam").u16(0).u16(0).u16(0xFFFF)));
    tracks.insert(tracks.begin(), chunk(0xB030, Bytes().u16(id)));
    return chunk(tag, Bytes(), tracks);
  };
  Bytes light = node(0xB007, 0, {track(0xB020, {0, 0, 5}), track(0xB024, {90})});
  Bytes target = node(0xB006, 1, {track(0xB020, {0, 0, 0})});
  ASSERT_EQ(import(meshFile({spot("beam", {9, 9, 9}, {9, 9, 0}, 20, 30, true)}, {light, target})), 1)
      << messageGetLastError();
  // Looking straight down the frame is the identity; a roll of 90 degrees
  // turns x into y about the axis, then the frame stands at the light.
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  expectMatrix(placement("beam"), expected, "beam");
}

TEST_F(MvxKeyframes, ATargetParentedToItsOwnLightEndsTheLoop) {
  // The light looks at its target, whose place hangs on the light itself.
  auto node = [](int tag, int id, int parent, Point at) {
    return chunk(tag, Bytes(), {chunk(0xB030, Bytes().u16(id)),
                                chunk(0xB010, Bytes().str("beam").u16(0).u16(0).u16(uint16_t(parent))),
                                track(0xB020, {at[0], at[1], at[2]})});
  };
  ASSERT_EQ(import(meshFile({spot("beam", {0, 0, 5}, {0, 0, 0}, 20, 30, true)},
                            {node(0xB007, 0, 0xFFFF, {0, 0, 5}), node(0xB006, 1, 0, {0, 0, -5})})),
            1)
      << messageGetLastError();
  const mat4 *placed = placement("beam");
  ASSERT_NE(placed, nullptr);
  // The target's key counts from the light: it stands straight below it.
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  expectMatrix(placed, expected, "beam");
}
