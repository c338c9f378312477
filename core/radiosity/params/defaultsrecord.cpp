// The defaults record in memory: its unset state, filling it from the
// current settings and applying a record parsed from a text form.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysisgrid.h"
#include "defaults_private.h"
#include "fog.h"
#include "geomvec.h"
#include "pathlist.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solnames.h"
#include "units.h"

namespace {

// These values travel beside the record, not inside it. The text reader fills them through
// defaultsLimits(), defaultsApply reads them and defaultsToRecord sets them from the display. A
// field of -1 means "not given" and leaves the display's own value alone.
defaultsDisplayLimits limits = {-1.0f, -1, -1, -1, -1, -1};

// The display's settings as the defaults reach them: through what the
// display installed, else this copy (the display's own start values).
defaultsDisplayGetFn displayGet = nullptr;
defaultsDisplaySetFn displaySet = nullptr;
defaultsDisplaySettings ownDisplay = {1, 100.0f, 0, 1, 0, 128, 128};

// Starts from the own copy, so the result is filled in whether or not the display has installed a
// getter.
defaultsDisplaySettings readDisplay() {
  defaultsDisplaySettings settings = ownDisplay;
  if (displayGet) displayGet(&settings);
  return settings;
}

// An installed setter gets all the settings, with parts naming the group that changed. Without one
// the whole copy is replaced, so callers must start from readDisplay() and change only their own
// fields, or the other group would be lost.
void writeDisplay(const defaultsDisplaySettings &settings, int parts) {
  if (displaySet) displaySet(&settings, parts);
  else ownDisplay = settings;
}

// The display's colours are 0..255; the record keeps 0..1.
constexpr float kByteToUnit = 0.003921569f;

void setVector(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// How a value of the text form becomes a setting: lengths, areas and
// lighting values in the form's units (the current ones while it applies).
enum class Conversion { None, Length, Area, Lighting };

// The units in force at the moment of the call decide the result, so callers set the form's units
// first, either for good (defaultsApply) or for a while (RecordUnits). The result stays a double
// so that fitsAFloat can judge it before it is narrowed.
double converted(double x, Conversion conversion) {
  switch (conversion) {
    case Conversion::Length: return unitsLengthToMeters(x);
    case Conversion::Area: return unitsAreaToSquareMeters(x);
    case Conversion::Lighting: return unitsFromDisplayIlluminance(x);
    case Conversion::None: break;
  }
  return x;
}

// Narrows without a check. defaultsApply may use it because it has already returned if
// defaultsUnconvertibleKey found a value that does not fit.
float lengthToMeters(float x) { return static_cast<float>(converted(x, Conversion::Length)); }

vec3 lengthsToMeters(const float v[3]) {
  return {lengthToMeters(v[0]), lengthToMeters(v[1]), lengthToMeters(v[2])};
}

// The record's numbers that a setting takes after a conversion (the
// contrast was doubled as it was read); the unset marker is -1.0, FLT_MAX
// in the first component of a vector.
struct ConvertedValue {
  // Spelled as in the text form's key table: the reader looks up the line of a refused value by
  // this name.
  const char *key;
  float defaultsRecord::*value;
  Conversion conversion;
};
// The contrast has no unit but is listed for its doubling: 3e38 passes the reader's limit of
// FLT_MAX, yet doubled it is infinite as a float, and the check of this table refuses it.
const ConvertedValue kConvertedValues[] = {
    {"displayContrast", &defaultsRecord::contrast, Conversion::None},
    {"geometryLengthTolerance", &defaultsRecord::lengthTolerance, Conversion::Length},
    {"receiverMinElementSize", &defaultsRecord::receiverMinElementSize, Conversion::Length},
    {"receiverMaxElementSize", &defaultsRecord::receiverMaxElementSize, Conversion::Length},
    {"sourceMinElementSize", &defaultsRecord::sourceMinElementSize, Conversion::Length},
    {"sourceSubdivisionThreshold", &defaultsRecord::sourceSubdivisionThreshold,
     Conversion::Lighting},
    {"spatchMinElementSize", &defaultsRecord::spatchMinElementSize, Conversion::Length},
    {"spatchSubdivisionThreshold", &defaultsRecord::spatchSubdivisionThreshold,
     Conversion::Lighting},
    {"visibilityRayOffset", &defaultsRecord::visibilityRayOffset, Conversion::Length},
    {"preparationMinArea", &defaultsRecord::preparationMinArea, Conversion::Area},
};
// Both vectors are lengths, so no conversion is stored. Their unset marker is FLT_MAX because -1
// is an ordinary coordinate for an origin.
struct ConvertedVector {
  const char *key;
  float (defaultsRecord::*value)[3];
};
const ConvertedVector kConvertedVectors[] = {
    {"analysisGridOrigin", &defaultsRecord::analysisGridOrigin},
    {"analysisGridSpacing", &defaultsRecord::analysisGridSpacing},
};

// Tells whether a converted value can still be stored as a float. A length of 1e36 miles is about
// 1.6e39 metres, a good double but above FLT_MAX (about 3.4e38), so it is refused.
bool fitsAFloat(double x) { return std::isfinite(x) && std::fabs(x) <= FLT_MAX; }

// The record's units in force while its values are converted, the
// current ones where it names none; those before are back afterwards.
class RecordUnits {
 public:
  // The units in force are saved in the initialiser list, before the body changes them. A unit of
  // -1 in the record leaves the current one standing.
  explicit RecordUnits(const defaultsRecord &r) : length_(unitsGetLength()), light_(unitsGetLight()) {
    if (r.lengthUnit != -1) unitsSetLength(r.lengthUnit);
    if (r.lightingUnit != -1) unitsSetLight(r.lightingUnit);
  }
  // Runs on every way out of the scope, so the early returns in the checks below cannot leave the
  // form's units behind.
  ~RecordUnits() {
    unitsSetLength(length_);
    unitsSetLight(light_);
  }
  // Not copyable: the destructor of a copy would put the old units back while the first object
  // still needs the record's.
  RecordUnits(const RecordUnits &) = delete;
  RecordUnits &operator=(const RecordUnits &) = delete;

 private:
  int16_t length_, light_;
};

// The model the lengths below are bounded by: its box, when one is set.
bool extentSet = false;
box3 extent;

// The lengths a model's size bounds, with the defaults of solSetDefaults:
// a bound never falls below the default, however small the model.
struct ExtentBound {
  const char *key;
  float defaultsRecord::*value;
  float lowest;
};
// The lowest limits are in metres, as are the values compared with them after conversion.
const ExtentBound kExtentBounds[] = {
    {"geometryLengthTolerance", &defaultsRecord::lengthTolerance, 0.0005f},
    {"visibilityRayOffset", &defaultsRecord::visibilityRayOffset, 0.005f},
};

}  // namespace

// Returns the first key whose value, converted with the record's units, is no finite float, or
// null when all fit. Unset values are skipped. Nothing is applied and the units are put back, so
// it can serve as a check before any setting changes.
const char *defaultsUnconvertibleKey(const defaultsRecord *record) {
  const defaultsRecord &r = *record;
  RecordUnits units(r);
  for (const ConvertedValue &c : kConvertedValues) {
    const float value = r.*c.value;
    if (value != -1.0f && !fitsAFloat(converted(value, c.conversion))) return c.key;
  }
  for (const ConvertedVector &c : kConvertedVectors) {
    const float *v = r.*c.value;
    // The first component alone marks an unset vector; the other two are then only filler and must
    // not be judged.
    if (v[0] == FLT_MAX) continue;
    for (int i = 0; i < 3; ++i)
      if (!fitsAFloat(converted(v[i], Conversion::Length))) return c.key;
  }
  return nullptr;
}

// Keeps a copy of the box, so the caller's need not outlive the call. Null removes the bound, and
// the extent checks then find nothing.
void defaultsSetModelExtent(const box3 *box) {
  extentSet = box != nullptr;
  if (box) extent = *box;
}

// The box is written only when one is set. The result tells whether it was, and a null box may be
// passed to ask just that.
int defaultsGetModelExtent(box3 *box) {
  if (extentSet && box) *box = extent;
  return extentSet ? 1 : 0;
}

// The limit is the longest side divided by DEFAULTS_EXTENT_SHARE, but at least the given lowest
// value. For a box of 10 x 4 x 3 the 10 decides; for a box shrunk to a point the side is 0 and the
// lowest value holds.
float defaultsExtentLimit(const box3 *box, float lowest) {
  // Subtracted as doubles, since the difference of two large floats of opposite sign could
  // overflow a float.
  const double sides[3] = {double(box->max.x) - box->min.x, double(box->max.y) - box->min.y,
                           double(box->max.z) - box->min.z};
  const double largest = std::max({sides[0], sides[1], sides[2]});
  // An infinite side gives no useful bound, so the limit becomes FLT_MAX and any finite float
  // length passes.
  const double limit = std::isfinite(largest) ? largest / double(DEFAULTS_EXTENT_SHARE) : FLT_MAX;
  return static_cast<float>(std::clamp<double>(limit, lowest, FLT_MAX));
}

// Compares a length in metres with the limit for its key. Returns 1 and fills the excess when it
// is beyond; otherwise returns 0 and leaves the excess untouched. A key that is not in the bounds
// table has no limit and gives 0.
int defaultsLengthBeyond(const char *key, double meters, const box3 *box,
                         defaultsExtentExcess *excess) {
  for (const ExtentBound &b : kExtentBounds) {
    if (std::strcmp(b.key, key) != 0) continue;
    const float limit = defaultsExtentLimit(box, b.lowest);
    // Written as a negated comparison so that a NaN counts as beyond the limit as well.
    if (!(meters <= limit)) {
      *excess = {b.key, meters, limit, *box, meters, UNIT_METERS};
      return 1;
    }
  }
  return 0;
}

// The same check against the model set by defaultsSetModelExtent. With no model set it is false at
// once and the excess is not written.
bool defaultsLengthBeyondExtent(const char *key, double meters, defaultsExtentExcess *excess) {
  return extentSet && defaultsLengthBeyond(key, meters, &extent, excess);
}

namespace {
// At most six significant digits: 0.0005 stays "0.0005" and 1234567 becomes "1.23457e+06", so the
// buffer has room to spare.
std::string shortNumber(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}
}  // namespace

// The text lives in a static string: the pointer holds until the next call, which overwrites it,
// and the caller must not free it.
const char *defaultsExcessText(const defaultsExtentExcess *excess) {
  static std::string text;
  text = defaultsExcessReason(*excess);
  return text.c_str();
}

// Builds the message from the key, the value, the model's three side lengths and the limit. The
// extra unit form is chosen by excess.unit, which defaultsBeyondExtent sets.
std::string defaultsExcessReason(const defaultsExtentExcess &excess) {
  const vec3 &lo = excess.extent.min, &hi = excess.extent.max;
  const std::string extent = shortNumber(double(hi.x) - lo.x) + " x " +
                             shortNumber(double(hi.y) - lo.y) + " x " +
                             shortNumber(double(hi.z) - lo.z);
  // A value is told in the unit it was given in, as well as in metres.
  if (excess.unit != UNIT_METERS)
    return messageFormat("qvmsg", 29881, excess.key, shortNumber(excess.typed).c_str(),
                         unitsLengthAbbrev(excess.unit), shortNumber(excess.meters).c_str(), extent.c_str(),
                         shortNumber(excess.limit).c_str());
  return messageFormat("qvmsg", 27301, excess.key, shortNumber(excess.meters).c_str(),
                       extent.c_str(), shortNumber(excess.limit).c_str());
}

// Reports the first bounded length in the record that is too large for the model, or 0 when none
// is or no model is set. The lengths are converted with the record's own units: a tolerance of 50
// in a form in centimetres is judged as 0.5 metres.
int defaultsBeyondExtent(const defaultsRecord *record, defaultsExtentExcess *excess) {
  if (!extentSet) return 0;
  const defaultsRecord &r = *record;
  RecordUnits units(r);
  for (const ExtentBound &b : kExtentBounds) {
    const float value = r.*b.value;
    if (value != -1.0f &&
        defaultsLengthBeyondExtent(b.key, converted(value, Conversion::Length), excess)) {
      // defaultsLengthBeyond has filled in the value as metres. It is replaced by the number as
      // the form gave it, so that the message can show both.
      excess->typed = value;
      // Read while RecordUnits is still in force, so this is the form's unit, or the current one
      // if the form names none.
      excess->unit = unitsGetLength();
      return 1;
    }
  }
  return 0;
}

// Scales 0..1 to 0..255, rounding to the nearest: 0.5 gives 128.0 and so 128. A byte that
// defaultsToRecord divided down comes back the same: 128 becomes 0.50196, then 128.5, then 128.
int defaultsBackgroundByte(float component) {
  const float scaled = component * 255.0f + 0.5f;
  // The negated test sends NaN to 0 along with the negatives. This and the upper bound come before
  // the cast, which is undefined for a value outside the range of int.
  if (!(scaled >= 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

defaultsDisplayLimits &defaultsLimits() { return limits; }

void defaultsSetDisplayAccess(defaultsDisplayGetFn get, defaultsDisplaySetFn set) {
  displayGet = get;
  displaySet = set;
}

// The display owns the level-of-detail and texture settings.
void defaultsGetAutoLOD(defaultsAutoLOD *settings) {
  const defaultsDisplaySettings display = readDisplay();
  settings->speed = display.speed;
  settings->quality = display.quality;
  settings->dynamicMode = display.dynamicMode;
  settings->redrawOnButtonUp = display.redrawOnButtonUp;
}
void defaultsSetAutoLOD(const defaultsAutoLOD *settings) {
  // Read first, so the texture fields handed back to the display are the ones it already has.
  defaultsDisplaySettings display = readDisplay();
  display.speed = settings->speed;
  display.quality = settings->quality;
  display.dynamicMode = settings->dynamicMode;
  display.redrawOnButtonUp = settings->redrawOnButtonUp;
  writeDisplay(display, DEFAULTS_DISPLAY_LOD);
}

void defaultsGetTextureLimit(int *on, int *width, int *height) {
  const defaultsDisplaySettings display = readDisplay();
  *on = display.textureLimitOn;
  *width = display.textureLimitWidth;
  *height = display.textureLimitHeight;
}
void defaultsSetTextureLimit(int on, int width, int height) {
  defaultsDisplaySettings display = readDisplay();
  display.textureLimitOn = on;
  display.textureLimitWidth = width;
  display.textureLimitHeight = height;
  writeDisplay(display, DEFAULTS_DISPLAY_TEXTURE_LIMIT);
}

// The copy comes from malloc and its owner releases it with free, as defaultsRecordFree does. The
// result is null for a null text and also when memory runs out.
char *defaultsCopyText(const char *text) {
  if (!text) return nullptr;
  std::size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void defaultsSetPathList(int kind, const char *text) {
  // Relative folders are read from the file the text stands in.
  pathList *list = pathListCreateIn(text, solGetListFolder());
  // If no list can be made, the one in use stays as it is.
  if (!list) return;
  if (kind == PATH_KIND_PHOTOMETRIC) solSetLidPathList(list);
  else solSetTexturePathList(list);
  pathListDestroy(list);
}

// Gives each field its "not given" marker, by which defaultsApply knows what to leave alone. The
// two path texts are set to null without being freed, so the record must be new or already passed
// to defaultsRecordFree.
void defaultsRecordInit(defaultsRecord *record) {
  defaultsRecord &r = *record;
  r.version = DEFAULTS_VERSION;
  r.lengthUnit = r.lightingUnit = r.timeUnit = -1;
  r.ambientOn = -1;
  r.ambientStrength = r.brightness = r.contrast = -1.0f;
  r.displaySpeed = -1;
  setVector(r.background, -1.0f, 0.0f, 0.0f);
  r.lengthTolerance = -1.0f;
  r.receiverMinElementSize = r.receiverMaxElementSize = r.receiverContrastThreshold = -1.0f;
  r.receiverBoundedSubdivision = r.receiverCumulativeSubdivision = -1;
  r.sourceMinElementSize = r.sourceSubdivisionThreshold = -1.0f;
  r.spatchMinElementSize = r.spatchMaxElementSize = -1.0f;
  r.spatchSubdivisionThreshold = r.spatchSeparationFactor = -1.0f;
  r.spatchUseTextures = r.visibilityMode = -1;
  r.visibilityRayOffset = -1.0f;
  r.visibilityGridSize = r.visibilityUseTextures = r.visibilityShadowsFromExterior = -1;
  r.sourceAccuracy = -1.0f;
  r.fogFunction = -1;
  setVector(r.fogColor, -1.0f, 0.0f, 0.0f);
  r.fogDensity = -1.0f;
  r.analysisGridOn = r.analysisGridPrecision = -1;
  // FLT_MAX marks these two, where -1 marks the colours: an origin at -1 must count as given.
  setVector(r.analysisGridOrigin, FLT_MAX, 0.0f, 0.0f);
  setVector(r.analysisGridSpacing, FLT_MAX, 0.0f, 0.0f);
  r.preparationMinArea = -1.0f;
  r.lidPaths = r.texturePaths = nullptr;
  r.readVersion = DEFAULTS_VERSION;
  // The shared limits are unset with the record, so values from an earlier form cannot slip into
  // the next defaultsApply. Start values meant to hold must therefore be set after this call.
  limits = {-1.0f, -1, -1, -1, -1, -1};
}

// Frees the two texts but not the record itself. Nulling the pointers makes a second call
// harmless.
void defaultsRecordFree(defaultsRecord *record) {
  if (!record) return;
  std::free(record->lidPaths);
  std::free(record->texturePaths);
  record->lidPaths = record->texturePaths = nullptr;
}

// Real start values, not markers: after this, defaultsApply writes them to the display for each
// limit that the form does not name.
void defaultsResetDisplayLimits(void) { limits = {100.0f, 0, 1, 0, 128, 128}; }

void defaultsGetDisplayLimits(defaultsDisplayLimits *out) {
  if (out) *out = limits;
}

// Fills the record and the shared limits from the settings in force. Lengths are in metres here,
// while a parsed record holds them in its form's units; defaultsApply would convert them once
// more, so this record is for writing. The path texts belong to the record until
// defaultsRecordFree.
void defaultsToRecord(defaultsRecord *record) {
  defaultsRecord &r = *record;
  defaultsRecordInit(&r);
  r.lengthUnit = solGetUnitsLength();
  r.lightingUnit = solGetUnitsLight();
  r.timeUnit = solGetUnitsTime();
  r.ambientOn = static_cast<int16_t>(solGetDisplayAmbient(&r.ambientStrength));
  r.brightness = solGetDisplayBrightness();
  r.contrast = solGetDisplayContrast();
  defaultsAutoLOD lod;
  defaultsGetAutoLOD(&lod);
  r.displaySpeed = lod.speed;
  uint16_t background[3];
  solGetDisplayBackground(&background[0], &background[1], &background[2]);
  for (int i = 0; i < 3; ++i) r.background[i] = background[i] * kByteToUnit;

  r.lengthTolerance = solGetGeometryLengthTolerance();
  r.receiverMinElementSize = solGetReceiverMinElementSize();
  r.receiverMaxElementSize = solGetReceiverMaxElementSize();
  r.receiverContrastThreshold = solGetReceiverContrastThreshold();
  r.receiverBoundedSubdivision = static_cast<int16_t>(solGetReceiverBoundedSubdivision());
  r.receiverCumulativeSubdivision = static_cast<int16_t>(solGetReceiverCumulativeSubdivision());
  r.sourceMinElementSize = solGetSourceMinElementSize();
  r.sourceSubdivisionThreshold = solGetSourceSubdivisionThreshold();
  r.spatchMinElementSize = solGetSpatchMinElementSize();
  r.spatchMaxElementSize = FLT_MAX;
  r.spatchSubdivisionThreshold = solGetSpatchSubdivisionThreshold();
  r.spatchSeparationFactor = solGetSpatchSeparationFactor();
  r.spatchUseTextures = static_cast<int16_t>(solGetSpatchUseTextures());
  r.visibilityMode = static_cast<int16_t>(solGetVisibilityMode());
  r.visibilityRayOffset = solGetVisibilityRayOffset();
  r.visibilityGridSize = static_cast<int16_t>(solGetVisibilityGridSize());
  r.visibilityUseTextures = static_cast<int16_t>(solGetVisibilityUseTextures());
  r.visibilityShadowsFromExterior = 1;
  r.sourceAccuracy = solGetSourceAccuracy();

  r.fogFunction = static_cast<int16_t>(fogGetFunction());
  color fog;
  fogGetColor(&fog);
  setVector(r.fogColor, fog.r, fog.g, fog.b);
  r.fogDensity = fogGetDensity();
  r.analysisGridOn = static_cast<int16_t>(analysisGridIsOn());
  r.analysisGridPrecision = static_cast<int16_t>(analysisGridGetPrecision());
  vec3 v;
  analysisGridGetOrigin(&v);
  setVector(r.analysisGridOrigin, v.x, v.y, v.z);
  analysisGridGetSpacing(&v);
  setVector(r.analysisGridSpacing, v.x, v.y, v.z);
  r.preparationMinArea = solGetPreparationMinArea();

  r.lidPaths = pathListToString(solGetLidPathList());
  // An empty text stands for an empty list, since null would mean that the list was not given.
  if (!r.lidPaths) r.lidPaths = defaultsCopyText("");
  r.texturePaths = pathListToString(solGetTexturePathList());
  if (!r.texturePaths) r.texturePaths = defaultsCopyText("");

  // Quality 0 comes back from the display's degrade a hair below 0, which
  // the text form's reader would refuse.
  limits.dynamicDegradeQuality = lod.quality > 0.0f ? lod.quality : 0.0f;
  limits.allRedrawsInteractive = static_cast<int16_t>(lod.dynamicMode);
  limits.redrawOnButtonUp = static_cast<int16_t>(lod.redrawOnButtonUp);
  int textureOn, textureWidth, textureHeight;
  defaultsGetTextureLimit(&textureOn, &textureWidth, &textureHeight);
  limits.textureLimitOn = static_cast<int16_t>(textureOn);
  limits.textureLimitWidth = static_cast<int16_t>(textureWidth);
  limits.textureLimitHeight = static_cast<int16_t>(textureHeight);
}

// Carries the given values of a parsed record into the settings, skipping those still at their
// markers. With pathsOnly just the two path lists are taken. The limits come from the shared copy,
// so they must belong to the same form as the record.
void defaultsApply(const defaultsRecord *record, int pathsOnly) {
  const defaultsRecord &r = *record;
  // Checked before the first setter, so a record with one value that does not convert changes
  // nothing, not even the path lists. The call gives no sign of it; the text reader finds the same
  // fault beforehand and reports it.
  if (defaultsUnconvertibleKey(record)) return;
  if (!pathsOnly) {
    // Units first: the lengths and lighting values below are in the form's units.
    if (r.lengthUnit != -1) solSetUnitsLength(r.lengthUnit);
    if (r.lightingUnit != -1) solSetUnitsLight(r.lightingUnit);
    if (r.timeUnit != -1) solSetUnitsTime(r.timeUnit);
    // One setter takes both values, so the one not given is first read from the current settings.
    // A form with only a strength of 0.3 keeps the present on or off state.
    if (r.ambientOn != -1 || r.ambientStrength != -1.0f) {
      float strength;
      int on = solGetDisplayAmbient(&strength);
      if (r.ambientOn != -1) on = r.ambientOn;
      if (r.ambientStrength != -1.0f) strength = r.ambientStrength;
      solSetDisplayAmbient(strength, on);
    }
    if (r.brightness != -1.0f) solSetDisplayBrightness(r.brightness);
    if (r.contrast != -1.0f) solSetDisplayContrast(r.contrast);
    if (r.background[0] != -1.0f) {
      solSetDisplayBackground(defaultsBackgroundByte(r.background[0]),
                              defaultsBackgroundByte(r.background[1]),
                              defaultsBackgroundByte(r.background[2]));
    }

    if (r.lengthTolerance != -1.0f) {
      geomSetDistanceTol(lengthToMeters(r.lengthTolerance));
      // The smallest area is at least the tolerance squared; held so now,
      // it writes back as the area that reads back.
      solSetPreparationMinArea(solGetPreparationMinArea());
    }
    if (r.receiverMinElementSize != -1.0f)
      solSetReceiverMinElementSize(lengthToMeters(r.receiverMinElementSize));
    if (r.receiverMaxElementSize != -1.0f)
      solSetReceiverMaxElementSize(lengthToMeters(r.receiverMaxElementSize));
    if (r.receiverContrastThreshold != -1.0f)
      solSetReceiverContrastThreshold(r.receiverContrastThreshold);
    if (r.receiverBoundedSubdivision != -1)
      solSetReceiverBoundedSubdivision(r.receiverBoundedSubdivision);
    if (r.receiverCumulativeSubdivision != -1)
      solSetReceiverCumulativeSubdivision(r.receiverCumulativeSubdivision);
    if (r.sourceMinElementSize != -1.0f)
      solSetSourceMinElementSize(lengthToMeters(r.sourceMinElementSize));
    if (r.sourceSubdivisionThreshold != -1.0f)
      solSetSourceSubdivisionThreshold(
          static_cast<float>(converted(r.sourceSubdivisionThreshold, Conversion::Lighting)));
    if (r.spatchMinElementSize != -1.0f)
      solSetSpatchMinElementSize(lengthToMeters(r.spatchMinElementSize));
    if (r.spatchSubdivisionThreshold != -1.0f)
      solSetSpatchSubdivisionThreshold(
          static_cast<float>(converted(r.spatchSubdivisionThreshold, Conversion::Lighting)));
    if (r.spatchSeparationFactor != -1.0f) solSetSpatchSeparationFactor(r.spatchSeparationFactor);
    if (r.spatchUseTextures != -1) solSetSpatchUseTextures(r.spatchUseTextures);
    if (r.visibilityMode != -1) solSetVisibilityMode(r.visibilityMode);
    if (r.visibilityRayOffset != -1.0f)
      solSetVisibilityRayOffset(lengthToMeters(r.visibilityRayOffset));
    if (r.visibilityGridSize != -1) solSetVisibilityGridSize(r.visibilityGridSize);
    if (r.visibilityUseTextures != -1) solSetVisibilityUseTextures(r.visibilityUseTextures);
    if (r.sourceAccuracy != -1.0f) solSetSourceAccuracy(r.sourceAccuracy);

    if (r.fogFunction != -1) fogSetFunction(r.fogFunction);
    if (r.fogDensity != -1.0f) fogSetDensity(r.fogDensity);
    if (r.fogColor[0] != -1.0f) {
      const color fog = {r.fogColor[0], r.fogColor[1], r.fogColor[2]};
      fogSetColor(&fog);
    }
    if (r.analysisGridOn != -1) analysisGridSetOn(r.analysisGridOn);
    if (r.analysisGridPrecision != -1) analysisGridSetPrecision(r.analysisGridPrecision);
    if (r.analysisGridOrigin[0] != FLT_MAX) {
      vec3 origin = lengthsToMeters(r.analysisGridOrigin);
      analysisGridSetOrigin(&origin);
    }
    if (r.analysisGridSpacing[0] != FLT_MAX) {
      vec3 spacing = lengthsToMeters(r.analysisGridSpacing);
      analysisGridSetSpacing(&spacing);
    }
    // Comes after the tolerance, which bounds the area from below, so that an area given in the
    // form is held against the new tolerance and not the old one.
    if (r.preparationMinArea != -1.0f)
      solSetPreparationMinArea(static_cast<float>(converted(r.preparationMinArea, Conversion::Area)));

    // Takes the display's present values, lays the given ones over them and writes all back in one
    // call, so that fields the form leaves out survive.
    defaultsAutoLOD lod;
    defaultsGetAutoLOD(&lod);
    if (r.displaySpeed != -1) lod.speed = r.displaySpeed;
    if (limits.dynamicDegradeQuality != -1.0f) lod.quality = limits.dynamicDegradeQuality;
    if (limits.allRedrawsInteractive != -1) lod.dynamicMode = limits.allRedrawsInteractive;
    if (limits.redrawOnButtonUp != -1) lod.redrawOnButtonUp = limits.redrawOnButtonUp;
    defaultsSetAutoLOD(&lod);
    int textureOn, textureWidth, textureHeight;
    defaultsGetTextureLimit(&textureOn, &textureWidth, &textureHeight);
    if (limits.textureLimitOn != -1) textureOn = limits.textureLimitOn;
    if (limits.textureLimitWidth != -1) textureWidth = limits.textureLimitWidth;
    if (limits.textureLimitHeight != -1) textureHeight = limits.textureLimitHeight;
    defaultsSetTextureLimit(textureOn, textureWidth, textureHeight);
  }
  // Null means that the form had no such key and keeps the list in use. An empty text is a value
  // like any other and is handed on.
  if (r.lidPaths) defaultsSetPathList(PATH_KIND_PHOTOMETRIC, r.lidPaths);
  if (r.texturePaths) defaultsSetPathList(PATH_KIND_TEXTURE, r.texturePaths);
}
