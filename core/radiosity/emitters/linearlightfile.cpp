// The LinearLight's 'l' record in solution files, the same in every
// version: 128 bytes, big-endian, then the distribution's record:
//   0 p0, 12 p1, 24 filter, 36 colour (3 f32 each), 48 reserved (4),
//   52 light flags u16, 54 reserved (2), 56 frame (9 f64, row by row)
#include <cstring>

#include "lidrecord.h"
#include "lightrecordio.h"
#include "linearlight.h"

using namespace lightio;

namespace {

constexpr size_t kSize = 128;

}  // namespace

int linearLightWrite(FILE *stream, void *record, uint16_t flags) {
  const linearLight *l = static_cast<const linearLight *>(record);
  unsigned char b[kSize];
  std::memset(b, 0, sizeof b);
  putVec3(b, l->p0);
  putVec3(b + 12, l->p1);
  putColor(b + 24, l->filter);
  putColor(b + 36, l->colour);
  be::putU16(b + 52, flags);
  putFrame(b + 56, l->frame);
  return std::fwrite(b, 1, sizeof b, stream) == sizeof b && lidBinaryWrite(&l->distribution, stream);
}

void *linearLightRead(FILE *stream, uint16_t *flags) {
  unsigned char b[kSize];
  if (std::fread(b, 1, sizeof b, stream) != sizeof b) return nullptr;
  lid distribution;
  lidInit(&distribution);
  linearLight *l = nullptr;
  if (lidBinaryRead(&distribution, stream)) {
    const vec3 p0 = getVec3(b), p1 = getVec3(b + 12);
    const color filter = getColor(b + 24), colour = getColor(b + 36);
    const lidFrame frame = getFrame(b + 56);
    l = linearLightSetup(&p0, &p1, &filter, &colour, &distribution, &frame);
  }
  lidFree(&distribution);
  if (l) *flags = be::getU16(b + 52);
  return l;
}
