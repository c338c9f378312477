// Fields of the light kinds' binary records in byte buffers: points and
// colours as three big-endian f32, luminaire frames as nine f64 row by row.
// Private to the light kinds.
#pragma once

#include "byteorder.h"
#include "geomtypes.h"
#include "lid.h"
#include "qvcolor.h"

namespace lightio {

inline void putVec3(unsigned char *p, const vec3 &v) {
  be::putF32(p, v.x);
  be::putF32(p + 4, v.y);
  be::putF32(p + 8, v.z);
}

inline vec3 getVec3(const unsigned char *p) {
  return vec3{be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)};
}

inline void putColor(unsigned char *p, const color &c) {
  be::putF32(p, c.r);
  be::putF32(p + 4, c.g);
  be::putF32(p + 8, c.b);
}

inline color getColor(const unsigned char *p) {
  return color{be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)};
}

inline void putFrame(unsigned char *p, const lidFrame &f) {
  for (int i = 0; i < 9; ++i) be::putF64(p + 8 * i, f.m[i]);
}

inline lidFrame getFrame(const unsigned char *p) {
  lidFrame f;
  for (int i = 0; i < 9; ++i) f.m[i] = static_cast<float>(be::getF64(p + 8 * i));
  return f;
}

}  // namespace lightio
