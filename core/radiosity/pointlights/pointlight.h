// The PointLight kind: a luminaire reduced to a point, with a photometric
// distribution oriented by a frame and a colour. Its kind name is
// "PointLight", its letter in solution files 'p'; files of version 7 and
// older may also hold the older spot-light form, letter 's', which is read
// into a PointLight.
//
// File record 'p', big-endian, followed (version 8 on) by the
// distribution's binary record (lidrecord.h):
//   version 8 on, 120 bytes: position, filter, colour (3 x f32 each),
//     0 at 36 (4), light flags u16 at 40, 0 at 42 (6), frame at 48 (3 x 3 f64, row by row)
//   version 7, 48 bytes: position, filter, colour, intensity f32 at 36,
//     unused at 40, light flags u16 at 44, 0 at 46
//   versions 3 to 6, 48 bytes: position, colour, filter (in this order),
//     two f32 at 36 and 40 whose product is the intensity, light flags at 44
//   versions 1 and 2, 44 bytes: as 3 to 6 without the flags
// The older forms are isotropic lights pointing down.
// Spot record 's' (up to version 7; all f32 but the flags):
//   version 7, 68 bytes: position, target point, cosine of half the field
//     angle at 24, of half the beam angle at 28, filter at 32, colour at 44,
//     intensity at 56, 0 at 60, light flags u16 at 64, 0 at 66
//   versions 3 to 6, 76 bytes: position, target point, half the field angle
//     (radians) as the product of two f32 at 24 and 28, half the beam angle
//     likewise at 32 and 36, colour at 40, filter at 52, intensity as the
//     product of two f32 at 64 and 68, light flags u16 at 72, 0 at 74
//   versions 1 and 2, 72 bytes: as 3 to 6 without the flags
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "lid.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Bytes of the 'p' record of version 8 on, before the distribution.
#define POINT_LIGHT_RECORD_SIZE 120

// The kind record, from the PointLight pool (16 per block).
typedef struct pointLight {
  vec3 position;
  lidFrame frame;        // orientation of the distribution
  lid distribution;      // owned, freed with the record
  int32_t oneSided;      // 1 when the distribution's half angle is below pi/2
  color emission;        // filter x colour scaled to luminance 1
  vec3 mainAxis;         // the frame's main axis
  float coneCosLimit;    // cos(pi/2 - half angle) when one-sided, else 1.23456 (no cosine reaches it)
  color filter;          // as given to the set-up
  color colour;          // as given to the set-up
} pointLight;

// A new record: the frame copied (null: main axis 0, 0, -1), the
// distribution copied (null: isotropic of flux 1; a copy that runs out of
// memory: a 60/45 degree spot of the same flux). Null after
// messageSetLastError when the pool is exhausted or not set up.
QV_API pointLight *pointLightSetup(const vec3 *position, const color *filter, const color *colour,
                                   const lid *distribution, const lidFrame *frame);
// The light of a record; null after messageSetLastError (the record is
// then still the caller's).
QV_API light *pointLightCreate(pointLight *record);
// Fills each non-null output (target = position + main axis; the
// distribution as a pointer into the record); 0 for a null record.
QV_API int pointLightGetParams(const pointLight *record, vec3 *position, vec3 *target,
                               color *filter, color *colour, const lid **distribution,
                               lidFrame *frame);
// Writes the record of version 8 on and the distribution; 1, or 0 after
// messageSetLastError when a write fails.
QV_API int pointLightWrite(FILE *stream, const pointLight *record, uint16_t flags);
// Reads a 'p' record of lightFileVersion(); the record with the light
// flags it stored, or null after messageSetLastError (short read, a
// distribution that cannot be read, pool exhausted).
QV_API pointLight *pointLightRead(FILE *stream, uint16_t *flags);
// Reads an 's' record into a PointLight; null after messageSetLastError as
// above, and for files of version 8 on, which have none.
QV_API pointLight *pointLightReadSpot(FILE *stream, uint16_t *flags);
// Bytes of the PointLight pool.
QV_API unsigned pointLightMemSize(void);
// Empties the pool; every record becomes invalid.
QV_API void pointLightUnregister(void);
// First call: sets up the pool; later calls: empties it first (lightsInit calls it).
QV_API void pointLightRegister(void);
// The kind's row of the light registry.
QV_API lightKind pointLightKind(void);

// ---- In the solution ----

// A PointLight from its set-up, the flags ORed into the light's, on the
// layer, added to the pending list; null after messageSetLastError when a
// step fails.
QV_API light *solCreatePointLight(uint16_t flags, const vec3 *position, const color *filter,
                                  const color *colour, const lid *distribution,
                                  const lidFrame *frame, layer *onLayer);
// The light's flags, then pointLightGetParams; 0 for a null light or one of
// another kind.
QV_API int solGetPointLightParams(const light *l, uint16_t *flags, vec3 *position, vec3 *target,
                                  color *filter, color *colour, const lid **distribution,
                                  lidFrame *frame);

QV_EXTERN_C_END
