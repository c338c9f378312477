// The orientation conversions of the camera animations and the view lens.
#include <cmath>

#include "animation.h"
#include "geompi.h"
#include "view.h"

namespace {

// Converts camera orientations between unit quaternions (w, x, y, z), matrices, Euler angles and a
// forward and up pair, and sets a view's lens and center. The matrix is the common form: a
// quaternion reaches Euler angles through QuaternionToMatrix and MatrixToEuler, and returns
// through EulerToMatrix and MatrixToQuaternion. Its columns are the camera's right, up and
// backward axes. Euler angles are azimuth, inclination and twist in radians, whereas the view
// functions read degrees.
constexpr double kDegree = 0.017453292519943295;   // radians a degree
constexpr double kHalfDegree = 0.008726646259971648;  // pi / 360
constexpr float kTiny = 1e-15f;

// Rounding can push a sine or cosine just past 1, where asin and acos would return NaN.
float clampAsin(float x) { return std::asin(std::fmax(-1.0f, std::fmin(1.0f, x))); }
float clampAcos(float x) { return std::acos(std::fmax(-1.0f, std::fmin(1.0f, x))); }

void cross(const float *a, const float *b, float *out) {
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float norm(const float *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Expects a unit quaternion; the diagonal is simplified with w² + x² + y² + z² = 1.
void Animation::QuaternionToMatrix(const float q[4], float m[4][4]) {
  float w = q[0], x = q[1], y = q[2], z = q[3];
  const float rows[4][4] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
      {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
      {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0},
      {0, 0, 0, 1},
  };
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m[r][c] = rows[r][c];
}

void Animation::MatrixToQuaternion(const float m[4][4], float q[4]) {
  float w = 0, x = 0, y = 0, z = 0;
  // This is w². The identity gives (3 + 1) / 4 = 1. When it vanishes, the branches below try x²,
  // then y², and finally leave z alone: a half turn about x has the diagonal 1, -1, -1, so t = 0
  // and s = 1 give x = 1.
  float t = (m[0][0] + m[1][1] + m[2][2] + 1) * 0.25f;
  if (t > kTiny) {
    w = std::sqrt(t);
    x = (m[1][2] - m[2][1]) * 0.25f / w;
    y = (m[2][0] - m[0][2]) * 0.25f / w;
    z = (m[0][1] - m[1][0]) * 0.25f / w;
  } else if (float s = -(m[1][1] + m[2][2]) * 0.5f; s > kTiny) {
    x = std::sqrt(s);
    y = m[0][1] * 0.5f / x;
    z = m[0][2] * 0.5f / x;
  } else if (s = (1 - m[2][2]) * 0.5f; s > kTiny) {
    y = std::sqrt(s);
    z = m[1][2] * 0.5f / y;
  } else {
    z = 1;
  }
  // Takes out the length error of a matrix that is not exactly a rotation.
  float length = std::sqrt(w * w + x * x + y * y + z * z);
  q[0] = w / length;
  q[1] = x / length;
  q[2] = y / length;
  q[3] = z / length;
}

// Composes turns about z, x and z again by e[0], e[1] and e[2]. Only the upper 3x3 part is
// written; the caller fills the rest.
void Animation::EulerToMatrix(const float e[3], float m[4][4]) {
  float ca = std::cos(e[0]), sa = std::sin(e[0]), cb = std::cos(e[1]), sb = std::sin(e[1]);
  float cc = std::cos(e[2]), sc = std::sin(e[2]);
  m[0][0] = ca * cc - sa * cb * sc;
  m[0][1] = -ca * sc - sa * cb * cc;
  m[0][2] = sa * sb;
  m[1][0] = sa * cc + ca * cb * sc;
  m[1][1] = -sa * sc + ca * cb * cc;
  m[1][2] = -ca * sb;
  m[2][0] = sb * sc;
  m[2][1] = sb * cc;
  m[2][2] = cb;
}

void Animation::MatrixToEuler(const float m[4][4], float e[3]) {
  float a, b = clampAcos(m[2][2]), c;
  if (std::fabs(m[2][2]) == 1.0f) {
    // Both z turns share one axis here and cannot be told apart, so the twist is set to 0.
    c = 0;
    a = -clampAsin(m[0][1]);
  } else {
    float s = std::sin(b);
    c = clampAsin(m[2][0] / s);
    a = clampAsin(m[0][2] / s);
    // asin only reaches a quarter turn either way. A positive m[1][2] means the azimuth's cosine
    // is negative, so the angle is reflected: 120 degrees comes out of asin as 60 and becomes 180
    // - 60.
    if (m[1][2] > 0) a = a >= 0 ? qvgeom::kPiF - a : -qvgeom::kPiF - a;
  }
  e[0] = a;
  e[1] = b;
  e[2] = c;
}

void Animation::QuaternionToUpVector(const float q[4], float up[3]) {
  float w = q[0], x = q[1], y = q[2], z = q[3];
  // The second column of QuaternionToMatrix.
  up[0] = 2 * (x * y + w * z);
  up[1] = 1 - 2 * (x * x + z * z);
  up[2] = 2 * (y * z - w * x);
}

void Animation::ForwardUpToMatrix(const float forward[3], const float up[3], float m[4][4]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
  float f = norm(forward);
  // A zero or NaN forward leaves the identity.
  if (!(f > 0)) return;
  float s[3], v[3];
  cross(forward, up, s);
  // Catches an up that is zero or nearly parallel to forward, and, being negated, a NaN too.
  if (!(norm(s) > 1e-6f * f * norm(up))) {
    // No rotation from this up: take the axis most across the forward direction.
    float axis[3] = {0, 0, 0};
    int least = 0;
    for (int k = 1; k < 3; k++)
      if (std::fabs(forward[k]) < std::fabs(forward[least])) least = k;
    axis[least] = 1;
    cross(forward, axis, s);
  }
  float sl = norm(s);
  for (float &k : s) k /= sl;
  cross(s, forward, v);
  for (int r = 0; r < 3; r++) {
    m[r][0] = s[r];
    // v has the length of forward, since s is a unit vector across it.
    m[r][1] = v[r] / f;
    m[r][2] = -forward[r] / f;
  }
}

void Animation::SetViewFrustum(view *v, float fieldOfView, float nearClip, float farClip) {
  // kHalfDegree halves the angle and turns it to radians at once: 90 degrees gives zoom 1 and a
  // half width equal to nearClip. The aspect must already be set, as it divides the height.
  v->zoom = static_cast<float>(1.0 / std::tan(fieldOfView * kHalfDegree));
  v->nearClip = nearClip;
  v->farClip = farClip;
  float h = nearClip / v->zoom;
  v->window[VIEW_XMIN] = -h;
  v->window[VIEW_XMAX] = h;
  v->window[VIEW_YMIN] = -h / v->aspect;
  v->window[VIEW_YMAX] = h / v->aspect;
}

void Animation::SetViewOrigin(view *v, float x, float y, float z) {
  // Puts the center at the view's distance ahead of the eye: azimuth 0, inclination 90 and
  // distance 5 give y + 5.
  double d = v->distance, a = v->azimuth * kDegree, i = v->inclination * kDegree;
  v->center.x = static_cast<float>(x - d * std::sin(a) * std::sin(i));
  v->center.y = static_cast<float>(y + d * std::cos(a) * std::sin(i));
  v->center.z = static_cast<float>(z - d * std::cos(i));
}
