/*
 * Keeps the program's one natural light: its settings, the sun and sky computed from them, the on
 * and exterior switches, the flags and the sky sample directions. New settings go through
 * sunSkyCompute, which fills the light that natLightGet hands out, and a change counter lets
 * callers notice that something moved. The sample directions depend on the accuracy alone and are
 * built when first asked for after it changes. The same state can be saved and restored as a fixed
 * big-endian record or as labelled text, and in both the release number decides which later fields
 * are present.
 */
#include "natlight.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "geompi.h"
#include "natlightlines.h"
#include "parse_error.h"
#include "fileio.h"
#include "qvcolor.h"
#include "textnum.h"

namespace {

constexpr uint16_t kVersion = 1;
// The release the writers put out. The readers also take lower ones and fill in defaults for the
// fields those lack.
constexpr uint16_t kRelease = 3;
using qvgeom::kPi;
// The finest grid is 40 by 40, which is 1600 cells, so this cap leaves room for the full grid even
// before the corners are dropped.
constexpr int kMaxSkySamples = 1600;

// The light in here is not computed until natLightReset, natLightSet or one of the readers has
// run. The counter starts at 1, so a caller that remembers 0 sees a change on its first look.
struct NaturalLightState {
  naturalLight light{};
  int on = 0;
  int exterior = 0;
  uint16_t sunFlags = 0x0100;
  uint16_t skyFlags = 0;
  float skyShadowsAccuracy = 0.5f;
  int skySamplesStale = 1;
  uint32_t changes = 1;
  std::vector<float> skySamples;  // x, y, z triples
};

// A static inside the function is built on first use, so the state is ready even when called
// during another file's static initialisation.
NaturalLightState &state() {
  static NaturalLightState s;
  return s;
}

// The negated test also catches NaN, which becomes 0. Otherwise -2 gives 0 and 1.7 gives 1.
float limitAccuracy(float a) {
  if (!(a > 0.0f)) return 0.0f;
  return a > 1.0f ? 1.0f : a;
}

// Does not count a change: callers do that themselves, so a reader that sets many values can count
// once.
void storeAccuracy(float a) {
  state().skyShadowsAccuracy = limitAccuracy(a);
  state().skySamplesStale = 1;
}

// Lays a square grid over the unit disc and lifts each cell centre inside it to the hemisphere
// above. Points spread evenly over the disc lie denser near the zenith, in proportion to the
// cosine of the angle from it.
void buildSkySamples() {
  NaturalLightState &s = state();
  float a = s.skyShadowsAccuracy;
  // Accuracy 0 gives a grid of 4 by 4, 0.5 gives 4 + 9 = 13 a side, and 1 gives 40.
  int n = 4 + static_cast<int>(36.0f * a * a);
  float step = 2.0f / static_cast<float>(n);
  s.skySamples.clear();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // The half puts the sample at the middle of its cell. With n = 4 the step is 0.5 and the
      // centres are -0.75, -0.25, 0.25 and 0.75.
      float u = (static_cast<float>(i) + 0.5f) * step - 1.0f;
      float v = (static_cast<float>(j) + 0.5f) * step - 1.0f;
      float r2 = u * u + v * v;
      // Outside the disc there is no height to compute, as the root would be of a negative number.
      // On the 4 by 4 grid the four corners have r2 = 1.125 and drop out, which leaves 12 samples.
      if (r2 >= 1.0f || static_cast<int>(s.skySamples.size()) >= 3 * kMaxSkySamples) continue;
      s.skySamples.insert(s.skySamples.end(), {u, v, std::sqrt(1.0f - r2)});
    }
  }
  s.skySamplesStale = 0;
}

// The settings hold north, latitude and longitude in radians as float, while the text form shows
// them in degrees.
float radians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }
double degrees(float radiansValue) { return double(radiansValue) * 180.0 / kPi; }

// ---- Binary form ----

constexpr std::size_t kHeaderSize = 4;
// Bytes 4 to 7, 44 to 47 and 84 to 87 carry no value. The first two gaps keep the doubles on
// multiples of 8.
constexpr std::size_t kBodySize = 88;
constexpr std::size_t kOverrideSize = 16;

