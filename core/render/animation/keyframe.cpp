// Keyframe: its orientation and twist, and its conversion to and from a view.
#include <cmath>

#include "animation.h"
#include "keyframe.h"
#include "view.h"

namespace {

// Moves a key's orientation between its quaternion, Euler angles and a view's angles, going
// through the matrix conversions of Animation. The Euler triple is azimuth, inclination and twist
// in radians, while the view holds degrees. SetOrientation, SetTwist and SetView each write the
// quaternion and the twist together; GetView takes the roll from the quaternion.
constexpr double kDegree = 0.017453292519943295;

void identity(float m[4][4]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

// Euler angles of a quaternion.
void eulerOf(const float *q, float e[3]) {
  float m[4][4];
  Animation::QuaternionToMatrix(q, m);
  Animation::MatrixToEuler(m, e);
}

}  // namespace

void Keyframe::SetTarget(float x, float y, float z) {
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void Keyframe::SetOrientation(const float *q) {
  for (int k = 0; k < 4; k++) orientation[k] = q[k];
  float e[3];
  eulerOf(orientation, e);
  twist = e[2];
}

// Splits the orientation into its angles, replaces the roll and rebuilds the quaternion, so
// azimuth and inclination carry over.
void Keyframe::SetTwist(float radians) {
  twist = radians;
  float e[3], m[4][4];
  eulerOf(orientation, e);
  e[2] = radians;
  // EulerToMatrix writes only the upper 3x3 part, so the last row and column come from here.
  identity(m);
  Animation::EulerToMatrix(e, m);
  Animation::MatrixToQuaternion(m, orientation);
}

void Keyframe::GetView(view *v) const {
  v->projection = VIEW_PERSPECTIVE;
  // The window is computed from the aspect already in the view.
  Animation::SetViewFrustum(v, fieldOfView, near, far);
  float e[3];
  eulerOf(orientation, e);
  viewSetAzimuth(v, static_cast<float>(e[0] / kDegree), 0);
  viewSetInclination(v, static_cast<float>(e[1] / kDegree), 0);
  viewSetTwist(v, static_cast<float>(e[2] / kDegree), 0);
  v->center = {target[0], target[1], target[2]};
}

void Keyframe::SetView(const view *v) {
  float e[3] = {static_cast<float>(v->azimuth * kDegree), static_cast<float>(v->inclination * kDegree),
                static_cast<float>(v->twist * kDegree)};
  float m[4][4];
  identity(m);
  Animation::EulerToMatrix(e, m);
  Animation::MatrixToQuaternion(m, orientation);
  twist = e[2];
  near = v->nearClip;
  far = v->farClip;
  // Zoom is the cotangent of half the angle: zoom 1 gives 2 * atan(1), which is 90 degrees.
  fieldOfView = static_cast<float>(2 * std::atan(1.0 / v->zoom) / kDegree);
}

void Keyframe::UpdateTarget(const float *eye, const view *v) {
  float dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A target on the eye has no usable distance; 1 keeps the new one off the eye.
  if (d < 1e-6f) d = 1;
  double a = v->azimuth * kDegree, i = v->inclination * kDegree;
  SetTarget(static_cast<float>(eye[0] - d * std::sin(a) * std::sin(i)),
            static_cast<float>(eye[1] + d * std::cos(a) * std::sin(i)),
            static_cast<float>(eye[2] - d * std::cos(i)));
}
