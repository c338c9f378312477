// The process-wide natural-light state: the daylight settings with their
// computed sun and sky, the switches the scene database adds, and a change
// counter that tells the engine when daylight must be recomputed. Its text
// form stands in preparation files, its binary form in solution files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "sun.h"

QV_EXTERN_C_BEGIN

struct solSurface;

// Defaults: off, interior, sun flags 0x0100, sky flags 0, accuracy 0.5, and
// the photometry library's default site with its computed sun position
// copied into the override values (their switches stay off).
QV_API void natLightReset(void);
// Computes the sun and sky of the settings (of the defaults when null).
QV_API void natLightSet(const naturalLightSettings *settings);
// Setters count a change only when the value (its truth, for the switches) changes.
QV_API void natLightSetOn(int on);
QV_API void natLightSetExterior(int exterior);
QV_API void natLightSetSunFlags(uint16_t flags);
QV_API void natLightSetSkyFlags(uint16_t flags);
// Stores a limited to 0..1 and marks the sky samples stale.
QV_API void natLightSetSkyShadowsAccuracy(float a);

QV_API uint32_t natLightChangeCount(void);
QV_API const naturalLight *natLightGet(void);
QV_API int natLightIsOn(void);
QV_API int natLightIsExterior(void);
QV_API uint16_t natLightGetSunFlags(void);
QV_API uint16_t natLightGetSkyFlags(void);
QV_API float natLightGetSkyShadowsAccuracy(void);

// The sky sample set for the current accuracy: `count` unit directions on the
// upper hemisphere as x, y, z triples (rebuilt after the accuracy changed).
QV_API const float *natLightSkySamples(int *count);

// The 116-byte big-endian form; 1, or 0 when a write fails.
QV_API int natLightWriteBinary(FILE *stream);
// Reads the binary form; with mergeOnly the state is left as it is. 0 on a
// short read (nothing is stored then).
QV_API int natLightReadBinary(FILE *stream, int mergeOnly);
// The text form (version 1, release 3); 1, or 0 when a write fails.
QV_API int natLightWriteAscii(FILE *stream);
// Reads the text form of any release; 0 after a syntax error reported through parseError.
QV_API int natLightReadAscii(FILE *stream);

QV_EXTERN_C_END
