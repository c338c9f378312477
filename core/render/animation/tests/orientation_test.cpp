// The orientation conversions: quaternions, matrices, Euler angles, forward
// and up vectors, and the lens and position of a view.
#include <gtest/gtest.h>

#include <cmath>

#include "animation.h"
#include "view.h"

// Passes its arguments straight on. The tests here reach these two Animation functions only
// through this struct.
struct AnimationOrientationAccess {
  static void ForwardUpToMatrix(const float *f, const float *u, float m[4][4]) { Animation::ForwardUpToMatrix(f, u, m); }
  static void QuaternionToUpVector(const float *q, float *up) { Animation::QuaternionToUpVector(q, up); }
};

namespace {

constexpr float kOrientPi = 3.14159265358979f;

// Prepares matrices for EulerToMatrix, which leaves the fourth row and column as it finds them.
void identity(float m[4][4]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

void diagonal(float m[4][4], float a, float b, float c) {
  identity(m);
  m[0][0] = a;
  m[1][1] = b;
  m[2][2] = c;
}

}  // namespace

TEST(Orientation, HalfTurnsAndIdentityGiveTheirQuaternions) {
  struct Case {
    const char *name;
    float diagonal[3];
    // Ordered w, x, y, z. For a half turn the diagonal sums to -1, so w = sqrt(1 + sum) / 2 is 0
    // and the other components cannot be found by dividing by w. Each half turn here makes a
    // different axis component the large one, so each needs its own way through the conversion.
    float q[4];
  } cases[] = {
      {"identity", {1, 1, 1}, {1, 0, 0, 0}},
      {"half turn about x", {1, -1, -1}, {0, 1, 0, 0}},
      {"half turn about y", {-1, 1, -1}, {0, 0, 1, 0}},
      {"half turn about z", {-1, -1, 1}, {0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    float m[4][4], q[4], back[4][4];
    diagonal(m, c.diagonal[0], c.diagonal[1], c.diagonal[2]);
    Animation::MatrixToQuaternion(m, q);
    // q and -q describe the same rotation, so this also pins the sign: the nonzero component comes
    // back positive.
    for (int k = 0; k < 4; k++) EXPECT_NEAR(q[k], c.q[k], 1e-6) << c.name << " component " << k;
    Animation::QuaternionToMatrix(c.q, back);
    for (int r = 0; r < 4; r++)
      for (int col = 0; col < 4; col++) EXPECT_NEAR(back[r][col], m[r][col], 1e-6) << c.name << " " << r << col;
  }
}

TEST(Orientation, QuaternionsRoundTripThroughMatrices) {
  const float axes[][3] = {{1, 0, 0}, {0.6f, 0.8f, 0}, {1, 2, 3}, {-1, 0.5f, 2}};
  const float angles[] = {0.3f, 1.2f, 2.5f, -0.7f};
  for (const auto &axis : axes)
    for (float angle : angles) {
      // The axes are not all unit vectors, so they are divided by n: (1, 2, 3) has length 3.742.
      // The quaternion is built from half the angle.
      float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]), s = std::sin(angle / 2);
      float q[4] = {std::cos(angle / 2), s * axis[0] / n, s * axis[1] / n, s * axis[2] / n};
      if (q[0] < 0)
        for (float &k : q) k = -k;  // the recovered quaternion has w >= 0
      float m[4][4], back[4];
      Animation::QuaternionToMatrix(q, m);
      Animation::MatrixToQuaternion(m, back);
      for (int k = 0; k < 4; k++) EXPECT_NEAR(back[k], q[k], 1e-5) << angle << " component " << k;
      // The rotation matrix is orthonormal: its rows have length 1.
      for (int r = 0; r < 3; r++)
        EXPECT_NEAR(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2], 1.0f, 1e-5);
      float up[3];
      AnimationOrientationAccess::QuaternionToUpVector(q, up);
      // The up vector is column 1 of the rotation matrix, obtained from the quaternion without
      // building the matrix.
      for (int r = 0; r < 3; r++) EXPECT_NEAR(up[r], m[r][1], 1e-6);
    }
}