// Leaves the gaps untouched, so the buffer has to be zeroed beforehand. getBody reads the same
// offsets, and the two have to change together.
void putBody(unsigned char *b, const NaturalLightState &s) {
  const naturalLightSettings &n = s.light.settings;
  be::putU16(b + 0, static_cast<uint16_t>(s.on));
  be::putU16(b + 2, static_cast<uint16_t>(s.exterior));
  be::putF64(b + 8, n.north);
  be::putF64(b + 16, n.latitude);
  be::putF64(b + 24, n.longitude);
  be::putI32(b + 32, n.day);
  be::putI32(b + 36, n.daylightSaving);
  be::putF32(b + 40, n.time);
  be::putF64(b + 48, n.zoneMeridian);
  be::putF32(b + 56, n.skyCover);
  be::putF32(b + 60, n.sunColor.r);
  be::putF32(b + 64, n.sunColor.g);
  be::putF32(b + 68, n.sunColor.b);
  be::putF32(b + 72, n.skyColor.r);
  be::putF32(b + 76, n.skyColor.g);
  be::putF32(b + 80, n.skyColor.b);
}

// The angles are stored as doubles but kept as float. The override fields are not part of the
// body, so the caller has to set them.
void getBody(const unsigned char *b, naturalLightSettings *n, int *on, int *exterior) {
  *on = be::getU16(b + 0);
  *exterior = be::getU16(b + 2);
  n->north = static_cast<float>(be::getF64(b + 8));
  n->latitude = static_cast<float>(be::getF64(b + 16));
  n->longitude = static_cast<float>(be::getF64(b + 24));
  n->day = static_cast<short>(be::getI32(b + 32));
  n->daylightSaving = static_cast<short>(be::getI32(b + 36));
  n->time = be::getF32(b + 40);
  n->zoneMeridian = static_cast<float>(be::getF64(b + 48));
  n->skyCover = be::getF32(b + 56);
  n->sunColor = {be::getF32(b + 60), be::getF32(b + 64), be::getF32(b + 68)};
  n->skyColor = {be::getF32(b + 72), be::getF32(b + 76), be::getF32(b + 80)};
}

// A short read counts as a failure, whether it comes from the end of the file or from an error.
bool readExact(FILE *stream, unsigned char *buffer, std::size_t size) {
  return std::fread(buffer, 1, size, stream) == size;
}

// ---- Text form ----

const char *yesNo(int value) { return value ? "Yes" : "No"; }

// The daylight values the computation holds within a range, as read from
// the text form: where each stands in the file (-1 where a stream cannot
// tell) and the number typed.
enum DaylightField { LATITUDE, LONGITUDE, DAY, LOCAL_TIME, TIME_ZONE, SKY_COVER, DAYLIGHT_FIELDS };
struct DaylightTyped {
  long at[DAYLIGHT_FIELDS] = {-1, -1, -1, -1, -1, -1};
  double value[DAYLIGHT_FIELDS] = {};
};

std::string numberText(double value) {
  char text[32];
  textFormatG16(text, value);
  return text;
}

// What the computation uses in place of a typed value outside its range
// (sunSkyCompute's limits), or nothing when the value is within it.
bool replacement(DaylightField field, double typed, const naturalLightSettings &n, double *used) {
  // The value in used is written even when the answer is false, so it means something only after
  // true. Typed latitudes and longitudes are in degrees, while those in n are in radians.
  switch (field) {
    case LATITUDE:
      *used = typed > 90 ? 90 : -90;
      return std::fabs(typed) > 90;
    // The test uses the stored float against pi rounded to float, so a half turn typed in full is
    // not reported because of rounding. A time zone is typed in radians, so its replacement is -pi
    // rather than -180.
    case LONGITUDE:
    case TIME_ZONE:
      *used = field == LONGITUDE ? -180 : -kPi;
      // A half turn either way is the same meridian.
      return std::fabs(field == LONGITUDE ? n.longitude : n.zoneMeridian) > float(kPi);
    case DAY:
      *used = n.day < 1 ? 1 : 365;
      return n.day < 1 || n.day > 365;
    // fmod keeps the sign of its first argument, which is why 24 is added below zero: 25 becomes 1
    // and -1 becomes 23. A typed 24 is still within range.
    case LOCAL_TIME:
      // The sun stands as at the same hour of another day.
      *used = std::fmod(typed, 24.0) + (std::fmod(typed, 24.0) < 0 ? 24.0 : 0.0);
      return typed < 0 || typed > 24;
    case SKY_COVER:
      *used = typed > 1 ? 1 : 0;
      return n.skyCover < 0.0f || n.skyCover > 1.0f;
    default:
      return false;
  }
}

