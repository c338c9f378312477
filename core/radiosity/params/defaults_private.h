// What the defaults files share among themselves: the process-wide display
// limits, the display's level-of-detail and texture settings, the unit names of the
// text forms and the path lists.
#pragma once

#include <cstdint>
#include <string>

#include "defaults.h"

struct pathList;

// The largest display quality: the display keeps it as a degrade of about
// twice the value, which must still be a float when it is written back.
constexpr double kDefaultsQualityMax = 1e38;

// The process-wide display limits (see defaults.h).
defaultsDisplayLimits &defaultsLimits();

// The display's interactive level-of-detail settings, in the form the
// defaults keep them.
struct defaultsAutoLOD {
  int speed;
  float quality;         // 1..100
  int dynamicMode;       // all redraws at interactive rates
  int redrawOnButtonUp;
};
void defaultsGetAutoLOD(defaultsAutoLOD *settings);
void defaultsSetAutoLOD(const defaultsAutoLOD *settings);
// The display's texture display-size limit: on, width and height.
void defaultsGetTextureLimit(int *on, int *width, int *height);
void defaultsSetTextureLimit(int on, int width, int height);

// Unit names of the text forms, by kind.
enum defaultsUnitKind { DEFAULTS_UNIT_LENGTH, DEFAULTS_UNIT_LIGHTING, DEFAULTS_UNIT_TIME };
// The unit of that kind whose full name or abbreviation is the word (any
// case); with prefixOnly, the unit whose full name the word begins with. -1
// when none.
int16_t defaultsFindUnit(defaultsUnitKind kind, const char *word, bool prefixOnly);
// The full name written for a unit (the kind's base unit for an unknown id,
// which converts like it).
const char *defaultsUnitName(defaultsUnitKind kind, int16_t id);

// A copy of the text in malloc'd memory (null for null or when memory ran out).
char *defaultsCopyText(const char *text);
// The solution's lid or texture list becomes the directories of the text.
void defaultsSetPathList(int kind, const char *text);
// The search list a path text stored in a solution file names (see
// defaultsSetFile): the forms seen from the file first, then the whole
// ones, each folder once. Null when memory runs out.
pathList *defaultsPathListFromFile(const char *text);
// The path text a solution file stores for the list, the folders read
// from files kept in the forms they were stored in; folders past what the
// record can hold are left out and told (message 12940 or 12941 for
// `kind`). Null when memory runs out.
char *defaultsPathTextForFile(const pathList *list, int kind);
// Folders read from files are no longer known as stored.
void defaultsForgetStoredFolders();
// A background component (0..1) as 0..255; a value out of range or not a
// number (a damaged file's) is held to the range before it becomes an integer.
int defaultsBackgroundByte(float component);

// The key of the first value the record sets that does not convert to a
// finite float as defaultsApply converts it (the record's units in force
// where it names them); null when every one does.
const char *defaultsUnconvertibleKey(const defaultsRecord *record);

// True with the excess when the length of that key (geometryLengthTolerance
// or visibilityRayOffset, in meters) lies above its limit for the model's
// box that defaultsSetModelExtent set; false without a box.
bool defaultsLengthBeyondExtent(const char *key, double meters, defaultsExtentExcess *excess);
// The reason of message 27301 for an excess.
std::string defaultsExcessReason(const defaultsExtentExcess &excess);

// The old form read as defaultsReadOld does; with checkOnly the path lists
// are left as they are too. headerFound tells whether a header was met
// (-1 without one comes with no message).
int defaultsReadOldForm(FILE *stream, int noApply, bool checkOnly, bool *headerFound);
// Reads either text form as defaultsReadAscii does, applying nothing: the
// version, or -1 after message 12897 (the line and the reason).
int defaultsCheckAscii(FILE *stream);
