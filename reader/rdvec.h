// The few vector operations the reader needs on float triples.
#pragma once

#include <cmath>

#include "rdbytes.h"

namespace rd {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 vec(const float *p) { return {p[0], p[1], p[2]}; }
// Three big-endian floats.
inline Vec3 vec3At(const unsigned char *p) { return {getF32(p), getF32(p + 4), getF32(p + 8)}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A vector of length 0 is left as it is.
inline Vec3 normalized(Vec3 a) {
  float len = length(a);
  return len > 0 ? a * (1.0f / len) : a;
}
inline void store(Vec3 a, float *out) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}

}  // namespace rd
