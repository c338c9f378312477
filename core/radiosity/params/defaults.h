// Defaults: the processing, display and unit settings of a run in their
// three travelling forms. Defaults files and preparation files carry a
// key/value text form ("#Helvantrix KIV Defaults (Version 10)") that sets
// only what it names; an older fixed-line form is still read; solution files
// carry a big-endian binary record (version 10, 164 bytes) followed by the
// two path texts and a display tail.
//
// Byte-order switch: a path slot of the binary record (versions 8 to 10)
// holds the length of its text, -1 (65535) for none, as a big-endian 16-bit
// value followed by two zero bytes; with the environment variable
// KIV_DEFAULTS9_BS set (to anything) the whole slot is one big-endian 32-bit
// value. Readers take the low 16 bits as a signed length.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

enum {
  DEFAULTS_VERSION = 10,
  DEFAULTS_RECORD_SIZE = 164,       // bytes of a version-9 or version-10 record
  DEFAULTS_DISPLAY_TAIL_SIZE = 20,  // bytes after the path texts of version 10
  DEFAULTS_PATH_TEXT_MAX = 32767,   // longest path text a record can announce
  DEFAULTS_EXTENT_SHARE = 100,      // see defaultsSetModelExtent
};

// The binary record, also filled while a text form is parsed. A field that
// still holds its unset marker (set by defaultsRecordInit: -1 or -1.0, FLT_MAX
// in the first component of the grid vectors, -1.0 in the first of the
// colours) is not applied. Values read from a text form are in the form's
// units until applied; everywhere else lengths are meters, areas square
// meters and lighting values SI.
typedef struct defaultsRecord {
  uint16_t version;                 // 10 once read or upgraded
  int16_t lengthUnit;               // unit identifiers of units.h
  int16_t lightingUnit;
  int16_t timeUnit;
  int16_t ambientOn;
  float ambientStrength;
  float brightness;
  float contrast;                   // twice the value of the key/value form
  int32_t displaySpeed;
  float background[3];              // 0..1 per component
  float lengthTolerance;
  float receiverMinElementSize;
  float receiverMaxElementSize;
  float receiverContrastThreshold;
  int16_t receiverBoundedSubdivision;
  int16_t receiverCumulativeSubdivision;
  float sourceMinElementSize;
  float sourceSubdivisionThreshold;
  float spatchMinElementSize;
  float spatchMaxElementSize;       // kept, never applied
  float spatchSubdivisionThreshold;
  float spatchSeparationFactor;
  int16_t spatchUseTextures;
  int16_t visibilityMode;
  float visibilityRayOffset;
  int16_t visibilityGridSize;
  int16_t visibilityUseTextures;
  int16_t visibilityShadowsFromExterior;  // kept, never applied
  float sourceAccuracy;
  int16_t fogFunction;
  float fogColor[3];
  float fogDensity;
  int16_t analysisGridOn;
  int16_t analysisGridPrecision;
  float analysisGridOrigin[3];
  float analysisGridSpacing[3];
  float preparationMinArea;
  // Not on disk in these places: the ";"-separated path texts (malloc'd,
  // null for none; defaultsRecordFree releases them) and the version the
  // record was read in before its upgrade.
  char *lidPaths;
  char *texturePaths;
  uint16_t readVersion;
} defaultsRecord;

// The display settings that travel beside the record: process-wide, and
// overwritten by every record read or written.
typedef struct defaultsDisplayLimits {
  float dynamicDegradeQuality;
  int16_t allRedrawsInteractive;  // auto-LOD: all redraws at interactive rates
  int16_t redrawOnButtonUp;       // auto-LOD: redraw on mouse button up
  int16_t textureLimitOn;         // texture display-size limit
  int16_t textureLimitWidth;
  int16_t textureLimitHeight;
} defaultsDisplayLimits;

// The display's settings that travel with the defaults: its level of detail
// and the texture display-size limit.
typedef struct defaultsDisplaySettings {
  int speed;
  float quality;          // 1..100
  int dynamicMode;        // all redraws at interactive rates
  int redrawOnButtonUp;
  int textureLimitOn;
  int textureLimitWidth;
  int textureLimitHeight;
} defaultsDisplaySettings;
// Which part of those settings a change sets.
enum { DEFAULTS_DISPLAY_LOD = 1, DEFAULTS_DISPLAY_TEXTURE_LIMIT = 2 };
typedef void (*defaultsDisplayGetFn)(defaultsDisplaySettings *settings);
typedef void (*defaultsDisplaySetFn)(const defaultsDisplaySettings *settings, int parts);

// Installs how the defaults read and change the display's settings (the
// library installs the display's own when it loads); without them, or with
// null, the defaults keep the settings themselves.
QV_API void defaultsSetDisplayAccess(defaultsDisplayGetFn get, defaultsDisplaySetFn set);

// ---- The record ----

// Version 10, every field unset, no path texts; the display limits unset too.
QV_API void defaultsRecordInit(defaultsRecord *record);
// Releases the two path texts (the pointers become null); null is ignored.
QV_API void defaultsRecordFree(defaultsRecord *record);
// The display limits to quality 100, all-redraws 0, redraw 1, texture limit
// off, 128 x 128.
QV_API void defaultsResetDisplayLimits(void);
QV_API void defaultsGetDisplayLimits(defaultsDisplayLimits *limits);
// Fills the record from the current settings (background as 0..1, spatch max
// element size FLT_MAX, exterior shadows 1, path texts copied, empty when the
// lists are); the display limits become the display's current ones.
QV_API void defaultsToRecord(defaultsRecord *record);
// Applies the set fields of a record parsed from a text form, converting
// from the current (the form's) units; with pathsOnly only the two path lists.
// A record holding a value that does not convert to a finite number (the
// readers refuse such a form) applies nothing.
QV_API void defaultsApply(const defaultsRecord *record, int pathsOnly);

