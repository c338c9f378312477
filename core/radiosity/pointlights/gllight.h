// The GLLight kind: a light given by the parameters of an OpenGL light
// source, either directional or positional with a spot direction, spot
// exponent, cut-off angle and constant, linear and quadratic attenuation.
// Its kind name is "GLLight", its letter in solution files 'g'.
//
// File record 'g', big-endian, the same in every version, 60 bytes:
//   0 light flags u16; 2 directional u16; 4 colour, 16 position or
//   direction, 28 spot direction (3 x f32 each); 40 spot exponent, 44
//   cut-off in radians, 48 constant, 52 linear, 56 quadratic attenuation (f32)
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Bytes of the 'g' record.
#define GL_LIGHT_RECORD_SIZE 60

// The kind record, from the GLLight pool (16 per block).
typedef struct glLight {
  int32_t directional;         // 1: directional, the position field holds its direction
  color colour;                // intensity of a positional light, irradiance of a directional one
  vec3 position;               // or the unit direction in which a directional light travels
  vec3 spotDirection;          // unit; 0, 0, -1 when none is given
  float spotExponent;          // 0 to 128
  float cutoff;                // half angle of the cone in radians: 0 to pi/2, or pi for no cone
  float constantAttenuation;   // the attenuations are 0 or more
  float linearAttenuation;
  float quadraticAttenuation;
  int32_t oneSided;            // 1 when the cut-off cosine is above 0
  float cutoffCos;             // cos(cutoff), exactly 0 for a cut-off of pi/2
  float coneCosLimit;          // cos(pi/2 - cutoff) when one-sided, else 1.23456 (no cosine reaches it)
} glLight;

// A new record, its values limited as the record says (a negative cut-off
// gives 0, one above pi/2 gives pi; a negative attenuation 0). Null after
// messageSetLastError when the pool is exhausted or not set up.
QV_API glLight *glLightSetup(int directional, const color *colour, const vec3 *position,
                             const vec3 *spotDirection, float spotExponent, float cutoff,
                             float constantAttenuation, float linearAttenuation,
                             float quadraticAttenuation);
// The light of a record; null after messageSetLastError (the record is
// then still the caller's).
QV_API light *glLightCreate(glLight *record);
// Fills each non-null output; 0 for a null record.
QV_API int glLightGetParams(const glLight *record, int *directional, color *colour,
                            vec3 *position, vec3 *spotDirection, float *spotExponent,
                            float *cutoff, float *constantAttenuation, float *linearAttenuation,
                            float *quadraticAttenuation);
// Writes the record with the light flags; 1, or 0 after messageSetLastError.
QV_API int glLightWrite(FILE *stream, const glLight *record, uint16_t flags);
// Reads a 'g' record; the record with the light flags it stored (0 in
// files that left the field empty), or null after messageSetLastError
// (short read, pool exhausted).
QV_API glLight *glLightRead(FILE *stream, uint16_t *flags);
// Bytes of the GLLight pool.
QV_API unsigned glLightMemSize(void);
// Empties the pool; every record becomes invalid.
QV_API void glLightUnregister(void);
// First call: sets up the pool; later calls: empties it first (lightsInit calls it).
QV_API void glLightRegister(void);
// The kind's row of the light registry.
QV_API lightKind glLightKind(void);

// ---- In the solution ----

// A GLLight from its set-up, the flags ORed into the light's, on the layer,
// added to the pending list; null after messageSetLastError when a step fails.
QV_API light *solCreateGLLight(uint16_t flags, int directional, const color *colour,
                               const vec3 *position, const vec3 *spotDirection,
                               float spotExponent, float cutoff, float constantAttenuation,
                               float linearAttenuation, float quadraticAttenuation,
                               layer *onLayer);
// The light's flags, then glLightGetParams; 0 for a null light or one of
// another kind.
QV_API int solGetGLLightParams(const light *l, uint16_t *flags, int *directional, color *colour,
                               vec3 *position, vec3 *spotDirection, float *spotExponent,
                               float *cutoff, float *constantAttenuation,
                               float *linearAttenuation, float *quadraticAttenuation);

QV_EXTERN_C_END
