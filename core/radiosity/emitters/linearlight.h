// LinearLight: a straight segment that emits with a photometric
// distribution, such as a fluorescent tube. For each receiver the part of
// the segment in front of the receiver's plane is found, and that part is
// halved recursively where its contribution is large and its length above a
// minimum. Kind name "LinearLight", file letter 'l'.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "lid.h"
#include "light.h"
#include "pool.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

typedef struct linearLight {
  vec3 p0, p1;           // the end points
  float length;          // |p1 - p0|
  vec3 direction;        // unit p0 toward p1 (p1 - p0 when that is zero)
  lid distribution;      // owned
  color emission;        // filter x colour / luminance of colour
  lidFrame frame;        // orientation of the distribution
  color filter, colour;  // as given to the set-up
} linearLight;

// ---- Records ----

// A new record with a copy of the distribution (isotropic of flux 1 for
// null; an isotropic one of its flux when it cannot be copied) and the
// frame, or one aimed from p0 toward p1 for null. Null after
// messageSetLastError when the pool is exhausted (or not registered).
QV_API linearLight *linearLightSetup(const vec3 *p0, const vec3 *p1, const color *filter,
                                     const color *colour, const lid *distribution,
                                     const lidFrame *frame);
// The light of a record; null (the record kept) when none can be had.
QV_API light *linearLightCreate(void *record);
// Copies the parameters into the places given (null places are skipped);
// 0 for a null record, else 1.
QV_API int linearLightGetParams(const linearLight *l, vec3 *p0, vec3 *p1, color *filter,
                                color *colour, const lid **distribution, lidFrame *frame);

// ---- Binary record (the same in every file version) ----

// The 128-byte record and the distribution's record; 1, or 0 when a write fails.
QV_API int linearLightWrite(FILE *stream, void *record, uint16_t flags);
// An 'l' record with the light flags it stored; null on a short read, a
// failed distribution read or an exhausted pool.
QV_API void *linearLightRead(FILE *stream, uint16_t *flags);

// ---- Settings (process-wide) ----

// Contribution above which a piece is halved (10.0 until set).
QV_API void linearLightSetSubdivisionThreshold(float threshold);
QV_API float linearLightGetSubdivisionThreshold(void);
// Length a piece must exceed to be halved (0.0 until set).
QV_API void linearLightSetMinElementSize(float size);
QV_API float linearLightGetMinElementSize(void);

// ---- Registration ----

// The kind's record pool and operation table, for its row of the registry.
QV_API extern pool linearLightRecords;
QV_API extern const lightClass linearLightClass;
// The registry row of the kind.
QV_API lightKind linearLightKind(void);
// Sets up the record pool (16 records per block).
QV_API void linearLightRegister(void);
// Bytes of the record pool.
QV_API unsigned linearLightMemSize(void);
// Empties the record pool; every record becomes invalid.
QV_API void linearLightUnregister(void);

// ---- In the solution ----

// A new LinearLight from linearLightSetup's arguments, with the flags ORed
// in, on the layer, added to the pending list; null when a step fails.
QV_API light *solCreateLinearLight(uint16_t flags, const vec3 *p0, const vec3 *p1,
                                   const color *filter, const color *colour,
                                   const lid *distribution, const lidFrame *frame,
                                   layer *onLayer);
// The light's flags and its linearLightGetParams (null places skipped); 0
// for a null light or one of another kind.
QV_API int solGetLinearLightParams(const light *l, uint16_t *flags, vec3 *p0, vec3 *p1,
                                   color *filter, color *colour, const lid **distribution,
                                   lidFrame *frame);

QV_EXTERN_C_END
