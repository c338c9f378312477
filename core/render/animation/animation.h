// Camera orientations in their four forms (unit quaternion w, x, y, z; 4 x 4
// rotation matrix acting on row vectors, world into camera coordinates with
// the camera looking along -z; Euler angles azimuth, inclination and roll in
// radians, the rotation Rz(a) Rx(b) Rz(c); forward and up vectors), and the
// lens and position of a view. Only these static conversions of the camera
// animation class are built.
#pragma once

#include "qvapi.h"

struct view;

class QV_API Animation {
 public:
  // All 16 elements; q is not normalised first.
  static void QuaternionToMatrix(const float q[4], float m[4][4]);
  // The unit quaternion of the 3 x 3 part of a rotation matrix.
  static void MatrixToQuaternion(const float m[4][4], float q[4]);
  // b in [0, pi], a in (-pi, pi], c in [-pi/2, pi/2] (a roll outside that
  // range comes back folded into it).
  static void MatrixToEuler(const float m[4][4], float euler[3]);
  // Writes the 3 x 3 part only.
  static void EulerToMatrix(const float euler[3], float m[4][4]);
  // Zoom, window, near and far clip of the view for a full field of view in degrees.
  static void SetViewFrustum(view *v, float fieldOfView, float nearClip, float farClip);
  // The view's center for an eye at (x, y, z), at its distance along its line of sight.
  static void SetViewOrigin(view *v, float x, float y, float z);

 private:
  friend struct AnimationOrientationAccess;  // the tests reach the private conversions

  // The camera's up vector: the second column of the quaternion's matrix.
  static void QuaternionToUpVector(const float q[4], float up[3]);
  // All 16 elements of the rotation of a camera looking along forward with up
  // as near its up as can be. An up parallel to forward is replaced by the
  // world axis least parallel to it; a zero forward gives the identity.
  static void ForwardUpToMatrix(const float forward[3], const float up[3], float m[4][4]);
};
