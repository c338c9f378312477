// Small vec3 arithmetic shared by the library's own files (not exported).
#pragma once

#include <cmath>

#include "geomtypes.h"

namespace qvgeom {

inline vec3 add(const vec3 &a, const vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 sub(const vec3 &a, const vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 scale(const vec3 &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(const vec3 &a, const vec3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const vec3 &a) { return std::sqrt(dot(a, a)); }
inline float length2(const vec3 &a) { return dot(a, a); }

// Component access by axis index 0..2.
inline float axis(const vec3 &v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float &axis(vec3 &v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace qvgeom