// A value outside its range is used as it always was (models rely on it),
// and told, with its line, as the user most likely meant another.
void warnOutOfRange(FILE *f, const DaylightTyped &typed, const naturalLightSettings &n) {
  // Indexed by DaylightField, so the numbers have to stay in the order of the enum.
  static const int kMessages[DAYLIGHT_FIELDS] = {12931, 12932, 12933, 12934, 12935, 12936};
  for (int field = 0; field < DAYLIGHT_FIELDS; ++field) {
    double used = 0;
    if (!replacement(DaylightField(field), typed.value[field], n, &used)) continue;
    parseWarning(f, typed.at[field], kMessages[field], numberText(typed.value[field]).c_str(),
                 numberText(used).c_str());
  }
}

// More than any sun on earth gives: about 130,000 lx outside the air at
// the nearest, so a value above this is a slip of units or digits.
constexpr double kBrightestSun = 150000.0;
// Below this luminance the sun and sky computation takes a colour as white.
constexpr float kLeastHueLuminance = 0.0001f;

// A colour without luminance has no hue to give: white is used (the
// computation keeps only a colour's hue), which no one writing 0 0 0 means.
void warnWithoutHue(FILE *f, const NatLightLines &in, const color &c) {
  // The line reader still has to stand at the colour's line, because the warning takes its
  // position, label and text from there.
  if (colorMagnitude(&c) >= kLeastHueLuminance) return;
  parseWarning(f, in.start(), 29879, in.key().c_str(), in.value().c_str());
}

// An altitude is in radians: one outside a quarter turn either way is a
// slip (degrees, most likely). It is used as it stands, as it always was.
void warnAltitude(FILE *f, long at, double altitude) {
  if (std::fabs(altitude) <= kPi / 2) return;
  const std::string typed = numberText(altitude);
  // The message gets the typed number, then what it would be if it had been meant in degrees: 45
  // gives about 0.785.
  parseWarning(f, at, 29876, typed.c_str(), numberText(radians(altitude)).c_str(), typed.c_str());
}

}  // namespace

// Computes twice on purpose. The first pass finds the sun's position and illuminance for the
// defaults. These go into the override fields before the second pass, so the overrides start from
// the computed sun rather than from other numbers. The counter may rise by two here, so callers
// should compare it for a difference and not for a step of one.
void natLightReset(void) {
  NaturalLightState &s = state();
  ++s.changes;
  s.on = 0;
  s.exterior = 0;
  s.sunFlags = 0x0100;
  s.skyFlags = 0;
  natLightSetSkyShadowsAccuracy(0.5f);
  naturalLightSettings settings;
  naturalLightDefaults(&settings);
  sunSkyCompute(&settings, &s.light);
  settings.altitude = s.light.altitude;
  settings.azimuth = s.light.azimuth;
  settings.directNormalIlluminance = s.light.directNormalIlluminance;
  sunSkyCompute(&settings, &s.light);
}

void natLightSet(const naturalLightSettings *settings) {
  NaturalLightState &s = state();
  ++s.changes;
  // Declared outside the branch because settings may point to it until the computation is done.
  naturalLightSettings defaults;
  if (!settings) {
    naturalLightDefaults(&defaults);
    settings = &defaults;
  }
  sunSkyCompute(settings, &s.light);
}

void natLightSetOn(int on) {
  NaturalLightState &s = state();
  // Only on against off counts: any non-zero value equals any other, so passing 2 while 1 is held
  // changes nothing.
  if ((on != 0) == (s.on != 0)) return;
  s.on = on;
  ++s.changes;
}

void natLightSetExterior(int exterior) {
  NaturalLightState &s = state();
  if ((exterior != 0) == (s.exterior != 0)) return;
  s.exterior = exterior;
  ++s.changes;
}

void natLightSetSunFlags(uint16_t flags) {
  NaturalLightState &s = state();
  if (flags == s.sunFlags) return;
  s.sunFlags = flags;
  ++s.changes;
}

void natLightSetSkyFlags(uint16_t flags) {
  NaturalLightState &s = state();
  if (flags == s.skyFlags) return;
  s.skyFlags = flags;
  ++s.changes;
}

void natLightSetSkyShadowsAccuracy(float a) {
  NaturalLightState &s = state();
  // Setting the same accuracy again returns early, which spares the samples a rebuild.
  if (a == s.skyShadowsAccuracy) return;
  ++s.changes;
  storeAccuracy(a);
}