TEST(Orientation, EulerAnglesRoundTripWithinTheirRanges) {
  struct Case {
    // Azimuth, inclination and roll in radians. A roll comes back within pi/2 of zero, so 2.0
    // returns as pi - 2.0 = 1.1416. At inclination 0 azimuth and roll turn about the same axis and
    // only their sum can be recovered: 0.3 + 0.4 gives azimuth 0.7, while 1.0 + 1.0 = 2.0 is
    // folded to 1.1416.
    float in[3];
    float out[3];
  } cases[] = {
      {{0.5f, 1.0f, 0.3f}, {0.5f, 1.0f, 0.3f}},
      {{-2.5f, 0.4f, -1.2f}, {-2.5f, 0.4f, -1.2f}},
      {{3.0f, 2.8f, 1.5f}, {3.0f, 2.8f, 1.5f}},
      {{3.1f, kOrientPi / 2, 0}, {3.1f, kOrientPi / 2, 0}},
      // A roll beyond pi/2 comes back folded, the other angles unchanged.
      {{0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, kOrientPi - 2.0f}},
      // Straight down: no roll, azimuth and roll summed and folded.
      {{0.3f, 0, 0.4f}, {0.7f, 0, 0}},
      {{1.0f, 0, 1.0f}, {std::asin(std::sin(2.0f)), 0, 0}},
  };
  for (const Case &c : cases) {
    float m[4][4], e[3];
    identity(m);
    m[3][0] = 7;  // the fourth row and column are left alone
    Animation::EulerToMatrix(c.in, m);
    EXPECT_EQ(m[3][0], 7.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    Animation::MatrixToEuler(m, e);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(e[k], c.out[k], 2e-4) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " angle " << k;
  }
}

TEST(Orientation, ForwardAndUpGiveTheCameraFrame) {
  struct Case {
    const char *name;
    float forward[3], up[3];
    // Column 0 is right, forward x up; column 1 is up with its forward part removed; column 2 is
    // minus forward. For forward (0, 1, 0) and up (0, 1, 1) the forward part (0, 1, 0) is taken
    // off up, leaving (0, 0, 1).
    float columns[3][3];  // column 0, 1, 2
  } cases[] = {
      {"along +y, +z up", {0, 1, 0}, {0, 0, 1}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"lengths do not matter", {0, 5, 0}, {0, 0, 3}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"up tilted towards forward", {0, 1, 0}, {0, 1, 1}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"straight down, +y up", {0, 0, -1}, {0, 1, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case &c : cases) {
    float m[4][4];
    AnimationOrientationAccess::ForwardUpToMatrix(c.forward, c.up, m);
    // The table lists whole columns, hence the swapped indices against m[row][column].
    for (int col = 0; col < 3; col++)
      for (int r = 0; r < 3; r++) EXPECT_NEAR(m[r][col], c.columns[col][r], 1e-6) << c.name << " " << r << col;
    // The matrix comes in uninitialized, so unlike EulerToMatrix this function has to write the
    // fourth column itself.
    for (int k = 0; k < 3; k++) EXPECT_EQ(m[k][3], 0.0f);
    EXPECT_EQ(m[3][3], 1.0f);
  }
  // A horizontal view along +y: azimuth 0, inclination pi/2, no roll.
  float m[4][4], e[3];
  const float forward[3] = {0, 1, 0}, up[3] = {0, 0, 1};
  AnimationOrientationAccess::ForwardUpToMatrix(forward, up, m);
  Animation::MatrixToEuler(m, e);
  EXPECT_NEAR(e[0], 0, 1e-6);
  EXPECT_NEAR(e[1], kOrientPi / 2, 1e-6);
  EXPECT_NEAR(e[2], 0, 1e-6);
}

// With up parallel to forward, or zero, forward x up vanishes and gives no right axis. The
// function must choose another up. Which one is left open here: the test asks for finite values,
// the exact viewing axis and a proper rotation.
TEST(Orientation, DegenerateForwardAndUpStillGiveARotation) {
  struct Case {
    const char *name;
    float forward[3], up[3];
  } cases[] = {{"up along forward", {0, 0, 2}, {0, 0, 1}}, {"zero up", {1, 1, 0}, {0, 0, 0}}};
  for (const Case &c : cases) {
    float m[4][4];
    AnimationOrientationAccess::ForwardUpToMatrix(c.forward, c.up, m);
    float f = std::sqrt(c.forward[0] * c.forward[0] + c.forward[1] * c.forward[1] + c.forward[2] * c.forward[2]);
    for (int r = 0; r < 3; r++) {
      EXPECT_TRUE(std::isfinite(m[r][0]) && std::isfinite(m[r][1])) << c.name;
      // The viewing axis must survive the fallback: forward (0, 0, 2) has length 2 and gives
      // column 2 = (0, 0, -1).
      EXPECT_NEAR(m[r][2], -c.forward[r] / f, 1e-6) << c.name;
    }
    float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A mirrored frame would give -1 and a collapsed one 0.
    EXPECT_NEAR(det, 1.0f, 1e-5) << c.name;
  }
  float m[4][4];
  const float zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  // A zero forward has no direction to normalize, so the result is exactly the identity, whatever
  // up is.
  AnimationOrientationAccess::ForwardUpToMatrix(zero, up, m);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m[r][c], r == c ? 1.0f : 0.0f);
}

TEST(Orientation, ViewFrustumAndOrigin) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  v.aspect = 2;
  // Zoom is 1 / tan(45 degrees) = 1, so the half width at the near plane is 1 / 1 = 1. The aspect
  // of 2 divides the height, giving 0.5, and therefore has to be set before the call.
  Animation::SetViewFrustum(&v, 90, 1, 50);
  EXPECT_NEAR(v.zoom, 1.0f, 1e-6);
  EXPECT_EQ(v.nearClip, 1.0f);
  EXPECT_EQ(v.farClip, 50.0f);
  const float window[4] = {-1, 1, -0.5f, 0.5f};
  for (int k = 0; k < 4; k++) EXPECT_NEAR(v.window[k], window[k], 1e-6) << k;

  // Looking horizontally along +y from (1, 2, 3), 4 units away.
  v.distance = 4;
  v.azimuth = 0;
  v.inclination = 90;
  // The arguments are the eye position. The center is derived from it with the distance and angles
  // already in the view, so these must be set first: y = 2 + 4 = 6.
  Animation::SetViewOrigin(&v, 1, 2, 3);
  EXPECT_NEAR(v.center.x, 1, 1e-5);
  EXPECT_NEAR(v.center.y, 6, 1e-5);
  EXPECT_NEAR(v.center.z, 3, 1e-5);
  // Looking straight down.
  v.inclination = 0;
  // The center is not adjusted when the inclination changes, so the call is repeated. Now z = 3 -
  // 4 = -1.
  Animation::SetViewOrigin(&v, 1, 2, 3);
  EXPECT_NEAR(v.center.z, -1, 1e-5);
  EXPECT_NEAR(v.center.y, 2, 1e-5);
}
