// The SunLight kind: direct sunlight, a directional source whose direction
// and colour come from the natural light (natlight.h) each time it is
// prepared. In exterior mode it lights the whole model; in interior mode
// only along rays that pass through a window. Shooting uses the sharp
// one-ray irradiance (slot 14); the ray tracer the point irradiance, with
// soft shadows from nine jittered rays when they are on (slot 13). Kind
// name "SunLight", letter 'u'; one per solution.
//
// File record 'u', big-endian (everything else is recomputed from the
// natural light):
//   version 7 on, 8 bytes: 0 (4), light flags u16 at 4, 0 at 6
//   versions 1 to 6, 28 bytes: six words ignored, light flags u16 at 24, 0 at 26
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"

QV_EXTERN_C_BEGIN

// Bytes of the 'u' record of version 7 on, and of the older one.
#define SUN_LIGHT_RECORD_SIZE 8
#define SUN_LIGHT_OLD_RECORD_SIZE 28

// The kind record, from the SunLight pool (8 per block). Its first two
// fields are laid out as the DirLight's, whose colour bound it shares.
typedef struct sunLight {
  vec3 direction;        // unit vector from the scene toward the sun
  color colour;          // sun colour x direct normal illuminance
} sunLight;

// A new record from the pool, its fields zero until prepared; null after
// messageSetLastError when the pool is exhausted or not set up.
QV_API sunLight *sunLightAlloc(void);
// The light of a record, its flags ORed with the natural light's sun
// flags; null after messageSetLastError (the record is then still the caller's).
QV_API light *sunLightCreate(sunLight *record);
// Writes the record of version 7 on; 1, or 0 after messageSetLastError.
QV_API int sunLightWrite(FILE *stream, const sunLight *record, uint16_t flags);
// Reads a 'u' record of lightFileVersion(); a new record with the light
// flags it stored, or null after messageSetLastError (short read, pool
// exhausted; the pool is then unchanged).
QV_API sunLight *sunLightRead(FILE *stream, uint16_t *flags);

// Soft shadows of the point irradiance (on at load): the ray-tracing
// programs and texture baking switch them.
QV_API void sunLightSetSoftShadows(int on);

// Slot 13: irradiance at a point with the current receiver normal, with
// soft shadows when they are on; 1 when lit, else 0 with black.
QV_API int sunLightIllumination(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                                color *out);
// Slot 14: irradiance at an element vertex with one shadow ray; 1 when
// lit, else 0 with black.
QV_API int sunLightIlluminationSharp(void *K, shooterPair *pair, const elementVertex *vertex,
                                     int noShadows, color *out);

// ---- Registration ----

// First call: sets up the pool; later calls: empty it first (lightsInit calls it).
QV_API void sunLightRegister(void);
// Empties the pool; every record becomes invalid.
QV_API void sunLightUnregister(void);
// Bytes of the pool.
QV_API unsigned sunLightMemSize(void);
// The kind's operation table and registry row.
QV_API extern const lightClass sunLightClass;
QV_API lightKind sunLightKind(void);

QV_EXTERN_C_END
