// Solar position and daylight illuminances.
#include "sun.h"

#include <algorithm>
#include <cmath>

#include "calendar.h"
#include "geompi.h"
#include "qvcolor.h"
#include "skyinternal.h"

namespace {

using qvgeom::kPi;

// Zenith luminance ratio R by solar altitude, every 5 degrees from 0 to 90,
// with one more copy of the last value for the step above 90.
const float kClearRatio[] = {0.452f, 0.44f,  0.435f, 0.436f, 0.446f, 0.464f, 0.491f,
                             0.530f, 0.581f, 0.648f, 0.734f, 0.844f, 0.985f, 1.165f,
                             1.398f, 1.698f, 2.086f, 2.591f, 3.248f, 3.248f};
// Entry k belongs to 5 * k degrees, as in the table above, and both need 20 entries because
// ratio() reads entry k + 1 with k up to 18.
const float kPartlyCloudyRatio[] = {0.632f, 0.636f, 0.644f, 0.656f, 0.672f, 0.694f, 0.723f,
                                    0.758f, 0.802f, 0.854f, 0.916f, 0.990f, 1.076f, 1.178f,
                                    1.296f, 1.434f, 1.595f, 1.782f, 2.002f, 2.002f};

double ratio(const float *table, double altitude) {
  // Linear interpolation in 5 degree steps: 42 degrees gives 8.4 steps, so the clear table yields
  // 0.581 + 0.4 * (0.648 - 0.581) = 0.608.
  double steps = std::clamp(altitude, 0.0, kPi / 2) / (5.0 * kPi / 180.0);
  int k = std::min(int(steps), 18);
  return table[k] + (table[k + 1] - table[k]) * (steps - k);
}

// Longitudes and meridians at or beyond a half turn are used as -pi.
double meridian(float angle) { return std::fabs(angle) >= kPi ? -kPi : angle; }

void normalizedColor(color *out, const color *in) {
  float luminance = colorMagnitude(in);
  // A nearly black colour has no usable tint and would divide by almost zero, so white takes its
  // place.
  if (luminance >= 0.0001f) {
    colorDivide(out, in, luminance);
  } else {
    const float white[3] = {1, 1, 1};
    colorSetRgb(out, white);
  }
}

}  // namespace

void naturalLightDefaults(naturalLightSettings *s) {
  *s = naturalLightSettings{};
  // Angles are in radians, with longitudes positive to the west: 41 degrees latitude, 74 degrees
  // longitude and a zone meridian of 75 degrees.
  s->latitude = 0.7155850f;
  s->longitude = 1.2915436f;
  s->zoneMeridian = 1.3089969f;
  s->day = short(calDayOfYear(6, 21));
  s->daylightSaving = 1;
  s->time = 10.0f;
  const float sun[3] = {1.0f, 0.95f, 0.9f}, sky[3] = {0.95f, 0.95f, 1.0f};
  colorSetRgb(&s->sunColor, sun);
  colorSetRgb(&s->skyColor, sky);
}

