// The AreaLight's 'a' record in solution files, big-endian:
//   versions 8 on, 152 bytes and the distribution's record:
//     0 corner count u16 (3 or 4), 2 reserved, 4 four corners (3 f32 each,
//     the fourth 0 for a triangle), 52 filter, 64 colour (3 f32 each),
//     76 light flags u16, 78 reserved, 80 frame (9 f64, row by row)
//   version 7, 84 bytes: 0 count, 4 corners, 52 filter, 64 colour, 76 flux
//     f32, 80 flags u16, 82 reserved; diffuse, frame from the corners
//   versions 3 to 6, 88 bytes: 0 count, 4 corners, 52 colour, 64 filter,
//     76 and 80 two f32 whose product is the flux, 84 flags u16, 86 reserved
//   versions 1 and 2, 84 bytes: as 3 to 6 without the flags
#include <cstring>

#include "arealight.h"
#include "lidrecord.h"
#include "lightrecordio.h"

using namespace lightio;

namespace {

constexpr size_t kSize = 152;
constexpr size_t kCornersAt = 4;

// What every older form is turned into before the light is set up.
struct Version7 {
  int count;
  vec3 corners[4];
  color filter, colour;
  float flux;
  uint16_t flags;
};

bool readBytes(FILE *stream, unsigned char *buffer, size_t size) {
  return std::fread(buffer, 1, size, stream) == size;
}

void readCorners(const unsigned char *b, Version7 &v) {
  v.count = be::getU16(b);
  for (int i = 0; i < 4; ++i) v.corners[i] = getVec3(b + kCornersAt + 12 * i);
}

bool readOld(FILE *stream, int version, Version7 &v) {
  unsigned char b[88];
  if (version == 7) {
    if (!readBytes(stream, b, 84)) return false;
    readCorners(b, v);
    v.filter = getColor(b + 52);
    v.colour = getColor(b + 64);
    v.flux = be::getF32(b + 76);
    v.flags = be::getU16(b + 80);
    return true;
  }
  const size_t size = version >= 3 ? 88 : 84;
  if (!readBytes(stream, b, size)) return false;
  readCorners(b, v);
  v.colour = getColor(b + 52);
  v.filter = getColor(b + 64);
  v.flux = be::getF32(b + 76) * be::getF32(b + 80);
  v.flags = version >= 3 ? be::getU16(b + 84) : 0;
  return true;
}

areaLight *setUp(int count, const vec3 *corners, const color &filter, const color &colour,
                 const lid *distribution, const lidFrame *frame) {
  return areaLightSetup(&corners[0], &corners[1], &corners[2], count == 3 ? nullptr : &corners[3],
                        &filter, &colour, distribution, frame);
}

}  // namespace

int areaLightWrite(FILE *stream, void *record, uint16_t flags) {
  const areaLight *a = static_cast<const areaLight *>(record);
  unsigned char b[kSize];
  std::memset(b, 0, sizeof b);
  be::putU16(b, a->triangle ? 3 : 4);
  for (int i = 0; i < (a->triangle ? 3 : 4); ++i) putVec3(b + kCornersAt + 12 * i, a->corners[i]);
  putColor(b + 52, a->filter);
  putColor(b + 64, a->colour);
  be::putU16(b + 76, flags);
  putFrame(b + 80, a->frame);
  return std::fwrite(b, 1, sizeof b, stream) == sizeof b && lidBinaryWrite(&a->distribution, stream);
}

void *areaLightRead(FILE *stream, uint16_t *flags) {
  const int version = lightFileVersion();
  if (version < 8) {
    Version7 v{};
    if (!readOld(stream, version, v)) return nullptr;
    lid diffuse;
    lidInit(&diffuse);
    lidMakeDiffuse(&diffuse, v.flux);
    areaLight *a = setUp(v.count, v.corners, v.filter, v.colour, &diffuse, nullptr);
    lidFree(&diffuse);
    if (a) *flags = v.flags;
    return a;
  }
  unsigned char b[kSize];
  if (!readBytes(stream, b, sizeof b)) return nullptr;
  vec3 corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = getVec3(b + kCornersAt + 12 * i);
  const lidFrame frame = getFrame(b + 80);
  lid distribution;
  lidInit(&distribution);
  areaLight *a = nullptr;
  if (lidBinaryRead(&distribution, stream))
    a = setUp(be::getU16(b), corners, getColor(b + 52), getColor(b + 64), &distribution, &frame);
  lidFree(&distribution);
  if (a) *flags = be::getU16(b + 76);
  return a;
}
