// The binary defaults record inside solution files: version 10 written and
// read field by field, versions 3 to 9 read in their own layouts and
// upgraded step by step.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "analysisgrid.h"
#include "byteorder.h"
#include "defaults_private.h"
#include "fog.h"
#include "meshranges.h"
#include "pathlist.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solnames.h"
#include "units.h"

namespace {

// The value types a record field can have on disk. The in-memory member must be of the matching C
// type, because decodeFields and encodeFields reach it through a cast pointer and nothing checks
// the pair.
enum class Kind { U16, I16, I32, F32, F32x3 };

// One row of a layout table. Decoding, encoding and the search for damaged values are driven by
// these rows, so a field added to a table takes part in them without further code. The keys are
// string literals, so a key handed out stays valid after its record is freed.
struct Field {
  unsigned offset;
  Kind kind;
  std::size_t member;  // offset of the field in the in-memory record
  const char *key;     // the field's key in the text form, null for none
};

// Bytes a field takes on disk. decodeFields adds this to the offset to see whether the field fits
// the version being read, so a new Kind needs its width here as well as a case in both loops.
unsigned widthOf(Kind kind) {
  switch (kind) {
    case Kind::U16:
    case Kind::I16: return 2;
    case Kind::I32:
    case Kind::F32: return 4;
    case Kind::F32x3: return 12;
  }
  return 0;
}

// Fields of the in-memory record that lie within the first `size` bytes.
template <typename Record, std::size_t N>
void decodeFields(const unsigned char *bytes, unsigned size, const Field (&fields)[N],
                  Record *record) {
  // Members are addressed as base plus offsetof, which lets one loop fill either defaultsRecord or
  // OldRecord.
  auto *base = reinterpret_cast<unsigned char *>(record);
  for (const Field &f : fields) {
    // A field that ends past size is skipped and keeps what the record held before. With the 68
    // bytes of version 3, fogFunction at 66 ends at 68 and is read, while fogColor at 68 would end
    // at 80 and is left alone.
    if (f.offset + widthOf(f.kind) > size) continue;
    const unsigned char *p = bytes + f.offset;
    unsigned char *m = base + f.member;
    switch (f.kind) {
      case Kind::U16: *reinterpret_cast<uint16_t *>(m) = be::getU16(p); break;
      case Kind::I16: *reinterpret_cast<int16_t *>(m) = be::getI16(p); break;
      case Kind::I32: *reinterpret_cast<int32_t *>(m) = be::getI32(p); break;
      case Kind::F32: *reinterpret_cast<float *>(m) = be::getF32(p); break;
      case Kind::F32x3:
        for (int i = 0; i < 3; ++i) reinterpret_cast<float *>(m)[i] = be::getF32(p + 4 * i);
        break;
    }
  }
}

// The reverse of decodeFields, without a size limit: the buffer must reach the end of the table's
// last field. Bytes between fields are not touched, so the caller has to zero the buffer first for
// the gaps to be written as zero.
template <typename Record, std::size_t N>
void encodeFields(const Record *record, const Field (&fields)[N], unsigned char *bytes) {
  const auto *base = reinterpret_cast<const unsigned char *>(record);
  for (const Field &f : fields) {
    unsigned char *p = bytes + f.offset;
    const unsigned char *m = base + f.member;
    switch (f.kind) {
      case Kind::U16: be::putU16(p, *reinterpret_cast<const uint16_t *>(m)); break;
      case Kind::I16: be::putI16(p, *reinterpret_cast<const int16_t *>(m)); break;
      case Kind::I32: be::putI32(p, *reinterpret_cast<const int32_t *>(m)); break;
      case Kind::F32: be::putF32(p, *reinterpret_cast<const float *>(m)); break;
      case Kind::F32x3:
        for (int i = 0; i < 3; ++i) be::putF32(p + 4 * i, reinterpret_cast<const float *>(m)[i]);
        break;
    }
  }
}

// Takes the member's position from offsetof, so the order of members in defaultsRecord is free to
// change; only the first argument is tied to the disk format.
#define FIELD(offset, kind, member, key) \
  {offset, Kind::kind, offsetof(defaultsRecord, member), key}

// Versions 8 to 10; version 8 ends at 152 with its path slots, versions 9
// and 10 have the preparation min area there and the slots at 156 and 160.
// The zero words at 10, 98 and 106 are left as written: zero.
const Field kCurrentLayout[] = {
    FIELD(0, U16, version, nullptr),
    FIELD(2, I16, lengthUnit, "unitsLength"),
    FIELD(4, I16, lightingUnit, "unitsLight"),
    FIELD(6, I16, timeUnit, "unitsTime"),
    FIELD(8, I16, ambientOn, "displayAmbientOn"),
    FIELD(12, F32, ambientStrength, "displayAmbientStrength"),
    FIELD(16, F32, brightness, "displayBrightness"),
    FIELD(20, F32, contrast, "displayContrast"),
    FIELD(24, I32, displaySpeed, "displaySpeed"),
    FIELD(28, F32x3, background, "displayBackgroundColor"),
    FIELD(40, F32, lengthTolerance, "geometryLengthTolerance"),
    FIELD(44, F32, receiverMinElementSize, "receiverMinElementSize"),
    FIELD(48, F32, receiverMaxElementSize, "receiverMaxElementSize"),
    FIELD(52, F32, receiverContrastThreshold, "receiverSubdivisionContrastThreshold"),
    FIELD(56, I16, receiverBoundedSubdivision, "receiverBoundedSubdivision"),
    FIELD(58, I16, receiverCumulativeSubdivision, "receiverCumulativeSubdivision"),
    FIELD(60, F32, sourceMinElementSize, "sourceMinElementSize"),
    FIELD(64, F32, sourceSubdivisionThreshold, "sourceSubdivisionThreshold"),
    FIELD(68, F32, spatchMinElementSize, "spatchMinElementSize"),
    FIELD(72, F32, spatchMaxElementSize, "spatchMaxElementSize"),
    FIELD(76, F32, spatchSubdivisionThreshold, "spatchSubdivisionThreshold"),
    FIELD(80, F32, spatchSeparationFactor, "spatchSeparationFactor"),
    FIELD(84, I16, spatchUseTextures, "spatchUseTextures"),
    FIELD(86, I16, visibilityMode, "visibilityMode"),
    FIELD(88, F32, visibilityRayOffset, "visibilityRayOffset"),
    FIELD(92, I16, visibilityGridSize, "visibilityGridSize"),
    FIELD(94, I16, visibilityUseTextures, "visibilityUseTextures"),
    FIELD(96, I16, visibilityShadowsFromExterior, "visibilityShadowsFromExterior"),
    FIELD(100, F32, sourceAccuracy, "sourceAccuracy"),
    FIELD(104, I16, fogFunction, "fogFunction"),
    FIELD(108, F32x3, fogColor, "fogColor"),
    FIELD(120, F32, fogDensity, "fogDensity"),
    FIELD(124, I16, analysisGridOn, "analysisGridOn"),
    FIELD(126, I16, analysisGridPrecision, "analysisGridPrecision"),
    FIELD(128, F32x3, analysisGridOrigin, "analysisGridOrigin"),
    FIELD(140, F32x3, analysisGridSpacing, "analysisGridSpacing"),
    FIELD(152, F32, preparationMinArea, "preparationMinArea"),
};

#undef FIELD

// Two 4-byte path slots follow the 152 bytes of fields: 152 + 8 = 160.
constexpr unsigned kVersion8Size = 160;
// Also the size given to decodeFields for version 8, which keeps preparationMinArea, at the same
// offset 152, from being filled with a path slot.
constexpr unsigned kVersion8PathSlots = 152;
// Versions 9 and 10: the slots come after the 4-byte area at 152, and 156 + 8 gives the 164 bytes
// of DEFAULTS_RECORD_SIZE.
constexpr unsigned kPathSlots = 156;

// Versions 3 to 7, as version 7 lays them out; the older ones are shorter
// prefixes of it, except that versions 3 and 4 exchange the ambient fields
// and hold a source threshold where the accuracy is.
struct OldRecord {
  uint16_t version;
  uint16_t lengthUnit, lightingUnit, timeUnit;
  // 32 bits wide here, though 16 bits in the current record; upgradeToCurrent narrows it.
  int32_t ambientOn;
  float ambientStrength, brightness, contrast;
  float rayOffset, lengthTolerance;
  float receiverMin, receiverMax;
  float sourceMin, sourceMax;  // dropped by the upgrade
  float contrastThreshold;
  float sourceAccuracy;  // versions 3 and 4: the source subdivision threshold
  int32_t speed;
  uint16_t background[3];  // 0..255
  uint16_t fogFunction;
  float fogColor[3];
  float fogDensity;
  uint16_t visibilityMode;
  uint16_t analysisGridOn, analysisGridPrecision;
  float analysisGridOrigin[3], analysisGridSpacing[3];
  uint16_t spatchUseTextures, visibilityUseTextures, exteriorShadows;
};

// Old fields carry no key: nonFiniteKey looks at the record after its upgrade, through the current
// layout. Values the upgrade drops, such as sourceMin and sourceMax, are therefore not examined.
#define FIELD(offset, kind, member) {offset, Kind::kind, offsetof(OldRecord, member), nullptr}

// Offsets as in version 7. The two bytes at 90 and the two at 122 belong to no field. The sizes in
// kOldSizes cut this table off at the point each older version ends.
const Field kOldLayout[] = {
    FIELD(0, U16, version),
    FIELD(2, U16, lengthUnit),
    FIELD(4, U16, lightingUnit),
    FIELD(6, U16, timeUnit),
    FIELD(8, I32, ambientOn),
    FIELD(12, F32, ambientStrength),
    FIELD(16, F32, brightness),
    FIELD(20, F32, contrast),
    FIELD(24, F32, rayOffset),
    FIELD(28, F32, lengthTolerance),
    FIELD(32, F32, receiverMin),
    FIELD(36, F32, receiverMax),
    FIELD(40, F32, sourceMin),
    FIELD(44, F32, sourceMax),
    FIELD(48, F32, contrastThreshold),
    FIELD(52, F32, sourceAccuracy),
    FIELD(56, I32, speed),
    FIELD(60, U16, background[0]),
    FIELD(62, U16, background[1]),
    FIELD(64, U16, background[2]),
    FIELD(66, U16, fogFunction),
    FIELD(68, F32x3, fogColor),
    FIELD(80, F32, fogDensity),
    FIELD(84, U16, visibilityMode),
    FIELD(86, U16, analysisGridOn),
    FIELD(88, U16, analysisGridPrecision),
    FIELD(92, F32x3, analysisGridOrigin),
    FIELD(104, F32x3, analysisGridSpacing),
    FIELD(116, U16, spatchUseTextures),
    FIELD(118, U16, visibilityUseTextures),
    FIELD(120, U16, exteriorShadows),
};

#undef FIELD

// Sizes of the old records by version (3 to 7).
constexpr unsigned kOldSizes[] = {68, 68, 88, 116, 124};

// Steps 3->4 to 6->7 on the old layout.
void upgradeOld(OldRecord &o, int version) {
  // The tests add up rather than exclude one another: a version 4 record skips this one but passes
  // through the three below, while a version 7 record passes through none.
  if (version < 4) o.timeUnit = UNIT_SECONDS;
  if (version < 5) {
    // Versions 3 and 4 hold a threshold in this place, so it is converted in place, once. Later
    // versions already store an accuracy, which a second conversion would spoil.
    o.sourceAccuracy = thresholdToAccuracy(o.sourceAccuracy);
    // The 68-byte records end just after the bytes of fogFunction, so decodeFields has put
    // something there; it is overwritten together with the fog fields that lie beyond the end.
    o.fogFunction = 0;
    o.fogColor[0] = o.fogColor[1] = o.fogColor[2] = 1.0f;
    o.fogDensity = 0.0f;
    o.visibilityMode = 0;
  }
  // Version 5 ends at 88, after the grid's on field but before its precision, so the whole group
  // is replaced instead of keeping half of it.
  if (version < 6) {
    o.analysisGridOn = 0;
    o.analysisGridPrecision = 6;
    for (int i = 0; i < 3; ++i) {
      o.analysisGridOrigin[i] = 0.0f;
      o.analysisGridSpacing[i] = 1.0f;
    }
  }
  // Version 6 ends at 116, exactly where these three fields begin.
  if (version < 7) o.spatchUseTextures = o.visibilityUseTextures = o.exteriorShadows = 0;
}

// The old records have no path texts, so the environment stands in for them. An unset variable
// gives an empty text and not null: a null text would make the loaders skip the list. The copy is
// malloc'd and belongs to the record that receives it.
char *environmentText(const char *variable) {
  const char *value = std::getenv(variable);
  return defaultsCopyText(value ? value : "");
}

// Step 7->8 into the current layout (step 8->10 follows in the caller).
void upgradeToCurrent(const OldRecord &o, defaultsRecord &r) {
  // Fills the fields that decodeFields would fill for version 8, except for the version, which
  // defaultsReadRecord sets. preparationMinArea is left to the end of readAnyVersion.
  r.lengthUnit = static_cast<int16_t>(o.lengthUnit);
  r.lightingUnit = static_cast<int16_t>(o.lightingUnit);
  r.timeUnit = static_cast<int16_t>(o.timeUnit);
  r.ambientOn = static_cast<int16_t>(o.ambientOn);
  r.ambientStrength = o.ambientStrength;
  r.brightness = o.brightness;
  r.contrast = o.contrast;
  r.displaySpeed = o.speed;
  // Old files hold 0..255 per component, the current record 0..1: 51 becomes 0.2.
  for (int i = 0; i < 3; ++i) r.background[i] = o.background[i] / 255.0f;
  r.lengthTolerance = o.lengthTolerance;
  r.receiverMinElementSize = o.receiverMin;
  r.receiverMaxElementSize = o.receiverMax;
  r.receiverContrastThreshold = o.contrastThreshold;
  r.receiverBoundedSubdivision = 0;
  r.receiverCumulativeSubdivision = 1;
  // The element sizes the old layout lacks are derived from the receiver's. With a receiver
  // minimum of 0.3 and maximum of 2, the source minimum is 0.1, the spatch minimum 0.15 and the
  // spatch maximum 4. The stored sourceMin is not used.
  r.sourceMinElementSize = o.receiverMin / 3.0f;
  // Negative means not stored. defaultsReadBinaryChecked then leaves this threshold alone and lets
  // solApplySourceAccuracy provide it; the spatch threshold below works the same way.
  r.sourceSubdivisionThreshold = -1.0f;
  r.spatchMinElementSize = o.receiverMin * 0.5f;
  r.spatchMaxElementSize = o.receiverMax * 2.0f;
  r.spatchSubdivisionThreshold = -1.0f;
  r.spatchSeparationFactor = 5.0f;
  r.spatchUseTextures = static_cast<int16_t>(o.spatchUseTextures);
  r.visibilityMode = static_cast<int16_t>(o.visibilityMode);
  r.visibilityRayOffset = o.rayOffset;
  r.visibilityGridSize = 2;
  r.visibilityUseTextures = static_cast<int16_t>(o.visibilityUseTextures);
  r.visibilityShadowsFromExterior = static_cast<int16_t>(o.exteriorShadows);
  r.sourceAccuracy = o.sourceAccuracy;
  r.fogFunction = static_cast<int16_t>(o.fogFunction);
  std::memcpy(r.fogColor, o.fogColor, sizeof r.fogColor);
  r.fogDensity = o.fogDensity;
  r.analysisGridOn = static_cast<int16_t>(o.analysisGridOn);
  r.analysisGridPrecision = static_cast<int16_t>(o.analysisGridPrecision);
  std::memcpy(r.analysisGridOrigin, o.analysisGridOrigin, sizeof r.analysisGridOrigin);
  std::memcpy(r.analysisGridSpacing, o.analysisGridSpacing, sizeof r.analysisGridSpacing);
  r.lidPaths = environmentText("KIV_IES_PATH");
  r.texturePaths = environmentText("KIV_TEXTURE_PATH");
}

// Looked up again for each slot written or read. A file has to be read with the variable in the
// same state as when it was written, since the two forms put the length at opposite ends of the
// slot.
bool wholeSlot() { return std::getenv("KIV_DEFAULTS9_BS") != nullptr; }

// A length of 5 is stored as the bytes 00 05 00 00, or as 00 00 00 05 with the whole slot in use;
// a null text as FF FF 00 00 or 00 00 FF FF. The narrowing to 16 bits relies on
// defaultsWriteRecord having refused texts longer than DEFAULTS_PATH_TEXT_MAX.
void putPathSlot(unsigned char *slot, const char *text) {
  uint16_t length = text ? static_cast<uint16_t>(std::strlen(text)) : 0xffff;
  if (wholeSlot()) {
    be::putU32(slot, length);
  } else {
    be::putU16(slot, length);
    be::putU16(slot + 2, 0);
  }
}

// The low 16 bits are taken as signed, so 65535 comes back as -1, no text. A stored 40000 would
// likewise turn negative, which is why the longest text is 32767 bytes.
int pathSlotLength(const unsigned char *slot) {
  if (wholeSlot()) return static_cast<int16_t>(be::getU32(slot) & 0xffff);
  return be::getI16(slot);
}

// A path text of the announced length (a negative length: none).
bool readPathText(FILE *stream, int length, char **text) {
  // Nothing is read from the stream and the pointer stays null, as defaultsRecordInit left it. A
  // length of 0 is different: it yields an allocated empty text.
  if (length < 0) return true;
  char *buffer = static_cast<char *>(std::malloc(std::size_t(length) + 1));
  if (!buffer) return false;
  // A short read releases the buffer and leaves the caller's pointer as it was, so a half-filled
  // text never reaches the record.
  if (length > 0 && std::fread(buffer, 1, std::size_t(length), stream) != std::size_t(length)) {
    std::free(buffer);
    return false;
  }
  buffer[length] = '\0';
  *text = buffer;
  return true;
}

// The texts follow one another in the stream in the order of their slots, so the left operand must
// be the lid text. If the second read fails, the first text stays in the record and
// defaultsReadRecord frees it.
bool readPathTexts(FILE *stream, const unsigned char *slots, defaultsRecord &r) {
  return readPathText(stream, pathSlotLength(slots), &r.lidPaths) &&
         readPathText(stream, pathSlotLength(slots + 4), &r.texturePaths);
}

// The display tail of version 10: two words not read back, then the limits.
void putDisplayTail(unsigned char *b, const defaultsDisplayLimits &l) {
  // These two fields are written with fixed values to keep the limits at their offsets. The fields
  // are packed without padding, which puts floats at 2 and 8 and brings the total to 20 bytes.
  be::putU16(b + 0, 0);
  be::putF32(b + 2, 100.0f);
  be::putI16(b + 6, l.allRedrawsInteractive);
  be::putF32(b + 8, l.dynamicDegradeQuality);
  be::putI16(b + 12, l.redrawOnButtonUp);
  be::putI16(b + 14, l.textureLimitOn);
  be::putI16(b + 16, l.textureLimitWidth);
  be::putI16(b + 18, l.textureLimitHeight);
}

// The offsets must stay those of putDisplayTail. The limits passed in are the process-wide ones,
// so a tail takes effect there before nonFiniteKey has looked at its quality.
void getDisplayTail(const unsigned char *b, defaultsDisplayLimits &l) {
  l.allRedrawsInteractive = be::getI16(b + 6);
  l.dynamicDegradeQuality = be::getF32(b + 8);
  l.redrawOnButtonUp = be::getI16(b + 12);
  l.textureLimitOn = be::getI16(b + 14);
  l.textureLimitWidth = be::getI16(b + 16);
  l.textureLimitHeight = be::getI16(b + 18);
}

// The key of the record's first value that is not a finite number, or of
// a display quality the display cannot hold; null when every one is fine. No writer makes one: it is
// damage, and a setting must not take it.
const char *nonFiniteKey(const defaultsRecord &r) {
  const auto *base = reinterpret_cast<const unsigned char *>(&r);
  for (const Field &f : kCurrentLayout) {
    // Integer fields are skipped, since any bit pattern of theirs is a number.
    if (f.kind != Kind::F32 && f.kind != Kind::F32x3) continue;
    const auto *values = reinterpret_cast<const float *>(base + f.member);
    for (int i = 0; i < (f.kind == Kind::F32x3 ? 3 : 1); ++i)
      if (!std::isfinite(values[i])) return f.key;
  }
  // The comparison is negated so that a NaN, for which every comparison is false, is caught along
  // with infinities and values that are too large. For records older than version 10 it sees the
  // quality that defaultsResetDisplayLimits has set.
  if (!(std::fabs(defaultsLimits().dynamicDegradeQuality) <= kDefaultsQualityMax))
    return "autoLODDynamicDegradeQuality";
  return nullptr;
}

bool readBytes(FILE *stream, unsigned char *bytes, std::size_t count) {
  return std::fread(bytes, 1, count, stream) == count;
}

// Reads the record after its version field. False for a short read or a
// version that no layout has.
bool readAnyVersion(FILE *stream, int solutionVersion, defaultsRecord &r) {
  // The record is collected from its first byte on, version word included, so that the table
  // offsets can be used as they are. The version is read by itself first because the number of
  // bytes still to come depends on it.
  unsigned char b[DEFAULTS_RECORD_SIZE] = {};
  if (!readBytes(stream, b, 2)) return false;
  int version = be::getU16(b);
  // The version word found in such a file is ignored: with a solution version of 7 the record is
  // read as 68 bytes whatever the word says.
  if (solutionVersion < 8) version = 3;  // those files knew no other record

  // Version 11 and above are read like version 10 and refused at the end of this branch. Version 9
  // has no display tail, so the display limits stay at the defaults they were reset to.
  if (version >= 9) {
    if (!readBytes(stream, b + 2, DEFAULTS_RECORD_SIZE - 2)) return false;
    decodeFields(b, DEFAULTS_RECORD_SIZE, kCurrentLayout, &r);
    // The version member is raised to 10 later; readVersion keeps the one found, which decides
    // whether the accuracy map is applied.
    r.readVersion = static_cast<uint16_t>(version);
    if (!readPathTexts(stream, b + kPathSlots, r)) return false;
    if (version >= 10) {
      unsigned char tail[DEFAULTS_DISPLAY_TAIL_SIZE];
      if (!readBytes(stream, tail, sizeof tail)) return false;
      getDisplayTail(tail, defaultsLimits());
    }
    return version <= DEFAULTS_VERSION;
  }
  // This branch and the older versions go on to the last step, where the preparation min area
  // becomes the square of the receiver min element size: 0.3 gives 0.09. Versions 9 and 10 have
  // returned by then with the area they stored.
  if (version == 8) {
    if (!readBytes(stream, b + 2, kVersion8Size - 2)) return false;
    decodeFields(b, kVersion8PathSlots, kCurrentLayout, &r);
    r.readVersion = 8;
    if (!readPathTexts(stream, b + kVersion8PathSlots, r)) return false;
  } else if (version >= 4 || (version == 3 && solutionVersion < 8)) {
    // The index is within 0 to 4: versions 8 and up were taken by the branches above, and the
    // condition lets nothing below 3 in. A version 3 word in a solution file of version 8 or later
    // is refused.
    unsigned size = kOldSizes[version - 3];
    if (!readBytes(stream, b + 2, size - 2)) return false;
    // Zeroed, so that fields beyond the end of a short record have a defined value until
    // upgradeOld sets them.
    OldRecord old{};
    decodeFields(b, size, kOldLayout, &old);
    old.version = static_cast<uint16_t>(version);
    // The table has the on field at 8 and the strength at 12. Versions 3 and 4 store them the
    // other way round, so both are decoded again from the raw bytes.
    if (version < 5) {
      old.ambientStrength = be::getF32(b + 8);
      old.ambientOn = be::getI32(b + 12);
    }
    upgradeOld(old, version);
    upgradeToCurrent(old, r);
    r.readVersion = static_cast<uint16_t>(version);
  } else {
    return false;
  }
  // Step 8->10.
  r.preparationMinArea = r.receiverMinElementSize * r.receiverMinElementSize;
  return true;
}

}  // namespace

