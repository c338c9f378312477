// The daylight page: a light of the scene becomes the sun; place, date,
// time and the direction of north are solved so that the real sun stands
// where the light shines from.
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "calendar.h"
#include "geommat.h"
#include "lwscene.h"
#include "lwspages.h"
#include "qvmessage.h"
#include "sun.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// Greatest declination of the sun in degrees; beyond this latitude the sun never stands overhead.
constexpr float kTropic = 23.451162f;

// The controls that follow the light combo in the dialog's order.
const int kSunControls[] = {idcCity,  idcNorth,  idcLatitude,    idcLongitude,   idcTimeZone,
                            idcSaving, idcMonth, idcTime,        idcDay,         idcFirstHalf,
                            idcSecondHalf, idcRecalculate, idcMorning, idcAfternoon};

// The labels drawn red for each conflict.
struct ConflictLabels {
  CLwsDaylightPage::Conflict conflict;
  // 0 fills the slot of a conflict with a single label.
  int labels[2];
};
const ConflictLabels kConflictLabels[] = {
    {CLwsDaylightPage::conflictLatitude, {idcLatitudeLabel, 0}},
    {CLwsDaylightPage::conflictNorth, {idcNorthLabel, 0}},
    {CLwsDaylightPage::conflictDate, {idcDateLabel1, idcDateLabel2}},
};

// The locale's morning and afternoon designators ("AM", "PM" when it has none).
std::string designator(bool afternoon) {
  const char *text = nl_langinfo(afternoon ? PM_STR : AM_STR);
  return text && *text ? text : afternoon ? "PM" : "AM";
}

// Length of the shortest prefix that tells the two designators apart.
std::size_t distinguishingLength(const std::string &am, const std::string &pm) {
  // "AM" and "PM" differ at once, giving 1; designators with the same first letter need 2. For two
  // identical texts every match is ambiguous, and ParseTime refuses it.
  std::size_t n = 0;
  while (n < am.size() && n < pm.size() && std::tolower(static_cast<unsigned char>(am[n])) ==
                                               std::tolower(static_cast<unsigned char>(pm[n])))
    ++n;
  return n + 1;
}

// The text is the designator's beginning, over at least the distinguishing length.
bool matchesDesignator(const std::string &text, const std::string &designatorText, std::size_t length) {
  // Taking the longer length makes short and overlong texts fail alike: "p" matches "PM", "pmx"
  // does not.
  return strncasecmp(text.c_str(), designatorText.c_str(), std::max(text.size(), length)) == 0;
}

float wrap360(float degrees) {
  // fmod keeps the sign, so -30 stays -30 and becomes 330 here.
  degrees = std::fmod(degrees, 360.0f);
  return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

// 1 from 22 June to 21 December in local time, else 0. The sun has the same declination twice a
// year, and the half decides which date is meant.
int CLwsDaylightPage::HalfOfYear(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  const int month = local.tm_mon + 1, day = local.tm_mday;
  const bool fromJune22 = month > 6 || (month == 6 && day >= 22);
  const bool toDecember21 = month < 12 || day <= 21;
  return fromJune22 && toDecember21 ? 1 : 0;
}

CLwsDaylightPage::CLwsDaylightPage(LWScene &scene, HINSTANCE module, std::time_t today)
    : QvPropertyPage(331, module), half(HalfOfYear(today)), scene_(scene) {}

// Rounds to the nearest minute and stays within one day: 13.5 gives 1:30 PM, 0 gives 12:00 AM, and
// 24 is held at 11:59 PM.
std::string CLwsDaylightPage::FormatTime(float hours) {
  int minutes = static_cast<int>(hours * 60 + 0.5f);
  minutes = std::clamp(minutes, 0, 1439);
  const int h = minutes / 60, m = minutes % 60;
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, designator(h >= 12).c_str());
  return text;
}

