// The camera animation: an eye path with one key a knot, two timing curves
// (how far the eye, and the look-at point, have travelled at a time) and the
// playback settings; GetView turns a time into a perspective view. Also the
// camera orientations in their four forms (unit quaternion w, x, y, z; 4 x 4
// rotation matrix acting on row vectors, world into camera coordinates with
// the camera looking along -z; Euler angles azimuth, inclination and roll in
// radians, the rotation Rz(a) Rx(b) Rz(c); forward and up vectors), and the
// lens and position of a view. Times are seconds, angles radians; the view
// receives degrees. The text form is read and written by animfile.h.
#pragma once

#include <cstdint>

#include "qvapi.h"

struct view;
class Spline;
class KeyframeSpline;
class MotionSpline;
class Keyframe;

// Progress of the animation file reader and writer, a fraction 0..1.
typedef void (*AnimationProgressFn)(float fraction);

class QV_API Animation {
 public:
  // Three empty splines; a spline that cannot be allocated stays null.
  Animation();
  Animation(const Animation &other);
  Animation &operator=(const Animation &other);
  ~Animation();

  KeyframeSpline *GetPath() const { return path; }
  // The path's look-at curve; null when the path is.
  Spline *GetLookat() const;
  // Motion i (0 the eye, 1 the look-at point; -1 the current motion); null
  // for any other index.
  MotionSpline *GetMotion(int i) const;
  int GetFPS() const { return fps; }
  void SetFPS(int framesPerSecond) { fps = framesPerSecond; }
  float GetStartTime() const { return startTime; }
  void SetStartTime(float seconds) { startTime = seconds; }
  float GetEndTime() const { return endTime; }
  void SetEndTime(float seconds) { endTime = seconds; }
  int GetCurrentMotion() const { return currentMotion; }
  void SetCurrentMotion(int i) { currentMotion = i; }
  // The use flag of motion i (only 1 counts as set); 0 for an index other than 0 and 1.
  int GetUseMotion(int i) const { return i == 0 || i == 1 ? useMotion[i] : 0; }
  // The flag becomes 1 when it was 0, else 0; nothing for another index.
  void ToggleUseMotion(int i) {
    if (i == 0 || i == 1) useMotion[i] = useMotion[i] == 0 ? 1 : 0;
  }

  // Installs the progress function and how many reports a file read or write
  // makes; a null function or fewer than 1 update clears both.
  static void SetIOCallback(AnimationProgressFn callback, int updates);
  static AnimationProgressFn GetIOCallback() { return ioCallback; }
  static int GetIOUpdates() { return ioUpdates; }

  // The perspective camera at time t: eye, direction, roll, lens and clip
  // planes; the view's aspect, size, projection and navigation words stay.
  // An empty path gives a default key's lens at the origin.
  void GetView(float t, view *v) const;
  // The camera at the knot of point index i; 0 (view untouched) when i is
  // not a knot of the path, else 1.
  int GetKeyframeView(int i, view *v) const;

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

  // Directions of three floats, not normalised unless said.
  // The unit path tangent at (seg, u).
  void Along(int seg, float u, float dir[3]) const;
  // From the path point at (seg, u) towards the path point at distance d;
  // Along where the two points (nearly) coincide.
  void Anticipate(int seg, float u, float d, float dir[3]) const;
  // The forward direction of the key's orientation.
  static void FixedDirection(const Keyframe &key, float dir[3]);
  // From the path point at (seg, u) to the look-at point at (seg2, u2).
  void FixedPoint(int seg, int seg2, float u, float u2, float dir[3]) const;
  // (0, -sin angle, cos angle); the direction is not used.
  static void FindUp(const float dir[3], float angle, float up[3]);

  // The camera's up vector: the second column of the quaternion's matrix.
  static void QuaternionToUpVector(const float q[4], float up[3]);
  // All 16 elements of the rotation of a camera looking along forward with up
  // as near its up as can be. An up parallel to forward is replaced by the
  // world axis least parallel to it; a zero forward gives the identity.
  static void ForwardUpToMatrix(const float forward[3], const float up[3], float m[4][4]);

  // GetView's steps. A Place is where a time falls on the path.
  struct Place;
  Place Locate(float t) const;
  // The up vector at each end of the segment: a fixed-direction key's own,
  // else against gravity.
  static void EndUps(const Place &p, float up[2][3]);
  // How far along the segment the time is, 0..1.
  float BlendFraction(const Place &p) const;
  // The forward direction at each end, by the look modes of the two keys.
  void EndDirections(const Place &p, float t, float dir[2][3]) const;
  // The orientation at each end as a quaternion, with the key's roll unless
  // the key fixes the direction.
  static void EndOrientations(const Place &p, const float dir[2][3], const float up[2][3],
                              float q[2][4]);
  float KnotCosine(const Place &p, const float q[2][4], const float up[2][3]) const;
  // The perspective view of the orientation at the place's eye point.
  void StoreView(const Place &p, const float orientation[4], view *v) const;

  // The path, or an empty one when it could not be allocated.
  KeyframeSpline *Path() const;
  // Motion i's distance at a time; 0 without the motion.
  float MotionDistance(int i, float time) const;
  void Release();

  KeyframeSpline *path = nullptr;       // the eye path with its keys and look-at curve
  MotionSpline *motion[2] = {nullptr, nullptr};  // time to distance: eye, look-at point
  int32_t useMotion[2] = {1, 0};        // only motion 1's flag is consulted
  int32_t currentMotion = 0;            // GetMotion(-1); the renderer's frame range
  int32_t fps = 30;
  float startTime = 0;                  // seconds
  float endTime = 0;

  static float gravDir[3];              // (0, 0, -1): keys not in fixed direction have -gravDir up
  static AnimationProgressFn ioCallback;
  static int ioUpdates;
};