// Writes the fields, then the two texts, then the display tail, the order in which readAnyVersion
// takes them back. Both lengths are checked before the first write, so a text that is too long
// leaves the stream untouched.
int defaultsWriteRecord(FILE *stream, const defaultsRecord *record) {
  const char *texts[2] = {record->lidPaths, record->texturePaths};
  for (const char *text : texts) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > DEFAULTS_PATH_TEXT_MAX) {
      errno = 0;
      messageSetLastError("qvmsg", 12903, static_cast<int>(length), int(DEFAULTS_PATH_TEXT_MAX));
      return 0;
    }
  }
  unsigned char b[DEFAULTS_RECORD_SIZE] = {};
  // A shallow copy, made to stamp the version without changing the caller's record. Its path
  // pointers are still the caller's and must not be freed here.
  defaultsRecord current = *record;
  current.version = DEFAULTS_VERSION;
  encodeFields(&current, kCurrentLayout, b);
  putPathSlot(b + kPathSlots, record->lidPaths);
  putPathSlot(b + kPathSlots + 4, record->texturePaths);
  bool ok = std::fwrite(b, 1, sizeof b, stream) == sizeof b;
  for (const char *text : texts) {
    std::size_t length = text ? std::strlen(text) : 0;
    // The write stands before && ok so that it is attempted even after an earlier failure, while
    // ok still remembers that failure. Null and empty texts write no bytes; their slots tell them
    // apart.
    if (length > 0) ok = std::fwrite(text, 1, length, stream) == length && ok;
  }
  unsigned char tail[DEFAULTS_DISPLAY_TAIL_SIZE];
  // The tail comes from the process-wide limits and not from the record, so these must be up to
  // date before the call; defaultsWriteBinary gets that from defaultsToRecord.
  putDisplayTail(tail, defaultsLimits());
  ok = std::fwrite(tail, 1, sizeof tail, stream) == sizeof tail && ok;
  return ok ? 1 : 0;
}

