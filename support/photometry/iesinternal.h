// Shared by the IES sources; not exported.
#pragma once

#include <cstdio>
#include <string>

#include "ies.h"

namespace photo {

// Reads tilt data (geometry, count, angles, factors) into d's tilt fields;
// false with the reason recorded (photoSetError 19791).
bool iesReadTilt(iesData *d, FILE *f);
// Looks up and reads a tilt file; false with 19803 or 19804 (or a tilt error) recorded.
bool iesLoadTiltFile(iesData *d, const char *name, const pathList *paths, const std::string &beside);
// Records photoSetError 19791 carrying the text of `specific` (no arguments).
void iesParseError(int specific);

}  // namespace photo
