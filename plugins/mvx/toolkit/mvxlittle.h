// Little-endian fields in byte buffers: the mesh file stores every value
// least significant byte first, whatever the host.
#pragma once

#include <cstdint>
#include <cstring>

namespace le {
inline uint16_t getU16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getU32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float getF32(const unsigned char *p) {
  uint32_t bits = getU32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}
inline void putU16(unsigned char *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void putU32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void putF32(unsigned char *p, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putU32(p, bits);
}
} // namespace le
