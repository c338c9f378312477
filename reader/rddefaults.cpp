// The defaults section: the binary defaults record of every version,
// upgraded to the newest layout, handed to the solution and defaults
// receivers.
#include <cstdlib>
#include <optional>
#include <string>

#include "rdbytes.h"
#include "rdsections.h"

namespace rd {

namespace {

// The fields of the newest (version-10) record that the receivers get.
struct DefaultsRecord {
  int version = 10;
  // The file's own unit identifier; readDefaults translates it to the receiver's code.
  int lengthUnit = 0;
  int lightingUnit = 0;
  float ambient = 0, brightness = 0, contrast = 0;
  float background[3] = {};
  float tolerance = 0;
  float minElement = 0, maxElement = 0, contrastThreshold = 0;
  float sourceMinElement = 0, sourceThreshold = 0;
  float patchMinElement = 0, patchThreshold = 0;
  float rayOffset = 0;
  int gridSize = 0;
  int fogFunction = 0;
  float fogColour[3] = {};
  float fogDensity = 0;
  float preparationMinArea = 0;
  // Unset means the record has no text, which is kept apart from an empty text.
  std::optional<std::string> lidPaths;
  std::optional<std::string> texturePaths;
};

// The length of a path text from its 4-byte slot; negative means none. With
// KIV_DEFAULTS9_BS the slot is one big-endian word, else a big-endian
// 16-bit value in its first two bytes.
int pathLength(const unsigned char *slot) {
  // Only the presence of the variable counts, not its value. With it the bytes 00 00 00 05 mean 5;
  // without it 00 05 00 00 do. FF FF FF FF gives -1 either way.
  if (getenv("KIV_DEFAULTS9_BS")) return int16_t(getU32(slot) & 0xffff);
  return getI16(slot);
}

// A negative length takes no bytes from the stream and clears out; zero sets an empty text. When
// the read fails, out keeps its former value.
bool readPathText(Stream &stream, int length, std::optional<std::string> &out) {
  if (length < 0) {
    out.reset();
    return true;
  }
  std::string text(size_t(length), '\0');
  if (length > 0 && !stream.read(text.data(), size_t(length))) return false;
  out = std::move(text);
  return true;
}

// Versions 8 to 10 share the layout up to the analysis grid.
void decodeCurrent(const unsigned char *b, DefaultsRecord &r) {
  // The offsets are fixed and reach byte 155, so the buffer must hold at least 156 bytes.
  r.version = getU16(b);
  r.lengthUnit = getI16(b + 2);
  r.lightingUnit = getI16(b + 4);
  r.ambient = getF32(b + 12);
  r.brightness = getF32(b + 16);
  r.contrast = getF32(b + 20);
  getF32x3(b + 28, r.background);
  r.tolerance = getF32(b + 40);
  r.minElement = getF32(b + 44);
  r.maxElement = getF32(b + 48);
  r.contrastThreshold = getF32(b + 52);
  r.sourceMinElement = getF32(b + 60);
  r.sourceThreshold = getF32(b + 64);
  r.patchMinElement = getF32(b + 68);
  r.patchThreshold = getF32(b + 76);
  r.rayOffset = getF32(b + 88);
  r.gridSize = getI16(b + 92);
  r.fogFunction = getI16(b + 104);
  getF32x3(b + 108, r.fogColour);
  r.fogDensity = getF32(b + 120);
  // In a version-8 record these four bytes are the first path slot, so readRecord replaces the
  // value afterwards.
  r.preparationMinArea = getF32(b + 152);
}

// A variable that is not set gives an empty text, because a std::string must not be built from
// null.
std::string environmentText(const char *name) {
  const char *value = getenv(name);
  return value ? value : "";
}

// Versions 3 to 7 (68 to 124 bytes), upgraded to version 10: the fields the
// receivers get are those the upgrade steps carry or derive.
void decodeOld(const unsigned char *b, int version, DefaultsRecord &r) {
  r.version = 10;
  r.lengthUnit = getI16(b + 2);
  r.lightingUnit = getI16(b + 4);
  // Versions 3 and 4 hold the ambient strength at 8 and its switch at 12.
  r.ambient = getF32(b + (version <= 4 ? 8 : 12));
  r.brightness = getF32(b + 16);
  r.contrast = getF32(b + 20);
  r.rayOffset = getF32(b + 24);
  r.tolerance = getF32(b + 28);
  r.minElement = getF32(b + 32);
  r.maxElement = getF32(b + 36);
  r.contrastThreshold = getF32(b + 48);
  // Three 16-bit channels, scaled so that 255 becomes 1.0 and 51 becomes 0.2.
  for (int i = 0; i < 3; i++) r.background[i] = getU16(b + 60 + 2 * i) / 255.0f;
  // The fog fields run from byte 66 to 83, past the 68 bytes read for versions 3 and 4, which
  // therefore get fixed values instead.
  if (version >= 5) {
    r.fogFunction = getU16(b + 66);
    getF32x3(b + 68, r.fogColour);
    r.fogDensity = getF32(b + 80);
  } else {
    r.fogFunction = 0;
    r.fogColour[0] = r.fogColour[1] = r.fogColour[2] = 1.0f;
    r.fogDensity = 0;
  }
  // The older layouts lack these fields, so they follow from the minimum element size or are
  // constant. A minimum of 0.3 gives 0.1 here, 0.15 for patches and an area of 0.09.
  r.sourceMinElement = r.minElement / 3;
  r.sourceThreshold = -1.0f;
  r.patchMinElement = r.minElement * 0.5f;
  r.patchThreshold = -1.0f;
  r.gridSize = 2;
  r.preparationMinArea = r.minElement * r.minElement;
  // Older records carry no path texts. The environment supplies both, so they are set, though
  // perhaps empty.
  r.lidPaths = environmentText("KIV_IES_PATH");
  r.texturePaths = environmentText("KIV_TEXTURE_PATH");
}

// Older records are recognised by size and version field, tried in turn.
struct OldLayout {
  int size;
  int version;
};
// The version must match the record's first field; the size then leaves the stream just behind the
// record.
const OldLayout kOldLayouts[] = {{68, 4}, {88, 5}, {116, 6}, {124, 7}};

// Returns false on a short read or an unknown version. On success the stream stands after the
// record and its path texts.
bool readRecord(QvReader &reader, Stream &stream, DefaultsRecord &record) {
  unsigned char b[164];
  // Such files are taken to hold the version-3 layout, without a look at the record's own version
  // field.
  if (reader.version < 8) {
    if (!stream.read(b, 68)) return false;
    decodeOld(b, 3, record);
    return true;
  }
  const int64_t start = stream.tell();
  // Failure here is not final: an older record near the end of the stream may be shorter than 164
  // bytes, so the code below goes back to start and tries the other layouts.
  if (stream.read(b, 164) && getU16(b) >= 9) {
    decodeCurrent(b, record);
    if (!readPathText(stream, pathLength(b + 156), record.lidPaths) ||
        !readPathText(stream, pathLength(b + 160), record.texturePaths))
      return false;
    unsigned char display[20];  // display settings, not passed on
    // Only version 10 has these bytes. They are read to move the stream past them.
    if (record.version >= 10 && !stream.read(display, sizeof display)) return false;
    // Version 9 or 10 passes; 11, for example, fails the section.
    return record.version >= 1 && record.version <= 10;
  }
  for (const OldLayout &layout : kOldLayouts) {
    if (!stream.seek(start) || !stream.read(b, size_t(layout.size))) return false;
    if (getU16(b) == layout.version) {
      decodeOld(b, layout.version, record);
      return true;
    }
  }
  // Version 8 is four bytes shorter than version 9: it has no preparation area, so its path slots
  // lie at 152 and 156 instead of 156 and 160.
  if (!stream.seek(start) || !stream.read(b, 160) || getU16(b) != 8) return false;
  decodeCurrent(b, record);
  record.version = 10;
  record.preparationMinArea = record.minElement * record.minElement;
  return readPathText(stream, pathLength(b + 152), record.lidPaths) &&
         readPathText(stream, pathLength(b + 156), record.texturePaths);
}

// The receiver's length-unit codes by the file's unit identifier.
const int kLengthUnitCodes[] = {0, 1, 2, 0, 5, 4, 0, 0, 0, 0, 0, 0, 3};
constexpr int kAmericanUnits = 7;

// Builds both codes from a base chosen by exterior or interior, then adds sun bits; 0x200 takes
// precedence over 0x800. An exterior with 0x200 gives 3 and 0x34, an interior with neither flag
// 0x35 and 2.
void daylightCodes(const NaturalLightState &natural, int &code1, int &code2) {
  if (!natural.on) {
    code1 = 4;
    code2 = 11;
    return;
  }
  code1 = natural.exterior ? 3 : 5;
  code2 = natural.exterior ? 4 : 2;
  if (natural.sunFlags & 0x200) {
    code2 |= 0x30;
  } else if (natural.sunFlags & 0x800) {
    code1 |= 0x20;
    code2 |= 0x10;
  } else {
    code1 |= 0x30;
  }
}

}  // namespace

// Returns 0 when the record cannot be read or a receiver refuses its data. Files before version 3
// have no record, so both receivers get the constants below. The record is read even when no
// receiver wants it, which moves the stream past it.
int readDefaults(QvReader &reader, Stream &stream) {
  std::optional<DefaultsRecord> record;
  if (reader.version >= 3) {
    record.emplace();
    if (!readRecord(reader, stream, *record)) return 0;
  }

  QvSolutionReceiver *solution = reader.SolutionReceiver();
  if (wants(solution)) {
    solution->SetBrightness(record ? record->brightness : 50.0f);
    solution->SetContrast(record ? record->contrast : 50.0f);
    solution->SetAmbient(record ? record->ambient : 1.0f);
    // Without a record, -1 falls outside the table and gives metres. Identifier 4 gives code 5,
    // feet, and 12 gives 3, miles.
    int unit = record ? record->lengthUnit : -1;
    solution->SetLengthUnit(unit >= 0 && unit <= 12 ? kLengthUnitCodes[unit] : 0);
    solution->SetAmericanUnits(record && record->lightingUnit == kAmericanUnits ? 1 : 0);
    solution->SetLightCount(reader.lightCount);
    solution->SetMaterialCount(reader.materialCount);
    solution->SetTextureCount(reader.textureCount);
    solution->SetLayerCount(reader.layerCount);
    if (!solution->Commit()) return 0;
  }

  QvDefaultsReceiver *defaults = reader.DefaultsReceiver();
  // Leaving here is a success, and it also leaves the reader's two search paths as they were.
  if (!wants(defaults)) return 1;
  defaults->Begin();
  defaults->SetMinElementSize(record ? record->minElement : 0.2f);
  defaults->SetMaxElementSize(record ? record->maxElement : 2.0f);
  defaults->SetContrastThreshold(record ? record->contrastThreshold : 0.75f);
  defaults->SetLinearMinElementSize(record ? record->sourceMinElement : 0.2f);
  defaults->SetSourceSubdivisionThreshold(record ? record->sourceThreshold : 0.5f);
  defaults->SetPatchMinElementSize(record ? record->patchMinElement : 0.2f);
  defaults->SetPatchThreshold(record ? record->patchThreshold : 0.5f);
  defaults->SetEmitterGridSize(record ? record->gridSize : 2);
  defaults->SetGeometryTolerance(record ? record->tolerance : 0.0005f);
  defaults->SetRayOffset(record ? record->rayOffset : 0.005f);
  defaults->SetPreparationMinArea(record ? record->preparationMinArea : 0.01f);

  // Stays off and white without a record or with a function outside 0 to 3; function 0 still
  // counts as carrying fog settings.
  QvReaderFog fog = {0, 0, 0.0f, 0.0f, {1, 1, 1}};
  if (record && record->fogFunction >= 0 && record->fogFunction <= 3) {
    fog = {record->fogFunction, 0, 1.0f, record->fogDensity,
           {record->fogColour[0], record->fogColour[1], record->fogColour[2]}};
  }
  defaults->SetFog(&fog);
  const float black[3] = {0, 0, 0};
  defaults->SetBackground(record ? record->background : black);

  const char *texturePaths = "";
  // Three cases: no record gives an empty text, a record without a text gives null, and otherwise
  // the record's text is used.
  if (record) texturePaths = record->texturePaths ? record->texturePaths->c_str() : nullptr;
  defaults->SetTexturePath(texturePaths);
  // Copied, because the record and its text end with this function.
  reader.texturePath = texturePaths ? std::optional<std::string>(texturePaths) : std::nullopt;
  reader.distributionPath = record ? record->lidPaths : std::nullopt;

  int code1, code2;
  daylightCodes(reader.natural, code1, code2);
  defaults->SetDaylightCode1(code1);
  defaults->SetDaylightCode2(code2);
  return defaults->Commit();
}

}  // namespace rd
