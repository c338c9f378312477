// Form factors from an emitter patch to a receiver point: the disc
// approximation for far receivers and the exact contour integral.
#include <algorithm>
#include <cmath>

#include "discff.h"
#include "emitter.h"
#include "geompi.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

using qvgeom::kPiF;

// Unit vector from p toward q; zero when they coincide.
vec3 unitFrom(const vec3 &p, const vec3 &q) {
  const vec3 d = sub(q, p);
  const float length = std::sqrt(dot(d, d));
  return length > 0.0f ? scale(d, 1.0f / length) : d;
}

}  // namespace

float emitterPatchFormFactor(const emitterPatch *patch, const vec3 *point, const vec3 *normal) {
  // Adding the offset to the receiver point acts like moving the emitter back along its normal. r
  // stays unnormalised because discff::formFactor divides by its square.
  const vec3 r = sub(*emitterPatchCentre(patch), add(*point, patch->offset));
  return discff::formFactor(emitterPatchArea(patch), r, patch->normal, *normal);
}

float emitterPatchFormFactorExact(const emitterPatch *patch, const vec3 *point,
                                  const vec3 *normal) {
  const vec3 moved = add(*point, patch->offset);
  if (patch->whole) return polygonFormFactor(patch->cornerCount, patch->corners, &moved, normal);
  return polygonFormFactor(patch->clippedCount, patch->clipped, &moved, normal);
}

float polygonFormFactor(int count, const vec3 *points, const vec3 *point, const vec3 *normal) {
  if (count < 2) return 0.0f;
  const vec3 first = unitFrom(*point, points[0]);
  vec3 a = first;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    // The last edge closes on the stored first direction. Two points run there and back, so they
    // sum to zero.
    const vec3 b = i + 1 < count ? unitFrom(*point, points[i + 1]) : first;
    float c = dot(a, b);
    // Opposite directions leave the edge's plane undefined. A corner at the point gives a zero
    // vector, so both its edges drop out through wLength.
    if (c > -1.0f) {
      c = std::min(c, 1.0f);
      const vec3 w = cross(a, b);
      const float wLength = std::sqrt(dot(w, w));
      // An edge seen under a right angle with w opposite to the normal adds pi/2; four of those
      // make 2 pi, which becomes 1 below.
      if (wLength > 1e-5f) sum -= std::acos(c) * dot(*normal, w) / wLength;
    }
    a = b;
  }
  return std::clamp(sum / (2.0f * kPiF), 0.0f, 1.0f);
}
