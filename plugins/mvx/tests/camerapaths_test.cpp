// Camera paths of the entry table: eye paths and timing made from the
// camera nodes of mesh files, checked against hand-computed frames.
#include <cmath>

#include "geommat.h"
#include "keyframe.h"
#include "motionspline.h"
#include "mvximporttest.h"
#include "view.h"

using namespace mvxtest;

namespace {

using Keys = std::vector<std::pair<int, std::vector<float>>>;  // frame, value floats

// After the flags, two zero words and the key count, each key is its frame, a zero 16-bit word and
// then its values. The count is taken from the list, so an empty list gives a track that states
// zero keys.
Bytes keyTrack(int tag, const Keys &keys, int flags = 0) {
  Bytes b;
  b.u16(flags).u32(0).u32(0).u32(uint32_t(keys.size()));
  for (const auto &[frame, values] : keys) {
    b.u32(uint32_t(frame)).u16(0);
    for (float v : values) b.f32(v);
  }
  return chunk(tag, b);
}

Bytes header(const std::string &name) { return chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(0xFFFF)); }

// Inserting twice at the front leaves the header first, the position track second and the caller's
// own tracks after them. The flags go to the position track alone; a lens or roll track passed in
// keeps the flags it was built with.
Bytes camera(const std::string &name, const Keys &positions, std::vector<Bytes> tracks = {}, int flags = 0) {
  tracks.insert(tracks.begin(), keyTrack(0xB020, positions, flags));
  tracks.insert(tracks.begin(), header(name));
  return chunk(0xB003, Bytes(), tracks);
}

Bytes cameraTarget(const std::string &name, const Keys &positions, int flags = 0) {
  return chunk(0xB004, Bytes(), {header(name), keyTrack(0xB020, positions, flags)});
}

// The keyframer header with the animation length in frames.
Bytes animationLength(int frames) { return chunk(0xB00A, Bytes().u16(5).str("").u32(uint32_t(frames))); }

Bytes sceneWith(std::vector<Bytes> nodes) { return meshFile({square("floor").bytes()}, nodes); }

// Along x from 0 at frame 0 through 10 at frame 10 to 30 at frame 30, looking
// at a target moving from (0, 10, 0) to (30, 10, 0); 30 frames a second.
std::vector<Bytes> straightCamera() {
  // Camera and target both keep pace with the frame number: at frame f the eye is at x = f and the
  // target at (f, 10, 0), so the expected values can be read straight off the frames.
  return {animationLength(30), camera("cam", {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {30, {30, 0, 0}}}),
          cameraTarget("cam", {{0, {0, 10, 0}}, {30, {30, 10, 0}}})};
}

Point knot(const Spline *s, int i) { return {s->GetCoord(i, 0), s->GetCoord(i, 1), s->GetCoord(i, 2)}; }

void expectPoint(const Point &got, const Point &want, const std::string &what, float tolerance = 1e-4f) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tolerance) << what << " axis " << k;
}

view perspective(float nearClip, float farClip) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  viewSetClip(&v, nearClip, farClip);
  return v;
}

class MvxCameraPaths : public ImportTest {
 protected:
  std::string file(const std::vector<Bytes> &nodes) { return dir_.write("cameras.Mvx", sceneWith(nodes)); }
  // The one path of the file, read with the test's options.
  mvxCameraPath readOne(const std::vector<Bytes> &nodes, const view *v = nullptr) {
    table_->setOptions(&options_);
    mvxCameraPath record{};
    // The ASSERT macros need a void function and cannot be used here, so a failed read records an
    // error and still hands back the record. The callers therefore check record.path before they
    // use it.
    EXPECT_EQ(table_->readCameraPath(file(nodes).c_str(), v, &record), 1) << messageGetLastError();
    return record;
  }
  // Both splines of a single record belong to the test and are deleted one by one; records in a
  // list go through freeCameraPaths instead.
  void release(mvxCameraPath &record) {
    splineDelete(record.path);
    splineDelete(record.timing);
  }
};

}  // namespace

