// Ray-traced images, row by row: every pixel the weighted mean of one or
// more samples, each an eye ray through the view (first hits from the
// screen grid) or a ray read from a ray file. Adaptive antialiasing traces
// the pixel corners once, shared with the neighbours, and refines a pixel
// with a small and then a full jittered pattern where its corners differ
// in colour or saw different surfaces. One image at a time per process.
// Image rows count from the bottom (row 0), pixel centres at whole numbers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvapi.h"
#include "sample.h"

QV_EXTERN_C_BEGIN

typedef struct view view;

// How an image is sampled; filled by traceSetAntialias or
// traceSetAntialiasAdaptive and copied by traceImageBegin.
typedef struct traceAntialias {
  float contrast;       // contrast threshold; 0 or less: every pixel gets its full pattern
  int32_t level;        // the full pattern is level x level samples
  float spread;         // extent of the sample offsets around the pixel centre
  int32_t fields;       // nonzero: interlaced fields (every second row, y offsets doubled)
  int32_t gridPattern;  // nonzero: jittered grids; 0: Gaussian offsets
  float jitter;         // fraction of a grid cell each sample is jittered over (0.9)
} traceAntialias;

// ---- Settings ----

// Fills the record from the level table (level clamped to 1..10); the
// clamped level.
QV_API int traceSetAntialias(int level, int fields, traceAntialias *aa);
// Fills the record with the values given and jitter 0.9; the record.
QV_API traceAntialias *traceSetAntialiasAdaptive(int level, float spread, float contrast,
                                                 int fields, int gridPattern,
                                                 traceAntialias *aa);
// Whether sample colours go through the display tone map (displaySetColorMapping).
QV_API void traceSetColorMapping(int on);
// Rays from the ray file instead of eye rays.
QV_API void traceSetUseRayFile(int on);
QV_API int traceGetUseRayFile(void);

// ---- Images, frames, rows ----

// Builds the sample patterns and starts shading (solRayBegin) and the
// colour mapping. 1, or 0 when a pattern set cannot be built or there is
// no solution (shading is then ended again).
QV_API int traceImageBegin(int reflectionDepth, const traceAntialias *aa, int cullBackFaces,
                           int artificial, int natural, int allLayers, int texturesOn,
                           int reshoot);
// Ends the colour mapping, then solRayEnd: its result.
QV_API int traceImageEnd(void);
// Starts a frame of the view at the image size (the window widened or
// narrowed to the image's aspect); builds the screen grid unless rays come
// from a ray file. 1, or 0 when memory runs out.
QV_API int traceFrameBegin(int width, int height, const view *v);
// Frees the frame's rows and the screen grid.
QV_API void traceFrameEnd(void);
// Traces the pixels first..last (clamped to the image) of a row.
QV_API void traceImageRow(int row, int firstColumn, int lastColumn);
QV_API void traceImageFullRow(int row);
// The display colour and transmission of a column of the row traced last;
// black and (1, 1, 1) outside the image.
QV_API void traceImagePixel(int column, float colour[3], float transmission[3]);

// ---- Ray file ----

// Reads a ray file's first line, however long: exactly two whole numbers
// (digits only), its width and height. 1, or 0 for anything else.
QV_API int traceRayFileReadSize(FILE *stream, int *width, int *height);
// Takes over a text stream positioned at the first ray line of a width x
// height ray file (one "origin point" line of six "C" decimal numbers per
// pixel, row 0 first; a line of any length). 1, or 0 when memory runs out or one of the first two rows holds
// a bad line (reported).
QV_API int traceRayFileOpen(int width, int height, FILE *stream);
// With the ray file in use: frees its rows and closes the stream (fileClose).
QV_API void traceRayFileClose(void);

// ---- Corner-sample rows ----
//
// Two rows of width + 1 corner samples (key, display colour, transmission):
// the upper and the lower corners of the row being traced.

// Allocates both rows zero-filled and sets the per-channel contrast
// thresholds from the contrast; 1, or 0 when memory runs out.
QV_API int traceSampleRowsInit(int width, float contrast);
QV_API void traceSampleRowsFree(void);
// Exchanges the upper and the lower row.
QV_API void traceSampleRowsSwap(void);
// Stores a sample in the lower row; an index outside 0..width is ignored.
QV_API void traceSampleRowsStore(int index, const float colour[3], const float transmission[3],
                                 int key);
// The mean of pixel p's four corners; black and (1, 1, 1) outside the image.
QV_API void traceSampleRowsAverage(int pixel, float colour[3], float transmission[3]);
// 1 when pixel p's corners saw different surfaces or differ by the
// contrast thresholds; with a state the corners are first added to it at
// a quarter weight. 0 outside the image.
QV_API int traceSampleRowsContrast(int pixel, sampleState *state);

QV_EXTERN_C_END