// ---- Lengths bounded by the model ----

// A geometry length tolerance or a ray offset near the model's size merges
// its polygons or starts rays beyond it. While a model's box is set (null
// clears it) the text forms refuse a geometryLengthTolerance or
// visibilityRayOffset above defaultsExtentLimit of that box.
QV_API void defaultsSetModelExtent(const box3 *box);
// 1 with the box set, 0 when none is.
QV_API int defaultsGetModelExtent(box3 *box);
// 1/DEFAULTS_EXTENT_SHARE of the box's largest side, but never below
// lowest (a setting's default, so that a default always passes).
QV_API float defaultsExtentLimit(const box3 *box, float lowest);
typedef struct defaultsExtentExcess {
  const char *key;  // the text form's key
  double meters;    // the value, converted
  float limit;      // meters
  box3 extent;
  double typed;     // the value as given, in `unit`
  int unit;         // the length unit it was given in (UNIT_METERS for meters)
} defaultsExtentExcess;
// 1 with the first bounded length the record sets above its limit (in the
// record's units, else the current ones), 0 when none is or no box is set.
QV_API int defaultsBeyondExtent(const defaultsRecord *record, defaultsExtentExcess *excess);
// 1 with the excess when the setting of that key (geometryLengthTolerance or
// visibilityRayOffset; any other key has no bound), in meters, lies above
// its limit for the box; else 0.
QV_API int defaultsLengthBeyond(const char *key, double meters, const box3 *extent,
                                defaultsExtentExcess *excess);
// The reason told for an excess (message 27301: the key, the value, the
// model's extent and the limit), in a buffer the next call overwrites.
QV_API const char *defaultsExcessText(const defaultsExtentExcess *excess);

// ---- Text forms ----

// Reads the key/value form, or the old form when the header is missing
// (defaultsReadOld with pathsOnly as noApply). With reset the display limits
// start from their defaults. The header's version; -1 after message 12897
// (the line and the reason; a text with neither header names the line of
// its first text) with nothing applied.
QV_API int defaultsReadAscii(FILE *stream, int pathsOnly, int reset);
// defaultsCheckAscii's read (either form, nothing applied) with the model's
// box set for its length: the version, or -1 after message 12897.
QV_API int defaultsCheckAsciiWithin(FILE *stream, const box3 *extent);
// Writes the key/value form of the current settings; 1, or 0 when the
// stream reports an error.
QV_API int defaultsWriteAscii(FILE *stream);
// Reads the old fixed-line form, applying as it goes unless noApply; read to
// its last line, it sets the preparation min area from the receiver min
// element size and (also with noApply) the path lists from KIV_IES_PATH and
// KIV_TEXTURE_PATH. The header's version (0 for a bare "Helvantrix Defaults"
// line), also when the file ends early with what was applied so far; -1
// when no header is found within 21 lines, or after message 12897 at the
// first line that does not match (a word longer than its field included).
QV_API int defaultsReadOld(FILE *stream, int noApply);
// Reads a defaults file (null, "" or "\n": the standard input, left open)
// with defaultsReadAscii(stream, 0, 1); its result, or -1 after message 6434
// when the file cannot be opened.
QV_API int defaultsReadFile(const char *name);
// Reads a defaults file as defaultsReadFile does but applies nothing, so
// that a program can refuse a bad file before it starts its work: the
// version, or -1 after the message defaultsReadFile would give.
QV_API int defaultsCheckFile(const char *name);
// Writes the current settings as a key/value file (null, "" or "\n": the
// standard output, left open); 1, or 0 after message 6434 (cannot open) or
// 5009 (writing failed; an existing file keeps its contents).
QV_API int defaultsWriteFile(const char *name);

// ---- Binary form (inside solution files) ----

// Writes the 164-byte record, its path texts and the display tail from the
// current display limits. 1; 0 when a write fails, or after message 12903
// (nothing written) when a path text is longer than DEFAULTS_PATH_TEXT_MAX.
QV_API int defaultsWriteRecord(FILE *stream, const defaultsRecord *record);
// Reads a record of any version from a solution file of solutionVersion
// (before 8: a version-3 record) and upgrades it to version 10; resets the
// display limits, then takes a version-10 display tail into them. 1, or 0
// for a short read or an unknown version (the record then holds no texts).
QV_API int defaultsReadRecord(FILE *stream, int solutionVersion, defaultsRecord *record);
// defaultsToRecord, then defaultsWriteRecord.
QV_API int defaultsWriteBinary(FILE *stream);
// defaultsReadRecord, then every field applied as stored (the thresholds
// only when not negative; the accuracy map applied for records older than
// version 8). 1, or 0 with nothing applied (the display limits reset).
QV_API int defaultsReadBinary(FILE *stream, int solutionVersion);
// defaultsReadBinary, which refuses a record holding a value that is not a
// finite number (a damaged file's); that value's key in the text form comes
// back through nonFinite, null for any other failure and on success.
QV_API int defaultsReadBinaryChecked(FILE *stream, int solutionVersion, const char **nonFinite);
// Reads a record and merges only its path lists into the solution's (the
// record's directories first). 1, or 0 when it cannot be read.
QV_API int defaultsReadPathLists(FILE *stream, int solutionVersion);
// The solution file about to be read or written (null: a standard stream).
// The path texts written hold each folder whole, then as seen from its
// folder; read, the forms seen from it are searched first.
QV_API void defaultsSetFile(const char *name);

QV_EXTERN_C_END