// Accepts a designator after or before the time, or none for the 24-hour clock. The result is
// written only on success.
bool CLwsDaylightPage::ParseTime(const char *text, float *hours) {
  const std::string am = designator(false), pm = designator(true);
  const std::size_t length = distinguishingLength(am, pm);
  int h = 0, m = 0;
  char separator[16] = "", before[16] = "", after[16] = "";
  std::string designatorText;
  // "3:05 PM" fills four fields and "3 PM" two, with the designator landing in separator; "15"
  // fills one. A text that does not start with a number fills none and is tried again below with
  // the designator in front.
  int n = std::sscanf(text, "%d %15[^0-9 ]%d%15s", &h, separator, &m, after);
  if (n >= 3) {
    if (std::strcmp(separator, ":") != 0) return false;
    if (n == 4) designatorText = after;
  } else if (n == 2) {  // an hour and a designator: that hour sharp
    designatorText = separator;
    m = 0;
  } else if (n == 1) {
    char rest[2];
    // Something after a lone number that could not be read as a separator, such as the 3 in "15
    // 3", is refused.
    if (std::sscanf(text, "%*d %1s", rest) == 1) return false;
    m = 0;
  } else {
    n = std::sscanf(text, "%15[^0-9 ]%d %15[^0-9 ]%d", before, &h, separator, &m);
    // Three fields mean a separator with no minutes after it, as in "PM 3:".
    if (n < 2 || n == 3 || (n == 4 && std::strcmp(separator, ":") != 0)) return false;
    if (n == 2) m = 0;
    designatorText = before;
  }
  if (designatorText.empty()) {
    if (h < 0 || h > 23) return false;
  } else {
    const bool morning = matchesDesignator(designatorText, am, length);
    const bool evening = matchesDesignator(designatorText, pm, length);
    // Matching both designators or neither is refused. On the 12-hour clock 12 counts as 0, so 12
    // AM is 0 and 12 PM is 12.
    if (morning == evening || h < 1 || h > 12) return false;
    if (h == 12) h = 0;
    if (evening) h += 12;
  }
  // The stored hour carries an extra quarter of a minute that FormatTime's rounding drops again:
  // 3:05 PM gives 15.0875 and is shown as 3:05.
  if (m < 0 || m > 59) return false;
  *hours = h + (m + 0.25f) / 60;
  return true;
}

bool CLwsDaylightPage::OnInitDialog() {
  // The order matters: controls are written first, then the lists are filled, because OnCityChange
  // reads the city selection and OnRecalculate reads the fields back before solving.
  UpdateData(false);
  FillLights(scene_.sunLight);
  FillCities();
  QvControl &zones = Control(idcTimeZone);
  zones.items.clear();
  int nearest = 0;
  for (int i = 0; i < tzCount(); ++i) {
    zones.items.push_back(tzName(i) ? tzName(i) : "");
    // The nearest meridian wins, the earlier zone on a tie. A selected city replaces this choice
    // in OnCityChange.
    if (std::fabs(tzMeridian(i) - zoneMeridian) < std::fabs(tzMeridian(nearest) - zoneMeridian)) nearest = i;
  }
  zones.selection = nearest;
  zoneMeridian = tzMeridian(nearest);
  OnCityChange();
  OnRecalculate();
  return true;
}

void CLwsDaylightPage::FillCities() {
  cities.clear();
  cityListLoad(cities, nullptr);
  QvControl &combo = Control(idcCity);
  combo.items.clear();
  combo.selection = -1;
  const std::string start = cityName.IsEmpty() ? messageFormat("qvlws", 20030) : cityName.str();
  for (const cityRecord &city : cities) {
    // The first city whose name begins with the wanted text is selected; with no match the
    // selection stays -1 and the place remains as it was.
    if (combo.selection < 0 && city.name.compare(0, start.size(), start) == 0)
      combo.selection = static_cast<int>(combo.items.size());
    combo.items.push_back(city.name);
  }
  EnableControl(idcCity, !cities.empty());
}