uint32_t natLightChangeCount(void) { return state().changes; }
// The pointer stays good for the life of the program, but what it points to changes in place with
// each new computation.
const naturalLight *natLightGet(void) { return &state().light; }
int natLightIsOn(void) { return state().on; }
int natLightIsExterior(void) { return state().exterior; }
uint16_t natLightGetSunFlags(void) { return state().sunFlags; }
uint16_t natLightGetSkyFlags(void) { return state().skyFlags; }
float natLightGetSkyShadowsAccuracy(void) { return state().skyShadowsAccuracy; }

// Returns x, y, z triples; count gets the number of directions, not of floats, and may be null.
// The pointer holds until a call after a change of accuracy rebuilds the list.
const float *natLightSkySamples(int *count) {
  if (state().skySamplesStale) buildSkySamples();
  if (count) *count = static_cast<int>(state().skySamples.size() / 3);
  return state().skySamples.data();
}

int natLightWriteBinary(FILE *stream) {
  const NaturalLightState &s = state();
  const naturalLightSettings &n = s.light.settings;
  // Zeroed so that the gaps in the body are written as 0. The last 8 bytes are the accuracy and
  // the two flag words, which brings the record to 4 + 88 + 16 + 8 = 116 bytes.
  unsigned char record[kHeaderSize + kBodySize + kOverrideSize + 8] = {};
  be::putU16(record + 0, kVersion);
  be::putU16(record + 2, kRelease);
  putBody(record + kHeaderSize, s);
  unsigned char *o = record + kHeaderSize + kBodySize;
  be::putU16(o + 0, static_cast<uint16_t>(n.positionOverride));
  be::putU16(o + 2, static_cast<uint16_t>(n.illuminanceOverride));
  be::putF32(o + 4, n.altitude);
  be::putF32(o + 8, n.azimuth);
  be::putF32(o + 12, n.directNormalIlluminance);
  unsigned char *tail = o + kOverrideSize;
  be::putF32(tail + 0, s.skyShadowsAccuracy);
  be::putU16(tail + 4, s.sunFlags);
  be::putU16(tail + 6, s.skyFlags);
  return std::fwrite(record, 1, sizeof record, stream) == sizeof record;
}

// With mergeOnly the record is read past and the state stays as it is. Returns 0 when the stream
// ends too early.
int natLightReadBinary(FILE *stream, int mergeOnly) {
  unsigned char header[kHeaderSize];
  if (!readExact(stream, header, sizeof header)) return 0;
  uint16_t version = be::getU16(header);
  uint16_t release = be::getU16(header + 2);
  // For another version only the header is consumed. The settings go back to the defaults, unless
  // merging, and the call still succeeds.
  if (version != kVersion) {
    if (!mergeOnly) natLightSet(nullptr);
    return 1;
  }
  unsigned char body[kBodySize];
  if (!readExact(stream, body, sizeof body)) return 0;
  naturalLightSettings settings;
  // Release 0 has no override block, so the zeros here mean that nothing is overridden.
  std::memset(&settings, 0, sizeof settings);
  int on = 0, exterior = 0;
  getBody(body, &settings, &on, &exterior);

  // Below release 3 the sky flags start as 0x0200. Release 1 keeps that, release 2 clears it when
  // its shadow word is non-zero, and release 3 reads the flags themselves.
  uint16_t sunFlags = 0x0100, skyFlags = release < 3 ? 0x0200 : 0;
  float accuracy = 0.5f;
  if (release >= 1) {
    unsigned char o[kOverrideSize];
    if (!readExact(stream, o, sizeof o)) return 0;
    settings.positionOverride = be::getU16(o + 0);
    settings.illuminanceOverride = be::getU16(o + 2);
    settings.altitude = be::getF32(o + 4);
    settings.azimuth = be::getF32(o + 8);
    settings.directNormalIlluminance = be::getF32(o + 12);
  }
  if (release == 2) {
    unsigned char castsShadows[2];
    if (!readExact(stream, castsShadows, 2)) return 0;
    if (be::getU16(castsShadows)) skyFlags &= ~0x0200;
  }
  if (release >= 2) {
    unsigned char a[4];
    if (!readExact(stream, a, 4)) return 0;
    accuracy = be::getF32(a);
  }
  if (release >= 3) {
    unsigned char flags[4];
    if (!readExact(stream, flags, 4)) return 0;
    sunFlags = be::getU16(flags);
    skyFlags = be::getU16(flags + 2);
  }
  // Returning only now leaves the stream just behind the record, so whatever follows can be read.
  if (mergeOnly) return 1;

  // Nothing was stored up to here, so a record cut short leaves the earlier light in place.
  NaturalLightState &s = state();
  s.on = on;
  s.exterior = exterior;
  s.sunFlags = sunFlags;
  s.skyFlags = skyFlags;
  storeAccuracy(accuracy);
  ++s.changes;
  sunSkyCompute(&settings, &s.light);
  return 1;
}

