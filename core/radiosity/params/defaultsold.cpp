// The old fixed-line defaults form, read only: a "Helvantrix Defaults (Vn)"
// header and then fixed lines in a fixed order that the header's version
// decides. Values are applied line by line as they are read.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysisgrid.h"
#include "defaults_private.h"
#include "meshranges.h"
#include "fileio.h"
#include "fog.h"
#include "pathlist.h"
#include "procparams.h"
#include "qvmessage.h"
#include "units.h"

namespace {

// Reads the old defaults form from a stream: it looks for the header, takes the version from it,
// and walks a table of line readers, running those whose version range holds that version. Each
// reader scans its line at the stream's position, checks the values and, unless told not to apply,
// passes them to the settings at once. The readers share one OldForm, which carries the length
// factor set by the first line and the reason for a refusal. A refused line ends the walk with -1,
// and lines applied before it stay applied.
constexpr int kHeaderSearchLines = 21;

// The state handed from reader to reader. fit() and withinExtent() leave the reason for a refusal
// here, and defaultsReadOldForm() turns it into the message; if neither set one, the message is
// the general one.
struct OldForm {
  FILE *stream;
  int version;
  bool apply;
  float lengthFactor;  // the form's length unit to meters
  // Why a line that matched is refused: the label of a value that makes no
  // finite setting, or a length beyond the model's extent.
  const char *unfit = nullptr;
  // Looked at before unfit when the message is built; excess holds the details for it.
  bool beyondExtent = false;
  defaultsExtentExcess excess{};
};

// Values that make no finite setting (scanf takes "inf" and "nan", and a
// large length grows past the largest float in meters) refuse their line.
bool fit(OldForm &form, const char *label, std::initializer_list<float> values) {
  for (float v : values) {
    // Callers pass the value after its conversion, so a finite number that overflows in the
    // multiplication is refused too.
    if (!std::isfinite(v)) {
      form.unfit = label;
      return false;
    }
  }
  return true;
}

// A length that the model's size bounds, in meters.
bool withinExtent(OldForm &form, const char *key, float meters) {
  form.beyondExtent = defaultsLengthBeyondExtent(key, meters, &form.excess);
  return !form.beyondExtent;
}

// fscanf's %f and %g take hexadecimal numbers as well: the form's numbers
// are decimal, so a number read from `start` on may hold no x. Formats that
// read words, and streams that cannot go back, are not looked at.
bool readsWords(const char *format) {
  for (const char *c = std::strchr(format, '%'); c; c = std::strchr(c + 1, '%')) {
    const char *conversion = c + 1;
    while (std::isdigit(static_cast<unsigned char>(*conversion))) ++conversion;
    // The width digits are already skipped, so "%16s" is seen as a word here, while "%f %f" runs
    // through to false.
    if (*conversion == 's' || *conversion == '[') return true;
  }
  return false;
}

// Reads back the bytes that the scan consumed and looks for an x. " Ambient : 0x10" would scan as
// 16, but its text holds an x after the colon, so it is refused. The stream is put back at the
// scan's end before returning, so the next reader is not disturbed.
bool readDecimal(FILE *stream, long start, const char *format) {
  if (start < 0 || readsWords(format)) return true;
  const long end = std::ftell(stream);
  if (end <= start || std::fseek(stream, start, SEEK_SET) != 0) return true;
  std::string text(static_cast<size_t>(end - start), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fseek(stream, end, SEEK_SET);
  // The search starts at the colon, so an x in a label does not count against the number.
  const size_t colon = text.find(':');
  return text.find_first_of("xX", colon == std::string::npos ? 0 : colon) == std::string::npos;
}

// True when the format matched with `count` conversions; the stream is left
// where fscanf stopped.
bool scan(FILE *stream, int count, const char *format, ...) {
  // Taken before the scan, since readDecimal() needs to know where the consumed text begins.
  const long position = std::ftell(stream);
  va_list args;
  va_start(args, format);
  int matched = std::vfscanf(stream, format, args);
  va_end(args);
  return matched == count && readDecimal(stream, position, format);
}

// A line that may be missing: on a mismatch the stream goes back.
bool scanOptional(FILE *stream, int count, const char *format, ...) {
  long position = std::ftell(stream);
  va_list args;
  va_start(args, format);
  int matched = std::vfscanf(stream, format, args);
  va_end(args);
  if (matched == count && readDecimal(stream, position, format)) return true;
  // A scan that ran into the end or an error leaves flags on the stream; they are cleared so that
  // the next reader starts afresh from the old position.
  std::clearerr(stream);
  std::fseek(stream, position, SEEK_SET);
  return false;
}

// A word read with a width (the field the form allows) must end there: a
// longer one is refused rather than cut.
bool wordFits(FILE *stream) {
  // Looks one character ahead and puts it back. With "%4s" the text "Offside" gives "Offs" and the
  // next character is i, so the word is refused.
  int c = std::fgetc(stream);
  if (c == EOF) return true;
  std::ungetc(c, stream);
  return std::isspace(c) != 0;
}

// The caller's buffer needs one more place than the width in the format, for the terminating null:
// "%4s" goes with char[5].
bool scanWord(FILE *stream, const char *format, char *word) {
  return scan(stream, 1, format, word) && wordFits(stream);
}

// "On" 1, "Off" 0, anything else -1.
int onOff(const char *word) {
  if (std::strcmp(word, "On") == 0) return 1;
  if (std::strcmp(word, "Off") == 0) return 0;
  return -1;
}

// White space skipped; true at the end of the stream.
bool atEnd(FILE *stream) {
  int c;
  while ((c = std::fgetc(stream)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return true;
  // The first character that is not blank goes back, so the next reader finds its label whole.
  std::ungetc(c, stream);
  return false;
}

float meters(const OldForm &form, float x) { return x * form.lengthFactor; }

// ---- The lines, in file order ----

bool lengthUnit(OldForm &form) {
  // This line may be missing, and then the unit is meters. Once its label has matched, though, an
  // overlong or unknown unit refuses the form instead of falling back. The format has no leading
  // blank, so it depends on atEnd() having skipped the white space before it.
  char word[17];
  int16_t unit = UNIT_METERS;
  long position = std::ftell(form.stream);
  if (scan(form.stream, 1, "Units : %16s", word)) {
    if (!wordFits(form.stream)) return false;
    unit = defaultsFindUnit(DEFAULTS_UNIT_LENGTH, word, true);
    if (unit == -1) return false;
  } else {
    std::clearerr(form.stream);
    std::fseek(form.stream, position, SEEK_SET);
  }
  // Set even when nothing is applied, because the checks on later lengths are made in meters.
  form.lengthFactor = unitsLengthFactor(0, unit);
  if (form.apply) solSetUnitsLength(unit);
  return true;
}

bool lightingUnit(OldForm &form) {
  char word[5];
  if (!scanWord(form.stream, " Lighting Units : %4s", word)) return false;
  // Only the first two letters decide; the rest of the word, up to four characters, is not looked
  // at.
  int16_t unit = std::strncmp(word, "SI", 2) == 0   ? UNIT_INTERNATIONAL
                 : std::strncmp(word, "AS", 2) == 0 ? UNIT_AMERICAN
                                                    : -1;
  if (unit == -1) return false;
  if (form.apply) solSetUnitsLight(unit);
  return true;
}

bool timeUnit(OldForm &form) {
  char word[8];
  if (!scanWord(form.stream, " Time Units : %7s", word)) return false;
  int16_t unit = -1;
  for (int16_t id : {UNIT_SECONDS, UNIT_MINUTES, UNIT_HOURS}) {
    // The word must equal a unit's name in full; if none of the three matches, unit stays -1 and
    // the line is refused.
    if (std::strcmp(word, defaultsUnitName(DEFAULTS_UNIT_TIME, id)) == 0) unit = id;
  }
  if (unit == -1) return false;
  if (form.apply) solSetUnitsTime(unit);
  return true;
}

bool ambient(OldForm &form) {
  float value;
  if (!scan(form.stream, 1, " Ambient : %f", &value)) return false;
  if (form.version == 0) {
    // A fraction then, a percentage since.
    if (!fit(form, "Ambient", {value * 100.0f})) return false;
    // Version 0 has no On or Off word, so a value above zero switches the ambient on: 0.25 becomes
    // 25 and on, 0 becomes 0 and off.
    if (form.apply) solSetDisplayAmbient(value * 100.0f, value > 0.0f);
    return true;
  }
  if (!fit(form, "Ambient", {value})) return false;
  char word[5];
  // From version 1 on, the word follows the number on the same line and is scanned separately, so
  // that the number still gets the decimal check, which formats with words skip.
  if (!scanWord(form.stream, " %4s", word)) return false;
  int on = onOff(word);
  if (on < 0) return false;
  if (form.apply) solSetDisplayAmbient(value, on);
  return true;
}

bool brightness(OldForm &form) {
  float value;
  if (!scan(form.stream, 1, " Brightness : %f", &value)) return false;
  // Version 0 used another scale: 35 becomes about 50. Later versions are taken as they stand.
  if (form.version == 0) value *= 1.4285715f;
  if (!fit(form, "Brightness", {value})) return false;
  if (form.apply) solSetDisplayBrightness(value);
  return true;
}

bool contrast(OldForm &form) {
  float value;
  if (!scan(form.stream, 1, " Contrast : %f", &value)) return false;
  // Three scales: version 0 multiplies by 50 and caps at 200, so 1.5 gives 75 and 5 gives 200;
  // version 1 is taken as it stands; from version 2 on the value is doubled, so 40 gives 80.
  if (form.version == 0) {
    value *= 50.0f;
    if (value > 200.0f) value = 200.0f;
  } else if (form.version >= 2) {
    value *= 2.0f;
  }
  if (!fit(form, "Contrast", {value})) return false;
  if (form.apply) solSetDisplayContrast(value);
  return true;
}

// The numbers are dropped, but the line must still be read and match, or the next reader would
// meet its label.
bool terminationControls(OldForm &form) {
  int count;
  float a, b;
  return scan(form.stream, 3, " Termination Controls : %d %f %f", &count, &a, &b);
}

// Version 0 kept the ray offset as the third number here; from version 1 on rayOffset() reads it
// from its own line. The first two numbers only have to scan.
bool occlusionControls(OldForm &form) {
  int count;
  float unused, offset;
  if (!scan(form.stream, 3, " Occlusion Controls : %d %f %f", &count, &unused, &offset))
    return false;
  if (!fit(form, "Occlusion Controls", {meters(form, offset)}) ||
      !withinExtent(form, "visibilityRayOffset", meters(form, offset)))
    return false;
  if (form.apply) solSetVisibilityRayOffset(meters(form, offset));
  return true;
}

// Sets the same value, under the same extent check, as occlusionControls() does for version 0. No
// version reads both lines.
bool rayOffset(OldForm &form) {
  float offset;
  if (!scan(form.stream, 1, " Ray Offset : %f", &offset)) return false;
  if (!fit(form, "Ray Offset", {meters(form, offset)}) ||
      !withinExtent(form, "visibilityRayOffset", meters(form, offset)))
    return false;
  if (form.apply) solSetVisibilityRayOffset(meters(form, offset));
  return true;
}

bool lengthTolerance(OldForm &form) {
  float tolerance;
  if (!scan(form.stream, 1, " Length Tolerance : %f", &tolerance)) return false;
  // The finite check comes first, so the extent check is not asked about an infinite or NaN
  // length.
  if (!fit(form, "Length Tolerance", {meters(form, tolerance)}) ||
      !withinExtent(form, "geometryLengthTolerance", meters(form, tolerance)))
    return false;
  if (form.apply) solSetGeometryLengthTolerance(meters(form, tolerance));
  return true;
}

bool receiverSizeBounds(OldForm &form) {
  float low, high;
  if (!scan(form.stream, 2, " Receiver Size Bounds : %f %f", &low, &high)) return false;
  if (!fit(form, "Receiver Size Bounds", {meters(form, low)})) return false;
  // A maximum out of the mesh range sets no reason of its own, so the refusal gets the general
  // message.
  if (!meshMaxElementSizeInRange(meters(form, high))) return false;
  if (form.apply) {
    // One minimum drives three settings: 0.6 meters gives 0.6 for receivers, 0.3 for spatches and
    // about 0.2 for sources.
    float minSize = meters(form, low);
    solSetReceiverMinElementSize(minSize);
    solSetReceiverMaxElementSize(meters(form, high));
    solSetSpatchMinElementSize(minSize * 0.5f);
    solSetSourceMinElementSize(minSize * 0.33333334f);
  }
  return true;
}

// Read only to get past it; the source minimum comes from receiverSizeBounds().
bool sourceSizeBounds(OldForm &form) {
  float low, high;
  return scan(form.stream, 2, " Source Size Bounds : %f %f", &low, &high);
}

// Version 0 has another label and three numbers, of which the first is the threshold. The two
// others share one variable, as neither is used.
bool contrastThreshold(OldForm &form) {
  float threshold, unused;
  bool ok = form.version == 0 ? scan(form.stream, 3, " Receiver Refinement Controls : %f %f %f",
                                     &threshold, &unused, &unused)
                              : scan(form.stream, 1, " Receiver Contrast Threshold : %f",
                                     &threshold);
  if (ok && !fit(form, form.version == 0 ? "Receiver Refinement Controls"
                                          : "Receiver Contrast Threshold",
                 {threshold}))
    return false;
  if (ok && form.apply) solSetReceiverContrastThreshold(threshold);
  return ok;
}

bool sourceAccuracy(OldForm &form) {
  float value, unused;
  int count;
  bool ok = form.version == 0 ? scan(form.stream, 3, " Source Refinement Controls : %d %f %f",
                                     &count, &value, &unused)
                              : scan(form.stream, 1, " Source Accuracy : %f", &value);
  if (!ok) return false;
  if (!fit(form, form.version == 0 ? "Source Refinement Controls" : "Source Accuracy", {value}))
    return false;
  // Before version 5 the line held a threshold.
  float accuracy = form.version < 5 ? thresholdToAccuracy(value) : value;
  if (form.apply) {
    solSetSourceAccuracy(accuracy);
    // Uses the accuracy read back from the settings, so it must come after the set above.
    solApplySourceAccuracy(solGetSourceAccuracy());
  }
  return true;
}

// Before version 3 this reads nothing from the stream but still applies the default, allowed. The
// setting is the opposite of the word: On turns cumulative subdivision off, Off turns it on.
bool solutionChanges(OldForm &form) {
  int allow = 1;  // not asked before version 3
  if (form.version >= 3) {
    char word[5];
    if (!scanWord(form.stream, " Allow Solution Changes : %4s", word)) return false;
    allow = onOff(word);
    if (allow < 0) return false;
  }
  if (form.apply) solSetReceiverCumulativeSubdivision(!allow);
  return true;
}

// Version 0 had three optional lines here.
bool filterControls(OldForm &form) {
  float filter;
  scanOptional(form.stream, 1, " Filter Controls : %f", &filter);
  return true;
}

// A missing line is accepted, but one that is there must hold a word of at most 16 characters; the
// word itself is dropped.
bool filtering(OldForm &form) {
  char word[17];
  return !scanOptional(form.stream, 1, " Filtering : %16s", word) || wordFits(form.stream);
}

// In version 0 the number goes into the automatic level of detail, with the other fields fixed;
// from version 1 on speed() sets the display speed instead.
bool speedV0(OldForm &form) {
  int value;
  if (scanOptional(form.stream, 1, " Speed : %d", &value) && form.apply) {
    const defaultsAutoLOD lod = {value, 100.0f, 0, 1};
    defaultsSetAutoLOD(&lod);
  }
  return true;
}

bool speed(OldForm &form) {
  int value;
  if (!scan(form.stream, 1, " Speed : %d", &value)) return false;
  if (form.apply) solSetDisplaySpeed(value);
  return true;
}

bool background(OldForm &form) {
  int r, g, b;
  if (!scan(form.stream, 3, " Background : %d %d %d", &r, &g, &b)) return false;
  if (form.apply) solSetDisplayBackground(r, g, b);
  return true;
}

bool fog(OldForm &form) {
  int function;
  float density;
  color c;
  if (!scan(form.stream, 5, " Fog: %d %f %f %f %f", &function, &density, &c.r, &c.g, &c.b))
    return false;
  // All four floats are checked before the first setter runs, so a refused line changes no part of
  // the fog.
  if (!fit(form, "Fog", {density, c.r, c.g, c.b})) return false;
  if (form.apply) {
    fogSetFunction(function);
    fogSetDensity(density);
    fogSetColor(&c);
  }
  return true;
}

bool shadowTesting(OldForm &form) {
  int mode;
  if (!scan(form.stream, 1, " Shadow Testing: %d", &mode)) return false;
  if (form.apply) solSetVisibilityMode(mode);
  return true;
}

bool analysisGrid(OldForm &form) {
  int on, precision;
  vec3 origin, spacing;
  // All eight numbers must be there; the origin and spacing are passed on as read, without the
  // length factor.
  if (!scan(form.stream, 8, " Analysis Grid: %d %d %g %g %g %g %g %g", &on, &precision, &origin.x,
            &origin.y, &origin.z, &spacing.x, &spacing.y, &spacing.z))
    return false;
  if (!fit(form, "Analysis Grid", {origin.x, origin.y, origin.z, spacing.x, spacing.y, spacing.z}))
    return false;
  if (form.apply) {
    analysisGridSetOn(on);
    analysisGridSetPrecision(precision);
    analysisGridSetOrigin(&origin);
    analysisGridSetSpacing(&spacing);
  }
  return true;
}

bool texturedEmitters(OldForm &form) {
  char word[5];
  if (!scanWord(form.stream, " Textured Emitters : %4s", word)) return false;
  int on = onOff(word);
  if (on < 0) return false;
  if (form.apply) solSetSpatchUseTextures(on);
  return true;
}

bool texturedOccluders(OldForm &form) {
  char word[5];
  if (!scanWord(form.stream, " Textured Occluders : %4s", word)) return false;
  int on = onOff(word);
  if (on < 0) return false;
  if (form.apply) solSetVisibilityUseTextures(on);
  return true;
}

// The word has to be there and fit in four characters, but it is neither compared with On and Off
// nor applied.
bool exteriorShadows(OldForm &form) {
  char word[5];
  return scanWord(form.stream, " Exterior Shadows : %4s", word);
}

constexpr int kAnyLater = INT_MAX;

// A line of the form and the versions that hold it, both ends included.
struct Line {
  int firstVersion;
  int lastVersion;
  bool (*read)(OldForm &form);
};

// The order is the order in the file, as each reader starts where the one before stopped.
// lengthUnit must stay first, since later readers use its factor. A version 0 form goes from
// contrast to terminationControls and occlusionControls; a version 1 form goes from contrast to
// rayOffset. A version above 7 is read like version 7.
const Line kLines[] = {
    {0, kAnyLater, lengthUnit},
    {1, kAnyLater, lightingUnit},
    {4, kAnyLater, timeUnit},
    {0, kAnyLater, ambient},
    {0, kAnyLater, brightness},
    {0, kAnyLater, contrast},
    {0, 0, terminationControls},
    {0, 0, occlusionControls},
    {1, kAnyLater, rayOffset},
    {0, kAnyLater, lengthTolerance},
    {0, kAnyLater, receiverSizeBounds},
    {0, kAnyLater, sourceSizeBounds},
    {0, kAnyLater, contrastThreshold},
    {0, kAnyLater, sourceAccuracy},
    {0, kAnyLater, solutionChanges},
    {0, 0, filterControls},
    {0, 0, filtering},
    {0, 0, speedV0},
    {1, kAnyLater, speed},
    {1, kAnyLater, background},
    {5, kAnyLater, fog},
    {5, kAnyLater, shadowTesting},
    {6, kAnyLater, analysisGrid},
    {7, kAnyLater, texturedEmitters},
    {7, kAnyLater, texturedOccluders},
    {7, kAnyLater, exteriorShadows},
};

// The header's version among the first lines, or -1.
int findHeader(FILE *stream) {
  std::string line;
  // A header further down than this many lines is not found, and the form counts as having none.
  for (int i = 0; i < kHeaderSearchLines && fileReadWholeLine(stream, line); ++i) {
    int version;
    if (std::sscanf(line.c_str(), "Helvantrix Defaults (V%d)", &version) == 1) return version;
    // Blanks after the header do not count, as after every other line.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    // A bare title, with no version in brackets, stands for version 0.
    if (line == "Helvantrix Defaults") return 0;
  }
  return -1;
}

// The line the stream stands on, counted from `start`.
int lineAt(FILE *stream, long start) {
  long position = std::ftell(stream);
  std::clearerr(stream);
  std::fseek(stream, start, SEEK_SET);
  int line = 1;
  for (long i = start; i < position; ++i) {
    if (std::fgetc(stream) == '\n') ++line;
  }
  return line;
}

}  // namespace

// Returns the version, or -1 both for a missing header and for a refused line; headerFound tells
// the two apart. noApply holds back the settings, while the path lists depend on checkOnly.
int defaultsReadOldForm(FILE *stream, int noApply, bool checkOnly, bool *headerFound) {
  long start = std::ftell(stream);
  int version = findHeader(stream);
  *headerFound = version >= 0;
  if (version < 0) return -1;
  OldForm form = {stream, version, !noApply, 1.0f};
  for (const Line &line : kLines) {
    if (version < line.firstVersion || version > line.lastVersion) continue;
    // A form may stop before any of its lines. That is no error: the settings of the remaining
    // lines are left as they were.
    if (atEnd(stream)) return version;
    if (!line.read(form)) {
      std::string reason = form.beyondExtent ? defaultsExcessReason(form.excess)
                           : form.unfit      ? messageFormat("qvmsg", 27300, form.unfit)
                                             : messageFormat("qvmsg", 12901);
      int lineNumber = lineAt(stream, start);
      // The refusal is about the text and not a failed system call, so an errno left from earlier
      // is cleared before the message is set.
      errno = 0;
      messageSetLastError("qvmsg", 12897, lineNumber, reason.c_str());
      return -1;
    }
  }
  if (form.apply) {
    // Derived from the minimum that receiverSizeBounds() stored, so it has to wait until the lines
    // are read: 0.5 meters gives an area of 0.25.
    float minSize = solGetReceiverMinElementSize();
    solSetPreparationMinArea(minSize * minSize);
  }
  if (checkOnly) return version;
  defaultsSetPathList(PATH_KIND_PHOTOMETRIC, std::getenv("KIV_IES_PATH"));
  defaultsSetPathList(PATH_KIND_TEXTURE, std::getenv("KIV_TEXTURE_PATH"));
  return version;
}

int defaultsReadOld(FILE *stream, int noApply) {
  bool headerFound;
  return defaultsReadOldForm(stream, noApply, false, &headerFound);
}
