// Daylight: a site, date, time and sky cover (naturalLightSettings) turned
// into the sun's position, sunrise and sunset, the sky class, daylight
// illuminances and the sky's luminance parameters (naturalLight), by the
// IES daylight-availability model. Angles are radians; longitudes and zone
// meridians count positive toward the west; times are decimal hours.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"

QV_EXTERN_C_BEGIN

typedef struct naturalLightSettings {
  float north;          // added to the solar azimuth to turn it into model coordinates
  float latitude;       // north positive; used within +-pi/2
  float longitude;      // west positive; abs >= pi is used as -pi
  short day;            // day of the year, used within 1..365
  short daylightSaving; // nonzero: local time is one hour ahead of standard time
  float time;           // local clock time in hours
  float zoneMeridian;   // west positive; abs >= pi is used as -pi
  float skyCover;       // 0 clear .. 1 overcast, used within 0..1
  color sunColor;
  color skyColor;
  int positionOverride;        // nonzero: altitude and azimuth below are used
  float altitude;
  float azimuth;
  int illuminanceOverride;     // nonzero: directNormalIlluminance below is used
  float directNormalIlluminance;  // lux
} naturalLightSettings;

enum skyClass { SKY_CLEAR = 0, SKY_PARTLY_CLOUDY = 1, SKY_OVERCAST = 2 };

typedef struct naturalLight {
  naturalLightSettings settings;  // as given, not clamped
  color sunColor;                 // settings colour divided by its luminance
  color skyColor;
  float sunrise;                  // local time
  float sunset;                   // local time
  float solarNoon;                // local time
  float zenithAngle;              // pi/2 - altitude
  float altitude;
  float azimuth;                  // 0 south, positive toward the west
  vec3 sunDirection;              // unit vector toward the sun, model coordinates (+z up)
  int skyClass;                   // skyClass
  float directNormalIlluminance;  // lux
  float directHorizontalIlluminance;
  float skyHorizontalIlluminance;
  float zenithLuminance;          // cd/m2
  float equationOfTime;           // hours
  float solarTime;                // hours
  float constant;                 // always 131835
  float skyParameters[6];         // of the sky luminance model (sky.h)
} naturalLight;

// New York on June 21st at 10:00 daylight-saving time, clear sky, no overrides.
QV_API void naturalLightDefaults(naturalLightSettings *s);
// Fills out from the settings.
QV_API void sunSkyCompute(const naturalLightSettings *s, naturalLight *out);
// Direct sunlight on a plane of unit normal n (lux); 0 when the sun is behind it.
QV_API float sunIlluminanceOnPlane(const naturalLight *nl, const vec3 *n);

QV_EXTERN_C_END
