// The SkyLight kind: diffuse skylight in exterior mode. The whole sky dome,
// described by the photometry library's sky object (sky.h), lights every
// receiver with the sky irradiance on its plane, reduced by the part of the
// sky the receiver sees (skyVisibility, natlight.h). In interior mode the
// sky is off and enters through the windows instead (windowlight.h). Kind
// name "SkyLight", letter 'k'; one per solution.
//
// File record 'k', big-endian:
//   version 7 on, 2 bytes: light flags u16
//   versions 1 to 6, 248 bytes: light flags u16 at 240, the rest ignored
// The flags read keep the bits 0x0700 of the current natural-light sky flags.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "sky.h"

QV_EXTERN_C_BEGIN

#define SKY_LIGHT_RECORD_SIZE 2
#define SKY_LIGHT_OLD_RECORD_SIZE 248

// The kind record, from the SkyLight pool (8 per block).
typedef struct skyLight {
  skyModel *model;      // built by prepare, freed by finish; null otherwise
  color skyColour;      // the natural light's sky colour
} skyLight;

// A new record from the pool with no sky object; null after
// messageSetLastError when the pool is exhausted or not set up.
QV_API skyLight *skyLightAlloc(void);
// The light of a record, its flags ORed with the natural light's sky
// flags; null after messageSetLastError (the record is then still the caller's).
QV_API light *skyLightCreate(skyLight *record);
// Writes the record of version 7 on; 1, or 0 after messageSetLastError.
QV_API int skyLightWrite(FILE *stream, const skyLight *record, uint16_t flags);
// Reads a 'k' record of lightFileVersion(); a new record, with the current
// natural-light sky flags ORed with the stored flags less 0x0700, or null
// after messageSetLastError (short read, pool exhausted).
QV_API skyLight *skyLightRead(FILE *stream, uint16_t *flags);

// The frame of a unit normal about an axis k (0 x, 1 y, 2 z; the normal's
// dominant one): with j = (k + 2) mod 3 the tangent lies in the plane of
// the axes k and j, the second tangent is normal x tangent. When the
// normal has no part in that plane its own dominant axis is taken.
QV_API void skyLightFrame(const vec3 *normal, int axis, vec3 frame[3]);

// ---- Registration ----

// First call: sets up the pool; later calls: empty it first (lightsInit calls it).
QV_API void skyLightRegister(void);
// Empties the pool; every record becomes invalid.
QV_API void skyLightUnregister(void);
// Bytes of the pool.
QV_API unsigned skyLightMemSize(void);
// The kind's operation table and registry row.
QV_API extern const lightClass skyLightClass;
QV_API lightKind skyLightKind(void);

// 1 when a shot of the sky light casts shadow rays (their sample pattern
// turns by the shared random sequence, so its receivers are lit in order).
QV_API int skyLightDrawsRandom(const light *l);

QV_EXTERN_C_END
