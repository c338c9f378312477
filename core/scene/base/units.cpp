/*
 * Converts lengths, areas, times and lighting quantities between stored values and the units the
 * user has chosen. The choice lives in three process-wide variables, which the conversions read at
 * each call, so a changed unit takes effect at once and earlier results are not updated. Names and
 * abbreviations go from a unit id through a table of message numbers to the message catalogue. The
 * functions with the sol prefix forward to the units ones and keep no state of their own.
 */
#include "units.h"

#include "qvmessage.h"

namespace {

// Holds message numbers, not texts, so each name is looked up in the catalogue when it is asked
// for.
struct UnitTexts {
  int nameMessage;
  int abbrevMessage;
};

// Indexed by unit id; minutes share the abbreviation message of meters.
const UnitTexts kTexts[] = {
    {12867, 12867}, {12868, 12880}, {12869, 12881}, {12870, 12882}, {12871, 12883},
    {12872, 12884}, {12873, 12885}, {12874, 12886}, {12875, 12887}, {12876, 12882},
    {12877, 12888}, {12878, 12889}, {12879, 12890},
};

struct LengthFactor {
  int id;
  float fromMeters;
  float toMeters;
};

// Both directions are stored as separately rounded constants, so a round trip is close but not
// exact: 39.3701 * 0.0254 is about 1.0000005. Meters have no row, because the fallback factor of 1
// already fits them.
const LengthFactor kLengthFactors[] = {
    {UNIT_MILLIMETRES, 1000.0f, 0.001f}, {UNIT_CENTIMETRES, 100.0f, 0.01f},
    {UNIT_KILOMETRES, 0.001f, 1000.0f},  {UNIT_INCHES, 39.3701f, 0.0254f},
    {UNIT_FEET, 3.28084f, 0.3048f},      {UNIT_MILES, 0.0006214f, 1609.34f},
};

// Multiplied together these two give very nearly 1, so a value shown per square foot and converted
// back returns almost unchanged.
constexpr double kPerSquareFoot = 0.09290313;
constexpr double kPerSquareMeter = 10.7639;

// The setters check nothing. An id that is not a length unit makes the length factor 1, and one
// that is not a time unit does the same for time.
int16_t lengthUnit = UNIT_METERS;
int16_t lightUnit = UNIT_INTERNATIONAL;
int16_t timeUnit = UNIT_SECONDS;

const char *text(int message) { return messageFormat("qvmsg", message); }

// Ids index the table directly, so its rows must stay in the order of the unit enum. The bound
// comes from the array size: ids 0 to 12 have a row, and others give null.
const UnitTexts *textsOf(int id) {
  if (id < 0 || id >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return nullptr;
  return &kTexts[id];
}

// Any light id other than UNIT_AMERICAN therefore leaves lighting values unchanged.
bool american() { return lightUnit == UNIT_AMERICAN; }

}  // namespace

int16_t unitsGetLength(void) { return lengthUnit; }
void unitsSetLength(int16_t id) { lengthUnit = id; }
int16_t unitsGetLight(void) { return lightUnit; }
void unitsSetLight(int16_t id) { lightUnit = id; }
int16_t unitsGetTime(void) { return timeUnit; }
void unitsSetTime(int16_t id) { timeUnit = id; }

const char *unitsLengthName(int id) {
  const UnitTexts *t = textsOf(id);
  return t ? text(t->nameMessage) : "";
}

const char *unitsLengthAbbrev(int id) {
  const UnitTexts *t = textsOf(id);
  return t ? text(t->abbrevMessage) : "";
}

// All unit kinds share one numbering, so the length lookup serves time units as well.
const char *unitsTimeName(int id) { return unitsLengthName(id); }
const char *unitsTimeAbbrev(int id) { return unitsLengthAbbrev(id); }

float unitsLengthFactor(int direction, int id) {
  for (const LengthFactor &f : kLengthFactors)
    if (f.id == id) return direction ? f.fromMeters : f.toMeters;
  return 1.0f;
}

float unitsCurrentLengthFactor(int direction) { return unitsLengthFactor(direction, lengthUnit); }

double unitsLengthToMeters(double x) { return x * double(unitsCurrentLengthFactor(0)); }
double unitsLengthFromMeters(double x) { return x * double(unitsCurrentLengthFactor(1)); }

double unitsAreaToSquareMeters(double x) {
  // Widening the factor first keeps both multiplications in double precision. With feet, 10 square
  // feet become 10 * 0.3048 * 0.3048, about 0.929 square meters.
  double f = unitsCurrentLengthFactor(0);
  return x * f * f;
}

double unitsAreaFromSquareMeters(double x) {
  double f = unitsCurrentLengthFactor(1);
  return x * f * f;
}

// With hours, 7200 seconds times the nonzero-direction factor give about 2, and 2 hours times 3600
// give 7200 back.
float unitsTimeFactor(int direction) {
  switch (timeUnit) {
    case UNIT_SECONDS: return 1.0f;
    case UNIT_MINUTES: return direction ? 0.016666668f : 60.0f;
    case UNIT_HOURS: return direction ? 0.00027777778f : 3600.0f;
    default: return 1.0f;
  }
}

const char *unitsLuminanceName(void) { return text(american() ? 12891 : 12892); }
const char *unitsIlluminanceName(void) { return text(american() ? 12893 : 12894); }
double unitsToDisplayLuminance(double x) { return american() ? x * kPerSquareFoot : x; }
double unitsToDisplayIlluminance(double x) { return american() ? x * kPerSquareFoot : x; }
double unitsFromDisplayLuminance(double x) { return american() ? x * kPerSquareMeter : x; }
double unitsFromDisplayIlluminance(double x) { return american() ? x * kPerSquareMeter : x; }
const char *unitsExtraName1(void) { return text(12895); }
const char *unitsExtraName2(void) { return text(12896); }
double unitsIdentity(double x) { return x; }

int16_t solGetUnitsLength(void) { return unitsGetLength(); }
void solSetUnitsLength(int16_t id) { unitsSetLength(id); }
const char *solUnitsLengthName(int id) { return unitsLengthName(id); }
const char *solUnitsLengthAbbrev(int id) { return unitsLengthAbbrev(id); }
float solUnitsLengthFactor(int direction, int id) { return unitsLengthFactor(direction, id); }
int16_t solGetUnitsLight(void) { return unitsGetLight(); }
void solSetUnitsLight(int16_t id) { unitsSetLight(id); }
int16_t solGetUnitsTime(void) { return unitsGetTime(); }
void solSetUnitsTime(int16_t id) { unitsSetTime(id); }
const char *solUnitsTimeName(int id) { return unitsTimeName(id); }
const char *solUnitsTimeAbbrev(int id) { return unitsTimeAbbrev(id); }
float solUnitsTimeFactor(int direction) { return unitsTimeFactor(direction); }