void sunSkyCompute(const naturalLightSettings *s, naturalLight *out) {
  // The limits apply to the local copies used in the calculation; out->settings receives the
  // caller's values unchanged.
  const double day = std::clamp<int>(s->day, 1, 365);
  const double latitude = std::clamp<double>(s->latitude, -kPi / 2, kPi / 2);
  const double longitude = meridian(s->longitude), zone = meridian(s->zoneMeridian);
  // Compared in single precision, so that a cover of 0.35f is partly cloudy.
  const float cover = std::clamp(s->skyCover, 0.0f, 1.0f);
  const double saving = s->daylightSaving ? 1.0 : 0.0;
  // Hours by which the sun runs ahead of zone time, 15 degrees to the hour. Longitude 74 with
  // meridian 75 gives 1 / 15 hour, or 4 minutes.
  const double zoneShift = (zone - longitude) * 12.0 / kPi;

  const double equation = 0.17 * std::sin(4 * kPi * (day - 80) / 373) -
                          0.129 * std::sin(2 * kPi * (day - 8) / 355);
  // For day 172, 10:00 with daylight saving and a shift of 0.067, this is 10 - 1 - 0.023 + 0.067,
  // about 9.04.
  const double solarTime = s->time - saving + equation + zoneShift;
  const double declination = 0.4093 * std::sin(2 * kPi * (day - 81) / 368);
  const double sinLat = std::sin(latitude), cosLat = std::cos(latitude);
  const double sinDec = std::sin(declination), cosDec = std::cos(declination);

  double altitude = s->altitude, azimuth = s->azimuth;
  if (!s->positionOverride) {
    const double hour = kPi * solarTime / 12.0;
    // The hour angle counts from midnight, so its cosine is -1 at noon and the minus sign puts the
    // highest sun there.
    altitude = std::asin(sinLat * sinDec - cosLat * cosDec * std::cos(hour));
    // Azimuth is 0 toward -y before the north rotation and negative in the morning, which
    // sunDirection turns into positive x.
    azimuth = std::atan2(-cosDec * std::sin(hour), -(cosLat * sinDec + sinLat * cosDec * std::cos(hour)));
  }
  const double sinAlt = std::sin(altitude), cosAlt = std::cos(altitude);

  out->settings = *s;
  out->altitude = float(altitude);
  out->azimuth = float(azimuth);
  out->zenithAngle = float(kPi / 2 - altitude);
  // The north rotation enters the direction vector but not out->azimuth. Code that compares
  // azimuths must therefore use unrotated ones.
  out->sunDirection = {float(-cosAlt * std::sin(azimuth + s->north)),
                       float(-cosAlt * std::cos(azimuth + s->north)), float(sinAlt)};
  const int sky = cover < 0.35f ? SKY_CLEAR : (cover <= 0.75f ? SKY_PARTLY_CLOUDY : SKY_OVERCAST);
  out->skyClass = sky;

  double direct = s->directNormalIlluminance;
  if (!s->illuminanceOverride) {
    direct = 0.0;
    if (altitude > 0.0 && sky != SKY_OVERCAST) {
      const double extinction = sky == SKY_CLEAR ? 0.21 : 0.8;
      direct = 127500.0 * (1 + 0.034 * std::cos(2 * kPi * (day - 2) / 365)) *
               std::exp(-extinction / std::fabs(sinAlt));
    }
  }
  out->directNormalIlluminance = float(direct);
  out->directHorizontalIlluminance = float(sinAlt * direct);

  double diffuse;
  switch (sky) {
    // The test keeps a sun below the horizon out of the square root. The cloudy formulas instead
    // fade out just below it: a sine of -0.005 still leaves 300 - 225 = 75 under a partly cloudy
    // sky.
    case SKY_CLEAR: diffuse = altitude >= 0.0 ? 800 + 15500 * std::sqrt(sinAlt) : 0.0; break;
    case SKY_PARTLY_CLOUDY: diffuse = 300 + 45000 * sinAlt; break;
    default: diffuse = 300 + 21000 * sinAlt;
  }
  if (diffuse <= 0.0) diffuse = 0.0;
  out->skyHorizontalIlluminance = float(diffuse);

  double zenith = 0.0;
  if (diffuse > 0.0) {
    if (sky == SKY_OVERCAST)
      zenith = 0.409 * diffuse;
    else
      zenith = diffuse * ratio(sky == SKY_CLEAR ? kClearRatio : kPartlyCloudyRatio, altitude) / kPi;
  }
  out->zenithLuminance = float(zenith);
  // Must follow the zenith luminance and altitude, which it reads from out. The result is what the
  // luminance functions of the sky work from.
  photo::skyParameters(out->zenithLuminance, out->altitude, sky, out->skyParameters);

  // Solves the altitude formula for 0. Where the sun does not set the clamp gives 0, so sunrise
  // and sunset lie 24 hours apart; where it does not rise it gives pi, and both fall at solar
  // noon. A position override has no effect here.
  const double hourAngle = std::acos(std::clamp(sinLat * sinDec / (cosLat * cosDec), -1.0, 1.0));
  // The inverse of the solarTime sum above, so a term added there must be taken off here. Results
  // are not wrapped into 0 to 24.
  auto local = [&](double solar) { return float(solar - equation - zoneShift + saving); };
  out->sunrise = local(hourAngle * 12.0 / kPi);
  out->sunset = local((2 * kPi - hourAngle) * 12.0 / kPi);
  out->solarNoon = local(12.0);
  out->equationOfTime = float(equation);
  out->solarTime = float(solarTime);
  out->constant = 131835.0f;
  normalizedColor(&out->sunColor, &s->sunColor);
  normalizedColor(&out->skyColor, &s->skyColor);
}

float sunIlluminanceOnPlane(const naturalLight *nl, const vec3 *n) {
  const vec3 &d = nl->sunDirection;
  // Both vectors must have unit length for this to be a cosine; a plane turned away from the sun
  // gets 0.
  float cosine = d.x * n->x + d.y * n->y + d.z * n->z;
  return cosine > 0.0f ? cosine * nl->directNormalIlluminance : 0.0f;
}
