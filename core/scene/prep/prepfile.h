// The preparation file (".zm"): the text form of a whole model together
// with the processing defaults and the natural-light settings, everything a
// program needs to start from a scene. The writer writes version 6; the
// reader takes versions 1 to 6, each section in its table's own text form:
//
//   header "Helvantrix Prep (V6)" and "Model File: <name>"
//   defaults (key/value form, carrying the model's search lists), view,
//   "MinExtents:" and "MaxExtents:", natural light (V3 on), texture table
//   (V2 on), attribute, layer, lamp and block tables, then the top-level
//   entities, each starting "Entity:", to the end of the file.
//
// A null, empty or "\n" name is the standard output or input; the standard
// streams stay open. Syntax errors are told through parseError with their
// line; parseErrorText and parseErrorLine keep them until the next read.
#pragma once

#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Writes the model as a version-6 file, reporting progress by an estimate
// over the model's counts. 1; 0 after message 6434 (cannot open) or 6406
// (a write failed: a file that existed keeps its old contents).
QV_API int modelWriteAscii(const char *name, model *m, progressFunc progress, int updates);
// Reads a file into a model set up with modelInit, which it empties first
// (search lists included: they become the file's); pathsOnly applies only
// the search lists of the defaults section. A view without a usable aspect
// or window is repaired, with warning 6536. Progress by file position, never
// above 0.985. 1; 0 after message 6434, 6471 (not a preparation file) or
// 12897 (defaults) as the last error, or after a syntax error told through
// parseError; the model then holds what was read (modelFree releases it).
QV_API int modelReadAscii(const char *name, model *m, int pathsOnly, progressFunc progress,
                          int updates);
// Reads a file only as far as its attribute table, into an empty texture
// table (textureTableInit) and an attribute table that holds nothing
// (zero-filled or freed: the reader sets it up). The defaults section is
// applied (the solution's search lists end as they began); the view, the
// extents and the natural light are passed over. 1; 0 as modelReadAscii,
// and a failed table read frees both tables.
QV_API int modelReadAttrTable(const char *name, attrTable *attrs, textureTable *textures);
// The version of a named preparation file: *version := 1 to 6, or -1 when
// the header is not recognised; 1. 0 for a standard-stream name, or after
// message 6434 when the file cannot be opened.
QV_API int modelPrepFileVersion(const char *name, int *version);

// The processing defaults belong to the engine, a floor above the scene: the
// defaults sections and files go through these (the library installs the
// engine's when it loads). The readers answer 1, or 0 after
// messageSetLastError; the stream reader's second argument is pathsOnly.
// Without them (or with null) a read gives 0 and the writer writes nothing.
typedef int (*prepDefaultsReadFn)(FILE *stream, int pathsOnly);
typedef int (*prepDefaultsWriteFn)(FILE *stream);
typedef int (*prepDefaultsReadFileFn)(const char *name);
QV_API void prepSetDefaultsAccess(prepDefaultsReadFn read, prepDefaultsWriteFn write,
                                  prepDefaultsReadFileFn readFile);
// Reads the defaults section at the stream's position again, applying
// nothing, against the box of the model just read (defaults.h: lengths a
// model's size bounds). 1, or 0 after messageSetLastError; the library
// installs the engine's when it loads, and without one (or with null) the
// section is not checked again.
typedef int (*prepDefaultsCheckFn)(FILE *stream, const box3 *extent);
QV_API void prepSetDefaultsCheck(prepDefaultsCheckFn check);
// Whether modelReadAscii checks the defaults section against the model's
// box as above (message 27302 with the line). Off at load: a stored
// preparation is read by every program, and only the one that meshes it
// (zrrad) refuses the lengths that would act on that mesh.
QV_API void modelSetLengthsBoundByModel(int on);
// Reads a defaults file into the process-wide settings; the search lists it
// sets go to the model's lists (when a model is given) in front of their
// entries, while the solution's lists stay as they were. 1, or 0 after
// message 6434 or 12897.
QV_API int modelReadDefaultsFile(const char *name, model *m);

QV_EXTERN_C_END
