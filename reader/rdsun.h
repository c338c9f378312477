// The sun's direction and direct normal illuminance for a site, date and
// time, by the daylight-availability model the engine uses.
#pragma once

namespace rd {

struct DaylightInput {
  float north;          // radians, added to the solar azimuth
  float latitude;       // radians, north positive
  float longitude;      // radians, west positive
  int day;              // day of the year
  int daylightSaving;   // nonzero: the clock is one hour ahead
  float time;           // local clock time, hours
  float zoneMeridian;   // radians, west positive
  float skyCover;       // 0 clear .. 1 overcast
  int positionOverride; // nonzero: altitude and azimuth below are used
  float altitude;
  float azimuth;
  int illuminanceOverride;  // nonzero: directNormal below is used
  float directNormal;
};

struct SunState {
  float direction[3];  // unit vector toward the sun, +z up
  float directNormalIlluminance;
};

SunState computeSun(const DaylightInput &in);

}  // namespace rd