TEST_F(MvxCameraPaths, FramesOfAPathMatchHandComputedPositions) {
  mvxCameraPath record = readOne(straightCamera());
  ASSERT_NE(record.path, nullptr);
  ASSERT_NE(record.timing, nullptr);
  EXPECT_EQ(record.framesPerSecond, 30);
  EXPECT_EQ(record.startTime, 0.0f);
  EXPECT_NEAR(record.endTime, 1.0f, 1e-6);

  // Knots at the keys; the inner knot's handles a sixth of the neighbours' chord away.
  ASSERT_EQ(record.path->GetSize(), 7);
  // Three keys give 3 x 3 - 2 = 7 points, with key k at point 3k. The chord round the inner key is
  // 30 long, so its handles stand 5.001 away, at 4.999 and 15.001; the handle of each end key
  // coincides with the key.
  const Point knots[7] = {{0, 0, 0}, {0, 0, 0}, {10 - 30 * 0.1667f, 0, 0}, {10, 0, 0},
                          {10 + 30 * 0.1667f, 0, 0}, {30, 0, 0}, {30, 0, 0}};
  for (int i = 0; i < 7; i++) expectPoint(knot(record.path, i), knots[i], "path point " + std::to_string(i));
  // Timing: seconds against distance travelled.
  const Point timing[3] = {{0, 0, 0}, {1.0f / 3, 10, 0}, {1, 30, 0}};
  // Frame 10 is 10/30 = 1/3 second, by which time the eye has travelled 10.
  for (int k = 0; k < 3; k++) expectPoint(knot(record.timing, 3 * k), timing[k], "timing knot");
  // Each key looks at the target sampled at its frame, through the look-at curve.
  const Point targets[3] = {{0, 10, 0}, {10, 10, 0}, {30, 10, 0}};
  for (int k = 0; k < 3; k++) {
    const Keyframe *key = record.path->GetKeyframe(3 * k);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetLookatMode(), Keyframe::FixedPoint);
    expectPoint({key->GetTarget()[0], key->GetTarget()[1], key->GetTarget()[2]}, targets[k], "key target");
    expectPoint(knot(record.path->GetLookatSpline(), 3 * k), targets[k], "look-at knot");
  }

  // The eye at a frame: the timing's distance at its second, found along the path.
  struct Frame {
    int frame;
    Point eye;
  } frames[] = {{0, {0, 0, 0}}, {5, {5, 0, 0}}, {10, {10, 0, 0}}, {20, {20, 0, 0}}, {25, {25, 0, 0}}, {30, {30, 0, 0}}};
  // The eye covers 30 a second throughout, so frame 20 is 2/3 second, distance 20 and x = 20.
  for (const Frame &f : frames) {
    float distance = record.timing->GetDistance(f.frame / 30.0f);
    int segment;
    float t;
    float eye[3];
    record.path->GetParameter(distance, &segment, &t);
    record.path->GetValue(segment, t, eye);
    expectPoint({eye[0], eye[1], eye[2]}, f.eye, "frame " + std::to_string(f.frame), 0.01f);
  }
  release(record);
}

TEST_F(MvxCameraPaths, AxesMoveTheKnotsAndScaleTheDistances) {
  options_.scale = 2;
  geomMat4FromAxes("xzy", &options_.axes, 1);
  mvxCameraPath record = readOne(straightCamera());
  ASSERT_NE(record.path, nullptr);
  const Point keys[3] = {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}}, targets[3] = {{0, 10, 0}, {10, 10, 0}, {30, 10, 0}};
  for (int k = 0; k < 3; k++) {
    vec3 moved, target;
    geomPointTransform(&moved, keys[k][0], keys[k][1], keys[k][2], &options_.axes);
    geomPointTransform(&target, targets[k][0], targets[k][1], targets[k][2], &options_.axes);
    // Knots and targets are expected where the axes matrix puts them, with no factor of 2 applied
    // here; the scale shows in the timing distances, where the keys at 10 and 30 stand at 20 and
    // 60.
    expectPoint(knot(record.path, 3 * k), {moved.x, moved.y, moved.z}, "knot");
    const float *at = record.path->GetKeyframe(3 * k)->GetTarget();
    expectPoint({at[0], at[1], at[2]}, {target.x, target.y, target.z}, "target");
    EXPECT_NEAR(record.timing->GetCoord(3 * k, 1), 2 * keys[k][0], 1e-4) << k;
  }
  release(record);
}

