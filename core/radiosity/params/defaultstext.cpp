// The key/value defaults form: one "key: value" pair per line after the
// header, every key optional. Read into a record and applied only when the
// whole form parsed; written from the current settings.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <strings.h>

#include "defaults_private.h"
#include "fileio.h"
#include "meshranges.h"
#include "procparams.h"
#include "qvmessage.h"
#include "textnum.h"
#include "units.h"

namespace {

// ---- Units by name ----

struct UnitName {
  // Keeps equal abbreviations apart: "m" is metres among the lengths and minutes among the times.
  defaultsUnitKind kind;
  int16_t id;
  const char *name;
  const char *abbreviation;
};

// The first unit of each kind is the one written for an unknown id.
const UnitName kUnitNames[] = {
    {DEFAULTS_UNIT_LENGTH, UNIT_METERS, "Meters", "m"},
    {DEFAULTS_UNIT_LENGTH, UNIT_MILLIMETRES, "Millimeters", "mm"},
    {DEFAULTS_UNIT_LENGTH, UNIT_CENTIMETRES, "Centimeters", "cm"},
    {DEFAULTS_UNIT_LENGTH, UNIT_FEET, "Feet", "ft"},
    {DEFAULTS_UNIT_LENGTH, UNIT_INCHES, "Inches", "in"},
    {DEFAULTS_UNIT_LENGTH, UNIT_KILOMETRES, "Kilometers", "km"},
    {DEFAULTS_UNIT_LENGTH, UNIT_MILES, "Miles", "mi"},
    {DEFAULTS_UNIT_LIGHTING, UNIT_INTERNATIONAL, "International", "SI"},
    {DEFAULTS_UNIT_LIGHTING, UNIT_AMERICAN, "American", "AS"},
    {DEFAULTS_UNIT_TIME, UNIT_SECONDS, "Seconds", "s"},
    {DEFAULTS_UNIT_TIME, UNIT_MINUTES, "Minutes", "m"},
    {DEFAULTS_UNIT_TIME, UNIT_HOURS, "Hours", "h"},
};

// ---- Values ----

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Drops white space at both ends and keeps what is inside. A text of nothing but blanks becomes
// empty.
std::string trimmed(const std::string &text) {
  std::size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// "C" decimal numbers, each taking all of its word; false when there are
// not exactly `count` of them. strtod would take hexadecimal numbers too.
bool numbers(const char *text, int count, double *out) {
  const char *p = text;
  for (int i = 0; i < count; ++i) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The number must end where its word ends: "1.5x" reads 1.5, stops at the x and is refused.
    // Numbers before the bad one are already in out, so callers read into a local array first.
    if (!textReadDecimal(&p, &out[i])) return false;
    if (*p && !std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A word left over makes the count wrong: "1 2 3 4" is refused where three numbers are wanted.
  return *p == '\0';
}

// The bounds are inclusive and compared as doubles, before narrowing, so a value above FLT_MAX is
// refused and not turned into an infinity. On failure out keeps its value, which leaves the key
// unset.
bool number(const char *text, double low, double high, float &out) {
  double value;
  if (!numbers(text, 1, &value) || value < low || value > high) return false;
  out = static_cast<float>(value);
  return true;
}

bool atLeastZero(const char *text, float &out) { return number(text, 0.0, FLT_MAX, out); }
bool zeroToOne(const char *text, float &out) { return number(text, 0.0, 1.0, out); }

// A decimal integer that must take up the whole text. The upper bound defaults to the largest
// value of the target type, so for a 16-bit field 32767 is read and 32768 refused before the cast
// could wrap it.
template <typename Integer>
bool integer(const char *text, long low, Integer &out,
             long high = long(std::numeric_limits<Integer>::max())) {
  char *end;
  // strtol reports overflow only through errno and never clears it, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  // No digits at all, something after the digits ("12x", "1.5"), or a number too large for a long.
  if (end == text || *end || errno == ERANGE) return false;
  if (value < low || value > high || value < long(std::numeric_limits<Integer>::min())) return false;
  out = static_cast<Integer>(value);
  return true;
}

// Case does not matter, so the "True" and "False" that the writer puts out read back. Any other
// word, such as "yes", is refused and leaves out unchanged.
bool boolean(const char *text, int16_t &out) {
  for (const char *word : {"T", "TRUE", "1"}) {
    if (strcasecmp(text, word) == 0) {
      out = 1;
      return true;
    }
  }
  for (const char *word : {"F", "FALSE", "0"}) {
    if (strcasecmp(text, word) == 0) {
      out = 0;
      return true;
    }
  }
  return false;
}

// The whole name or the abbreviation must match. An unknown word sets out to -1, the record's own
// marker for a unit not given.
bool unit(defaultsUnitKind kind, const char *text, int16_t &out) {
  out = defaultsFindUnit(kind, text, false);
  return out != -1;
}

// Three numbers; outside 0..1 the key is ignored rather than refused.
bool colour(const char *text, float out[3]) {
  double value[3];
  if (!numbers(text, 3, value)) return false;
  for (double v : value) {
    // Returns before anything is stored, so "1.2 0 0" is accepted but leaves the colour as it was:
    // unset, unless an earlier line gave it. "0.5 0.5" has too few numbers and is refused above.
    if (v < 0.0 || v > 1.0) return true;
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(value[i]);
  return true;
}

bool vector(const char *text, bool positive, float out[3]) {
  double value[3];
  if (!numbers(text, 3, value)) return false;
  // The grid lays no lines, or endless ones, along an axis spaced 0 or less.
  for (double v : value) {
    if (positive && !(v > 0.0)) return false;
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(value[i]);
  return true;
}

bool text(const char *value, char *&out) {
  // Copied before the old text is freed, so a key given twice keeps the later text without a leak,
  // and a failed copy leaves the record still owning the earlier one. readEitherForm catches the
  // exception and frees the record.
  char *copy = defaultsCopyText(value);
  if (!copy) throw std::bad_alloc();
  std::free(out);
  out = copy;
  return true;
}

// Takes anything, so that a form holding one of these keys still reads.
bool ignored(const char *) { return true; }

// ---- Keys ----

using Record = defaultsRecord;
using Limits = defaultsDisplayLimits;

// One row of the key table. The parser stores into the record or the limits and returns false for
// a bad value; range then picks the message that tells the user what would have been accepted.
struct Key {
  const char *name;
  bool (*parse)(const char *value, Record &r, Limits &l);  // false: a bad value
  int range;  // the message saying what the value may be
};

// What a value may be, told when a line is refused.
enum Range {
  // Each is the number of a message, which valueRefused looks up.
  BOOLEAN = 28501,
  ZERO_TO_ONE = 28502,
  AT_LEAST_ZERO = 28503,
  LENGTH = 28504,
  ELEMENT_SIZE = 28505,
  LIGHTING = 28506,
  AREA = 28507,
  SPEED = 28508,
  COUNT = 28509,
  ANY_INTEGER = 28510,
  VISIBILITY_MODE = 28511,
  LENGTH_UNIT = 28512,
  LIGHTING_UNIT = 28513,
  TIME_UNIT = 28514,
  COLOUR = 28515,
  LENGTHS = 28516,
  SPACINGS = 28517,
  QUALITY = 28518,
  // For keys whose parser never returns false, so that no range message is ever looked up.
  ANY_TEXT = 0,
};

// Every key the form knows, in the order of the key table.
const Key kKeys[] = {
    {"unitsLength", [](const char *v, Record &r, Limits &) {
       return unit(DEFAULTS_UNIT_LENGTH, v, r.lengthUnit); }, LENGTH_UNIT},
    {"unitsLight", [](const char *v, Record &r, Limits &) {
       return unit(DEFAULTS_UNIT_LIGHTING, v, r.lightingUnit); }, LIGHTING_UNIT},
    {"unitsTime", [](const char *v, Record &r, Limits &) {
       return unit(DEFAULTS_UNIT_TIME, v, r.timeUnit); }, TIME_UNIT},
    {"displayAmbientOn", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.ambientOn); }, BOOLEAN},
    {"displayAmbientStrength", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.ambientStrength); }, AT_LEAST_ZERO},
    {"displayBrightness", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.brightness); }, AT_LEAST_ZERO},
    {"displayContrast", [](const char *v, Record &r, Limits &) {
       bool ok = atLeastZero(v, r.contrast);
       // The setting is twice the number in the form, and the writer halves it again: 1.5 is kept
       // as 3 and written as 1.5. A product too large for a float is found by
       // defaultsUnconvertibleKey once the form is read.
       if (ok) r.contrast *= 2.0f;
       return ok; }, AT_LEAST_ZERO},
    {"displaySpeed", [](const char *v, Record &r, Limits &) {
       return integer(v, 1, r.displaySpeed); }, SPEED},
    {"displayBackgroundColor", [](const char *v, Record &r, Limits &) {
       return colour(v, r.background); }, COLOUR},
    {"geometryLengthTolerance", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.lengthTolerance); }, LENGTH},
    {"receiverMinElementSize", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.receiverMinElementSize); }, LENGTH},
    {"receiverMaxElementSize", [](const char *v, Record &r, Limits &) {
       // Here only the sign and the size of the number are checked. Its real range is in metres,
       // so readPairs tests it at the end, when the length unit is known.
       return atLeastZero(v, r.receiverMaxElementSize); }, ELEMENT_SIZE},
    {"receiverSubdivisionContrastThreshold", [](const char *v, Record &r, Limits &) {
       return zeroToOne(v, r.receiverContrastThreshold); }, ZERO_TO_ONE},
    {"receiverBoundedSubdivision", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.receiverBoundedSubdivision); }, BOOLEAN},
    {"receiverCumulativeSubdivision", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.receiverCumulativeSubdivision); }, BOOLEAN},
    {"sourceMinElementSize", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.sourceMinElementSize); }, LENGTH},
    {"sourceSubdivisionThreshold", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.sourceSubdivisionThreshold); }, LIGHTING},
    {"sourceAccuracy", [](const char *v, Record &r, Limits &) {
       return zeroToOne(v, r.sourceAccuracy); }, ZERO_TO_ONE},
    {"spatchMinElementSize", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.spatchMinElementSize); }, LENGTH},
    {"spatchMaxElementSize", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.spatchMaxElementSize); }, LENGTH},
    {"spatchSubdivisionThreshold", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.spatchSubdivisionThreshold); }, LIGHTING},
    {"spatchSeparationFactor", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.spatchSeparationFactor); }, AT_LEAST_ZERO},
    {"spatchUseTextures", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.spatchUseTextures); }, BOOLEAN},
    {"visibilityMode", [](const char *v, Record &r, Limits &) {
       return integer(v, 0, r.visibilityMode, 2); }, VISIBILITY_MODE},
    {"visibilityRayOffset", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.visibilityRayOffset); }, LENGTH},
    {"visibilityGridSize", [](const char *v, Record &r, Limits &) {
       return integer(v, 0, r.visibilityGridSize); }, COUNT},
    {"visibilityUseTextures", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.visibilityUseTextures); }, BOOLEAN},
    {"visibilityShadowsFromExterior", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.visibilityShadowsFromExterior); }, BOOLEAN},
    {"fogFunction", [](const char *v, Record &r, Limits &) {
       return integer(v, 0, r.fogFunction); }, COUNT},
    {"fogDensity", [](const char *v, Record &r, Limits &) {
       return zeroToOne(v, r.fogDensity); }, ZERO_TO_ONE},
    {"fogColor", [](const char *v, Record &r, Limits &) {
       return colour(v, r.fogColor); }, COLOUR},
    {"analysisGridOn", [](const char *v, Record &r, Limits &) {
       return boolean(v, r.analysisGridOn); }, BOOLEAN},
    {"analysisGridPrecision", [](const char *v, Record &r, Limits &) {
       return integer(v, SHRT_MIN, r.analysisGridPrecision); }, ANY_INTEGER},
    {"analysisGridOrigin", [](const char *v, Record &r, Limits &) {
       return vector(v, false, r.analysisGridOrigin); }, LENGTHS},
    {"analysisGridSpacing", [](const char *v, Record &r, Limits &) {
       return vector(v, true, r.analysisGridSpacing); }, SPACINGS},
    {"preparationMinArea", [](const char *v, Record &r, Limits &) {
       return atLeastZero(v, r.preparationMinArea); }, AREA},
    {"lidPathList", [](const char *v, Record &r, Limits &) {
       return text(v, r.lidPaths); }, ANY_TEXT},
    {"texturePathList", [](const char *v, Record &r, Limits &) {
       return text(v, r.texturePaths); }, ANY_TEXT},
    {"autoLODNormalDegrade", [](const char *v, Record &, Limits &) { return ignored(v); }, ANY_TEXT},
    {"autoLODDynamicDegrade", [](const char *v, Record &, Limits &) { return ignored(v); }, ANY_TEXT},
    {"autoLODNormalDegradeQuality", [](const char *v, Record &, Limits &) {
       return ignored(v); }, ANY_TEXT},
    {"autoLODDynamicDegradeQuality", [](const char *v, Record &, Limits &l) {
       // The limits keys store into l, not the record: the shared limits when the form is applied,
       // a scratch copy when it is only checked.
       return number(v, 0.0, kDefaultsQualityMax, l.dynamicDegradeQuality); }, QUALITY},
    {"autoLODRedrawOnMouseButtonUp", [](const char *v, Record &, Limits &l) {
       return boolean(v, l.redrawOnButtonUp); }, BOOLEAN},
    {"autoLODAllRedrawsAtInteractiveRates", [](const char *v, Record &, Limits &l) {
       return boolean(v, l.allRedrawsInteractive); }, BOOLEAN},
    {"textureLimitDispSize", [](const char *v, Record &, Limits &l) {
       return boolean(v, l.textureLimitOn); }, BOOLEAN},
    {"textureLimitDispWidth", [](const char *v, Record &, Limits &l) {
       return integer(v, 0, l.textureLimitWidth); }, COUNT},
    {"textureLimitDispHeight", [](const char *v, Record &, Limits &l) {
       return integer(v, 0, l.textureLimitHeight); }, COUNT},
};

