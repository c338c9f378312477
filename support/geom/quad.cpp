/*
 * Measures quadrilaterals given by four corners in loop order: area, normal, plane, angles, shape
 * tests and the bilinear map with its inverse. Normals come from Newell sums over the loop, which
 * the plane and the inverse map reuse. Lengths are mostly compared as squares, which saves square
 * roots. The inverse map reduces to one quadratic per parameter.
 */
#include <algorithm>
#include <cmath>

#include "geompi.h"
#include "geomtri.h"
#include "geomvec.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// Newell sums of the loop p0..p3, taken relative to p0 for precision.
vec3 newell(const vec3 *const corners[4]) {
  vec3 sum = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    vec3 a = sub(*corners[i], *corners[0]), b = sub(*corners[(i + 1) % 4], *corners[0]);
    // The sums make a vector along the normal, twice the area long: the unit square run
    // counter-clockwise gives (0, 0, 2).
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return sum;
}

float angleBetween(const vec3 &a, const vec3 &b) {
  // The edges follow each other around the loop, so the minus sign turns the change of direction
  // into the interior angle: no change gives pi. The clamp keeps rounding from pushing acos
  // outside its domain.
  return std::acos(std::clamp(-dot(a, b), -1.0f, 1.0f));
}

vec3 unit(vec3 v) {
  geomVec3Normalize(&v);
  return v;
}

// Smaller over larger of two squared lengths; 0 when the larger is not positive.
float lengthRatio(float a, float b) {
  float larger = std::max(a, b);
  return larger > 0.0f ? std::min(a, b) / larger : 0.0f;
}

