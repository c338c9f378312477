// Field and record byte swaps. Each record is a table of runs of fields.
#include "byteorder.h"

#include <algorithm>

namespace {

// A run of consecutive fields of one width, from byte `first` up to and including byte `last`.
struct Run {
  // A run is cut into fields of this size; bytes left over at its end stay as they are.
  int width;  // 2, 4 or 8
  int first;
  int last;
};

void reverse(unsigned char *p, int width) { std::reverse(p, p + width); }

// N comes from the table itself, so no caller passes a count. Bytes that no run covers keep their
// order, which is how gaps between fields pass through unchanged.
template <std::size_t N>
void swapRuns(void *record, const Run (&runs)[N]) {
  auto *bytes = static_cast<unsigned char *>(record);
  // For {2, 4, 5} the field at 4 passes, since 4 + 2 - 1 = 5, and the next at 6 fails, since 7 >
  // 5.
  for (const Run &run : runs)
    for (int at = run.first; at + run.width - 1 <= run.last; at += run.width)
      reverse(bytes + at, run.width);
}

}  // namespace

// The field is handled as bytes, so it need not be aligned for its type.
void swapShort(void *field) { reverse(static_cast<unsigned char *>(field), 2); }
void swapLong(void *field) { reverse(static_cast<unsigned char *>(field), 4); }
void swapDouble(void *field) { reverse(static_cast<unsigned char *>(field), 8); }

// The fields start at bytes 0, 4 and 8. Reversing all 12 bytes at once would also exchange the
// first and the third.
void swapLong3(void *fields) {
  auto *bytes = static_cast<unsigned char *>(fields);
  for (int i = 0; i < 3; ++i) reverse(bytes + 4 * i, 4);
}

// The reversal does not look at values, so 32-bit floats and integers can share one routine.
void swapFloat3(void *fields) { swapLong3(fields); }

// Commas inside the braces split each run into several macro arguments, and __VA_ARGS__ joins them
// again into the initializer of the table.
#define QV_RECORD_SWAP(name, ...)             \
  void name(void *record) {                   \
    static const Run runs[] = {__VA_ARGS__};  \
    swapRuns(record, runs);                   \
  }

// Two 2-byte fields at 0 and 2, twenty 4-byte fields from 4 to 80, then three more at 96, 100 and
// 104. Bytes 84 to 95 are left alone.
QV_RECORD_SWAP(swapSolHeader, {2, 0, 3}, {4, 4, 83}, {4, 96, 107})
QV_RECORD_SWAP(swapSolHeaderOld, {2, 0, 1}, {4, 4, 51})
QV_RECORD_SWAP(swapSunRecord, {4, 0, 3}, {2, 4, 5})
QV_RECORD_SWAP(swapSunRecordOld, {4, 0, 23}, {2, 24, 25})
QV_RECORD_SWAP(swapSkyRecord, {2, 0, 1})
QV_RECORD_SWAP(swapSkyRecordOld, {2, 0, 1}, {2, 240, 241})
QV_RECORD_SWAP(swapFourPointRecord, {2, 0, 1}, {4, 4, 63}, {2, 64, 65})
QV_RECORD_SWAP(swapDirLightRecord, {4, 0, 43}, {2, 44, 45})
QV_RECORD_SWAP(swapDirLightRecordV6, {4, 0, 43}, {2, 44, 45})
QV_RECORD_SWAP(swapDirLightRecordV2, {4, 0, 43})
QV_RECORD_SWAP(swapPointLightRecord, {4, 0, 39}, {2, 40, 41}, {8, 48, 119})
QV_RECORD_SWAP(swapSpotLightRecordV7, {4, 0, 63}, {2, 64, 65})
QV_RECORD_SWAP(swapSpotLightRecordV6, {4, 0, 71}, {2, 72, 73})
QV_RECORD_SWAP(swapSpotLightRecordV2, {4, 0, 71})
QV_RECORD_SWAP(swapLinearLightRecord, {4, 0, 51}, {2, 52, 53}, {8, 56, 127})
QV_RECORD_SWAP(swapAreaLightRecord, {2, 0, 1}, {4, 4, 75}, {2, 76, 77}, {8, 80, 151})
QV_RECORD_SWAP(swapAreaLightRecordV7, {2, 0, 1}, {4, 4, 79}, {2, 80, 81})
QV_RECORD_SWAP(swapAreaLightRecordV6, {2, 0, 1}, {4, 4, 83}, {2, 84, 85})
QV_RECORD_SWAP(swapAreaLightRecordV2, {2, 0, 1}, {4, 4, 83})
QV_RECORD_SWAP(swapGLLightRecord, {2, 0, 3}, {4, 4, 59})
QV_RECORD_SWAP(swapSolVertex, {4, 0, 23})
QV_RECORD_SWAP(swapSolVertexV6, {4, 0, 35})
QV_RECORD_SWAP(swapSolVertexV5, {4, 0, 23})
QV_RECORD_SWAP(swapSolTopVertex, {4, 0, 11})
QV_RECORD_SWAP(swapSolTopVertexV6, {4, 0, 23})
QV_RECORD_SWAP(swapSolTopVertexV5, {4, 0, 11})
QV_RECORD_SWAP(swapSolSurface16, {2, 0, 1}, {4, 4, 19}, {2, 20, 29})
QV_RECORD_SWAP(swapSolPatch16, {2, 0, 7}, {4, 8, 11}, {2, 12, 13})
QV_RECORD_SWAP(swapSolLeaf16, {2, 0, 15}, {4, 16, 27})
QV_RECORD_SWAP(swapSolLeaf16Alt, {2, 0, 15}, {4, 16, 27})
QV_RECORD_SWAP(swapSolSurface32, {2, 0, 1}, {4, 4, 39})
QV_RECORD_SWAP(swapSolPatch32, {4, 0, 23})
QV_RECORD_SWAP(swapSolLeaf32, {4, 0, 43})

#undef QV_RECORD_SWAP

// The PointLight records of versions before 8 share the DirLight layouts.
void swapPointLightRecordV7(void *record) { swapDirLightRecord(record); }
void swapPointLightRecordV6(void *record) { swapDirLightRecordV6(record); }
void swapPointLightRecordV2(void *record) { swapDirLightRecordV2(record); }