TEST_F(MvxCameraPaths, KeysTakeTheirLensRollAndRepeatingTargets) {
  // Field of view and roll sampled at each position key's frame; the target
  // track repeats after its last key (frame 150 samples frame 49).
  std::vector<Bytes> nodes = {
      animationLength(150),
      camera("cam", {{0, {0, 0, 0}}, {10, {1, 0, 0}}, {150, {2, 0, 0}}},
             {keyTrack(0xB023, {{0, {30}}, {20, {50}}}), keyTrack(0xB024, {{0, {0}}, {10, {30}}})}, 1),
      cameraTarget("cam", {{0, {0, 0, 0}}, {100, {100, 0, 0}}}, 2)};
  // The keys hold a wider clip range than the view: a tenth of its near distance, 2 to 0.2, and
  // ten times its far one, 50 to 500.
  view v = perspective(2, 50);
  mvxCameraPath record = readOne(nodes, &v);
  ASSERT_NE(record.path, nullptr);
  // Flag 1 on the position track makes the path a loop, and its three keys then count as four
  // controls.
  EXPECT_EQ(record.path->IsLoop(), 1);
  EXPECT_EQ(record.path->GetNumControl(), 4);
  // At frame 10 the field of view is halfway between 30 and 50, so 40. Frame 150 is past the last
  // lens and roll keys and holds their final 50 and 30 degrees, while the repeating target wraps:
  // frames 0 to 100 make 101, and 150 - 101 = 49.
  struct Expected {
    int knot;
    float fov, twistDegrees, targetX;
  } keys[] = {{0, 30, 0, 0}, {3, 40, 30, 10}, {6, 50, 30, 49}};
  for (const Expected &e : keys) {
    const Keyframe *key = record.path->GetKeyframe(e.knot);
    ASSERT_NE(key, nullptr);
    EXPECT_NEAR(key->GetFieldOfView(), e.fov, 1e-3) << e.knot;
    EXPECT_NEAR(key->GetTwist(), e.twistDegrees * 3.14159265f / 180, 1e-4) << e.knot;
    EXPECT_NEAR(key->GetTarget()[0], e.targetX, 1e-4) << e.knot;
    EXPECT_NEAR(key->GetNear(), 0.2f, 1e-6) << e.knot;
    EXPECT_NEAR(key->GetFar(), 500.0f, 1e-3) << e.knot;
  }
  release(record);
}

TEST_F(MvxCameraPaths, TheViewGivesTheLensOfKeysWithoutTracks) {
  view parallel;
  viewInit(&parallel, VIEW_TOP, 10);
  viewSetClip(&parallel, 1, 40);
  view wide = perspective(1, 40);
  // Without a lens track the angle is 60 degrees for the parallel view; for the perspective one it
  // is viewFieldOfView times 2 x 180/pi, which doubles the radians and turns them into degrees.
  // Near is a tenth of the perspective view's 1, but for the parallel view 0.4, a thousandth of
  // the far distance 400.
  struct Case {
    const char *name;
    const view *v;
    float nearClip, farClip, fov;
  } cases[] = {
      {"parallel", &parallel, 0.4f, 400, 60},
      {"perspective", &wide, 0.1f, 400, viewFieldOfView(&wide) * 114.59155902616465f},
  };
  for (const Case &c : cases) {
    mvxCameraPath record = readOne(straightCamera(), c.v);
    ASSERT_NE(record.path, nullptr) << c.name;
    const Keyframe *key = record.path->GetKeyframe(3);
    EXPECT_NEAR(key->GetNear(), c.nearClip, 1e-5) << c.name;
    EXPECT_NEAR(key->GetFar(), c.farClip, 1e-3) << c.name;
    EXPECT_NEAR(key->GetFieldOfView(), c.fov, 1e-3) << c.name;
    release(record);
  }
}

