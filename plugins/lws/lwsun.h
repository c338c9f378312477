// The sun solved backwards: the date and time at which the real sun stands
// at a given altitude and azimuth, or the time and solar azimuth on a given
// date, by the IES declination and equation of time; and the city list of
// the daylight page. Angles are radians, times hours, days 1..365.
#pragma once

#include <string>
#include <vector>

// One line of the city list.
struct cityRecord {
  std::string name;     // the name words joined by blanks (at most 99 bytes), or the invalid-entry text
  float latitude = 0;   // degrees
  float longitude = 0;  // degrees, west positive
  float zoneMeridian = 0;  // radians, west positive
  int zoneNumber = 0;
};

// Solar time and day (in the half of the year the flag picks) at which the
// sun has the azimuth (relative to north) and altitude; 1, or 0 with the
// outputs untouched when that is impossible.
int sunDateFromDirection(float azimuth, float altitude, float latitude, int half, float *solarTime,
                         int *day);
// Solar time and solar azimuth at which the sun reaches the altitude on the
// day, in the morning or afternoon; 1, or 0 (outputs untouched) when it never does.
int sunTimeFromAltitude(int day, float altitude, float latitude, int afternoon, float *solarTime,
                        float *azimuth);
// The clock time (0 <= t < 24) of a solar time at a longitude in a zone.
float sunLocalTime(float solarTime, int day, float zoneMeridian, float longitude, int saving);
// The day whose declination is the given one, in the half of the year the
// flag picks (set: December 20 to June 22); 1, or 0 beyond the tropics.
int sunDayFromDeclination(float declination, int half, int *day);
// As sunDateFromDirection for a known declination.
int sunTimeFromDeclination(float declination, float azimuth, float altitude, float latitude, int half,
                           float *solarTime, int *day);

// Appends the records of the city list file `name` (null: the list's own
// name) in the folder KIV_HOME names, else the program's folder; 1, or 0
// when the file cannot be read or is empty (the list is left as it was).
int cityListLoad(std::vector<cityRecord> &list, const char *name);
