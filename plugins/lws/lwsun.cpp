/*
 * Solves the sun's position backwards with spherical trigonometry and loads the city records. A
 * direction becomes a declination in sunDateFromDirection, which hands it to
 * sunTimeFromDeclination; that takes the day from sunDayFromDeclination and then solves the hour.
 * sunTimeFromAltitude starts from a known day instead, and sunLocalTime turns a solar time into a
 * clock time. The solvers share no state and write their outputs only after their checks have
 * passed.
 */
#include "lwsun.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "calendar.h"
#include "fileio.h"
#include "geompi.h"
#include "qvmessage.h"

namespace {

using qvgeom::kPi;
constexpr double kAmplitude = 0.4093;  // the declination's amplitude
// The float nearest to a right angle has a cosine of about -4e-8, so this bound catches a latitude
// at the pole, where dividing by cos(latitude) would be meaningless.
constexpr double kPoleTolerance = 1e-7;
constexpr std::size_t kNameField = 99;  // bytes of a city name
constexpr int kLinePiece = 256;         // lines are read in pieces of 255 characters

// The text cut to at most `field` bytes at a character boundary.
std::string cutToField(const std::string &text, std::size_t field) {
  if (text.size() <= field) return text;
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = std::mbrlen(text.data() + at, text.size() - at, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // A null, invalid or incomplete sequence counts as one byte with a fresh state, so the loop
      // still advances.
      state = std::mbstate_t{};
      n = 1;
    }
    if (at + n > field) break;
    at += n;
  }
  return text.substr(0, at);
}

// The folder of the city list: KIV_HOME, else the running program's folder.
std::string cityListFolder() {
  if (const char *home = std::getenv("KIV_HOME")) return home;
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

cityRecord parseCityLine(const char *line) {
  cityRecord record;
  float offset;
  int zone;
  char words[5][30];
  const int fields = std::sscanf(line, "%f%f%f%d%29s%29s%29s%29s%29s", &record.latitude,
                                 &record.longitude, &offset, &zone, words[0], words[1], words[2],
                                 words[3], words[4]);
  if (fields >= 5) {
    // Hours with east positive become radians with west positive, 15 degrees an hour: -5 gives
    // 1.309, which is 75 degrees west.
    record.zoneMeridian = static_cast<float>(-offset * 0.2617994);
    record.zoneNumber = zone < 1 ? 0 : zone - 1;
  }
  // The field count is tested first because a short line leaves the offset unset. A rejected line
  // still yields a record, so each piece read gives one entry.
  if (fields < 5 || offset < -12 || offset > 12 ||
      tzFromLongitude(record.zoneMeridian) + record.zoneNumber >= tzCount()) {
    cityRecord invalid;
    invalid.name = messageFormat("qvlws", 20027);
    return invalid;
  }
  std::string name = words[0];
  for (int i = 1; i < fields - 4; ++i) name += std::string(" ") + words[i];
  record.name = cutToField(name, kNameField);
  return record;
}

}  // namespace

int sunDayFromDeclination(float declination, int half, int *day) {
  if (std::fabs(declination) > kAmplitude) return 0;
  // Inverts declination = amplitude * sin(2 pi (day - 81) / 368). The arcsine spans -92 to 92
  // days, so d runs from -11 to 173 and the other half of the year mirrors it as 346 - d:
  // declination 0 gives day 81 or 265. A day below 1 wraps, -11 to 354.
  int d = static_cast<int>(std::floor(std::asin(declination / kAmplitude) * 368 / (2 * kPi) + 0.5)) + 81;
  if (!half) d = 346 - d;
  if (d < 1) d += 365;
  *day = d;
  return 1;
}