TEST_F(MvxCameraPaths, OnlyCamerasWithKeysAtIncreasingFramesMakePaths) {
  std::vector<Bytes> nodes = straightCamera();
  nodes.push_back(camera("still", {{0, {1, 1, 1}}}));
  nodes.push_back(camera("stuck", {{5, {0, 0, 0}}, {5, {10, 0, 0}}}));
  nodes.push_back(camera("back", {{10, {0, 0, 0}}, {5, {10, 0, 0}}}));
  mvxCameraPathList list{7, 7, nullptr};
  ASSERT_EQ(table_->readCameraPaths(file(nodes).c_str(), nullptr, &list), 1) << messageGetLastError();
  ASSERT_EQ(list.cameraCount, 4);
  EXPECT_EQ(list.pathCount, 1);
  ASSERT_NE(list.paths, nullptr);
  EXPECT_NE(list.paths[0].path, nullptr);
  EXPECT_NE(list.paths[0].timing, nullptr);
  // Cameras without a path keep their place in the array as empty records, so paths is indexed by
  // camera and a reader has to test path for null. One key, two keys at frame 5, and frames going
  // from 10 back to 5 all end this way.
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(list.paths[i].path, nullptr) << i;
    EXPECT_EQ(list.paths[i].timing, nullptr) << i;
    EXPECT_EQ(list.paths[i].framesPerSecond, 0) << i;
  }
  table_->freeCameraPaths(&list);
  EXPECT_EQ(list.paths, nullptr);
  EXPECT_EQ(list.cameraCount, 0);
}

TEST_F(MvxCameraPaths, FilesWithoutAPathGiveNone) {
  struct Case {
    const char *name;
    std::vector<Bytes> nodes;
    int cameras;
  } cases[] = {
      {"a single key", {animationLength(30), camera("still", {{0, {1, 1, 1}}})}, 1},
      {"keys at the same frame", {animationLength(30), camera("stuck", {{5, {0, 0, 0}}, {5, {10, 0, 0}}})}, 1},
      {"an animation of no length",
       {animationLength(0), camera("cam", {{0, {0, 0, 0}}, {10, {10, 0, 0}}})}, 1},
      {"no camera", {}, 0},
  };
  for (const Case &c : cases) {
    std::string path = file(c.nodes);
    // Stale values in the record have to be cleared even when no path is found.
    mvxCameraPath record{nullptr, nullptr, 9, 1, 2};
    EXPECT_EQ(table_->readCameraPath(path.c_str(), nullptr, &record), 0) << c.name;
    EXPECT_EQ(record.path, nullptr) << c.name;
    EXPECT_EQ(record.framesPerSecond, 0) << c.name;
    mvxCameraPathList list{};
    // A file without a path is a success for the list call, which still reports how many cameras
    // it saw, but a 0 from the single call.
    ASSERT_EQ(table_->readCameraPaths(path.c_str(), nullptr, &list), 1) << c.name << ": " << messageGetLastError();
    EXPECT_EQ(list.cameraCount, c.cameras) << c.name;
    EXPECT_EQ(list.pathCount, 0) << c.name;
    table_->freeCameraPaths(&list);
  }
}

TEST_F(MvxCameraPaths, AMissingFileIsNamedInTheError) {
  std::string missing = dir_.path() + "/absent.Mvx";
  mvxCameraPathList list{3, 2, nullptr};
  EXPECT_EQ(table_->readCameraPaths(missing.c_str(), nullptr, &list), 0);
  EXPECT_EQ(list.cameraCount, 0);
  EXPECT_EQ(list.paths, nullptr);
  EXPECT_NE(std::string(messageGetLastError()).find("absent.Mvx"), std::string::npos);
  mvxCameraPath record{};
  EXPECT_EQ(table_->readCameraPath(missing.c_str(), nullptr, &record), 0);
  // The release entry has to accept a list that a failed read left empty, and a null pointer.
  table_->freeCameraPaths(&list);
  table_->freeCameraPaths(nullptr);
}