void CLwsDaylightPage::FillLights(LWLight *select) {
  if (!Initialised()) return;
  struct Entry {
    std::string name;
    LWLight *light;
  };
  // Only distant lights and spots can become the sun. Each group is sorted by name, distant lights
  // first.
  std::vector<Entry> distant, spots;
  for (auto &item : scene_.items) {
    if (item->Kind() != LWItem::kindLight) continue;
    LWLight *light = static_cast<LWLight *>(item.get());
    if (light->lightType == 0) distant.push_back({light->UniqueName(), light});
    if (light->lightType == 2) spots.push_back({light->UniqueName(), light});
  }
  auto byName = [](const Entry &a, const Entry &b) { return a.name < b.name; };
  std::stable_sort(distant.begin(), distant.end(), byName);
  std::stable_sort(spots.begin(), spots.end(), byName);
  QvControl &combo = Control(idcSunLight);
  // The combo's rows and lightEntries_ must stay parallel; row 0 stands for no sun and holds null.
  combo.items.assign(1, messageFormat("qvlws", 20029));
  lightEntries_.assign(1, nullptr);
  combo.selection = 0;
  for (const auto *group : {&distant, &spots})
    for (const Entry &e : *group) {
      if (e.light == select) combo.selection = static_cast<int>(combo.items.size());
      combo.items.push_back(e.name);
      lightEntries_.push_back(e.light);
    }
  // Clearing sunLight makes OnLightChange see a change and compute the direction again even for
  // the same light. If none is selected it returns early, so the limit is reset here.
  sunLight = nullptr;
  latitudeLimit = 180;
  OnLightChange();
}

void CLwsDaylightPage::OnLightChange() {
  const int selected = Control(idcSunLight).selection;
  LWLight *light = selected >= 0 && selected < static_cast<int>(lightEntries_.size())
                       ? lightEntries_[static_cast<std::size_t>(selected)]
                       : nullptr;
  for (int id : kSunControls) EnableControl(id, light != nullptr);
  if (light == sunLight) return;
  sunLight = light;
  ComputeSunDirection();
  // The average distance depends on which light is the sun, so the general page, when there is
  // one, works it out again.
  if (general) general->ComputeAverageTargetDistance(light);
}

void CLwsDaylightPage::OnAxesChanged() {
  if (Initialised()) ComputeSunDirection();
}

void CLwsDaylightPage::ComputeSunDirection() {
  if (!sunLight) {
    latitudeLimit = 180;
    return;
  }
  mat4 world, axes, M;
  sunLight->WorldMatrix(&world);
  // The general page's current text goes before the stored option, so an axis change counts before
  // it is saved. A text that gives no matrix falls back to the identity.
  const std::string axisText = general ? general->GetAxisText() : scene_.m_options.axisText.str();
  if (!geomMat4FromAxes(axisText.c_str(), &axes, 1)) geomMat4Identity(&axes);
  geomMat4Mul(&M, &world, &axes);
  vec3 d;
  geomDirTransformXYZ(&d, 0, 0, 1, &M);
  // A vertical light has no azimuth, so 0 is used; shining down puts the sun at the zenith.
  if (std::fabs(d.x) < 1e-9f && std::fabs(d.y) < 1e-9f) {
    sunAzimuth = 0;
    sunAltitude = d.z <= 0 ? 90.0f : -90.0f;
  } else {
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // d is the way the light travels, so the sun stands opposite: d = (0, 1, -1) gives azimuth 0
    // and altitude 45.
    sunAzimuth = std::atan2(d.x, d.y) / kDegToRad;
    sunAltitude = std::asin(-d.z / length) / kDegToRad;
  }
  // At latitude L the sun climbs to at most 90 - |L| + kTropic degrees. Solved for L, an altitude
  // of 45 allows latitudes up to about 68.45.
  latitudeLimit = (90 - std::fabs(sunAltitude)) + kTropic;
  SetConflict(std::fabs(latitude) > latitudeLimit ? conflictLatitude : conflictNone);
}

void CLwsDaylightPage::SetConflict(Conflict c) {
  // A latitude the sun cannot reach stays the conflict shown.
  if (conflict == conflictLatitude && c != conflictNone && c != conflictLatitude) return;
  conflict = c;
}

// conflictNone has no row in the table, so without a conflict the answer is false for every label.
bool CLwsDaylightPage::LabelInConflict(int labelId) const {
  for (const ConflictLabels &row : kConflictLabels)
    if (row.conflict == conflict && (row.labels[0] == labelId || row.labels[1] == labelId)) return true;
  return false;
}

