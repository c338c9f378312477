// Camera paths of the entry table: every camera node with more than one
// position key becomes an eye path with one key a position key and a timing
// curve of the distance travelled against time.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "animflat.h"
#include "geommat.h"
#include "geomvec.h"
#include "keyframe.h"
#include "motionspline.h"
#include "mvxconvert.h"
#include "mvxkeyframer.h"
#include "mvxmotion.h"
#include "qvmessage.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

constexpr int kFramesPerSecond = 30;
constexpr float kTangentShare = 0.1667f;  // of the chord between the neighbours
constexpr float kDoubleDegrees = 114.59155902616465f;  // full angle in degrees of a half-angle in radians

// A track's value at a frame: the end values outside its keys, linear
// between them; tracks with flags 2 or 3 repeat after their last key.
void sampleTrack(const MvxMotionTrack &track, int floats, int frame, float *out) {
  const MvxKey *keys = track.keys;
  int count = track.keyCount;
  long long period = static_cast<long long>(keys[count - 1].frame) + 1;
  if ((track.flags == 2 || track.flags == 3) && period > 0) frame = static_cast<int>(frame % period);
  int after = 0;
  while (after < count && keys[after].frame <= frame) after++;
  if (after == 0 || after == count) {
    const float *value = track.values + floats * (after == 0 ? 0 : count - 1);
    for (int k = 0; k < floats; k++) out[k] = value[k];
    return;
  }
  const float *a = track.values + floats * (after - 1), *b = track.values + floats * after;
  double share = (double(frame) - keys[after - 1].frame) / (double(keys[after].frame) - keys[after - 1].frame);
  for (int k = 0; k < floats; k++) out[k] = static_cast<float>(a[k] + (b[k] - a[k]) * share);
}

bool hasKeys(const MvxMotionTrack &track) { return track.keyCount > 0 && track.keys && track.values; }

// The key's twist in degrees, set through a view as the camera's roll.
void setTwist(Keyframe *key, const view &base, float degrees) {
  view v = base;
  keyframeGetView(key, &v);
  viewSetTwist(&v, degrees, 0);
  keyframeSetView(key, &v);
}

// The key every knot starts from: a fixed target and the lens of the view.
Keyframe *startingKey(const view &v) {
  Keyframe *key = keyframeNew();
  if (!key) return nullptr;
  lookatModeFromIndex(key, 3);
  bool parallel = v.kind == VIEW_KIND_PARALLEL;
  keyframeSetNear(key, parallel ? v.farClip * 0.01f : v.nearClip * 0.1f);
  keyframeSetFar(key, v.farClip * 10);
  vec3 eye, target;
  viewGetEyeTarget(&v, &eye, &target);
  keyframeSetTarget(key, target.x, target.y, target.z);
  keyframeSetFieldOfView(key, parallel ? 60.0f : viewFieldOfView(&v) * kDoubleDegrees);
  setTwist(key, v, viewGetTwist(&v));
  return key;
}

void freePath(mvxCameraPath &record) {
  splineDelete(record.path);
  splineDelete(record.timing);
  record = mvxCameraPath{};
}

// Knots of the path and timing for every position key; 0 after qvmvx 9.
int addKnots(const MvxCameraMotion &motion, const view &v, const mvxImportOptions &options, double secondsPerFrame,
             Keyframe *key, mvxCameraPath &record) {
  const MvxMotionTrack &position = motion.position;
  float distance = 0;
  for (int i = 0; i < position.keyCount; i++) {
    int frame = position.keys[i].frame;
    if (hasKeys(motion.fov)) {
      float fov;
      sampleTrack(motion.fov, 1, frame, &fov);
      keyframeSetFieldOfView(key, fov);
    }
    if (hasKeys(motion.roll)) {
      float roll;
      sampleTrack(motion.roll, 1, frame, &roll);
      setTwist(key, v, roll);
    }
    if (hasKeys(motion.targetPosition)) {
      float t[3];
      sampleTrack(motion.targetPosition, 3, frame, t);
      vec3 target;
      geomPointTransform(&target, t[0], t[1], t[2], &options.axes);
      keyframeSetTarget(key, target.x, target.y, target.z);
    }
    const float *p = position.values + 3 * i;
    vec3 at;
    geomPointTransform(&at, p[0], p[1], p[2], &options.axes);
    const float knot[3] = {at.x, at.y, at.z};
    if (!keyframeSplineAdd(record.path, 3 * i, knot, key)) {
      messageSetLastError("qvmvx", 9);
      return 0;
    }
    if (i > 0) {
      const float *before = p - 3;
      distance += std::sqrt((p[0] - before[0]) * (p[0] - before[0]) + (p[1] - before[1]) * (p[1] - before[1]) +
                            (p[2] - before[2]) * (p[2] - before[2]));
    }
    const float timed[3] = {static_cast<float>(frame * secondsPerFrame), options.scale * distance, 0};
    if (!splineAdd(record.timing, 3 * i, timed)) {
      messageSetLastError("qvmvx", 9);
      return 0;
    }
  }
  return 1;
}