int sunTimeFromDeclination(float declination, float azimuth, float altitude, float latitude, int half,
                           float *solarTime, int *day) {
  int d;
  if (!sunDayFromDeclination(declination, half, &d)) return 0;
  double u;
  if (std::cos(latitude) >= kPoleTolerance) {
    const double c = (std::sin(latitude) * std::sin(declination) - std::sin(altitude)) /
                     (std::cos(declination) * std::cos(latitude));
    if (std::fabs(c) > 1) return 0;
    // H is counted from midnight, so noon is pi. The sign of the azimuth's sine picks the half of
    // the day: H = pi/3 is 4 h in the morning, or u = -1/3 + 2 and 20 h in the afternoon.
    double H = std::acos(c);
    if (std::sin(azimuth) >= 0) H = -H;
    u = H / kPi;
    if (u < 0) u += 2;
  } else {
    // At a pole the altitude does not depend on the hour, so the azimuth alone gives it; the
    // result stays within the day for azimuths from -pi to pi.
    const double a = azimuth / kPi;
    if (latitude > 0)
      u = a + 1;
    else
      u = a <= 0 ? -a : 2 - a;
    if (u >= 2) u -= 2;
  }
  *solarTime = static_cast<float>(12 * u);
  *day = d;
  return 1;
}

int sunDateFromDirection(float azimuth, float altitude, float latitude, int half, float *solarTime,
                         int *day) {
  const double declination = std::asin(std::sin(altitude) * std::sin(latitude) -
                                       std::cos(azimuth) * std::cos(altitude) * std::cos(latitude));
  return sunTimeFromDeclination(static_cast<float>(declination), azimuth, altitude, latitude, half,
                                solarTime, day);
}

int sunTimeFromAltitude(int day, float altitude, float latitude, int afternoon, float *solarTime,
                        float *azimuth) {
  const double declination = kAmplitude * std::sin(2 * kPi * (day - 81) / 368);
  // The incoming solar time is the answer at a pole, so callers must set it before the call.
  double H = *solarTime * kPi / 12;
  double t = *solarTime;
  if (std::cos(latitude) > kPoleTolerance) {
    const double c = (std::sin(latitude) * std::sin(declination) - std::sin(altitude)) /
                     (std::cos(latitude) * std::cos(declination));
    if (std::fabs(c) > 1) return 0;
    H = std::acos(c);
    if (afternoon) H = 2 * kPi - H;
    t = H * 12 / kPi;
  }
  *solarTime = static_cast<float>(t);
  *azimuth = static_cast<float>(std::atan2(-std::sin(H) * std::cos(declination),
                                           -std::cos(latitude) * std::sin(declination) -
                                               std::cos(H) * std::sin(latitude) * std::cos(declination)));
  return 1;
}

float sunLocalTime(float solarTime, int day, float zoneMeridian, float longitude, int saving) {
  const double equation = 0.17 * std::sin(4 * kPi * (day - 80) / 373) - 0.129 * std::sin(2 * kPi * (day - 8) / 355);
  // With west positive, a place 15 degrees west of its zone meridian gets one hour added.
  double local = solarTime - equation - (zoneMeridian - longitude) * 12 / kPi;
  if (saving) local += 1;
  local = std::fmod(local, 24.0);
  if (local < 0) local += 24;
  // A tiny negative value plus 24 can round to exactly 24, which has to become 0.
  if (local >= 24) local = 0;
  return static_cast<float>(local);
}

int cityListLoad(std::vector<cityRecord> &list, const char *name) {
  const std::string fileName = name ? name : messageFormat("qvlws", 20026);
  const std::string folder = cityListFolder();
  const std::string path = folder.empty() ? fileName : folder + "/" + fileName;
  FILE *file = fileOpen(path.c_str(), "r");
  if (!file) return 0;
  char line[kLinePiece];
  int lines = 0;
  while (fileReadLine(line, sizeof line, file)) ++lines;
  if (lines == 0) {
    fileClose(file);
    return 0;
  }
  std::rewind(file);
  // Records gather here first, so running out of memory while reading leaves the caller's list
  // untouched.
  std::vector<cityRecord> records;
  try {
    records.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines && fileReadLine(line, sizeof line, file); ++i)
      records.push_back(parseCityLine(line));
    list.insert(list.end(), records.begin(), records.end());
  } catch (const std::bad_alloc &) {
    fileClose(file);
    return 0;
  }
  fileClose(file);
  return 1;
}
