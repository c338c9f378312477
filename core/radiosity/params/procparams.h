// Processing parameters: the flat set of named settings that the programs
// and the defaults files steer a solution with. Most forward to the
// radiosity module that owns the setting (the forwarders stand above those
// modules, with the solution's life cycle); a few are held here, with the
// display values the defaults carry. Lengths are meters, areas square
// meters, lighting values SI.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// ---- Held here ----

// Shadow testing: 0 every shadow ray is traced, 1 only light sources are
// occluded (shooting patches are not), 2 no shadow rays at all; any other
// mode is held as 0.
QV_API void solSetVisibilityMode(int mode);
QV_API int solGetVisibilityMode(void);
// Whether textures make occluders see-through (on at load).
QV_API void solSetVisibilityUseTextures(int flag);
QV_API int solGetVisibilityUseTextures(void);
// Whether textures modulate emitting patches (on at load).
QV_API void solSetSpatchUseTextures(int flag);
QV_API int solGetSpatchUseTextures(void);
// Smallest polygon area kept when a model is prepared: the area, or the
// square of the geometry length tolerance when that is larger, at most the
// largest float.
QV_API void solSetPreparationMinArea(float area);
QV_API float solGetPreparationMinArea(void);
// Source accuracy, limited to 0..1 (0 for a value that is not a number).
QV_API void solSetSourceAccuracy(float accuracy);
QV_API float solGetSourceAccuracy(void);

// ---- Forwarded to their owners ----

QV_API void solSetReceiverContrastThreshold(float threshold);
QV_API float solGetReceiverContrastThreshold(void);
QV_API void solSetReceiverBoundedSubdivision(int on);
QV_API int solGetReceiverBoundedSubdivision(void);
QV_API void solSetReceiverCumulativeSubdivision(int on);
QV_API int solGetReceiverCumulativeSubdivision(void);
QV_API void solSetReceiverMaxElementSize(float size);
QV_API float solGetReceiverMaxElementSize(void);
QV_API void solSetReceiverMinElementSize(float size);
QV_API float solGetReceiverMinElementSize(void);
// The linear and area lights take t, the window light 4 t; read back from
// the linear light.
QV_API void solSetSourceSubdivisionThreshold(float threshold);
QV_API float solGetSourceSubdivisionThreshold(void);
// The linear light takes s, the area and window lights s squared as an
// area; read back from the linear light.
QV_API void solSetSourceMinElementSize(float size);
QV_API float solGetSourceMinElementSize(void);
QV_API void solSetSpatchSubdivisionThreshold(float threshold);
QV_API float solGetSpatchSubdivisionThreshold(void);
// The shooting patch, the area light and the window light take it; read
// back from the shooting patch.
QV_API void solSetSpatchSeparationFactor(float factor);
QV_API float solGetSpatchSeparationFactor(void);
QV_API void solSetSpatchMinElementSize(float size);
QV_API float solGetSpatchMinElementSize(void);
QV_API void solSetVisibilityRayOffset(float offset);
QV_API float solGetVisibilityRayOffset(void);
// Emitter visibility is sampled by n x n shadow rays. The size set (below 1:
// 1) is kept and written back; the sampling uses at most
// VISIBILITY_GRID_SIZE_MAX, so that a setting cannot make every receiver
// point cost more rays than its walk over an emitter may spend.
enum { VISIBILITY_GRID_SIZE_MAX = 16 };
QV_API void solSetVisibilityGridSize(int n);
QV_API int solGetVisibilityGridSize(void);
// The grid size the sampling uses: the one set, or the most it takes.
QV_API int solGetVisibilityGridSizeInUse(void);
// 1, or 0 after message 12901 (nothing changed) for a negative tolerance or
// one that is not a number.
QV_API int solSetGeometryLengthTolerance(float tolerance);
QV_API float solGetGeometryLengthTolerance(void);
// Elements a mesh refined down to the size would have (the surface list's estimate).
QV_API int solEstimateElements(float size);

// ---- Accuracy map ----

// Thresholds of the map run from 0.2 (accuracy 1) to 400 (accuracy 0).
QV_API float accuracyToThreshold(float accuracy);
// The inverse: 1 at or below 0.2, 0 at or above 400.
QV_API float accuracyFromThreshold(float threshold);
// Sets the source and shooting-patch thresholds, the separation factor
// (5 a^2) and the emitter grid size from the accuracy a (limited to 0..1).
QV_API void solApplySourceAccuracy(float accuracy);
// The accuracy whose thresholds match an old file's source threshold x
// (0..1), searched downward from 1 in steps of 0.02; 0 when none does.
QV_API float thresholdToAccuracy(float threshold);

// ---- Display values ----

QV_API float displayGetAmbientStrength(void);
QV_API void displaySetAmbientStrength(float strength);
QV_API int displayGetAmbientOn(void);
QV_API void displaySetAmbientOn(int on);
// Contrast as kept internally: twice the value of the key/value defaults form.
QV_API float displayGetContrast(void);
QV_API void displaySetContrast(float contrast);
QV_API float displayGetBrightness(void);
QV_API void displaySetBrightness(float brightness);
// The speed of the old defaults form; a value below 1 stores 1.
QV_API int displayGetOldSpeed(void);
QV_API void displaySetOldSpeed(int speed);
// Background colour, 0..255 per component; null pointers are skipped.
QV_API void displayGetBackgroundColor(uint16_t *r, uint16_t *g, uint16_t *b);
QV_API void displaySetBackgroundColor(uint16_t r, uint16_t g, uint16_t b);

// The same under the solution interface's names.
// The ambient on flag; the strength through the pointer unless it is null.
QV_API int solGetDisplayAmbient(float *strength);
QV_API void solSetDisplayAmbient(float strength, int on);
QV_API float solGetDisplayBrightness(void);
QV_API void solSetDisplayBrightness(float brightness);
QV_API float solGetDisplayContrast(void);
QV_API void solSetDisplayContrast(float contrast);
QV_API int solGetDisplaySpeed(void);
QV_API void solSetDisplaySpeed(int speed);
QV_API void solGetDisplayBackground(uint16_t *r, uint16_t *g, uint16_t *b);
// Each component limited to 0..255 before it is stored.
QV_API void solSetDisplayBackground(int r, int g, int b);

// ---- Defaults ----

// Puts every parameter, the units, fog, the analysis grid and the solution's
// path lists (from KIV_IES_PATH and KIV_TEXTURE_PATH) to their defaults.
QV_API void solSetDefaults(void);
// The defaults of solSetDefaults and of the natural light, unless
// solSetDefaults already ran in this process: a host that loads a plug-in
// without calling solInit writes models with the documented settings.
// 1 when it set them.
QV_API int solSetDefaultsOnce(void);

QV_EXTERN_C_END