// Handles of the inner knots along the chord between their neighbours.
void smoothInnerKnots(Spline *path, int keys) {
  auto knot = [&](int i) { return vec3{splineGetCoord(path, 3 * i, 0), splineGetCoord(path, 3 * i, 1),
                                       splineGetCoord(path, 3 * i, 2)}; };
  for (int i = 1; i + 1 < keys; i++) {
    vec3 before = knot(i - 1), here = knot(i), after = knot(i + 1);
    vec3 n{after.x - before.x, after.y - before.y, after.z - before.z};
    float c = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * kTangentShare;
    geomVec3Normalize(&n);
    const float h[3] = {here.x, here.y, here.z}, d[3] = {n.x * c, n.y * c, n.z * c};
    for (int axis = 0; axis < 3; axis++) {
      splineSetCoord(path, 3 * i - 1, axis, h[axis] - d[axis]);
      splineSetCoord(path, 3 * i + 1, axis, h[axis] + d[axis]);
    }
  }
}

// The camera path of one motion: 1 with the record filled, 0 when its keys
// give no path (the record stays empty), -1 after an error.
int makeCameraPath(const MvxCameraMotion &motion, const MvxKfSet &set, const view &v,
                   const mvxImportOptions &options, mvxCameraPath &record) {
  const MvxMotionTrack &position = motion.position;
  int count = position.keyCount;
  if (count < 2 || !position.keys || !position.values) return 0;
  // Keys at the same time leave no time step to divide by or to take a
  // speed over: such a camera has no path.
  for (int i = 1; i < count; i++)
    if (position.keys[i].frame <= position.keys[i - 1].frame) return 0;
  int first = position.keys[0].frame, last = position.keys[count - 1].frame;
  double secondsPerFrame = double(set.length) / (double(kFramesPerSecond) * (double(last) - double(first)));
  if (!(secondsPerFrame > 0) || !std::isfinite(secondsPerFrame)) return 0;

  mvxCameraPath made{};
  made.path = keyframeSplineNew();
  made.timing = motionSplineNew();
  Keyframe *key = made.path && made.timing ? startingKey(v) : nullptr;
  if (!key) {
    freePath(made);
    messageSetLastError("qvmvx", 8);
    return -1;
  }
  if (position.flags & 0x1) splineSetLooped(made.path, 1);
  int added = addKnots(motion, v, options, secondsPerFrame, key, made);
  keyframeDelete(key);
  if (!added) {
    freePath(made);
    return -1;
  }
  smoothInnerKnots(made.path, count);
  made.framesPerSecond = kFramesPerSecond;
  made.startTime = static_cast<float>(first * secondsPerFrame);
  made.endTime = static_cast<float>(last * secondsPerFrame);
  record = made;
  return 1;
}

// The database of one camera-path read, released on every way out.
struct CameraFile {
  MvxDatabase *database = nullptr;
  MvxKfSet *settings = nullptr;
  bool open = false;

  ~CameraFile() {
    if (!open) return;
    ReleaseKfsetMvx(&settings);
    ReleaseDatabaseMvx(&database);
    CloseAllFilesMvx();
  }
  // Releases with the toolkit checks; false after an error.
  bool finish() {
    open = false;
    ReleaseKfsetMvx(&settings);
    if (!mvxCheck("ReleaseKfsetMvx")) return false;
    ReleaseDatabaseMvx(&database);
    if (!mvxCheck("ReleaseDatabaseMvx")) return false;
    CloseAllFilesMvx();
    return mvxCheck("CloseAllFilesMvx");
  }
};

