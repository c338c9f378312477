/*
 * Computes where the sun stands and how strongly it shines directly. Clock time becomes solar
 * time, which gives altitude and azimuth unless the input overrides them; the altitude in use then
 * drives the illuminance, unless that is overridden too.
 */
#include "rdsun.h"

#include <algorithm>
#include <cmath>

#include "geompi.h"

namespace rd {

namespace {

using qvgeom::kPi;

// Longitudes and meridians at or beyond a half turn count as -pi.
double meridian(float angle) { return std::fabs(angle) >= kPi ? -kPi : angle; }

}  // namespace

SunState computeSun(const DaylightInput &in) {
  const double day = std::clamp(in.day, 1, 365);
  const double latitude = std::clamp<double>(in.latitude, -kPi / 2, kPi / 2);
  // A half turn is 12 hours. With west positive, a zone meridian of 75 degrees and a site at 80
  // give -5 degrees, or 20 minutes behind the clock.
  const double zoneShift = (meridian(in.zoneMeridian) - meridian(in.longitude)) * 12.0 / kPi;
  const float cover = std::clamp(in.skyCover, 0.0f, 1.0f);

  const double equation = 0.17 * std::sin(4 * kPi * (day - 80) / 373) -
                          0.129 * std::sin(2 * kPi * (day - 8) / 355);
  const double solarTime = in.time - (in.daylightSaving ? 1.0 : 0.0) + equation + zoneShift;
  const double declination = 0.4093 * std::sin(2 * kPi * (day - 81) / 368);
  const double sinLat = std::sin(latitude), cosLat = std::cos(latitude);
  const double sinDec = std::sin(declination), cosDec = std::cos(declination);

  double altitude = in.altitude, azimuth = in.azimuth;
  if (!in.positionOverride) {
    // Solar noon, 12, gives an hour angle of pi, whose cosine of -1 puts the sun at its highest.
    const double hour = kPi * solarTime / 12.0;
    altitude = std::asin(sinLat * sinDec - cosLat * cosDec * std::cos(hour));
    azimuth = std::atan2(-cosDec * std::sin(hour), -(cosLat * sinDec + sinLat * cosDec * std::cos(hour)));
  }
  SunState sun;
  const double cosAlt = std::cos(altitude);
  sun.direction[0] = float(-cosAlt * std::sin(azimuth + in.north));
  sun.direction[1] = float(-cosAlt * std::cos(azimuth + in.north));
  sun.direction[2] = float(std::sin(altitude));

  double direct = in.directNormal;
  if (!in.illuminanceOverride) {
    direct = 0.0;
    const bool overcast = cover > 0.75f;
    // A sun at or below the horizon gives no direct light, which also keeps the sine in the
    // divisor below from being zero.
    if (altitude > 0.0 && !overcast) {
      const double extinction = cover < 0.35f ? 0.21 : 0.8;
      direct = 127500.0 * (1 + 0.034 * std::cos(2 * kPi * (day - 2) / 365)) *
               std::exp(-extinction / std::fabs(std::sin(altitude)));
    }
  }
  sun.directNormalIlluminance = float(direct);
  return sun;
}

}  // namespace rd