// ---- Reading ----

struct ReadError {
  int line;
  std::string reason;
};

// The key of a line with its blanks dropped; false when another character
// is not a letter or digit.
bool keyOf(const std::string &raw, std::string &key) {
  // Blanks vanish wherever they stand, so "units Length" is the key unitsLength. An empty key
  // passes here, and findKey then reports it as unknown.
  key.clear();
  const char *p = raw.c_str();
  while (*p) {
    if (isBlank(*p)) {
      ++p;
      continue;
    }
    // The length in bytes of the letter or digit at p, so a multibyte character is taken whole. 0
    // means it is neither.
    int length = mbIsAlnum(p);
    if (length == 0) return false;
    key.append(p, std::size_t(length));
    p += length;
  }
  return true;
}

// Ignores case. The result points into kKeys itself, which KeyLines depends on to get the key's
// index.
const Key *findKey(const std::string &key) {
  for (const Key &k : kKeys) {
    if (strcasecmp(k.name, key.c_str()) == 0) return &k;
  }
  return nullptr;
}

constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// The line that last set each key.
struct KeyLines {
  // Indexed like kKeys, with 0 for a key not seen; a pair follows the header, so its real line is
  // at least 2. A repeated key keeps its last line, the one whose value the record holds.
  int line[kKeyCount] = {};
  void note(const Key *key, int at) { line[key - kKeys] = at; }
  int of(const char *name) const {
    const Key *key = findKey(name);
    return key ? line[key - kKeys] : 0;
  }
};