// The callers pass an uninitialised record. It is initialised before anything can fail, so the
// release on failure finds either null or texts read so far. On success the caller owns the texts
// and must call defaultsRecordFree.
int defaultsReadRecord(FILE *stream, int solutionVersion, defaultsRecord *record) {
  defaultsRecordInit(record);
  defaultsResetDisplayLimits();
  if (!readAnyVersion(stream, solutionVersion, *record)) {
    defaultsRecordFree(record);
    return 0;
  }
  record->version = DEFAULTS_VERSION;
  return 1;
}

int defaultsWriteBinary(FILE *stream) {
  defaultsRecord record;
  defaultsToRecord(&record);
  // The plain copies made by defaultsToRecord give way to the forms meant for a file, which depend
  // on the name given to defaultsSetFile. If memory runs out the text is null and the slot says
  // there is none.
  std::free(record.lidPaths);
  std::free(record.texturePaths);
  record.lidPaths = defaultsPathTextForFile(solGetLidPathList(), PATH_KIND_PHOTOMETRIC);
  record.texturePaths = defaultsPathTextForFile(solGetTexturePathList(), PATH_KIND_TEXTURE);
  int ok = defaultsWriteRecord(stream, &record);
  defaultsRecordFree(&record);
  return ok;
}


int defaultsReadBinary(FILE *stream, int solutionVersion) {
  // The checked reader writes through this pointer without testing it, so a place is needed even
  // when the key is not wanted.
  const char *nonFinite = nullptr;
  return defaultsReadBinaryChecked(stream, solutionVersion, &nonFinite);
}

