// The timing of a camera animation: a spline in the plane of time (x,
// seconds) and distance travelled (y); z is not used. Knots are expected in
// increasing time; a knot and the points next to it must differ in time
// where a slope is taken.
#pragma once

#include "qvapi.h"
#include "spline.h"

class QV_API MotionSpline : public Spline {
 public:
  MotionSpline() = default;
  MotionSpline(const MotionSpline &other) = default;
  MotionSpline &operator=(const MotionSpline &other) = default;
  ~MotionSpline() override;

  // Time of the first point; 0 for an empty curve.
  float GetStart() const;
  // Time of the last point; 0 for an empty curve.
  float GetEnd() const;
  // Distance at a time; times outside the curve give its end values.
  float GetDistance(float time) const;
  // Distance per time at a time.
  float GetVelocity(float time) const;
  // Always 0.
  float GetAcceleration(float time) const;

 private:
  // The segment (knot index) and parameter whose time is the given one.
  void GetParam(float time, int *i, float *t) const;
  // Slope from knot i towards its incoming (dir > 0) or outgoing handle.
  float GetVelocity(int i, int dir) const;
};
