// Calendar, clock times and time zones.
#include "calendar.h"

#include <cmath>

#include "geompi.h"
#include "qvmessage.h"

namespace {

// The two message numbers refer to texts in the "qvmsg" catalogue.
struct Month {
  int nameMessage;
  int abbrevMessage;
  int days;
  int before;  // days of the year before the month
};

// Indexed by month - 1. The last column is the running sum of the days, so March has 31 + 28 = 59;
// a changed length has to be carried into all later rows.
const Month kMonths[12] = {
    {20256, 20257, 31, 0},   {20258, 20259, 28, 31},  {20260, 20261, 31, 59},
    {20262, 20263, 30, 90},  {20264, 20336, 31, 120}, {20265, 20266, 30, 151},
    {20267, 20268, 31, 181}, {20269, 20270, 31, 212}, {20271, 20272, 30, 243},
    {20273, 20274, 31, 273}, {20275, 20276, 30, 304}, {20277, 20278, 31, 334},
};

struct TimeZone {
  int nameMessage;  // 0 ends the table
  float offset;     // hours west of Greenwich
  float from, to;   // longitude range, degrees west positive
  int flag;
};

// A row's index is the zone number callers use, so inserting or reordering rows changes what
// existing numbers mean. Where from is greater than to, as in 135 to -165, the range crosses the
// 180 degree line.
const TimeZone kZones[] = {
    {20310, 3.5f, 30, 90, 0},      {20311, 4, 30, 90, 0},        {20312, 5, 45, 105, 0},
    {20313, 6, 60, 120, 0},        {20314, 7, 75, 135, 0},       {20315, 8, 90, 150, 0},
    {20316, 9, 105, 180, 0},       {20317, 10, 120, 180, 0},     {20318, 11, 135, -165, 0},
    {20319, -12, 150, -150, 0},    {20289, -11, 175, -135, 0},   {20320, -10, 180, -120, 0},
    {20321, -9.5f, -165, -105, 0}, {20322, -9, -165, -105, 0},   {20323, -8, -150, -60, 0},
    {20324, -8, -150, -60, 1},     {20325, -7.5f, -135, -75, 0}, {20326, -7, -135, -60, 0},
    {20327, -6.5f, -120, -60, 0},  {20298, -6, -120, -60, 0},    {20328, -5.5f, -105, -45, 0},
    {20300, -5, -105, -45, 0},     {20301, -4, -90, -30, 0},     {20329, -3, -75, -15, 0},
    {20330, -2, -60, 0, 0},        {20331, -2, -60, 0, 1},       {20332, -1, -45, 15, 0},
    {20333, 0, -30, 30, 0},        {20334, 1, -15, 45, 0},       {20308, 2, 0, 60, 0},
    {20335, 3, 0, 90, 0},          {0, 0, 0, 0, 0},
};

using qvgeom::kPi;

bool validMonth(int month) { return month >= 1 && month <= 12; }

bool validZone(int zone) { return zone >= 0 && zone < tzCount(); }

}  // namespace

// The text lies in the slot that messageFormat shares across the process, so a caller must copy it
// before asking for another name.
const char *calMonthName(int month) {
  return validMonth(month) ? messageFormat("qvmsg", kMonths[month - 1].nameMessage) : nullptr;
}

const char *calMonthAbbrev(int month) {
  return validMonth(month) ? messageFormat("qvmsg", kMonths[month - 1].abbrevMessage) : nullptr;
}

int calDaysInMonth(int month) { return validMonth(month) ? kMonths[month - 1].days : 0; }

int calDayOfYear(int month, int day) {
  // The month is tested first because it guards the table index in the day test.
  if (!validMonth(month) || day < 1 || day > kMonths[month - 1].days) return 0;
  return day + kMonths[month - 1].before;
}

int calMonthDay(int dayOfYear, int *month, int *day) {
  if (dayOfYear < 1 || dayOfYear > 365) return 0;
  // Steps on while the month ends before the day. Day 60: January ends at 31, February at 59,
  // March at 90, so m stops at 2 and the result is month 3, day 60 - 59 = 1.
  int m = 0;
  while (m < 11 && kMonths[m].before + kMonths[m].days < dayOfYear) ++m;
  if (month) *month = m + 1;
  if (day) *day = dayOfYear - kMonths[m].before;
  return 1;
}

float timeFromClock(int twelveHour, int hour, int minute, int pm) {
  // The remainder turns hour 12 into 0, so 12 am gives 0 and 12 pm gives 12; in 24-hour form 24
  // becomes 0.
  double hours = twelveHour ? hour % 12 + (pm ? 12 : 0) : hour % 24;
  hours += minute * 0.016666666666666666;
  // Minutes of 60 or more can pass midnight: 23 hours 90 minutes is 24.5 and becomes 0.5.
  if (hours >= 24.0) hours -= 24.0;
  return float(hours);
}

void timeToClock(int twelveHour, float hours, int *hour, int *minute, int *pm) {
  // Rounds to whole minutes before splitting, so 9.999 gives 10:00 and not 9:60, and 23.999 wraps
  // to 0:00.
  long m = long(std::floor(double(hours) * 60.0 + 0.5)) % 1440;
  // The remainder of a negative number is negative: -1.0 hours gives -60, then 1380, which is
  // 23:00.
  if (m < 0) m += 1440;
  int h = int(m / 60);
  int afternoon = 0;
  // Noon comes out as hour 0 with pm set, not as 12; timeFromClock reads that back as 12.
  if (twelveHour && h >= 12) {
    afternoon = 1;
    h -= 12;
  }
  if (hour) *hour = h;
  if (minute) *minute = int(m % 60);
  if (pm) *pm = afternoon;
}

int tzCount(void) {
  int count = 0;
  while (kZones[count].nameMessage != 0) ++count;
  return count;
}

const char *tzName(int zone) {
  return validZone(zone) ? messageFormat("qvmsg", kZones[zone].nameMessage) : nullptr;
}

// One hour is pi / 12 radians, so an offset of 5 gives about 1.309. An invalid zone gives 0, the
// same as the zone at offset 0.
float tzMeridian(int zone) { return validZone(zone) ? float(kZones[zone].offset * kPi / 12.0) : 0.0f; }

int tzGetFlag(int zone) { return validZone(zone) ? kZones[zone].flag : 0; }

int tzFromLongitude(float longitude) {
  const double hours = longitude * 12.0 / kPi;
  int best = 0;
  // The strict comparison keeps the first of equally near zones, so a flagged row that repeats the
  // offset of the row before it is not chosen.
  for (int k = 1; k < tzCount(); ++k)
    if (std::fabs(kZones[k].offset - hours) < std::fabs(kZones[best].offset - hours)) best = k;
  return best;
}

int tzContainsLongitude(int zone, float longitude) {
  if (!validZone(zone)) return 0;
  const TimeZone &z = kZones[zone];
  if (z.from < z.to) return z.from < longitude && longitude < z.to;
  // For a range across 180 degrees the negative side is moved up by 360: 135 to -165 becomes 135
  // to 195, so -170 counts as 190 and lies inside. The limits themselves are outside, as in the
  // plain case.
  if (longitude < 0.0f) longitude += 360.0f;
  return z.from < longitude && longitude < z.to + 360.0f;
}
