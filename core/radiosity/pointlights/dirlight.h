// The DirLight kind: light arriving from one direction with the same
// strength everywhere, as from a very distant source. Its kind name is
// "DirLight", its letter in solution files 'd'.
//
// File record 'd', big-endian:
//   version 7 on, 48 bytes: direction, filter, colour (3 x f32 each),
//     value f32 at 36, 0 at 40 (4), light flags u16 at 44, 0 at 46
//   versions 3 to 6, 48 bytes: direction, colour, filter (in this order),
//     two f32 at 36 and 40 whose product is the value, light flags at 44
//   versions 1 and 2, 44 bytes: as 3 to 6 without the flags
// (the layout of the PointLight record before version 8).
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Bytes of the 'd' record of version 7 on.
#define DIR_LIGHT_RECORD_SIZE 48

// The kind record, from the DirLight pool (16 per block).
typedef struct dirLight {
  vec3 direction;  // unit vector in which the light travels
  color emission;  // filter x colour x value / luminance of colour: the irradiance facing the light
  color filter;    // as given to the set-up
  color colour;    // as given to the set-up
  float value;     // the luminance the emission gets for a white filter
} dirLight;

// A new record with the direction normalised; null after messageSetLastError
// for a direction of zero length, or when the pool is exhausted or not set up.
QV_API dirLight *dirLightSetup(const vec3 *direction, const color *filter, const color *colour,
                               float value);
// The light of a record; null after messageSetLastError (the record is
// then still the caller's).
QV_API light *dirLightCreate(dirLight *record);
// Fills each non-null output; 0 for a null record.
QV_API int dirLightGetParams(const dirLight *record, vec3 *direction, color *filter, color *colour,
                             float *value);
// Writes the record of version 7 on; 1, or 0 after messageSetLastError.
QV_API int dirLightWrite(FILE *stream, const dirLight *record, uint16_t flags);
// Reads a 'd' record of lightFileVersion(); the record with the light flags
// it stored, or null after messageSetLastError (short read, zero direction,
// pool exhausted).
QV_API dirLight *dirLightRead(FILE *stream, uint16_t *flags);
// Slot 15: the record's emission whatever the box; 1. The SunLight's record
// begins like this one and shares it.
QV_API int dirLightColorBound(void *K, const box3 *box, color *out);
// Bytes of the DirLight pool.
QV_API unsigned dirLightMemSize(void);
// Empties the pool; every record becomes invalid.
QV_API void dirLightUnregister(void);
// First call: sets up the pool; later calls: empties it first (lightsInit calls it).
QV_API void dirLightRegister(void);
// The kind's row of the light registry.
QV_API lightKind dirLightKind(void);

// ---- In the solution ----

// A DirLight from its set-up, the flags ORed into the light's, on the
// layer, added to the pending list; null after messageSetLastError when a
// step fails.
QV_API light *solCreateDirLight(uint16_t flags, const vec3 *direction, const color *filter,
                                const color *colour, float value, layer *onLayer);
// The light's flags, then dirLightGetParams; 0 for a null light or one of
// another kind.
QV_API int solGetDirLightParams(const light *l, uint16_t *flags, vec3 *direction, color *filter,
                                color *colour, float *value);

QV_EXTERN_C_END