// The labels and their order have to match what natLightReadAscii takes, as it asks for each line
// in turn. North, latitude and longitude are written in degrees, but the time zone, solar altitude
// and azimuth stay in radians.
int natLightWriteAscii(FILE *f) {
  const NaturalLightState &s = state();
  const naturalLightSettings &n = s.light.settings;
  std::fprintf(f, "Helvantrix Natural Light Version %d, Release %d\n\n", kVersion, kRelease);
  std::fprintf(f, "Natural light is: %s\n", s.on ? "On" : "Off");
  std::fprintf(f, "In/Out: %s\n", s.exterior ? "Out" : "In");
  std::fprintf(f, "North: %.16g\n", degrees(n.north));
  std::fprintf(f, "Latitude: %.16g\n", degrees(n.latitude));
  std::fprintf(f, "Longitude: %.16g\n", degrees(n.longitude));
  std::fprintf(f, "Day: %d\n", n.day);
  std::fprintf(f, "Daylight Savings Time: %s\n", yesNo(n.daylightSaving));
  std::fprintf(f, "Local Time: %.16g\n", double(n.time));
  std::fprintf(f, "Time Zone: %.16g\n", double(n.zoneMeridian));
  std::fprintf(f, "Sky Cover: %.16g\n", double(n.skyCover));
  std::fprintf(f, "Sun Color: ");
  colorPrint(f, &n.sunColor.r);
  std::fprintf(f, "\nSky Color: ");
  colorPrint(f, &n.skyColor.r);
  std::fprintf(f, "\nOverwrite Solar Position: %s\n", yesNo(n.positionOverride));
  // The values follow only a Yes, and the reader looks for them only then.
  if (n.positionOverride) {
    std::fprintf(f, "Solar Altitude: %.16g\n", double(n.altitude));
    std::fprintf(f, "Solar Azimuth: %.16g\n", double(n.azimuth));
  }
  std::fprintf(f, "Overwrite Solar Illuminance: %s\n", yesNo(n.illuminanceOverride));
  if (n.illuminanceOverride)
    std::fprintf(f, "Direct Normal Solar Illuminance: %.16g\n", double(n.directNormalIlluminance));
  std::fprintf(f, "Sun Flags: 0x%x\n", s.sunFlags);
  std::fprintf(f, "Sky Flags: 0x%x\n", s.skyFlags);
  std::fprintf(f, "Sky Shadows Accuracy: %.3g\n\n", double(s.skyShadowsAccuracy));
  // The stream's error mark stays set, so one test covers the prints above. Text still in the
  // buffer can fail later, when the caller flushes or closes.
  return std::ferror(f) ? 0 : 1;
}

