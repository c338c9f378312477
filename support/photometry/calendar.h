// Calendar (365-day years), clock times and the built-in time zones that the
// daylight settings are filled from. Names are catalogue texts.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

QV_API const char *calMonthName(int month);    // 1..12, else null
QV_API const char *calMonthAbbrev(int month);  // 1..12, else null
QV_API int calDaysInMonth(int month);          // 0 outside 1..12
// Day of the year 1..365, or 0 for an invalid month or day.
QV_API int calDayOfYear(int month, int day);
// Month and day of a day of the year 1..365; 0 with the outputs untouched otherwise.
QV_API int calMonthDay(int dayOfYear, int *month, int *day);

// Decimal hours of a clock reading (12- or 24-hour), kept below 24.
QV_API float timeFromClock(int twelveHour, int hour, int minute, int pm);
// The clock reading of decimal hours, rounded to the minute.
QV_API void timeToClock(int twelveHour, float hours, int *hour, int *minute, int *pm);

QV_API int tzCount(void);                     // number of zones
QV_API const char *tzName(int zone);          // null outside 0..tzCount() - 1
QV_API float tzMeridian(int zone);            // radians, west positive
QV_API int tzGetFlag(int zone);
// The zone whose offset is nearest to a longitude (radians, west positive).
QV_API int tzFromLongitude(float longitude);
// 1 when the zone's longitude range (degrees, west positive) holds the longitude.
QV_API int tzContainsLongitude(int zone, float longitude);

QV_EXTERN_C_END
