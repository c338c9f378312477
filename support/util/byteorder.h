// Byte order: the system's binary records are big-endian. Each swap reverses
// the bytes of its fields in place and is its own inverse.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

QV_API void swapShort(void *field);   // 2 bytes
QV_API void swapLong(void *field);    // 4 bytes
QV_API void swapDouble(void *field);  // 8 bytes
QV_API void swapLong3(void *fields);  // three 32-bit fields (a vec3 or a color)
QV_API void swapFloat3(void *fields); // the same as swapLong3

// Record swaps of the solution file; the comment gives the record size in bytes.
QV_API void swapSolHeader(void *record);          // 108, version 9 and later
QV_API void swapSolHeaderOld(void *record);       // 72
QV_API void swapSunRecord(void *record);          // 8, version 7 and later
QV_API void swapSunRecordOld(void *record);       // 28
QV_API void swapSkyRecord(void *record);          // 2, version 7 and later
QV_API void swapSkyRecordOld(void *record);       // 248
QV_API void swapFourPointRecord(void *record);    // 66
QV_API void swapDirLightRecord(void *record);     // 48, also the PointLight record of version 7
QV_API void swapDirLightRecordV6(void *record);   // 48, versions 3 to 6
QV_API void swapDirLightRecordV2(void *record);   // 44, before version 3
QV_API void swapPointLightRecord(void *record);   // 120, version 8 and later
QV_API void swapPointLightRecordV7(void *record); // 48, = swapDirLightRecord
QV_API void swapPointLightRecordV6(void *record); // 48, = swapDirLightRecordV6
QV_API void swapPointLightRecordV2(void *record); // 44, = swapDirLightRecordV2
QV_API void swapSpotLightRecordV7(void *record);  // 68
QV_API void swapSpotLightRecordV6(void *record);  // 76
QV_API void swapSpotLightRecordV2(void *record);  // 72
QV_API void swapLinearLightRecord(void *record);  // 128
QV_API void swapAreaLightRecord(void *record);    // 152, version 8 and later
QV_API void swapAreaLightRecordV7(void *record);  // 84
QV_API void swapAreaLightRecordV6(void *record);  // 88
QV_API void swapAreaLightRecordV2(void *record);  // 84
QV_API void swapGLLightRecord(void *record);      // 60
QV_API void swapSolVertex(void *record);          // 24, version 7 and later
QV_API void swapSolVertexV6(void *record);        // 36
QV_API void swapSolVertexV5(void *record);        // 24
QV_API void swapSolTopVertex(void *record);       // 12, version 7 and later
QV_API void swapSolTopVertexV6(void *record);     // 24
QV_API void swapSolTopVertexV5(void *record);     // 12
QV_API void swapSolSurface16(void *record);       // 32
QV_API void swapSolPatch16(void *record);         // 16
QV_API void swapSolLeaf16(void *record);          // 28
QV_API void swapSolLeaf16Alt(void *record);       // 28
QV_API void swapSolSurface32(void *record);       // 40
QV_API void swapSolPatch32(void *record);         // 24
QV_API void swapSolLeaf32(void *record);          // 44

QV_EXTERN_C_END

// Big-endian fields in byte buffers, for readers and writers that build
// records field by field (never as a memory image of a struct).
namespace be {
inline uint16_t getU16(const unsigned char *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t getU32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t getU64(const unsigned char *p) {
  return uint64_t(getU32(p)) << 32 | getU32(p + 4);
}
inline int16_t getI16(const unsigned char *p) { return static_cast<int16_t>(getU16(p)); }
inline int32_t getI32(const unsigned char *p) { return static_cast<int32_t>(getU32(p)); }
inline float getF32(const unsigned char *p) {
  uint32_t bits = getU32(p);
  float value;
  __builtin_memcpy(&value, &bits, 4);
  return value;
}
inline double getF64(const unsigned char *p) {
  uint64_t bits = getU64(p);
  double value;
  __builtin_memcpy(&value, &bits, 8);
  return value;
}
inline void putU16(unsigned char *p, uint16_t v) { p[0] = v >> 8; p[1] = v & 0xff; }
inline void putU32(unsigned char *p, uint32_t v) {
  p[0] = v >> 24; p[1] = (v >> 16) & 0xff; p[2] = (v >> 8) & 0xff; p[3] = v & 0xff;
}
inline void putU64(unsigned char *p, uint64_t v) { putU32(p, v >> 32); putU32(p + 4, uint32_t(v)); }
inline void putI16(unsigned char *p, int16_t v) { putU16(p, static_cast<uint16_t>(v)); }
inline void putI32(unsigned char *p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }
inline void putF32(unsigned char *p, float v) {
  uint32_t bits;
  __builtin_memcpy(&bits, &v, 4);
  putU32(p, bits);
}
inline void putF64(unsigned char *p, double v) {
  uint64_t bits;
  __builtin_memcpy(&bits, &v, 8);
  putU64(p, bits);
}
}  // namespace be
