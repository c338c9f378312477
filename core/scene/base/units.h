// Units: the user's length, lighting and time units (process-wide), the
// conversions from the stored SI values, and the units' names.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Unit identifiers, one numbering for every kind.
enum {
  UNIT_NONE = 0,
  UNIT_MILLIMETRES = 1,
  UNIT_CENTIMETRES = 2,
  UNIT_METERS = 3,
  UNIT_FEET = 4,
  UNIT_INCHES = 5,
  UNIT_INTERNATIONAL = 6,
  UNIT_AMERICAN = 7,
  UNIT_SECONDS = 8,
  UNIT_MINUTES = 9,
  UNIT_HOURS = 10,
  UNIT_KILOMETRES = 11,
  UNIT_MILES = 12,
};

// Current units (meters, International, seconds at load); setters store any value.
QV_API int16_t unitsGetLength(void);
QV_API void unitsSetLength(int16_t id);
QV_API int16_t unitsGetLight(void);
QV_API void unitsSetLight(int16_t id);
QV_API int16_t unitsGetTime(void);
QV_API void unitsSetTime(int16_t id);

// Name and abbreviation of a unit (catalogue texts, overwritten by the next call).
QV_API const char *unitsLengthName(int id);
QV_API const char *unitsLengthAbbrev(int id);
QV_API const char *unitsTimeName(int id);
QV_API const char *unitsTimeAbbrev(int id);

// Nonzero direction: meters to the unit; zero: the unit to meters. 1 for other ids.
QV_API float unitsLengthFactor(int direction, int id);
QV_API float unitsCurrentLengthFactor(int direction);
QV_API double unitsLengthToMeters(double x);
QV_API double unitsLengthFromMeters(double x);
QV_API double unitsAreaToSquareMeters(double x);
QV_API double unitsAreaFromSquareMeters(double x);
// Nonzero direction: seconds to the current time unit; zero: back.
QV_API float unitsTimeFactor(int direction);

// Lighting quantities: per square foot with American units, else unchanged.
QV_API const char *unitsLuminanceName(void);
QV_API const char *unitsIlluminanceName(void);
QV_API double unitsToDisplayLuminance(double x);
QV_API double unitsToDisplayIlluminance(double x);
QV_API double unitsFromDisplayLuminance(double x);
QV_API double unitsFromDisplayIlluminance(double x);
QV_API const char *unitsExtraName1(void);
QV_API const char *unitsExtraName2(void);
// The conversion of quantities that need none.
QV_API double unitsIdentity(double x);

// The same under the solution interface's names.
QV_API int16_t solGetUnitsLength(void);
QV_API void solSetUnitsLength(int16_t id);
QV_API const char *solUnitsLengthName(int id);
QV_API const char *solUnitsLengthAbbrev(int id);
QV_API float solUnitsLengthFactor(int direction, int id);
QV_API int16_t solGetUnitsLight(void);
QV_API void solSetUnitsLight(int16_t id);
QV_API int16_t solGetUnitsTime(void);
QV_API void solSetUnitsTime(int16_t id);
QV_API const char *solUnitsTimeName(int id);
QV_API const char *solUnitsTimeAbbrev(int id);
QV_API float solUnitsTimeFactor(int direction);

QV_EXTERN_C_END