// The reason a value is refused: the key, the value as written and what
// it may be.
std::string valueRefused(const Key &key, const std::string &value) {
  // The range is a message of its own, put into the sentence that names the key and the value as
  // typed.
  const std::string range = messageFormat("qvmsg", key.range);
  return messageFormat("qvmsg", 28500, key.name, value.c_str(), range.c_str());
}

// The values judged once the whole form is read, converted with the form's
// units (which may come after them): each must make a finite setting, and
// the lengths a model bounds must keep within it.
bool convertedValuesFit(const Record &record, const KeyLines &lines, ReadError &error) {
  // Asked before the extent, so a length that overflows in conversion is reported as such and not
  // as too long for the model.
  if (const char *key = defaultsUnconvertibleKey(&record)) {
    error.line = lines.of(key);
    error.reason = messageFormat("qvmsg", 27300, key);
    return false;
  }
  defaultsExtentExcess excess;
  // Finds something only while a model extent is set, as defaultsCheckAsciiWithin does for the
  // time of its check.
  if (defaultsBeyondExtent(&record, &excess)) {
    error.line = lines.of(excess.key);
    error.reason = defaultsExcessReason(excess);
    return false;
  }
  return true;
}

// Parses the pairs after the header into the record and the limits; false
// with the reason at the first bad line. error.line follows the reading.
bool readPairs(FILE *stream, Record &record, Limits &limits, ReadError &error) {
  std::string line, key;
  // A reference, so error.line is right at whichever return is taken. It enters holding the
  // header's line and is raised before each line is judged.
  int &lineNumber = error.line;
  int maxSizeLine = 0;  // where receiverMaxElementSize was read, and as what
  std::string maxSizeValue;
  KeyLines keyLines;
  while (fileReadWholeLine(stream, line)) {
    ++lineNumber;
    std::string content = trimmed(line);
    // Tested before the comments, since "#EOF" begins with '#' and would be skipped as one. What
    // follows it in a larger file is left unread.
    if (content == "#EOF") break;
    if (content.empty() || content[0] == '#') continue;
    // The first colon ends the key; later ones belong to the value, so a path that contains a
    // colon stays whole.
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      error.reason = messageFormat("qvmsg", 12900);
      return false;
    }
    if (!keyOf(line.substr(0, colon), key)) {
      error.reason = messageFormat("qvmsg", 12898);
      return false;
    }
    const Key *entry = findKey(key);
    if (!entry) {
      error.reason = messageFormat("qvmsg", 12902, key.c_str());
      return false;
    }
    std::string value = trimmed(line.substr(colon + 1));
    if (!entry->parse(value.c_str(), record, limits)) {
      error.reason = valueRefused(*entry, value);
      return false;
    }
    // Noted only after the value parsed, for the checks at the end, which learn a key's name but
    // not where it stood.
    keyLines.note(entry, lineNumber);
    if (std::strcmp(entry->name, "receiverMaxElementSize") == 0) {
      maxSizeLine = lineNumber;
      maxSizeValue = value;
    }
  }
  // Must wait for the last line: "geometryLengthTolerance: 5" may stand above "unitsLength: mm",
  // and until then the 5 would be judged in the wrong unit.
  if (!convertedValuesFit(record, keyLines, error)) return false;
  // The largest element size is checked in meters, once the form's length
  // unit (which may come later) is known.
  if (maxSizeLine) {
    // A form that names no unit is read in the one now in force, as defaultsApply will do.
    int16_t unit = record.lengthUnit != -1 ? record.lengthUnit : unitsGetLength();
    float meters = record.receiverMaxElementSize * unitsLengthFactor(0, unit);
    if (!meshMaxElementSizeInRange(meters)) {
      // Reading has moved on to the end of the form, so the line is set back to the one that gave
      // the size, and the message quotes the text as it stood there.
      lineNumber = maxSizeLine;
      error.reason = valueRefused(*findKey("receiverMaxElementSize"), maxSizeValue);
      return false;
    }
  }
  return true;
}

