// MotionSpline: distance and speed of a camera animation at a time.
#include "motionspline.h"

#include <cmath>

namespace {

// ((a t + b) t + c) t + v0 of the Bezier values v0..v3.
double cubic(double v0, double v1, double v2, double v3, double t) {
  double a = v3 - 3 * v2 + 3 * v1 - v0, b = 3 * v2 - 6 * v1 + 3 * v0, c = 3 * v1 - 3 * v0;
  return ((a * t + b) * t + c) * t + v0;
}

// The derivative of cubic by t: 3 (v1 - v0) at t = 0 and 3 (v3 - v2) at t = 1.
double slope(double v0, double v1, double v2, double v3, double t) {
  return 3 * (v3 - 3 * v2 + 3 * v1 - v0) * t * t + 6 * (v0 - 2 * v1 + v2) * t + 3 * (v1 - v0);
}

}  // namespace

MotionSpline::~MotionSpline() = default;

float MotionSpline::GetStart() const { return GetSize() > 0 ? GetCoord(0, 0) : 0.0f; }

float MotionSpline::GetEnd() const { return GetSize() > 0 ? GetCoord(GetSize() - 1, 0) : 0.0f; }

// Needs at least two knots, which GetDistance and GetVelocity check first. Finds the segment by
// its knot times, then bisects for the parameter.
void MotionSpline::GetParam(float time, int *i, float *t) const {
  *i = 0;
  *t = 0.0f;
  if (time <= GetStart()) return;
  if (time >= GetEnd()) {
    *i = GetSize() - 4;
    *t = 1.0f;
    return;
  }
  // Stops at the first knot later than the time, or at the last one; the segment starts one knot
  // before it.
  int knot = 3;
  while (knot < GetSize() - 1 && !(GetCoord(knot, 0) > time)) knot += 3;
  *i = knot - 3;
  double x0 = GetCoord(*i, 0), x1 = GetCoord(*i + 1, 0), x2 = GetCoord(*i + 2, 0), x3 = GetCoord(*i + 3, 0);
  // Bisection relies on time rising along the segment. Thirty halvings narrow u to about 1e-9.
  double low = 0, high = 1, u = 0.5;
  for (int n = 0; n < 30; n++) {
    double x = cubic(x0, x1, x2, x3, u);
    if (std::fabs(x - time) <= 1e-15 || high - low <= 1e-15) break;
    if (x < time)
      low = u;
    else
      high = u;
    u = (low + high) * 0.5;
  }
  *t = static_cast<float>(u);
}

float MotionSpline::GetDistance(float time) const {
  if (GetNumControl() == 0) return 0.0f;
  // A lone knot has no segment to evaluate, so its distance holds at each time.
  if (GetNumControl() == 1) return GetCoord(0, 1);
  int i;
  float t;
  GetParam(time, &i, &t);
  return static_cast<float>(cubic(GetCoord(i, 1), GetCoord(i + 1, 1), GetCoord(i + 2, 1), GetCoord(i + 3, 1), t));
}

float MotionSpline::GetVelocity(float time) const {
  if (GetNumControl() < 2) return 0.0f;
  int i;
  float t;
  GetParam(time, &i, &t);
  // At a segment's ends a handle lying on its knot makes both derivatives zero, so the slope is
  // taken from nearby points instead of dy / dx.
  if (std::fabs(t) < 1e-10f) return GetVelocity(i, 0);
  if (std::fabs(t - 1.0f) < 1e-10f) return GetVelocity(i + 3, 1);
  double dy = slope(GetCoord(i, 1), GetCoord(i + 1, 1), GetCoord(i + 2, 1), GetCoord(i + 3, 1), t);
  double dx = slope(GetCoord(i, 0), GetCoord(i + 1, 0), GetCoord(i + 2, 0), GetCoord(i + 3, 0), t);
  return static_cast<float>(dy / dx);
}

float MotionSpline::GetVelocity(int i, int dir) const {
  int step = dir > 0 ? -1 : 1;
  int j = i + step;
  // A handle at the knot's own time gives no slope; the next point beyond it is used.
  if (GetCoord(j, 0) == GetCoord(i, 0)) j += step;
  return (GetCoord(j, 1) - GetCoord(i, 1)) / (GetCoord(j, 0) - GetCoord(i, 0));
}

float MotionSpline::GetAcceleration(float) const { return 0.0f; }
