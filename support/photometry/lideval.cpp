// Evaluation of a lid toward a direction: analytic kinds directly, tables
// by Catmull-Rom interpolation over the table with its symmetry.
#include <algorithm>
#include <cmath>

#include "lidframe.h"
#include "lidinternal.h"

using namespace photo;

namespace {

constexpr float kTwoPi = 2.0f * kPiF;

float catmullRom(float p0, float p1, float p2, float p3, float t) {
  return p1 + t * (p2 - p0) / 2.0f +
         t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
         t * t * t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0));
}

// Index of the last angle not above x (0 when x lies below the first).
int lastNotAbove(const float *angles, int count, float x) {
  const float *end = std::upper_bound(angles, angles + count, x);
  return end == angles ? 0 : int(end - angles) - 1;
}

// Column index k (possibly -1 or past the end) mapped into the table by its symmetry.
int mapColumn(int k, int count, int symmetry) {
  switch (symmetry) {
    case LID_SYM_NONE:
      return k < 0 ? count - 1 : k % count;
    case LID_SYM_BILATERAL: {
      int period = 2 * count - 2;
      k = ((k % period) + period) % period;
      return k >= count ? period - k : k;
    }
    case LID_SYM_QUADRANT: {
      // Mirror about 180 degrees, then about 90; the first test must be past
      // index 2c - 2 (180 degrees) or a two-column table maps -1 outside.
      int period = 4 * count - 4;
      k = ((k % period) + period) % period;
      if (k > 2 * count - 2) k = period - k;
      return k >= count ? 2 * count - 2 - k : k;
    }
    default:
      return 0;
  }
}

// Catmull-Rom of column j at vertical index i and fraction u.
float columnAt(const lidTable &t, int j, int i, float u) {
  const float *v = t.candela + std::size_t(j) * t.verticalCount;
  const int last = t.verticalCount - 1;
  auto at = [&](int k) { return v[std::clamp(k, 0, last)]; };
  return catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), u);
}

}  // namespace

namespace photo {

float tableEvaluate(const lid *l, const vec3 &direction, bool applyFrame) {
  vec3 d = direction;
  if (applyFrame && !l->identityFrame) lidFrameApply(&l->frame, &direction, &d);
  float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length <= 0.0f) return 0.0f;
  float theta = std::acos(std::clamp(d.z / length, -1.0f, 1.0f));
  float phi = d.x == 0.0f && d.y == 0.0f ? 0.0f : std::atan2(d.y, d.x);
  return tableEvaluateAngles(l->table, theta, phi);
}

float tableEvaluateAngles(const lidTable &t, float theta, float phi) {
  if (!t.candela || t.verticalCount < 1) return 0.0f;
  theta = std::clamp(theta, 0.0f, kPiF);
  const float *va = t.verticalAngles;
  const int vcount = t.verticalCount;
  if (theta < va[0] || theta > va[vcount - 1]) return 0.0f;
  int i = lastNotAbove(va, vcount, theta);
  float u = 0.0f;
  if (i < vcount - 1 && va[i + 1] > va[i]) u = (theta - va[i]) / (va[i + 1] - va[i]);

  float value;
  if (t.symmetry == LID_SYM_AXIAL) {
    value = columnAt(t, 0, i, u);
  } else {
    if (phi < 0.0f) phi += kTwoPi;
    if (t.symmetry != LID_SYM_NONE && phi > kPiF) phi = kTwoPi - phi;
    if (t.symmetry == LID_SYM_QUADRANT && phi > kPiF / 2.0f) phi = kPiF - phi;
    const float *ha = t.horizontalAngles;
    const int hcount = t.horizontalCount;
    if (t.typeCode != 0 && phi > ha[hcount - 1]) return 0.0f;
    int j = 0;
    float w = 0.0f;
    if (phi >= ha[0]) {
      j = lastNotAbove(ha, hcount, phi);
      float width;
      if (j < hcount - 1)
        width = ha[j + 1] - ha[j];
      else if (t.symmetry == LID_SYM_NONE)
        width = kTwoPi + ha[0] - ha[j];
      else
        width = ha[j] - ha[j - 1];
      if (width > 0.0f) w = (phi - ha[j]) / width;
    }
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = columnAt(t, mapColumn(j - 1 + k, hcount, t.symmetry), i, u);
    value = catmullRom(c[0], c[1], c[2], c[3], w);
  }
  return value > 0.0f ? value : 0.0f;
}

float tableAtAngles(const lid *l, float theta, float phi, bool applyFrame) {
  if (applyFrame && !l->identityFrame) {
    float s = std::sin(theta);
    vec3 d = {s * std::cos(phi), s * std::sin(phi), std::cos(theta)};
    return tableEvaluate(l, d, true);
  }
  // Without a frame the angles are used as they are: going through a
  // direction would turn the horizontal angle at the poles, where sin(theta)
  // may come out as -0.00000009.
  if (theta < 0.0f) {
    theta = -theta;
    phi += kPiF;
  } else if (theta > kPiF) {
    theta = kTwoPi - theta;
    phi += kPiF;
  }
  return tableEvaluateAngles(l->table, theta, std::remainder(phi, kTwoPi));
}

}  // namespace photo

float lidIntensityAt(const lid *l, const vec3 *d) {
  if (l->intensity <= 0.0f) return 0.0f;
  if (l->kind == LID_ISOTROPIC) return l->intensity;
  if (l->kind == LID_GONIOMETRIC) return tableEvaluate(l, *d, true) * l->intensity;
  float length = std::sqrt(d->x * d->x + d->y * d->y + d->z * d->z);
  if (length <= 0.0f) return 0.0f;
  float c = d->z / length;
  if (l->kind == LID_DIFFUSE) return c > 0.0f ? l->intensity * c : 0.0f;
  return c >= l->cosField ? l->intensity * std::pow(c, l->exponent) : 0.0f;
}

float lidIntensityAtAngles(const lid *l, float theta, float phi, float multiplier) {
  if (l->intensity <= 0.0f) return 0.0f;
  if (theta < 0.0f && theta >= -kAngleTolerance) theta = 0.0f;
  if (theta > kPiF && theta <= kPiF + kAngleTolerance) theta = kPiF;
  float value;
  switch (l->kind) {
    case LID_ISOTROPIC:
      value = l->intensity;
      break;
    case LID_DIFFUSE:
      value = theta < kPiF / 2.0f ? l->intensity * std::cos(theta) : 0.0f;
      break;
    case LID_SPOT:
      value = theta < kPiF / 2.0f ? l->intensity * std::pow(std::cos(theta), l->exponent) : 0.0f;
      break;
    default:
      value = tableAtAngles(l, theta, phi, true) * l->intensity;
  }
  return value * multiplier;
}
