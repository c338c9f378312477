// A camera animation's key: lens, clip distances, look-at mode, orientation,
// twist and target, with its conversion to and from a view; and the eye path
// whose knots carry keys and drag a look-at curve along.
#pragma once

#include <cstdint>
#include <vector>

#include "qvapi.h"
#include "spline.h"

struct view;

class QV_API Keyframe {
 public:
  enum LookatMode : int32_t { Along = 0, Anticipate = 1, FixedDirection = 2, FixedPoint = 3 };

  LookatMode GetLookatMode() const { return lookatMode; }
  float GetFieldOfView() const { return fieldOfView; }
  float GetNear() const { return near; }
  float GetFar() const { return far; }
  float GetGravity() const { return gravity; }
  float GetTwist() const { return twist; }
  const float *GetOrientation() const { return orientation; }
  float GetAnticipateTime() const { return anticipateTime; }
  const float *GetTarget() const { return target; }
  int IsBanking() const { return flags & 0x1; }

  void SetLookatMode(LookatMode mode) { lookatMode = mode; }
  void SetFieldOfView(float degrees) { fieldOfView = degrees; }
  void SetNear(float distance) { near = distance; }
  void SetFar(float distance) { far = distance; }
  void SetAnticipateTime(float seconds) { anticipateTime = seconds; }
  void SetTarget(const float *point) { SetTarget(point[0], point[1], point[2]); }
  void SetTarget(float x, float y, float z);
  // Orientation q; the twist becomes its roll.
  void SetOrientation(const float *q);
  // The twist, and the orientation rebuilt with that roll.
  void SetTwist(float radians);

  // Perspective lens, clip distances, angles (degrees) and center of the view
  // from this key; the view's kind and aspect stay.
  void GetView(view *v) const;
  // Orientation, twist, clip distances and field of view from the view.
  void SetView(const view *v);
  // The target at its distance from the eye (1 when closer than 1e-6) on
  // the view's line of sight.
  void UpdateTarget(const float *eye, const view *v);

 private:
  friend class AnimationParser;  // starts a file's point with no twist, keeping the orientation

  LookatMode lookatMode = Along;
  float fieldOfView = 45;   // full angle, degrees
  float near = 0.1f;
  float far = 100;
  float gravity = 0;
  float twist = 0;          // radians
  float orientation[4] = {1, 0, 0, 0};
  float anticipateTime = 0;
  float target[3] = {0, 0, 0};
  uint16_t flags = 0;       // bit 0: banking
};

// The eye path. Its look-at curve has the path's knots, joins and closedness
// except at knots whose key is FixedPoint, where it holds the key's target.
// Only the keyed forms of Add grow the keys and the look-at curve.
class QV_API KeyframeSpline : public Spline {
 public:
  KeyframeSpline();
  explicit KeyframeSpline(const Spline &path);
  KeyframeSpline(const KeyframeSpline &other) = default;
  KeyframeSpline &operator=(const Spline &path);
  KeyframeSpline &operator=(const KeyframeSpline &other) = default;
  ~KeyframeSpline() override;

  using Spline::Add;
  using Spline::AddQuick;
  using Spline::Move;

  void SetLooped(int loop) override;
  int SetJoined(int i, int joined) override;
  void SetCoord(int i, int axis, float value) override;
  void Move(int i, const float *pos) override;
  void Move(const float *pos) override;
  int ToggleJoined(int i) override;
  int Delete(int i) override;
  int DeleteSelected() override;
  // Add(i, pos, key).
  virtual int AddQuick(int i, const float *pos, const Keyframe *key);
  // Inserts a knot with its key (null: a default key) as Spline::Add does;
  // the look-at curve gets the knot at pos, or at a FixedPoint key's target.
  virtual int Add(int i, const float *pos, const Keyframe *key);
  virtual Spline *GetLookatSpline() { return &lookat; }

  // The key of knot index i (the closing knot gives knot 0's); null for an
  // index that is not a knot.
  Keyframe *GetKeyframe(int i);
  // Copies the key into knot i; mask bit 0 brings the look-at curve to it,
  // bit 1 with its join, bit 2 with its neighbouring handles. 1, 0 for an
  // index that is not a knot.
  int SetKeyframe(int i, const Keyframe *key, int mask);

 private:
  bool FollowsPath(int i) const;
  void FitKeys();
  void BringLookat(int i, const Keyframe &key, int mask);

  std::vector<Keyframe> keyframes;  // one a knot, bufferSize slots
  Spline lookat;
};