int natLightReadAscii(FILE *f) {
  NaturalLightState &s = state();
  ++s.changes;
  uint16_t sunFlags = 0x0100, skyFlags = 0x0200;
  int version = 0, release = 0;
  if (std::fscanf(f, " Helvantrix Natural Light Version %d, Release %d", &version, &release) != 2)
    return parseError(f, 0, 12904);
  // The rest of the header's line.
  std::string rest;
  // Dropped before the line reader starts, so that its first line is the one after the header.
  fileReadWholeLine(f, rest);

  NatLightLines in(f);
  int word;
  if (!in.take("Natural light is:", 12905) || (word = in.word("On", "Off")) < 0) return 0;
  s.on = word;
  if (!in.take("In/Out:", 12907) || (word = in.word("Out", "In")) < 0) return 0;
  s.exterior = word;

  naturalLightSettings n;
  // Fields the file does not mention, such as the altitude without an override, stay 0.
  std::memset(&n, 0, sizeof n);
  double value = 0;
  if (!in.take("North:", 12909) || !in.number(&value)) return 0;
  n.north = radians(value);
  DaylightTyped typed;
  if (!in.take("Latitude:", 12910) || !in.number(&value)) return 0;
  // Noted at once, because start moves on with the next line taken. The typed number is kept
  // beside the converted one so that a later warning can quote what the user wrote.
  typed.at[LATITUDE] = in.start();
  n.latitude = radians(typed.value[LATITUDE] = value);
  if (!in.take("Longitude:", 12911) || !in.number(&value)) return 0;
  typed.at[LONGITUDE] = in.start();
  n.longitude = radians(typed.value[LONGITUDE] = value);
  if (!in.take("Day:", 12912) || !in.whole(&n.day)) return 0;
  typed.at[DAY] = in.start();
  typed.value[DAY] = n.day;
  if (!in.take("Daylight Savings Time:", 12913) || (word = in.word("Yes", "No")) < 0) return 0;
  n.daylightSaving = static_cast<short>(word);
  if (!in.take("Local Time:", 12915) || !in.number(&value)) return 0;
  typed.at[LOCAL_TIME] = in.start();
  n.time = static_cast<float>(typed.value[LOCAL_TIME] = value);
  if (!in.take("Time Zone:", 12916) || !in.number(&value)) return 0;
  typed.at[TIME_ZONE] = in.start();
  n.zoneMeridian = static_cast<float>(typed.value[TIME_ZONE] = value);
  if (!in.take("Sky Cover:", 12917) || !in.number(&value)) return 0;
  typed.at[SKY_COVER] = in.start();
  n.skyCover = static_cast<float>(typed.value[SKY_COVER] = value);
  // Reading three floats from the address of r relies on r, g and b lying next to each other in
  // color.
  color *sun = &n.sunColor, *sky = &n.skyColor;
  if (!in.take("Sun Color:", 12918) || !in.numbers(&sun->r, 3)) return 0;
  warnWithoutHue(f, in, *sun);
  if (!in.take("Sky Color:", 12919) || !in.numbers(&sky->r, 3)) return 0;
  warnWithoutHue(f, in, *sky);

  float accuracy = 0.5f;
  if (release >= 1) {
    if (!in.take("Overwrite Solar Position:", 12920) || (word = in.word("Yes", "No")) < 0) return 0;
    n.positionOverride = word;
    if (word) {
      if (!in.take("Solar Altitude:", 12922) || !in.number(&value)) return 0;
      n.altitude = static_cast<float>(value);
      warnAltitude(f, in.start(), value);
      if (!in.take("Solar Azimuth:", 12923) || !in.number(&value)) return 0;
      n.azimuth = static_cast<float>(value);
    }
    if (!in.take("Overwrite Solar Illuminance:", 12924) || (word = in.word("Yes", "No")) < 0) return 0;
    n.illuminanceOverride = word;
    if (word) {
      if (!in.take("Direct Normal Solar Illuminance:", 12926) || !in.number(&value)) return 0;
      // No light is less than none: a sign slip would take light away.
      if (!(value >= 0.0) || !std::isfinite(value)) return in.fail(29878);
      // Too bright a sun is only warned about: 200000 is reported and still used, while a negative
      // or infinite value ends the read.
      if (value > kBrightestSun) parseWarning(f, in.start(), 29877, numberText(value).c_str());
      n.directNormalIlluminance = static_cast<float>(value);
    }
  }
  if (release == 2) {
    // Yes clears 0x0200 and anything else sets it, which matches the shadow word of the binary
    // form.
    if (!in.take("Sky Casts Shadows:", 12927)) return 0;
    if (in.value() == "Yes") skyFlags &= ~0x0200;
    else skyFlags |= 0x0200;
  }
  if (release >= 3) {
    if (!in.take("Sun Flags:", 12928) || !in.hex(&sunFlags)) return 0;
    if (!in.take("Sky Flags:", 12929) || !in.hex(&skyFlags)) return 0;
  }
  // In the text the accuracy comes after the flags, while the binary record has it before them.
  if (release >= 2) {
    if (!in.take("Sky Shadows Accuracy:", 12930) || !in.number(&value)) return 0;
    accuracy = static_cast<float>(value);
  }
  // Range warnings wait until the last line has parsed, so a file that fails gives none of them.
  // Those for colours, altitude and illuminance come as their lines are read.
  warnOutOfRange(f, typed, n);
  storeAccuracy(accuracy);
  // The computed light is replaced only here, after every line was accepted.
  sunSkyCompute(&n, &s.light);
  s.sunFlags = sunFlags;
  s.skyFlags = skyFlags;
  return 1;
}
