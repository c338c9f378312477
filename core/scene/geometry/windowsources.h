// Where the window polygons of the preparation file read last stand, so
// that what is found wrong with a window once the model is meshed can be
// told at its line. The reader notes each window polygon's position as it
// reads it and turns the positions into lines in one pass at the end.
#pragma once

#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"

// Forgets what was noted and starts noting (on) or stops (off).
void windowSourcesBegin(bool on);
// Notes the position in the file of a window polygon being read, while noting is on.
void windowSourcesNote(const polygon *p, long position);
// Turns the noted positions into lines, reading the stream from its start
// once (it ends where it was), and stops noting.
void windowSourcesResolve(FILE *stream);

QV_EXTERN_C_BEGIN
// The line of a window polygon of the file read last; 0 when unknown.
QV_API int windowSourceLine(const polygon *p);
QV_EXTERN_C_END