void freePaths(std::vector<mvxCameraPath> &paths) {
  for (mvxCameraPath &record : paths) freePath(record);
}

// Converts the file's cameras in index order, each into its own record, or
// only the first that makes a path into the single record when firstOnly.
// The number of paths made, or -1 after an error (nothing kept).
int readCameraPaths(const char *file, const view *given, bool firstOnly, std::vector<mvxCameraPath> &paths) {
  mvxImportOptions options = mvxOptions();
  view v;
  if (given)
    v = *given;
  else
    viewInit(&v, VIEW_PERSPECTIVE, 1);
  SetContinueAfterErrorsMvx(options.continueAfterErrors);
  ClearErrListMvx();
  MvxStream *stream = nullptr;
  if (!file || access(file, R_OK) != 0 || !(stream = OpenStreamMvx(file, "r"))) {
    messageSetLastError("qvmvx", 5, file ? file : "");
    return -1;
  }
  CameraFile f;
  f.open = true;
  InitDatabaseMvx(&f.database);
  if (!mvxCheck("InitDatabaseMvx")) return -1;
  CreateDatabaseMvx(stream, f.database);
  if (!mvxCheck("CreateDatabaseMvx")) return -1;
  int cameras = GetCameraNodeCountMvx(f.database);
  if (!mvxCheck("GetCameraNodeCountMvx")) return -1;
  if (cameras == 0) return f.finish() ? 0 : -1;
  GetKfSetMvx(f.database, &f.settings);
  if (!mvxCheck("GetKfSetMvx")) return -1;
  if (!f.settings) {
    messageSetLastError("qvmvx", 6);
    return -1;
  }
  try {
    paths.assign(firstOnly ? 1 : cameras, mvxCameraPath{});
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmvx", 7);
    return -1;
  }
  int made = 0;
  for (int i = 0; i < cameras && !(firstOnly && made); i++) {
    MvxCameraMotion *motion = nullptr;
    GetCameraMotionByIndexMvx(f.database, i, &motion);
    int result = mvxCheck("GetCameraMotionByIndexMvx") ? 0 : -1;
    if (result == 0 && motion && motion->position.keyCount > 1)
      result = makeCameraPath(*motion, *f.settings, v, options, paths[firstOnly ? 0 : i]);
    ReleaseCameraMotionMvx(&motion);
    if (result < 0 || !mvxCheck("ReleaseCameraMotionMvx")) {
      freePaths(paths);
      return -1;
    }
    made += result;
  }
  if (!f.finish()) {
    freePaths(paths);
    return -1;
  }
  return made;
}

}  // namespace

int mvxReadCameraPaths(const char *path, const struct view *v, mvxCameraPathList *list) {
  if (!list) return 0;
  *list = mvxCameraPathList{};
  std::vector<mvxCameraPath> paths;
  int made = readCameraPaths(path, v, false, paths);
  if (made < 0) return 0;
  if (!paths.empty()) {
    list->paths = static_cast<mvxCameraPath *>(std::calloc(paths.size(), sizeof(mvxCameraPath)));
    if (!list->paths) {
      freePaths(paths);
      messageSetLastError("qvmvx", 7);
      return 0;
    }
    for (size_t i = 0; i < paths.size(); i++) list->paths[i] = paths[i];
  }
  list->cameraCount = static_cast<int32_t>(paths.size());
  list->pathCount = made;
  return 1;
}

int mvxReadCameraPath(const char *path, const struct view *v, mvxCameraPath *record) {
  if (!record) return 0;
  *record = mvxCameraPath{};
  std::vector<mvxCameraPath> paths;
  if (readCameraPaths(path, v, true, paths) <= 0) return 0;
  *record = paths[0];
  return 1;
}

void mvxFreeCameraPaths(mvxCameraPathList *list) {
  if (!list) return;
  for (int i = 0; list->paths && i < list->cameraCount; i++) freePath(list->paths[i]);
  std::free(list->paths);
  *list = mvxCameraPathList{};
}