// Both checks on the values come before the first setter, so a refused record changes no setting.
// Unlike defaultsApply, nothing is converted between units here.
int defaultsReadBinaryChecked(FILE *stream, int solutionVersion, const char **nonFinite) {
  *nonFinite = nullptr;
  defaultsRecord r;
  if (!defaultsReadRecord(stream, solutionVersion, &r)) return 0;
  // Applied as stored, in meters: a damaged value refuses the whole record.
  *nonFinite = nonFiniteKey(r);
  // A maximum element size outside the mesh's range also refuses the record, but with nonFinite
  // still null, so a caller cannot tell it from a short read. The reset undoes limits already
  // taken from the display tail.
  if (*nonFinite || !meshMaxElementSizeInRange(r.receiverMaxElementSize)) {
    defaultsRecordFree(&r);
    defaultsResetDisplayLimits();
    return 0;
  }
  solSetUnitsLength(r.lengthUnit);
  solSetUnitsLight(r.lightingUnit);
  solSetUnitsTime(r.timeUnit);
  solSetDisplayAmbient(r.ambientStrength, r.ambientOn);
  solSetDisplayBrightness(r.brightness);
  solSetDisplayContrast(r.contrast);
  solSetDisplayBackground(defaultsBackgroundByte(r.background[0]),
                          defaultsBackgroundByte(r.background[1]),
                          defaultsBackgroundByte(r.background[2]));
  solSetGeometryLengthTolerance(r.lengthTolerance);
  solSetReceiverMinElementSize(r.receiverMinElementSize);
  solSetReceiverMaxElementSize(r.receiverMaxElementSize);
  solSetReceiverContrastThreshold(r.receiverContrastThreshold);
  solSetReceiverBoundedSubdivision(r.receiverBoundedSubdivision);
  solSetReceiverCumulativeSubdivision(r.receiverCumulativeSubdivision);
  solSetSourceMinElementSize(r.sourceMinElementSize);
  // Records upgraded from before version 8 hold no thresholds: the accuracy
  // below supplies them.
  if (r.sourceSubdivisionThreshold >= 0.0f)
    solSetSourceSubdivisionThreshold(r.sourceSubdivisionThreshold);
  solSetSpatchMinElementSize(r.spatchMinElementSize);
  if (r.spatchSubdivisionThreshold >= 0.0f)
    solSetSpatchSubdivisionThreshold(r.spatchSubdivisionThreshold);
  solSetSpatchSeparationFactor(r.spatchSeparationFactor);
  solSetSpatchUseTextures(r.spatchUseTextures);
  solSetVisibilityMode(r.visibilityMode);
  solSetVisibilityRayOffset(r.visibilityRayOffset);
  solSetVisibilityGridSize(r.visibilityGridSize);
  solSetVisibilityUseTextures(r.visibilityUseTextures);
  // Must follow the threshold setters' guards above: records from version 8 on have their own
  // thresholds, so for them the accuracy is stored without applying its map.
  solSetSourceAccuracy(r.sourceAccuracy);
  if (r.readVersion < 8) solApplySourceAccuracy(r.sourceAccuracy);

  fogSetFunction(r.fogFunction);
  fogSetDensity(r.fogDensity);
  const color fog = {r.fogColor[0], r.fogColor[1], r.fogColor[2]};
  fogSetColor(&fog);
  analysisGridSetOn(r.analysisGridOn);
  analysisGridSetPrecision(r.analysisGridPrecision);
  const vec3 origin = {r.analysisGridOrigin[0], r.analysisGridOrigin[1], r.analysisGridOrigin[2]};
  const vec3 spacing = {r.analysisGridSpacing[0], r.analysisGridSpacing[1],
                        r.analysisGridSpacing[2]};
  analysisGridSetOrigin(&origin);
  analysisGridSetSpacing(&spacing);
  solSetPreparationMinArea(r.preparationMinArea);
  // Comes before the lists are built: defaultsPathTextForFile writes folders back in the forms
  // they were read in, and forgetting afterwards would lose those of this file.
  defaultsForgetStoredFolders();
  const std::pair<const char *, void (*)(const pathList *)> stored[] = {
      {r.lidPaths, solSetLidPathList}, {r.texturePaths, solSetTexturePathList}};
  for (const auto &[text, set] : stored) {
    // A slot of -1 leaves the current list as it is, whereas an empty text still goes through the
    // conversion.
    if (!text) continue;
    pathList *list = defaultsPathListFromFile(text);
    if (list) set(list);
    pathListDestroy(list);
  }

  const defaultsDisplayLimits &l = defaultsLimits();
  // The speed is a field of the record itself; the other three values come from the limits, which
  // hold the file's tail for version 10 and the reset defaults for older records.
  const defaultsAutoLOD lod = {r.displaySpeed, l.dynamicDegradeQuality, l.allRedrawsInteractive,
                               l.redrawOnButtonUp};
  defaultsSetAutoLOD(&lod);
  defaultsSetTextureLimit(l.textureLimitOn, l.textureLimitWidth, l.textureLimitHeight);
  defaultsRecordFree(&r);
  return 1;
}

