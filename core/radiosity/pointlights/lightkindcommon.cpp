// What the PointLight, DirLight and GLLight kinds share.
#include "lightkindcommon.h"

#include <cfloat>
#include <cmath>

#include "geomvec.h"
#include "lightlists.h"
#include "qvmessage.h"

namespace kindcommon {

bool readBytes(FILE *stream, unsigned char *bytes, std::size_t size) {
  if (std::fread(bytes, 1, size, stream) == size) return true;
  messageSetLastError("qvmsg", 12844);
  return false;
}

bool writeBytes(FILE *stream, const unsigned char *bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, stream) == size) return true;
  messageSetLastError("qvmsg", 12843);
  return false;
}

bool readOldRecord(FILE *stream, int version, OldRecord &out) {
  unsigned char b[48];
  // Versions 1 and 2 end before the flags.
  if (!readBytes(stream, b, version <= 2 ? 44 : 48)) return false;
  out.vector = getVec3(b);
  if (version >= 7) {
    out.filter = getColor(b + 12);
    out.colour = getColor(b + 24);
    out.value = be::getF32(b + 36);
  } else {
    // Colour before filter, and the value kept as two factors.
    out.colour = getColor(b + 12);
    out.filter = getColor(b + 24);
    out.value = be::getF32(b + 36) * be::getF32(b + 40);
  }
  out.flags = version <= 2 ? 0 : be::getU16(b + 44);
  return true;
}

int unitVector(vec3 *dst, const vec3 *src) {
  // A normalised float vector's squared length is within 3 ulp of 1;
  // normalising it again could still move its last bits.
  float length2 = src->x * src->x + src->y * src->y + src->z * src->z;
  if (std::fabs(length2 - 1.0f) <= 4.0f * FLT_EPSILON) {
    *dst = *src;
    return 1;
  }
  return geomVec3NormalizeTo(dst, src);
}

}  // namespace kindcommon