// One root in 0..1 of a x^2 + 2 b x + c = 0, clamped to 0..1; 0 without a real root.
float unitRoot(float a, float b, float c) {
  float disc = b * b - a * c;
  if (disc < 0.0f) return 0.0f;
  // Giving the root the sign of b avoids cancellation. The two solutions are then q / a and c / q,
  // and the second is used when the first is outside 0..1.
  float q = -(b + (b > 0.0f ? 1.0f : -1.0f) * std::sqrt(disc));
  float x = 0.0f;
  if (a != 0.0f && q / a >= 0.0f && q / a <= 1.0f)
    x = q / a;
  else if (q != 0.0f)  // also the one root of the linear case a = 0
    x = c / q;
  return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

float geomQuadArea(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                   const vec3 *n) {
  vec3 d1 = sub(*p1, *p0), d2 = sub(*p2, *p0), d3 = sub(*p3, *p0);
  // Adds the triangles p0 p1 p2 and p0 p2 p3 as vectors, so at a reflex corner the surplus
  // cancels. With a unit n the result is the area seen along n.
  vec3 c = add(cross(d1, d2), cross(d2, d3));
  return 0.5f * (n ? std::fabs(dot(*n, c)) : length(c));
}

void geomQuadCentroid(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                      const vec3 *p3) {
  *out = scale(add(add(*p0, *p1), add(*p2, *p3)), 0.25f);
}

int geomQuadNormal(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                   const vec3 *p3) {
  const vec3 *corners[4] = {p0, p1, p2, p3};
  *out = newell(corners);
  return geomVec3Normalize(out);
}

int geomQuadPlane(vec3 *n, float *d, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                  const vec3 *p3) {
  vec3 centroid;
  geomQuadCentroid(&centroid, p0, p1, p2, p3);
  geomQuadNormal(n, p0, p1, p2, p3);
  *d = -dot(*n, centroid);
  return 1;
}

void geomQuadAngles(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                    float *out) {
  vec3 e0 = unit(sub(*p1, *p0)), e1 = unit(sub(*p2, *p1));
  vec3 e2 = unit(sub(*p3, *p2)), e3 = unit(sub(*p0, *p3));
  out[0] = angleBetween(e3, e0);
  out[1] = angleBetween(e0, e1);
  out[2] = angleBetween(e1, e2);
  // The last angle is the remainder, which makes the four add up to a full turn.
  out[3] = static_cast<float>(2 * qvgeom::kPi - out[0] - out[1] - out[2]);
}

float geomQuadLongestEdge(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3) {
  float longest = std::max(std::max(length2(sub(*p1, *p0)), length2(sub(*p2, *p1))),
                           std::max(length2(sub(*p3, *p2)), length2(sub(*p0, *p3))));
  return std::sqrt(longest);
}

int geomQuadIsRectangle(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3) {
  vec3 d02 = sub(*p2, *p0), d13 = sub(*p3, *p1);
  vec3 e01 = sub(*p1, *p0), e32 = sub(*p2, *p3);
  vec3 e12 = sub(*p2, *p1), e03 = sub(*p3, *p0);
  // In a simple planar loop, equal opposite sides make a parallelogram, and equal diagonals then
  // make it a rectangle.
  return geomVec3SameLength(&d02, &d13) && geomVec3SameLength(&e01, &e32) &&
         geomVec3SameLength(&e12, &e03);
}

float geomQuadQuality(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3) {
  const vec3 *corners[4] = {p0, p1, p2, p3};
  for (int i : {1, 3, 0, 2}) {
    vec3 in = sub(*corners[i], *corners[(i + 3) % 4]);
    vec3 out = sub(*corners[(i + 1) % 4], *corners[i]);
    // Two parallel edges in a row, or an edge of zero length, make the quad degenerate and score
    // 0.
    if (length2(cross(in, out)) == 0.0f) return 0.0f;
  }
  // Compares opposite sides and the diagonals. A rectangle scores 1 whatever its proportions;
  // parallel sides of 1 and 2 in a symmetric trapezoid give 0.25, since the lengths are squared.
  float ratios[3] = {
      lengthRatio(length2(sub(*p1, *p0)), length2(sub(*p3, *p2))),
      lengthRatio(length2(sub(*p2, *p1)), length2(sub(*p0, *p3))),
      lengthRatio(length2(sub(*p2, *p0)), length2(sub(*p3, *p1))),
  };
  return std::min({ratios[0], ratios[1], ratios[2]});
}

void geomQuadBilinear(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                      const vec3 *p3, float s, float t) {
  vec3 bottom = add(scale(*p0, 1.0f - s), scale(*p1, s));
  vec3 top = add(scale(*p3, 1.0f - s), scale(*p2, s));
  *out = add(scale(bottom, 1.0f - t), scale(top, t));
}

void geomQuadInverseBilinear(float *s, float *t, const vec3 *p0, const vec3 *p1,
                             const vec3 *p2, const vec3 *p3, const vec3 *p, const vec3 *n) {
  // p - p0 = s e1 + t e3 + s t g; crossing with e1 + t g (or e3 + s g) and
  // dotting with n leaves one quadratic per parameter.
  vec3 normal;
  if (n) {
    normal = *n;
  } else {
    geomQuadNormal(&normal, p0, p1, p2, p3);
  }
  vec3 e1 = sub(*p1, *p0), e3 = sub(*p3, *p0), q = sub(*p, *p0);
  vec3 g = sub(add(*p0, *p2), add(*p1, *p3));
  auto area = [&](const vec3 &a, const vec3 &b) { return dot(normal, cross(a, b)); };
  // The length of the normal cancels, as it scales all coefficients alike. In the unit square, q =
  // (0.25, 0.5) has g = 0, so t solves 0.5 + 0.5 t - 0.5 = t / 2 + 0 only in its linear form: b =
  // 0.5, c = -0.5, root 0.5.
  float qg = area(q, g), e1e3 = area(e1, e3);
  *t = unitRoot(area(g, e3), 0.5f * (qg + e1e3), area(q, e1));
  *s = unitRoot(area(g, e1), 0.5f * (qg - e1e3), area(q, e3));
}
