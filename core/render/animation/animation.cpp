// Animation: ownership of the path and the two motions, and the camera at a
// time or at a key.
#include "animation.h"

#include <cmath>
#include <new>

#include "keyframe.h"
#include "motionspline.h"
#include "view.h"

float Animation::gravDir[3] = {0, 0, -1};
AnimationProgressFn Animation::ioCallback = nullptr;
int Animation::ioUpdates = 0;

namespace {

constexpr float kRadToDeg = 57.29577951308232f;

// Names for numbers that depend on u, so that the rule table can be constant; weigh supplies the
// value once u is known.
enum Weight { kZero, kU, kOneMinusU, kOne };
// kSame copies the direction found for the segment's start, so it has a meaning only for the end
// direction, after the first has been worked out.
enum Source { kSame, kAlong, kAnticipate, kFixedDirection, kFixedPoint };

// How one end direction of a segment is found: Along at parameter `along`,
// Anticipate at the eye's distance at t + w0 a0 + w1 a1, or the keys' own.
struct DirectionRule {
  Source source;
  Weight along;  // kAlong: the parameter
  Weight w0, w1;  // kAnticipate: weights of the two keys' anticipate times
};

struct SegmentRule {
  DirectionRule dir0, dir1;
  bool mixed;  // the sign test compares the orientations at the knots
};

constexpr DirectionRule kAlongU{kAlong, kU, kZero, kZero};
constexpr DirectionRule kAlong0{kAlong, kZero, kZero, kZero};
constexpr DirectionRule kAlong1{kAlong, kOne, kZero, kZero};
constexpr DirectionRule kSameDir{kSame, kZero, kZero, kZero};
constexpr DirectionRule kFixDir{kFixedDirection, kZero, kZero, kZero};
constexpr DirectionRule kFixPt{kFixedPoint, kZero, kZero, kZero};
constexpr DirectionRule antic(Weight w0, Weight w1) { return {kAnticipate, kZero, w0, w1}; }

// By the look modes of the keys at the segment's start (row) and end (column):
// along, anticipate, fixed direction, fixed point.
constexpr SegmentRule kRules[4][4] = {
    {{kAlongU, kSameDir, false}, {antic(kZero, kU), kSameDir, false},
     {kAlong0, kFixDir, false}, {kAlong0, kFixPt, false}},
    {{antic(kOneMinusU, kZero), kSameDir, false}, {antic(kOneMinusU, kU), kSameDir, false},
     {antic(kOne, kZero), kFixDir, true}, {antic(kOne, kZero), kFixPt, true}},
    {{kFixDir, kAlong1, false}, {kFixDir, antic(kZero, kOne), true},
     {kFixDir, kFixDir, false}, {kFixDir, kFixPt, false}},
    {{kFixPt, kAlong1, false}, {kFixPt, antic(kZero, kOne), true},
     {kFixPt, kFixDir, false}, {kFixPt, kSameDir, false}},
};

float weigh(Weight w, float u) {
  switch (w) {
    case kU: return u;
    case kOneMinusU: return 1 - u;
    case kOne: return 1;
    default: return 0;
  }
}

// A mode outside the four counts as along.
int modeIndex(const Keyframe &key) {
  int mode = key.GetLookatMode();
  return mode >= 0 && mode < 4 ? mode : Keyframe::Along;
}

float dot4(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

const SegmentRule &ruleOf(const Keyframe &k0, const Keyframe &k1) {
  return kRules[modeIndex(k0)][modeIndex(k1)];
}

// From q[0] towards q[1] by f of the arc; a negative sign test turns q[1]
// round first so that the shorter way is taken.
void slerp(float q[2][4], float f, float signTest, float out[4]) {
  // The sign test is separate from this cosine because a mixed segment decides its turn from
  // KnotCosine instead.
  float cosine = dot4(q[0], q[1]);
  if (signTest < 0) {
    // q and -q are the same rotation, so only the route changes: a cosine of -0.8 (143 degrees)
    // becomes 0.8 (37 degrees). The caller's q[1] is overwritten.
    for (float &c : q[1]) c = -c;
    cosine = -cosine;
  }
  // Rounding can push the product of two unit quaternions slightly past 1, where acos would give
  // NaN.
  cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
  float theta = std::acos(cosine);
  // With no arc, the division by the sine would be 0 / 0. out is then left as it was, so the
  // caller must fill it beforehand.
  if (std::fabs(theta) > 1e-15f) {
    float s = std::sin(theta), a = std::sin((1 - f) * theta), b = std::sin(f * theta);
    for (int k = 0; k < 4; k++) out[k] = (a * q[0][k] + b * q[1][k]) / s;
  }
}

// One shared key that stands in when the path has no key at the segment's start, so that Locate
// never hands out a null key.
const Keyframe &defaultKey() {
  static const Keyframe key;
  return key;
}

}  // namespace

Animation::Animation()
    : path(new (std::nothrow) KeyframeSpline),
      motion{new (std::nothrow) MotionSpline, new (std::nothrow) MotionSpline} {}

// Each animation owns its three splines, so a copy duplicates them; sharing the pointers would
// have both destructors delete the same objects. A spline missing in the source stays missing
// here.
Animation::Animation(const Animation &other)
    : path(other.path ? new (std::nothrow) KeyframeSpline(*other.path) : nullptr),
      motion{other.motion[0] ? new (std::nothrow) MotionSpline(*other.motion[0]) : nullptr,
             other.motion[1] ? new (std::nothrow) MotionSpline(*other.motion[1]) : nullptr},
      useMotion{other.useMotion[0], other.useMotion[1]},
      currentMotion(other.currentMotion),
      fps(other.fps),
      startTime(other.startTime),
      endTime(other.endTime) {}

Animation &Animation::operator=(const Animation &other) {
  // Without this test, Release would delete the very splines that are about to be copied.
  if (this == &other) return *this;
  Release();
  path = other.path ? new (std::nothrow) KeyframeSpline(*other.path) : nullptr;
  for (int i = 0; i < 2; i++) {
    motion[i] = other.motion[i] ? new (std::nothrow) MotionSpline(*other.motion[i]) : nullptr;
    useMotion[i] = other.useMotion[i];
  }
  currentMotion = other.currentMotion;
  fps = other.fps;
  startTime = other.startTime;
  endTime = other.endTime;
  return *this;
}

Animation::~Animation() { Release(); }

void Animation::Release() {
  delete motion[0];
  delete motion[1];
  delete path;
  // The pointers are cleared so that a second Release deletes nothing.
  motion[0] = motion[1] = nullptr;
  path = nullptr;
}

Spline *Animation::GetLookat() const { return path ? path->GetLookatSpline() : nullptr; }

MotionSpline *Animation::GetMotion(int i) const {
  // SetCurrentMotion stores any number, so the range is tested after the substitution.
  if (i == -1) i = currentMotion;
  return i == 0 || i == 1 ? motion[i] : nullptr;
}

void Animation::SetIOCallback(AnimationProgressFn callback, int updates) {
  if (!callback || updates < 1) {
    ioCallback = nullptr;
    ioUpdates = 0;
  } else {
    ioCallback = callback;
    ioUpdates = updates;
  }
}

KeyframeSpline *Animation::Path() const {
  // Shared by all animations without a path. It lets the evaluation code below call spline methods
  // without testing for null.
  static KeyframeSpline empty;
  return path ? path : &empty;
}

void Animation::Along(int seg, float u, float dir[3]) const { Path()->GetTangent(seg, u, dir); }

void Animation::Anticipate(int seg, float u, float d, float dir[3]) const {
  int seg2;
  float u2;
  Path()->GetParameter(d, &seg2, &u2);
  // The target is the starting point itself, so the chord would be zero and have no direction.
  if (seg2 == seg && std::fabs(u2 - u) < 1e-10f) return Along(seg, u, dir);
  float from[3], to[3];
  Path()->GetValue(seg, u, from);
  Path()->GetValue(seg2, u2, to);
  for (int k = 0; k < 3; k++) dir[k] = to[k] - from[k];
  // Different parameters can still lie at the same place, for instance where the eye stands still;
  // the tangent then replaces the vanishing chord.
  if (std::fabs(dir[0]) < 1e-10f && std::fabs(dir[1]) < 1e-6f && std::fabs(dir[2]) < 1e-10f) Along(seg, u, dir);
}

// The camera looks along -z, so this is the negated third axis of the rotation, for a unit
// quaternion. The identity (1, 0, 0, 0) gives (0, 0, -1).
void Animation::FixedDirection(const Keyframe &key, float dir[3]) {
  const float *q = key.GetOrientation();
  float w = q[0], x = q[1], y = q[2], z = q[3];
  dir[0] = -2 * (x * z - w * y);
  dir[1] = -2 * (y * z + w * x);
  dir[2] = -(1 - 2 * (x * x + y * y));
}

void Animation::FixedPoint(int seg, int seg2, float u, float u2, float dir[3]) const {
  float eye[3], target[3];
  Path()->GetValue(seg, u, eye);
  Path()->GetLookatSpline()->GetValue(seg2, u2, target);
  for (int k = 0; k < 3; k++) dir[k] = target[k] - eye[k];
}

void Animation::FindUp(const float *, float angle, float up[3]) {
  float y = -std::sin(angle), z = std::cos(angle), n = std::sqrt(y * y + z * z);
  up[0] = 0;
  up[1] = y / n;
  up[2] = z / n;
}

float Animation::MotionDistance(int i, float time) const {
  return motion[i] ? motion[i]->GetDistance(time) : 0.0f;
}

// Where a time falls on the path: the eye's segment and parameter, the
// look-at point's, and the keys at the segment's two ends.
struct Animation::Place {
  // A segment is named by the point index of its first knot: 0, 3, 6 and so on. Its end knot is
  // seg + 3 and its ordinal seg / 3.
  int seg, seg2;
  float u, u2;
  const Keyframe *keys[2];
};

Animation::Place Animation::Locate(float t) const {
  KeyframeSpline *eyePath = Path();
  Place p;
  // Time becomes distance through the eye's motion, and distance becomes a segment and parameter
  // through the path.
  eyePath->GetParameter(MotionDistance(0, t), &p.seg, &p.u);
  // Without its own timing the look-at point moves in step with the eye, at the same segment and
  // parameter.
  if (useMotion[1] == 1) {
    eyePath->GetLookatSpline()->GetParameter(MotionDistance(1, t), &p.seg2, &p.u2);
  } else {
    p.seg2 = p.seg;
    p.u2 = p.u;
  }
  const Keyframe *k0 = eyePath->GetKeyframe(p.seg);
  if (!k0) k0 = &defaultKey();
  // At the path's end there may be no further knot; the start key then serves for both ends. With
  // 7 points, segment 3 ends at key 6, while 6 + 3 = 9 is past the end.
  const Keyframe *k1 = p.seg + 3 < eyePath->GetSize() ? eyePath->GetKeyframe(p.seg + 3) : nullptr;
  p.keys[0] = k0;
  p.keys[1] = k1 ? k1 : k0;
  return p;
}

void Animation::EndUps(const Place &p, float up[2][3]) {
  for (int e = 0; e < 2; e++) {
    if (p.keys[e]->GetLookatMode() == Keyframe::FixedDirection) {
      QuaternionToUpVector(p.keys[e]->GetOrientation(), up[e]);
    } else {
      for (int k = 0; k < 3; k++) up[e][k] = -gravDir[k];
    }
  }
}

// The blend runs by arc length; on a segment the eye stands still on it
// comes from the look-at curve.
float Animation::BlendFraction(const Place &p) const {
  KeyframeSpline *eyePath = Path();
  // The length is asked for with an index one higher than the distance: segment 3 uses
  // GetLength(2) and GetDistance(1, u).
  float length = eyePath->GetLength(p.seg / 3 + 1);
  if (std::fabs(length) > 1e-9f) return eyePath->GetDistance(p.seg / 3, p.u) / length;
  Spline *lookat = eyePath->GetLookatSpline();
  float lookLength = lookat->GetLength(p.seg2 / 3 + 1);
  if (std::fabs(lookLength) > 1e-9f) return lookat->GetDistance(p.seg2 / 3, p.u2) / lookLength;
  // Neither curve moves on this segment, so the start orientation is held.
  return 0;
}

void Animation::EndDirections(const Place &p, float t, float dir[2][3]) const {
  const Keyframe &k0 = *p.keys[0], &k1 = *p.keys[1];
  const SegmentRule &rule = ruleOf(k0, k1);
  auto direction = [&](const DirectionRule &r, int end, float *out) {
    switch (r.source) {
      case kAlong:
        Along(p.seg, weigh(r.along, p.u), out);
        break;
      case kAnticipate: {
        // The look-ahead time fades in or out across the segment. From an along key to an
        // anticipate key of 2 s, u = 0.25 looks 0.5 s ahead. At u = 0 it looks 0 s ahead, which
        // Anticipate answers with the tangent, so the view joins the along key without a jump.
        float ahead =
            t + weigh(r.w0, p.u) * k0.GetAnticipateTime() + weigh(r.w1, p.u) * k1.GetAnticipateTime();
        Anticipate(p.seg, p.u, MotionDistance(0, ahead), out);
        break;
      }
      case kFixedDirection:
        FixedDirection(*p.keys[end], out);
        break;
      case kFixedPoint:
        FixedPoint(p.seg, p.seg2, p.u, p.u2, out);
        break;
      case kSame:
        for (int k = 0; k < 3; k++) out[k] = dir[0][k];
        break;
    }
  };
  // The start must come first, because kSame reads dir[0] when the end is worked out.
  direction(rule.dir0, 0, dir[0]);
  direction(rule.dir1, 1, dir[1]);
}

void Animation::EndOrientations(const Place &p, const float dir[2][3], const float up[2][3],
                                float q[2][4]) {
  for (int e = 0; e < 2; e++) {
    float m[4][4];
    ForwardUpToMatrix(dir[e], up[e], m);
    // A fixed-direction key already carries its roll in the up vector from EndUps. For the other
    // modes the up is only against gravity, so the roll angle is replaced by the key's twist and
    // the matrix rebuilt.
    if (p.keys[e]->GetLookatMode() != Keyframe::FixedDirection) {
      float euler[3];
      MatrixToEuler(m, euler);
      euler[2] = p.keys[e]->GetTwist();
      EulerToMatrix(euler, m);
    }
    MatrixToQuaternion(m, q[e]);
  }
}

// A mixed segment's sign is decided by the untwisted orientations at its two knots.
float Animation::KnotCosine(const Place &p, const float q[2][4], const float up[2][3]) const {
  // An anticipate direction shifts with the time, and a sign test on it could change in
  // mid-segment and make the camera jump to the other way round. Testing such a key's orientation
  // at its knot avoids that.
  KeyframeSpline *eyePath = Path();
  float atKnot[2][4];
  float knotDistance[2] = {0, 0};
  // Sums the path length up to the segment's start and to its end. With pieces of 4, 6 and 5 and
  // seg 3, the two distances are 4 and 10.
  for (int j = 0; j <= p.seg; j += 3) {
    float piece = eyePath->GetLength(j / 3 + 1);
    if (j < p.seg) knotDistance[0] += piece;
    knotDistance[1] += piece;
  }
  for (int e = 0; e < 2; e++) {
    for (int k = 0; k < 4; k++) atKnot[e][k] = q[e][k];
    if (p.keys[e]->GetLookatMode() != Keyframe::Anticipate) continue;
    float towards[3], m[4][4];
    // The start point and the distance both name the same knot, the case in which Anticipate falls
    // back to the path tangent.
    Anticipate(p.seg, static_cast<float>(e), knotDistance[e], towards);
    ForwardUpToMatrix(towards, up[e], m);
    MatrixToQuaternion(m, atKnot[e]);
  }
  return dot4(atKnot[0], atKnot[1]);
}

void Animation::StoreView(const Place &p, const float orientation[4], view *v) const {
  const Keyframe &k0 = *p.keys[0], &k1 = *p.keys[1];
  const float u = p.u;
  float r[4][4], eye[3], euler[3];
  QuaternionToMatrix(orientation, r);
  Path()->GetValue(p.seg, u, eye);
  // The lens follows the spline parameter, not the arc-length fraction.
  float fieldOfView = k0.GetFieldOfView() * (1 - u) + k1.GetFieldOfView() * u;
  // The clip planes use the same weights as the field of view: near values of 1 and 3 give 1.5 at
  // u = 0.25.
  float nearClip = k0.GetNear() * (1 - u) + k1.GetNear() * u;
  float farClip = k0.GetFar() * (1 - u) + k1.GetFar() * u;
  MatrixToEuler(r, euler);

  v->kind = VIEW_KIND_PERSPECTIVE;
  SetViewFrustum(v, fieldOfView, nearClip, farClip);
  v->azimuth = euler[0] * kRadToDeg;
  v->inclination = euler[1] * kRadToDeg;
  v->twist = euler[2] * kRadToDeg;
  v->pan = {0, 0, 0};
  v->distance = 1.0f;
  // Comes last because the center is placed from the eye along the line of sight, which needs the
  // angles and the distance set above.
  SetViewOrigin(v, eye[0], eye[1], eye[2]);
}

// Finds the place on the path, builds an orientation for each end of the segment from its key's
// look mode, and turns from one to the other by the arc-length fraction. EndOrientations needs
// both the ups and the directions, so those steps go before it.
void Animation::GetView(float t, view *v) const {
  if (!v) return;
  const Place place = Locate(t);
  float up[2][3], dir[2][3], q[2][4];
  EndUps(place, up);
  const float f = BlendFraction(place);
  EndDirections(place, t, dir);
  EndOrientations(place, dir, up, q);
  // Starts as the first orientation, which stands when the fraction is negative or slerp finds no
  // arc to turn through.
  float blended[4] = {q[0][0], q[0][1], q[0][2], q[0][3]};
  if (f >= 0) {
    const bool mixed = ruleOf(*place.keys[0], *place.keys[1]).mixed;
    slerp(q, f, mixed ? KnotCosine(place, q, up) : dot4(q[0], q[1]), blended);
  }
  StoreView(place, blended, v);
}

int Animation::GetKeyframeView(int i, view *v) const {
  if (!path || !v) return 0;
  const Keyframe *key = path->GetKeyframe(i);
  if (!key) return 0;
  int seg = i;
  float u = 0;
  // The last knot begins no segment, so it is taken as the end of the one before: with 7 points,
  // key 6 becomes segment 3 at u = 1. Index 0 is left out so that a path with a single point does
  // not get a negative segment.
  if (i != 0 && i >= path->GetSize() - 1) {
    seg = path->GetSize() - 4;
    u = 1;
  }
  SetViewFrustum(v, key->GetFieldOfView(), key->GetNear(), key->GetFar());
  const float up[3] = {0, 0, 1};
  float r[4][4], dir[3];
  switch (key->GetLookatMode()) {
    case Keyframe::FixedDirection:
      QuaternionToMatrix(key->GetOrientation(), r);
      break;
    case Keyframe::FixedPoint:
      // No time is involved here, so the look-at point is taken at the eye's own knot and motion 1
      // is not consulted.
      FixedPoint(seg, seg, u, u, dir);
      ForwardUpToMatrix(dir, up, r);
      break;
    // Along and anticipate keys both look along the tangent, as an anticipate distance would need
    // a time.
    default:
      Along(seg, u, dir);
      ForwardUpToMatrix(dir, up, r);
      break;
  }
  float euler[3];
  MatrixToEuler(r, euler);
  v->azimuth = euler[0] * kRadToDeg;
  v->inclination = euler[1] * kRadToDeg;
  v->twist = key->GetTwist() * kRadToDeg;
  float eye[3];
  path->GetValue(seg, u, eye);
  v->pan = {0, 0, 0};
  // The view is centred on the look-at point at its real distance from the eye. The other modes
  // have no target, so their center is set one unit ahead of the eye.
  if (key->GetLookatMode() == Keyframe::FixedPoint) {
    float center[3];
    path->GetLookatSpline()->GetValue(seg, u, center);
    v->center = {center[0], center[1], center[2]};
    float dx = center[0] - eye[0], dy = center[1] - eye[1], dz = center[2] - eye[2];
    v->distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  } else {
    v->distance = 1;
    SetViewOrigin(v, eye[0], eye[1], eye[2]);
  }
  return 1;
}