// ---- Writing ----

const char *trueFalse(int flag) { return flag ? "True" : "False"; }

double length(float meters) { return unitsLengthFromMeters(meters); }

}  // namespace

// Looks a word up among the units of one kind, ignoring case. With prefixOnly the word need only
// begin with a full unit name, whatever follows, and abbreviations are not tried, since a lone "m"
// would fit many words. Returns -1 when nothing matches.
int16_t defaultsFindUnit(defaultsUnitKind kind, const char *word, bool prefixOnly) {
  for (const UnitName &u : kUnitNames) {
    if (u.kind != kind) continue;
    if (prefixOnly) {
      if (strncasecmp(word, u.name, std::strlen(u.name)) == 0) return u.id;
    } else if (strcasecmp(word, u.name) == 0 || strcasecmp(word, u.abbreviation) == 0) {
      return u.id;
    }
  }
  return -1;
}

// An id that is not in the table gets the first name of its kind, so a length of unknown unit is
// written as "Meters". The result is null only for a kind with no units at all.
const char *defaultsUnitName(defaultsUnitKind kind, int16_t id) {
  const char *fallback = nullptr;
  for (const UnitName &u : kUnitNames) {
    if (u.kind != kind) continue;
    if (u.id == id) return u.name;
    if (!fallback) fallback = u.name;
  }
  return fallback;
}

