// The iesData record: life cycle and field access.
#include <cstdlib>
#include <cstring>

#include "iesinternal.h"
#include "photofile.h"
#include "qvmessage.h"

using namespace photo;

namespace {

// Holds the heap-owned strings and arrays of an iesData record and gives indexed access to them. A
// record must go through iesDataInit or iesDataCreate before it is freed, since the release
// helpers free whatever pointers they find. Starting a table or an included tilt block allocates
// arrays filled with defaults and raises a flag bit; the per-element setters then overwrite the
// defaults, and the matching End call clears the bit. Copying builds a complete second record
// first and swaps it in.
const char *const kDefaultKeywords[] = {"IESNA91", "[TEST]     Test unknown",
                                        "[MANUFAC]  Manufacturing company unknown"};

// A zero count still asks for one element, so a null result means that memory ran out and not that
// the request was empty.
float *allocFloats(std::size_t count) {
  return static_cast<float *>(std::calloc(count ? count : 1, sizeof(float)));
}

// A null source gives a null copy and leaves ok alone. ok is cleared on failure but never set, so
// a caller can run several copies and test it once at the end.
float *copyFloats(const float *src, std::size_t count, bool &ok) {
  if (!src) return nullptr;
  float *copy = allocFloats(count);
  if (!copy) {
    ok = false;
    return nullptr;
  }
  std::memcpy(copy, src, count * sizeof(float));
  return copy;
}

// Pointers and counts are reset together, so a second call only frees nulls and no later loop runs
// over released arrays.
void freeTable(iesData *d) {
  std::free(d->verticalAngles);
  std::free(d->horizontalAngles);
  std::free(d->candela);
  d->verticalAngles = d->horizontalAngles = d->candela = nullptr;
  d->verticalCount = d->horizontalCount = 0;
}

// Also puts back the tilt defaults, so callers must assign the new kind, geometry and count after
// this call, not before.
void freeTilt(iesData *d) {
  std::free(d->tiltFileName);
  std::free(d->tiltAngles);
  std::free(d->tiltFactors);
  d->tiltFileName = nullptr;
  d->tiltAngles = d->tiltFactors = nullptr;
  d->tiltCount = 0;
  d->tiltKind = IES_TILT_NONE;
  d->tiltGeometry = 1;
}

}  // namespace

// Overwrites the pointers without freeing them; a record that already owns memory needs
// iesDataFree instead.
void iesDataInit(iesData *d) {
  std::memset(d, 0, sizeof *d);
  d->lamps = 1;
  // iesToLid passes a negative value on as a flux of 0.
  d->lumensPerLamp = -1.0f;
  d->multiplier = 1.0f;
  d->tiltGeometry = 1;
  d->unitsType = 2;
  d->ballastFactor = 1.0f;
  d->ballastLampFactor = 1.0f;
  d->photometricType = IES_TYPE_C;
}

int iesDataCreate(iesData *d) {
  iesDataInit(d);
  const int count = int(sizeof kDefaultKeywords / sizeof *kDefaultKeywords);
  d->keywords = static_cast<char **>(std::calloc(count, sizeof(char *)));
  if (!d->keywords) return 0;
  // The count is set while the slots are still null from calloc, so iesDataFree after a failed
  // copy can walk the whole array, including slots not yet reached.
  d->keywordCount = count;
  for (int k = 0; k < count; ++k) {
    if (!copyText(&d->keywords[k], kDefaultKeywords[k])) {
      iesDataFree(d);
      return 0;
    }
  }
  return 1;
}

// Leaves the record initialised with its defaults, so it can be refilled or freed again.
void iesDataFree(iesData *d) {
  for (int k = 0; k < d->keywordCount; ++k) std::free(d->keywords[k]);
  std::free(d->keywords);
  freeTilt(d);
  freeTable(d);
  iesDataInit(d);
}

// dst changes only after every allocation has succeeded; on failure it keeps its old contents.
int iesDataCopy(iesData *dst, const iesData *src) {
  if (dst == src) return 1;
  iesData copy = *src;
  bool ok = true;
  copy.keywords = nullptr;
  copy.keywordCount = 0;
  if (src->keywordCount > 0) {
    copy.keywords = static_cast<char **>(std::calloc(src->keywordCount, sizeof(char *)));
    ok = copy.keywords != nullptr;
    for (int k = 0; ok && k < src->keywordCount; ++k) {
      ok = copyText(&copy.keywords[k], src->keywords[k]);
      copy.keywordCount = k + 1;
    }
  }
  copy.tiltFileName = nullptr;
  ok = ok && copyText(&copy.tiltFileName, src->tiltFileName);
  std::size_t values = std::size_t(src->verticalCount) * std::size_t(src->horizontalCount);
  // These run even when ok is already false: each call replaces a pointer that copy still shares
  // with src, and iesDataFree(&copy) would otherwise free src's arrays.
  copy.tiltAngles = copyFloats(src->tiltAngles, src->tiltCount, ok);
  copy.tiltFactors = copyFloats(src->tiltFactors, src->tiltCount, ok);
  copy.verticalAngles = copyFloats(src->verticalAngles, src->verticalCount, ok);
  copy.horizontalAngles = copyFloats(src->horizontalAngles, src->horizontalCount, ok);
  copy.candela = copyFloats(src->candela, values, ok);
  if (!ok) {
    iesDataFree(&copy);
    return 0;
  }
  // After the swap, copy holds dst's former contents, which the next call releases.
  iesDataSwap(dst, &copy);
  iesDataFree(&copy);
  return 1;
}

