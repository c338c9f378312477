// What the PointLight, DirLight and GLLight kinds share: vectors and
// colours in their file records as three big-endian f32, whole records read
// and written with the light section's messages, the 48-byte record of
// files before version 8 that the PointLight and the DirLight share, the
// unit vectors their set-ups store; with what every kind shares
// (lightkindsetup.h). Not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "byteorder.h"
#include "geomtypes.h"
#include "light.h"
#include "lightkindsetup.h"
#include "lightrecordio.h"
#include "qvcolor.h"
#include "scenetypes.h"

namespace kindcommon {

// Vectors and colours as three big-endian f32.
using lightio::getColor;
using lightio::getVec3;
using lightio::putColor;
using lightio::putVec3;

// Reads size bytes; false after messageSetLastError on a short read.
bool readBytes(FILE *stream, unsigned char *bytes, std::size_t size);
// Writes size bytes; false after messageSetLastError when the write fails.
bool writeBytes(FILE *stream, const unsigned char *bytes, std::size_t size);

// The record of files before version 8, brought to its version-7 form:
// a vector (the PointLight's position, the DirLight's direction), filter,
// colour, a value (intensity, or the DirLight's value) and the light flags.
struct OldRecord {
  vec3 vector;
  color filter;
  color colour;
  float value;
  uint16_t flags;
};
// Reads the record of a version from 1 to 7; false after messageSetLastError
// on a short read.
bool readOldRecord(FILE *stream, int version, OldRecord &out);

// dst = src when src is of unit length to within float rounding (so that a
// direction read back from a file is stored bit for bit as it was written),
// else src normalised. 0 with dst = src for a zero vector.
int unitVector(vec3 *dst, const vec3 *src);

}  // namespace kindcommon
