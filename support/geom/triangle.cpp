/*
 * Measures triangles given by three corners: area, normal, plane, angles, longest edge,
 * barycentric coordinates and a shape quality. The edges are numbered p0p1, p1p2, p2p0 throughout,
 * and the longest-edge functions and the quality share one rule for picking the longest.
 * Barycentric coordinates are solved in the coordinate plane that faces the normal most directly,
 * and interpolation turns such a pair back into a point.
 */
#include <algorithm>
#include <cmath>

#include "geompi.h"
#include "geomtri.h"
#include "geomvec.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// The two coordinates kept when the dominant axis of n is dropped.
void projectionAxes(const vec3 &n, int &u, int &v) {
  // Dropping the largest component of n keeps the projected triangle from collapsing to a line.
  // For n = (0, 0, 1) the pair is x, y.
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  bool xy;
  if (ax >= ay) {
    xy = az > ax;
    u = 1, v = 2;
  } else {
    xy = az > ay;
    u = 2, v = 0;
  }
  if (xy) u = 0, v = 1;
}

// Index of the largest of three squared lengths, ties to the later one.
int longestOf(float a0, float a1, float a2) {
  return a0 > a1 ? (a0 > a2 ? 0 : 2) : (a1 > a2 ? 1 : 2);
}

float angleBetween(const vec3 &a, const vec3 &b) {
  // The edges run head to tail, so one arrives at the corner as the other leaves; negating the dot
  // gives the interior angle. Rounding can push the dot just past 1, where acos would return NaN,
  // hence the clamp.
  return std::acos(std::clamp(-dot(a, b), -1.0f, 1.0f));
}

vec3 unit(vec3 v) {
  geomVec3Normalize(&v);
  return v;
}

}  // namespace

float geomTriArea(const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  return 0.5f * length(cross(sub(*p0, *p1), sub(*p2, *p1)));
}

void geomTriCentroid(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  *out = scale(add(add(*p0, *p1), *p2), 0.3333333333333333f);
}

int geomTriNormal(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  *out = cross(sub(*p1, *p0), sub(*p2, *p0));
  // Returns 0 when the corners lie on one line, since the cross product is then zero.
  return geomVec3Normalize(out);
}

int geomTriPlane(vec3 *n, float *d, const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  // Saved first, because n may be the same vector as p0 and is overwritten before d is computed.
  vec3 corner = *p0;
  if (!geomTriNormal(n, p0, p1, p2)) return 0;
  *d = -dot(*n, corner);
  return 1;
}

void geomTriAngles(const vec3 *p0, const vec3 *p1, const vec3 *p2, float *out) {
  vec3 e0 = unit(sub(*p1, *p0)), e1 = unit(sub(*p2, *p1)), e2 = unit(sub(*p0, *p2));
  out[0] = angleBetween(e2, e0);
  out[1] = angleBetween(e0, e1);
  // The angles sum to pi, so the third needs no acos.
  out[2] = static_cast<float>(qvgeom::kPi - out[0] - out[1]);
}

float geomTriLongestEdge(const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  float a[3] = {length2(sub(*p1, *p0)), length2(sub(*p2, *p1)), length2(sub(*p0, *p2))};
  return std::sqrt(a[longestOf(a[0], a[1], a[2])]);
}

int geomTriLongestEdgeIndex(const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  return longestOf(length2(sub(*p1, *p0)), length2(sub(*p2, *p1)), length2(sub(*p0, *p2)));
}

int geomTriIsRightAngled(const vec3 *p0, const vec3 *p1, const vec3 *p2) {
  // Only the corner p1 is tested, with p0p2 as the hypotenuse. Sides 3 and 4 meeting at p1 with 5
  // opposite compare 25 with 16 + 9.
  return geomNearlyEqualSq(length2(sub(*p0, *p2)),
                           length2(sub(*p1, *p2)) + length2(sub(*p0, *p1)));
}

void geomTriBarycentric(float *s, float *t, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                        const vec3 *p, const vec3 *n) {
  int u, v;
  projectionAxes(*n, u, v);
  vec3 a = sub(*p1, *p0), b = sub(*p2, *p0), q = sub(*p, *p0);
  float det = axis(a, u) * axis(b, v) - axis(a, v) * axis(b, u);
  float ss = 0.0f, tt = 0.0f;
  // A triangle that projects to a line has no solution; s and t stay 0, which means p0.
  if (det != 0.0f) {
    ss = (axis(q, u) * axis(b, v) - axis(q, v) * axis(b, u)) / det;
    tt = (axis(a, u) * axis(q, v) - axis(a, v) * axis(q, u)) / det;
  }
  // s is limited first and t gives way to it: (0.8, 0.5) becomes (0.8, 0.2). The result lies in
  // the triangle but need not be its nearest point to p.
  ss = std::clamp(ss, 0.0f, 1.0f);
  if (tt < 0.0f) tt = 0.0f;
  if (ss + tt > 1.0f) tt = 1.0f - ss;
  *s = ss;
  *t = tt;
}

void geomTriInterpolate(vec3 *out, const vec3 *p0, const vec3 *p1, const vec3 *p2, float s,
                        float t) {
  vec3 base = *p0;
  *out = add(base, add(scale(sub(*p1, base), s), scale(sub(*p2, base), t)));
}

float geomTriQuality(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *n) {
  // A similar triangle in the plane: q0 = (0, 0), q1 = (1, 0), q2 = (x, y).
  vec3 e1 = sub(*p1, *p0), e2 = sub(*p2, *p0);
  float len2 = length2(e1);
  if (len2 == 0.0f) return 0.0f;
  // Dividing by the squared length of p0p1 scales that edge to 1. The result therefore depends on
  // shape and not on size, provided n is a unit normal.
  float x = dot(e1, e2) / len2;
  float y = dot(e2, cross(*n, e1)) / len2;

  float a0 = 1.0f;                              // q0q1
  float a1 = (x - 1.0f) * (x - 1.0f) + y * y;  // q1q2
  float a2 = x * x + y * y;                     // q2q0
  float perimeter = 1.0f + std::sqrt(a1) + std::sqrt(a2);
  float area = 0.5f * std::fabs(y);
  if (area == 0.0f) return 0.0f;
  float inradius = 2.0f * area / perimeter;

  float squares[3] = {a0, a1, a2};
  int longest = longestOf(a0, a1, a2);
  float others = squares[(longest + 1) % 3] + squares[(longest + 2) % 3];
  float enclosing;
  // In a right or obtuse triangle the smallest enclosing circle has the longest side as its
  // diameter; the circumcircle would be larger.
  if (squares[longest] >= others) {
    enclosing = 0.5f * std::sqrt(squares[longest]);
  } else {
    // Equal distance to q0 and q1 gives cx = 0.5, and to q0 and q2 gives a2 = x + 2 * cy * y. y is
    // not 0 here, as zero area has returned already.
    float cx = 0.5f, cy = (a2 - x) / (2.0f * y);  // circumcentre
    enclosing = std::sqrt(cx * cx + cy * cy);
  }
  // An equilateral triangle scores highest, 0.289 / 0.577 = 0.5; a 3-4-5 triangle gets 1 / 2.5 =
  // 0.4, and slivers approach 0.
  return inradius / enclosing;
}