void iesDataSwap(iesData *a, iesData *b) {
  iesData t = *a;
  *a = *b;
  *b = t;
}

void iesDataSetLamps(iesData *d, int lamps, float lumensPerLamp, float multiplier) {
  d->lamps = lamps;
  d->lumensPerLamp = lumensPerLamp;
  d->multiplier = multiplier;
}

void iesDataGetLamps(const iesData *d, int *lamps, float *lumensPerLamp, float *multiplier) {
  if (lamps) *lamps = d->lamps;
  if (lumensPerLamp) *lumensPerLamp = d->lumensPerLamp;
  if (multiplier) *multiplier = d->multiplier;
}

void iesDataSetUnits(iesData *d, int unitsType, float width, float length, float height) {
  d->unitsType = unitsType;
  d->width = width;
  d->length = length;
  d->height = height;
}

void iesDataSetBallast(iesData *d, float ballastFactor, float ballastLampFactor, float inputWatts) {
  d->ballastFactor = ballastFactor;
  d->ballastLampFactor = ballastLampFactor;
  d->inputWatts = inputWatts;
}

// Raises the counts to at least 2 vertical and 1 horizontal, which also keeps the division by
// verticalCount - 1 off zero. The old table is freed before the new one is allocated, so a failure
// leaves the record without a table.
int iesDataSetTable(iesData *d, int photometricType, int verticalCount, int horizontalCount) {
  if (verticalCount < 2) verticalCount = 2;
  if (horizontalCount < 1) horizontalCount = 1;
  freeTable(d);
  std::size_t values = std::size_t(verticalCount) * std::size_t(horizontalCount);
  d->verticalAngles = allocFloats(verticalCount);
  d->horizontalAngles = allocFloats(horizontalCount);
  d->candela = allocFloats(values);
  if (!d->verticalAngles || !d->horizontalAngles || !d->candela) {
    freeTable(d);
    messageSetLastError("qvmsg", 19782);
    return 0;
  }
  d->photometricType = photometricType;
  d->verticalCount = verticalCount;
  d->horizontalCount = horizontalCount;
  // Default angles are evenly spaced: 3 verticals give 0, 90 and 180, and 5 horizontals give 0,
  // 90, 180, 270 and 360.
  for (int i = 0; i < verticalCount; ++i) d->verticalAngles[i] = i * 180.0f / (verticalCount - 1);
  for (int j = 0; j < horizontalCount; ++j)
    d->horizontalAngles[j] = horizontalCount > 1 ? j * 360.0f / (horizontalCount - 1) : 0.0f;
  d->flags |= 1;
  return 1;
}

void iesDataSetVertical(iesData *d, int i, float degrees) { d->verticalAngles[i] = degrees; }
void iesDataSetHorizontal(iesData *d, int j, float degrees) { d->horizontalAngles[j] = degrees; }
// Values run through all vertical angles of one horizontal before the next: with 19 verticals, i =
// 2 and j = 3 is element 3 * 19 + 2 = 59. Both indexes must lie inside the table's counts.
void iesDataSetCandela(iesData *d, int i, int j, float candela) {
  d->candela[std::size_t(j) * d->verticalCount + i] = candela;
}
void iesDataEndTable(iesData *d) { d->flags &= ~1; }

void iesDataGetTable(const iesData *d, int *photometricType, int *verticalCount, int *horizontalCount) {
  if (photometricType) *photometricType = d->photometricType;
  if (verticalCount) *verticalCount = d->verticalCount;
  if (horizontalCount) *horizontalCount = d->horizontalCount;
}

float iesDataGetVertical(const iesData *d, int i) { return d->verticalAngles[i]; }
float iesDataGetHorizontal(const iesData *d, int j) { return d->horizontalAngles[j]; }
float iesDataGetCandela(const iesData *d, int i, int j) {
  return d->candela[std::size_t(j) * d->verticalCount + i];
}

int iesDataSetTiltFile(iesData *d, const char *name) {
  if (!name) {
    freeTilt(d);
    return 1;
  }
  return iesLoadTiltFile(d, name, nullptr, std::string()) ? 1 : 0;
}

// The new arrays are allocated before the old tilt is dropped, so unlike iesDataSetTable a failed
// call keeps the earlier data.
int iesDataSetTiltInclude(iesData *d, int geometry, int count) {
  if (count < 1) count = 1;
  float *angles = allocFloats(count);
  float *factors = allocFloats(count);
  if (!angles || !factors) {
    std::free(angles);
    std::free(factors);
    messageSetLastError("qvmsg", 19782);
    return 0;
  }
  freeTilt(d);
  for (int k = 0; k < count; ++k) {
    // Five entries give 0, 45, 90, 135 and 180; a single entry sits at 0, which avoids dividing by
    // zero.
    angles[k] = count > 1 ? k * 180.0f / (count - 1) : 0.0f;
    factors[k] = 1.0f;
  }
  d->tiltKind = IES_TILT_INCLUDE;
  d->tiltGeometry = geometry;
  d->tiltCount = count;
  d->tiltAngles = angles;
  d->tiltFactors = factors;
  d->flags |= 2;
  return 1;
}

void iesDataSetTiltAngle(iesData *d, int k, float degrees) { d->tiltAngles[k] = degrees; }
void iesDataSetTiltFactor(iesData *d, int k, float factor) { d->tiltFactors[k] = factor; }
void iesDataEndTilt(iesData *d) { d->flags &= ~2; }
