// Big-endian fields of the solution file's records, read from byte buffers
// field by field.
#pragma once

#include <cstdint>
#include <cstring>

namespace rd {

// The bytes 01 02 give 0x0102, or 258.
inline uint16_t getU16(const unsigned char *p) { return uint16_t(p[0] << 8 | p[1]); }
inline int16_t getI16(const unsigned char *p) { return int16_t(getU16(p)); }
// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would not fit in a
// signed int.
inline uint32_t getU32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline int32_t getI32(const unsigned char *p) { return int32_t(getU32(p)); }
// Copies the bit pattern without converting it: 3F 80 00 00 gives 1.0.
inline float getF32(const unsigned char *p) {
  uint32_t bits = getU32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}
// The high word comes first.
inline double getF64(const unsigned char *p) {
  uint64_t bits = uint64_t(getU32(p)) << 32 | getU32(p + 4);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}
inline void getF32x3(const unsigned char *p, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = getF32(p + 4 * i);
}

}  // namespace rd