// Reads the whole record for its two texts alone, so a damaged number elsewhere does not matter.
// The process-wide display limits are still overwritten on the way, though they are not passed on
// to the display.
int defaultsReadPathLists(FILE *stream, int solutionVersion) {
  defaultsRecord r;
  if (!defaultsReadRecord(stream, solutionVersion, &r)) return 0;
  // The text is borrowed from the record, which is freed after the loop.
  struct Merge {
    const char *text;
    pathList *(*get)(void);
    void (*set)(const pathList *);
  };
  const Merge merges[] = {{r.lidPaths, solGetLidPathList, solSetLidPathList},
                          {r.texturePaths, solGetTexturePathList, solSetTexturePathList}};
  for (const Merge &m : merges) {
    if (!m.text) continue;
    pathList *merged = pathListCreate(nullptr);
    pathList *fromRecord = defaultsPathListFromFile(m.text);
    // The merge is done in a copy and set in one go. If either list could not be made, the
    // solution keeps its present list and the function still returns 1.
    if (merged && fromRecord) {
      pathListCopy(merged, m.get());
      pathListMerge(merged, fromRecord);
      m.set(merged);
    }
    pathListDestroy(fromRecord);
    pathListDestroy(merged);
  }
  defaultsRecordFree(&r);
  return 1;
}
