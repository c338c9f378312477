// Surface orientations: a process-wide pool of records and their 40-byte
// record in solution files (36 bytes in files before version 9).
#include <cstring>

#include "byteorder.h"
#include "texorientstore.h"
#include "vecops.h"

namespace {

// Keeps the orientation records of surfaces in one shared pool and converts records to and from
// their big-endian file form. Attaching takes a pool record for an empty slot and overwrites it in
// place after that; detaching gives it back. The file form holds the flags and points alone, so a
// record just read needs its frame derived before it can map anything.
constexpr size_t kRecordSize = 40;
constexpr size_t kOldRecordSize = 36;
constexpr int kFirstFullVersion = 9;

pool surfaceRecords;
bool poolReady = false;

void putPoint(unsigned char *p, const vec3 &v) {
  be::putF32(p, v.x);
  be::putF32(p + 4, v.y);
  be::putF32(p + 8, v.z);
}

vec3 getPoint(const unsigned char *p) { return {be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)}; }

}  // namespace

void texOrientInit(void) {
  if (!poolReady) {
    poolInit(&surfaceRecords, sizeof(textureOrientation), 16);
    poolReady = true;
    return;
  }
  poolFreeAll(&surfaceRecords);
}

void texOrientFree(void) {
  if (poolReady) poolFreeAll(&surfaceRecords);
}

size_t texOrientMemoryUsed(void) { return poolReady ? poolMemSize(&surfaceRecords) : 0; }

textureOrientation *texOrientAttachSlot(uint16_t *surfaceFlags, textureOrientation **slot,
                                        const textureOrientation *record) {
  *surfaceFlags |= TEXORIENT_SURFACE_HAS;
  if (!*slot) {
    // texOrientInit on a ready pool would release every surface's record, so it is called here
    // just for the first setup.
    if (!poolReady) texOrientInit();
    *slot = static_cast<textureOrientation *>(poolAlloc(&surfaceRecords));
    if (!*slot) return nullptr;
  }
  // A caller may pass the surface's own record after changing it in place; there is nothing to
  // copy then.
  if (*slot != record) **slot = *record;
  return *slot;
}

void texOrientDetachSlot(textureOrientation **slot) {
  if (*slot && poolReady) poolFree(&surfaceRecords, *slot);
  *slot = nullptr;
}

int texOrientWriteRecord(FILE *stream, const textureOrientation *record) {
  // The flags fill bytes 0 and 1 and the points start at 4, 16 and 28; zeroing gives the gap at
  // bytes 2 and 3 a fixed content.
  unsigned char bytes[kRecordSize] = {};
  be::putU16(bytes, record->flags);
  putPoint(bytes + 4, record->v0);
  putPoint(bytes + 16, record->v1);
  putPoint(bytes + 28, record->v2);
  return std::fwrite(bytes, 1, kRecordSize, stream) == kRecordSize;
}

int texOrientWriteSlot(FILE *stream, uint16_t *surfaceFlags, const textureOrientation *record) {
  if (!(*surfaceFlags & TEXORIENT_SURFACE_HAS)) return 1;
  if (!record) {
    *surfaceFlags &= ~TEXORIENT_SURFACE_HAS;
    return 1;
  }
  return texOrientWriteRecord(stream, record);
}

int texOrientReadRecord(FILE *stream, textureOrientation *record, int fileVersion,
                        const vec3 *normal) {
  unsigned char bytes[kRecordSize];
  if (fileVersion >= kFirstFullVersion) {
    if (std::fread(bytes, 1, kRecordSize, stream) != kRecordSize) return 0;
    record->flags = be::getU16(bytes);
    record->v0 = getPoint(bytes + 4);
    record->v1 = getPoint(bytes + 16);
    record->v2 = getPoint(bytes + 28);
    return 1;
  }
  // Older records hold two points and two values no longer used; the third
  // point lies square to the first edge in the surface's plane.
  if (std::fread(bytes, 1, kOldRecordSize, stream) != kOldRecordSize) return 0;
  vec3 p0 = getPoint(bytes + 4), p1 = getPoint(bytes + 16);
  vec3 n = normal ? *normal : vec3{0, 0, 1};
  // 0x78 sets both wrap fields to 3, which is fit, and leaves the kind bits as read: flags 0x201
  // become 0x279.
  record->flags = be::getU16(bytes) | TEXORIENT_DEFAULT_FLAGS;
  record->v0 = p0;
  record->v1 = p1;
  // With normal (0,0,1), p0 at the origin and p1 at (2,0,0), v2 becomes (0,2,0): a unit normal
  // square to the first edge gives a second edge of the same length.
  record->v2 = qvgeom::add(p0, qvgeom::cross(n, qvgeom::sub(p1, p0)));
  return 1;
}
