/*
 * Gives two, three and four component vectors the same operations: normalizing, comparing,
 * printing and scanning. The exported functions for the arithmetic are thin: each fixes the vector
 * type and calls a template, which loads the components into an array and works on that. The
 * equality and parallel tests ask for their limits at every call, so a changed setting takes
 * effect at once.
 */
#include <array>
#include <cstdio>
#include <cfloat>
#include <cmath>

#include "geomvec.h"

namespace {

// The three vector types share one implementation over component arrays.
template <int N>
using Comps = std::array<float, N>;

Comps<2> load(const vec2 &v) { return {v.x, v.y}; }
Comps<3> load(const vec3 &v) { return {v.x, v.y, v.z}; }
Comps<4> load(const vec4 &v) { return {v.x, v.y, v.z, v.w}; }
void store(vec2 &v, const Comps<2> &c) { v = {c[0], c[1]}; }
void store(vec3 &v, const Comps<3> &c) { v = {c[0], c[1], c[2]}; }
void store(vec4 &v, const Comps<4> &c) { v = {c[0], c[1], c[2], c[3]}; }

// N is std::size_t because std::array declares its size so; with an int parameter it could not be
// deduced from the arguments.
template <std::size_t N>
float dot(const std::array<float, N> &a, const std::array<float, N> &b) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

// The components are loaded before anything is written, so dst and src may be the same vector. For
// (3, 4) the dot product is 25, the reciprocal 0.2 and the result (0.6, 0.8).
template <class V>
int normalizeTo(V *dst, const V *src) {
  auto c = load(*src);
  float reciprocal = 1.0f / std::sqrt(dot(c, c));
  // A zero length gives an infinite reciprocal, and the negated test catches NaN too. Components
  // so small that their squares underflow to zero also end here, copied unscaled.
  if (!(reciprocal <= FLT_MAX)) {  // zero vector
    *dst = *src;
    return 0;
  }
  for (float &x : c) x *= reciprocal;
  store(*dst, c);
  return 1;
}

// The tolerance holds for each component, not for the distance: at 0.01, a difference of (0.009,
// 0.009) passes though the points lie about 0.0127 apart.
template <class V>
int equal(const V *a, const V *b) {
  auto ca = load(*a), cb = load(*b);
  float tol = geomGetDistanceTol();
  for (std::size_t i = 0; i < ca.size(); ++i)
    if (std::fabs(ca[i] - cb[i]) > tol) return 0;
  return 1;
}

// The dot product is the cosine of the angle only for unit vectors, so both must be normalized
// first. Opposite directions give -1 and do not count as parallel under a limit above that.
template <class V>
int parallel(const V *a, const V *b) {
  return dot(load(*a), load(*b)) >= geomGetAngleCos();
}

template <class V>
int orthogonal(const V *a, const V *b) {
  return dot(load(*a), load(*b)) <= geomGetAngleOneMinusCos();
}

template <class V>
int sameLength(const V *a, const V *b) {
  auto ca = load(*a), cb = load(*b);
  return geomNearlyEqualSq(dot(ca, ca), dot(cb, cb));
}

}  // namespace

int geomVec2Normalize(vec2 *v) { return normalizeTo(v, v); }
int geomVec3Normalize(vec3 *v) { return normalizeTo(v, v); }
int geomVec4Normalize(vec4 *v) { return normalizeTo(v, v); }
int geomVec2NormalizeTo(vec2 *dst, const vec2 *src) { return normalizeTo(dst, src); }
int geomVec3NormalizeTo(vec3 *dst, const vec3 *src) { return normalizeTo(dst, src); }
int geomVec4NormalizeTo(vec4 *dst, const vec4 *src) { return normalizeTo(dst, src); }

int geomVec2Equal(const vec2 *a, const vec2 *b) { return equal(a, b); }
int geomVec3Equal(const vec3 *a, const vec3 *b) { return equal(a, b); }
int geomVec4Equal(const vec4 *a, const vec4 *b) { return equal(a, b); }

int geomVec2Parallel(const vec2 *a, const vec2 *b) { return parallel(a, b); }
int geomVec3Parallel(const vec3 *a, const vec3 *b) { return parallel(a, b); }
int geomVec4Parallel(const vec4 *a, const vec4 *b) { return parallel(a, b); }

int geomVec2Orthogonal(const vec2 *a, const vec2 *b) { return orthogonal(a, b); }
int geomVec3Orthogonal(const vec3 *a, const vec3 *b) { return orthogonal(a, b); }
int geomVec4Orthogonal(const vec4 *a, const vec4 *b) { return orthogonal(a, b); }

int geomVec2SameLength(const vec2 *a, const vec2 *b) { return sameLength(a, b); }
int geomVec3SameLength(const vec3 *a, const vec3 *b) { return sameLength(a, b); }
int geomVec4SameLength(const vec4 *a, const vec4 *b) { return sameLength(a, b); }

// Nothing is written after the last number, so the caller must put white space between vectors
// that are to be scanned back.
int geomVec2Print(FILE *f, const vec2 *v) {
  return std::fprintf(f, "%.16lg %.16lg", double(v->x), double(v->y));
}

int geomVec3Print(FILE *f, const vec3 *v) {
  return std::fprintf(f, "%.16lg %.16lg %.16lg", double(v->x), double(v->y), double(v->z));
}

int geomVec4Print(FILE *f, const vec4 *v) {
  return std::fprintf(f, "%.16lg %.16lg %.16lg %.16lg", double(v->x), double(v->y),
                      double(v->z), double(v->w));
}

// On short or malformed input the result is 0, but components read before the failure have already
// been stored.
int geomVec2Scan(FILE *f, vec2 *v) { return std::fscanf(f, "%g %g", &v->x, &v->y) == 2; }

int geomVec3Scan(FILE *f, vec3 *v) {
  return std::fscanf(f, "%g %g %g", &v->x, &v->y, &v->z) == 3;
}

int geomVec4Scan(FILE *f, vec4 *v) {
  return std::fscanf(f, "%g %g %g %g", &v->x, &v->y, &v->z, &v->w) == 4;
}

int geomVec2DominantAxis(const vec2 *v) { return std::fabs(v->y) > std::fabs(v->x) ? 1 : 0; }

// Ties go to the later axis: (1, 1, 0) gives 1 and (1, 1, 1) gives 2. geomProjectionCase makes the
// same choice.
int geomVec3DominantAxis(const vec3 *v) {
  float ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
  if (ax > ay && az < ax) return 0;
  if (ax <= ay && az < ay) return 1;
  return 2;
}

// Bits 1, 2 and 4 stand for x, y and z: (1, -2, 3) gives 5 here and 2 from geomVec3NegativeSigns.
// A zero component sets no bit in either.
int geomVec3PositiveSigns(const vec3 *v) {
  return (v->x > 0 ? 1 : 0) | (v->y > 0 ? 2 : 0) | (v->z > 0 ? 4 : 0);
}

int geomVec3NegativeSigns(const vec3 *v) {
  return (v->x < 0 ? 1 : 0) | (v->y < 0 ? 2 : 0) | (v->z < 0 ? 4 : 0);
}