namespace {

// The lines before the stream's position, so that a form inside a larger
// file (a preparation's defaults section) names that file's lines; 0 where
// the stream cannot seek.
int linesBefore(FILE *stream, long position) {
  // A position of 0 has no lines before it, and a negative one is ftell's failure on a stream that
  // cannot seek.
  if (position <= 0 || std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  int lines = 0;
  for (long i = 0; i < position; ++i) {
    const int c = std::fgetc(stream);
    if (c == EOF) break;
    if (c == '\n') ++lines;
  }
  std::fseek(stream, position, SEEK_SET);
  return lines;
}

// Either form, applied only with apply (without it nothing changes, not
// even the display limits or the path lists).
int readEitherForm(FILE *stream, int pathsOnly, int reset, bool apply) {
  // Kept for the old form's reader, which must begin here and not after the blanks skipped below.
  long start = std::ftell(stream);
  int headerLine = 1 + linesBefore(stream, start);
  int c;
  // Blank lines before the header are passed over but counted, so that errors still name the right
  // line. The first other character is put back for the header to be read whole.
  while ((c = std::fgetc(stream)) != EOF && std::isspace(c)) {
    if (c == '\n') ++headerLine;
  }
  if (c != EOF) std::ungetc(c, stream);
  std::string header;
  int version = 0;
  // An empty stream or any other first line goes on to the old form. The version number is only
  // returned to the caller; it does not change how the pairs are read.
  if (!fileReadWholeLine(stream, header) ||
      std::sscanf(header.c_str(), "#Helvantrix KIV Defaults (Version %d)", &version) != 1) {
    std::fseek(stream, start, SEEK_SET);
    bool headerFound = false;
    version = defaultsReadOldForm(stream, apply ? pathsOnly : 1, !apply, &headerFound);
    // Only a text that neither form recognises is reported here. With an old header found, the
    // result of that reader is returned as it is.
    if (!headerFound) {
      const std::string reason = messageFormat("qvmsg", 12856);
      errno = 0;
      messageSetLastError("qvmsg", 12897, headerLine, reason.c_str());
    }
    return version;
  }

  defaultsRecord record;
  defaultsRecordInit(&record);
  defaultsDisplayLimits scratch = defaultsLimits();
  // Has to follow defaultsRecordInit, which unsets the same limits and would wipe these values
  // out. With reset, a limit the form leaves out goes to its start value; without it, the display
  // keeps what it has.
  if (reset && apply) defaultsResetDisplayLimits();
  ReadError error{headerLine, {}};
  bool ok;
  try {
    ok = readPairs(stream, record, apply ? defaultsLimits() : scratch, error);
  } catch (const std::bad_alloc &) {
    error.reason = messageFormat("qvmsg", 12899);
    ok = false;
  }
  if (!ok) {
    // The texts parsed before the bad line still belong to the record. defaultsApply has not run,
    // so none of the form's settings has reached the program.
    defaultsRecordFree(&record);
    errno = 0;  // a syntax error, not a system one
    messageSetLastError("qvmsg", 12897, error.line, error.reason.c_str());
    return -1;
  }
  // pathsOnly acts just here: the whole form has been parsed and checked by now, so a bad value
  // under any key refuses the path lists too.
  if (apply) defaultsApply(&record, pathsOnly);
  defaultsRecordFree(&record);
  return version;
}

}  // namespace

// Reads the form and applies it. Returns its version, or -1 for a bad line in the key/value form,
// with the reason and the line left as the last error.
int defaultsReadAscii(FILE *stream, int pathsOnly, int reset) {
  return readEitherForm(stream, pathsOnly, reset, true);
}

int defaultsCheckAscii(FILE *stream) { return readEitherForm(stream, 0, 0, false); }

// Checks a form against the given model instead of the one set, or against none when extent is
// null. The present box is copied first, because setting another overwrites it, and it is put back
// whatever the check returns.
int defaultsCheckAsciiWithin(FILE *stream, const box3 *extent) {
  box3 before;
  const bool hadOne = defaultsGetModelExtent(&before) != 0;
  defaultsSetModelExtent(extent);
  const int version = defaultsCheckAscii(stream);
  defaultsSetModelExtent(hadOne ? &before : nullptr);
  return version;
}

int defaultsWriteAscii(FILE *f) {
  defaultsRecord r;
  // Also refreshes the shared limits from the display, so the limits written further down are
  // current ones. The record owns its path texts until it is freed at the end.
  defaultsToRecord(&r);
  const defaultsDisplayLimits &l = defaultsLimits();
  uint16_t background[3];
  solGetDisplayBackground(&background[0], &background[1], &background[2]);

  std::fprintf(f, "#Helvantrix KIV Defaults (Version %d)", DEFAULTS_VERSION);
  std::fprintf(f, "\n# units\n");
  std::fprintf(f, "%s:\t%s\n", "unitsLength", defaultsUnitName(DEFAULTS_UNIT_LENGTH, r.lengthUnit));
  // Both words are abbreviations in the unit table, so they read back. A unit other than
  // international is written as "AS".
  std::fprintf(f, "%s:\t%s\n", "unitsLight", r.lightingUnit == UNIT_INTERNATIONAL ? "SI" : "AS");
  std::fprintf(f, "%s:\t%s\n", "unitsTime", defaultsUnitName(DEFAULTS_UNIT_TIME, r.timeUnit));

  std::fprintf(f, "\n# display\n");
  std::fprintf(f, "%s:\t%s\n", "displayAmbientOn", trueFalse(r.ambientOn));
  std::fprintf(f, "%s:\t%g\n", "displayAmbientStrength", r.ambientStrength);
  std::fprintf(f, "%s:\t%g\n", "displayBrightness", r.brightness);
  // Undoes the doubling done when the key is read.
  std::fprintf(f, "%s:\t%g\n", "displayContrast", r.contrast / 2.0f);
  std::fprintf(f, "%s:\t\t%d\n", "displaySpeed", r.displaySpeed);
  // Written from the display's bytes. Three decimals are enough to get them back: 128 is written
  // as 0.502, which times 255 is 128.01 and rounds to 128.
  std::fprintf(f, "%s:\t%5.3f %5.3f %5.3f\n", "displayBackgroundColor", background[0] / 255.0,
               background[1] / 255.0, background[2] / 255.0);

  std::fprintf(f, "\n# geometry\n");
  // The record holds metres here; length() turns them into the unit named at the top of the form,
  // in which they will be read again.
  std::fprintf(f, "%s:\t%g\n", "geometryLengthTolerance", length(r.lengthTolerance));

  std::fprintf(f, "\n# receiver\n");
  std::fprintf(f, "%s:\t\t\t%g\n", "receiverMinElementSize", length(r.receiverMinElementSize));
  std::fprintf(f, "%s:\t\t\t%g\n", "receiverMaxElementSize", length(r.receiverMaxElementSize));
  std::fprintf(f, "%s:\t%g\n", "receiverSubdivisionContrastThreshold",
               r.receiverContrastThreshold);
  std::fprintf(f, "%s:\t\t%s\n", "receiverBoundedSubdivision",
               trueFalse(r.receiverBoundedSubdivision));
  std::fprintf(f, "%s:\t\t%s\n", "receiverCumulativeSubdivision",
               trueFalse(r.receiverCumulativeSubdivision));

  std::fprintf(f, "\n# primary source\n");
  std::fprintf(f, "%s:\t\t%g\n", "sourceMinElementSize", length(r.sourceMinElementSize));
  // Lighting values are converted like the lengths, into the lighting unit named above; reading
  // applies the inverse.
  std::fprintf(f, "%s:\t%g\n", "sourceSubdivisionThreshold",
               unitsToDisplayIlluminance(r.sourceSubdivisionThreshold));
  std::fprintf(f, "%s:\t\t\t%g\n", "sourceAccuracy", r.sourceAccuracy);

  std::fprintf(f, "\n# secondary source\n");
  std::fprintf(f, "%s:\t\t%g\n", "spatchMinElementSize", length(r.spatchMinElementSize));
  std::fprintf(f, "%s:\t%g\n", "spatchSubdivisionThreshold",
               unitsToDisplayIlluminance(r.spatchSubdivisionThreshold));
  std::fprintf(f, "%s:\t\t%g\n", "spatchSeparationFactor", r.spatchSeparationFactor);
  std::fprintf(f, "%s:\t\t%s\n", "spatchUseTextures", trueFalse(r.spatchUseTextures));

  std::fprintf(f, "\n# visibility\n");
  std::fprintf(f, "%s:\t\t\t%d\n", "visibilityMode", r.visibilityMode);
  std::fprintf(f, "%s:\t\t%g\n", "visibilityRayOffset", length(r.visibilityRayOffset));
  std::fprintf(f, "%s:\t\t%d\n", "visibilityGridSize", r.visibilityGridSize);
  std::fprintf(f, "%s:\t\t%s\n", "visibilityUseTextures", trueFalse(r.visibilityUseTextures));

  std::fprintf(f, "\n# fog\n");
  std::fprintf(f, "%s:\t%d\n", "fogFunction", r.fogFunction);
  std::fprintf(f, "%s:\t%g\n", "fogDensity", r.fogDensity);
  std::fprintf(f, "%s:\t%5.3f %5.3f %5.3f\n", "fogColor", r.fogColor[0], r.fogColor[1],
               r.fogColor[2]);

  std::fprintf(f, "\n# analysis grid\n");
  std::fprintf(f, "%s:\t\t%s\n", "analysisGridOn", trueFalse(r.analysisGridOn));
  std::fprintf(f, "%s:\t%d\n", "analysisGridPrecision", r.analysisGridPrecision);
  std::fprintf(f, "%s:\t%g %g %g\n", "analysisGridOrigin", length(r.analysisGridOrigin[0]),
               length(r.analysisGridOrigin[1]), length(r.analysisGridOrigin[2]));
  // Each component is converted by itself. The reader wants exactly three numbers, all above 0 for
  // the spacing.
  std::fprintf(f, "%s:\t%g %g %g\n", "analysisGridSpacing", length(r.analysisGridSpacing[0]),
               length(r.analysisGridSpacing[1]), length(r.analysisGridSpacing[2]));

  std::fprintf(f, "\n# preparation\n");
  std::fprintf(f, "%s:\t%g\n", "preparationMinArea",
               unitsAreaFromSquareMeters(r.preparationMinArea));

  std::fprintf(f, "\n# path lists\n");
  // The texts are null only if memory ran out while the record was filled; the key is then written
  // with no value.
  std::fprintf(f, "%s:\t%s\n", "lidPathList", r.lidPaths ? r.lidPaths : "");
  std::fprintf(f, "%s:\t%s\n", "texturePathList", r.texturePaths ? r.texturePaths : "");

  std::fprintf(f, "\n# auto LOD\n");
  std::fprintf(f, "%s:\t\t%g\n", "autoLODDynamicDegradeQuality", l.dynamicDegradeQuality);
  std::fprintf(f, "%s:\t%s\n", "autoLODAllRedrawsAtInteractiveRates",
               trueFalse(l.allRedrawsInteractive));
  std::fprintf(f, "%s:\t\t%s\n", "autoLODRedrawOnMouseButtonUp", trueFalse(l.redrawOnButtonUp));

  std::fprintf(f, "\n# limit interactive display texture size\n");
  std::fprintf(f, "%s:\t%s\n", "textureLimitDispSize", trueFalse(l.textureLimitOn));
  std::fprintf(f, "%s:\t%d\n", "textureLimitDispWidth", l.textureLimitWidth);
  std::fprintf(f, "%s:\t%d\n", "textureLimitDispHeight", l.textureLimitHeight);
  // Ends the reading in readPairs, which lets the form stand inside a larger file.
  std::fprintf(f, "\n#EOF\n");

  defaultsRecordFree(&r);
  // The prints above are not checked one by one: the stream remembers an error, so one test at the
  // end covers them. Returns 1 when none was seen.
  return std::ferror(f) ? 0 : 1;
}