float CLwsDaylightPage::RelativeAzimuth() const {
  // The sun's azimuth as seen from the page's north, brought into (-180, 180]: 170 with north 350
  // gives -180, which becomes 180.
  float a = sunAzimuth - static_cast<float>(north);
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

// Editing north or the date only notes which value leads; solving waits for the recalculate
// button.
void CLwsDaylightPage::OnCommand(int controlId) {
  switch (controlId) {
    case idcSunLight: OnLightChange(); break;
    case idcCity: OnCityChange(); break;
    case idcTimeZone: OnTimeZoneChange(); break;
    case idcNorth: recalculation = fromNorth; break;
    case idcMonth:
    case idcDay:
    case idcMorning:
    case idcAfternoon: recalculation = fromDate; break;
    case idcRecalculate: OnRecalculate(); break;
    default: break;
  }
}

void CLwsDaylightPage::OnCityChange() {
  const int selected = Control(idcCity).selection;
  if (selected >= 0 && selected < static_cast<int>(cities.size())) {
    const cityRecord &city = cities[static_cast<std::size_t>(selected)];
    latitude = city.latitude;
    longitude = city.longitude;
    // The zone is looked up from the city's zone meridian and not its longitude, since the two can
    // differ.
    const int zone = tzFromLongitude(city.zoneMeridian);
    SetConflict(std::fabs(latitude) > latitudeLimit ? conflictLatitude : conflictNone);
    zoneMeridian = tzMeridian(zone);
    Control(idcTimeZone).selection = zone;
  }
  UpdateData(false);
}

void CLwsDaylightPage::OnTimeZoneChange() {
  const int selected = Control(idcTimeZone).selection;
  if (selected >= 0 && selected < tzCount()) zoneMeridian = tzMeridian(selected);
}

void CLwsDaylightPage::OnRecalculate() {
  // Invalid input stops here, so nothing is solved from it.
  if (!UpdateData(true)) return;
  switch (recalculation) {
    case fromLatitude: RecalcFromLatitude(); break;
    case fromDate: RecalcFromDate(); break;
    case fromNorth: RecalcFromNorth(); break;
  }
  UpdateData(false);
}

void CLwsDaylightPage::RecalcFromLatitude() {
  // Picks the day on which the sun climbs highest: 22 June (173) north of the tropics, 22 December
  // (356) south of them, and between them a day when the declination equals the latitude.
  // RecalcFromDate then has the widest range of altitudes to meet.
  if (latitude >= kTropic)
    dayOfYear = 173;
  else if (latitude <= -kTropic)
    dayOfYear = 356;
  else
    sunDayFromDeclination(static_cast<float>(latitude) * kDegToRad, half == 0, &dayOfYear);
  RecalcFromDate();
  recalculation = fromLatitude;
}

// Keeps the date and solves for the time at which the sun reaches the light's altitude, then turns
// north to make the azimuth fit. If that altitude is not reached, time and north stay as they
// were.
void CLwsDaylightPage::RecalcFromDate() {
  if (!sunLight) return;
  float t = solarTime, solarAzimuth = 0;
  if (!sunTimeFromAltitude(dayOfYear, sunAltitude * kDegToRad, static_cast<float>(latitude) * kDegToRad,
                           afternoon, &t, &solarAzimuth)) {
    SetConflict(conflictDate);
    return;
  }
  SetConflict(conflictNone);
  solarTime = t;
  // A light azimuth of 30 and a solar azimuth of 50 give -20, stored as 340.
  north = wrap360(sunAzimuth - solarAzimuth / kDegToRad);
  UpdateLocalTime();
}

// The reverse of RecalcFromDate: north stays, and both time and date are solved from the
// direction. They are taken over only on success.
void CLwsDaylightPage::RecalcFromNorth() {
  if (!sunLight) return;
  float t = 0;
  int day = 0;
  if (!sunDateFromDirection(RelativeAzimuth() * kDegToRad, sunAltitude * kDegToRad,
                            static_cast<float>(latitude) * kDegToRad, half == 0, &t, &day)) {
    SetConflict(conflictNorth);
    return;
  }
  SetConflict(conflictNone);
  solarTime = t;
  dayOfYear = day;
  UpdateLocalTime();
}

void CLwsDaylightPage::UpdateLocalTime() {
  const float t = sunLocalTime(solarTime, dayOfYear, zoneMeridian, static_cast<float>(longitude) * kDegToRad,
                               daylightSaving);
  // Rounds to a whole minute, which is what the time field can show.
  clockTime = std::floor(t * 60 + 0.5f) / 60;
}

void CLwsDaylightPage::DoDataExchange(QvDataExchange &dx) {
  // OnCommand changes recalculation on date and north edits. Restoring it on each way out keeps
  // the exchange itself from counting as such an edit.
  const Recalculation kept = recalculation;
  DDX_Check(dx, idcSaving, daylightSaving);
  DDX_Text(dx, idcLatitude, latitude);
  DDV_MinMaxDouble(dx, idcLatitude, latitude, -90, 90);
  DDX_Text(dx, idcLongitude, longitude);
  DDV_MinMaxDouble(dx, idcLongitude, longitude, -180, 180);
  DDX_Text(dx, idcNorth, north);
  DDV_MinMaxDouble(dx, idcNorth, north, 0, 360);
  DDX_Radio(dx, idcFirstHalf, 2, half);
  if (!dx.Saving()) {
    int month = 1, day = 1;
    calMonthDay(dayOfYear, &month, &day);
    DDX_Text(dx, idcMonth, month);
    DDX_Text(dx, idcDay, day);
    Control(idcTime).text = FormatTime(clockTime);
    afternoon = clockTime >= 12;
  } else if (!dx.Failed()) {
    int month = 1, day = 1;
    DDX_Text(dx, idcMonth, month);
    DDV_MinMaxDouble(dx, idcMonth, month, 1, 12);
    DDX_Text(dx, idcDay, day);
    // The length of the month is asked for only once the month has passed its own check.
    if (!dx.Failed()) DDV_MinMaxDouble(dx, idcDay, day, 1, calDaysInMonth(month));
    if (dx.Failed()) {
      recalculation = kept;
      return;
    }
    // The date of the other half of the year with the same declination.
    const int entered = calDayOfYear(month, day);
    int d = entered;
    // Mirrors the day about a solstice when it lies outside the chosen half. In the first half 200
    // becomes 146, while 350 would become -4 and so takes 361; in the second half 100 becomes 246
    // and 360 becomes 351.
    if (half == 0 && entered > 173 && entered < 356) {
      d = 346 - entered;
      if (d < 1) d = 711 - entered;
    } else if (half == 1 && entered < 173) {
      d = 346 - entered;
    } else if (half == 1 && entered > 356) {
      d = 711 - entered;
    }
    dayOfYear = d;
    float t;
    if (!ParseTime(Control(idcTime).text.c_str(), &t)) {
      dx.Fail(20028, idcTime);
      recalculation = kept;
      return;
    }
    clockTime = t;
    SetConflict(std::fabs(latitude) > latitudeLimit ? conflictLatitude : conflictNone);
  }
  // Exchanged last because, when showing, afternoon has just been set from clockTime.
  DDX_Radio(dx, idcMorning, 2, afternoon);
  recalculation = kept;
}

// Hands the page's values to the scene, with angles turned from degrees into radians. Invalid
// fields return false before the scene is touched; without a chosen light the scene is left with
// no sun.
bool CLwsDaylightPage::OnKillActive() {
  if (!UpdateData(true)) return false;
  if (!sunLight) {
    scene_.sunLight = nullptr;
    return true;
  }
  naturalLightSettings &s = scene_.natLight;
  s.north = static_cast<float>(north) * kDegToRad;
  s.latitude = static_cast<float>(latitude) * kDegToRad;
  s.longitude = static_cast<float>(longitude) * kDegToRad;
  s.day = static_cast<short>(dayOfYear);
  s.daylightSaving = static_cast<short>(daylightSaving);
  s.time = clockTime;
  s.zoneMeridian = zoneMeridian;
  s.altitude = sunAltitude * kDegToRad;
  s.azimuth = RelativeAzimuth() * kDegToRad;
  scene_.sunLight = sunLight;
  naturalLight computed;
  sunSkyCompute(&s, &computed);
  // The sun computed from place, date and time is compared with the light's own direction. From
  // 0.003 radians, about 0.17 degrees, the overrides are set, since the solved values then do not
  // reproduce the light.
  if (std::fabs(computed.azimuth - s.azimuth) >= 0.003f || std::fabs(computed.altitude - s.altitude) >= 0.003f) {
    s.positionOverride = 1;
    s.illuminanceOverride = 1;
  }
  return true;
}
