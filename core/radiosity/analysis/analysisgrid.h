// The analysis grid: one process-wide grid of measuring points laid on a
// solution surface, through an origin at a spacing per axis. Each point
// reports the illuminance arriving there and the luminance leaving it;
// percentiles summarise both over the grid. Points and values are rebuilt
// lazily by analysisGridUpdate once the settings or the light have changed.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Most candidate points (grid lines across the surface's box in one
// direction times those in the other) a build accepts: a 1 km square at
// 1 m, or a 1 m square at 1 mm. Beyond it the points alone would take
// gigabytes and the build minutes.
enum { ANALYSIS_GRID_MAX_CANDIDATES = 1000000 };

// The region a caller picked: seven words of its own, then the surface.
typedef struct analysisGridRegion {
  uint32_t words[7];
  solSurface *surface;
} analysisGridRegion;

// ---- Life cycle ----

// First call: sets up the point pool; later calls free its blocks. Then
// off, origin 0, spacing 1, precision 6, no region or surface, all stale.
QV_API void analysisGridInit(void);
// Empties the point list and frees the pool.
QV_API void analysisGridFree(void);
// Bytes held by the point pool.
QV_API int analysisGridMemSize(void);

// ---- Settings ----

QV_API void analysisGridSetOn(int on);
QV_API int analysisGridIsOn(void);
// A changed origin makes points and values stale; null does nothing.
QV_API void analysisGridSetOrigin(const vec3 *origin);
QV_API void analysisGridGetOrigin(vec3 *origin);
// A changed spacing makes points and values stale. 1, or 0 after message
// 12901 (the spacing kept) for null or a component not above 0 or not finite.
QV_API int analysisGridSetSpacing(const vec3 *spacing);
QV_API void analysisGridGetSpacing(vec3 *spacing);
// Digits the display shows, limited to 1..16.
QV_API void analysisGridSetPrecision(int precision);
QV_API int analysisGridGetPrecision(void);
// Keeps a copy of the region and takes its surface (as analysisGridSetSurface);
// null drops the region and the surface.
QV_API void analysisGridSetRegion(const analysisGridRegion *region);
// The grid's copy of the region, or null.
QV_API const analysisGridRegion *analysisGridGetRegion(void);
// A different surface (null for none) makes points and values stale.
QV_API void analysisGridSetSurface(solSurface *surface);
QV_API solSurface *analysisGridGetSurface(void);
// Makes the values stale (the light changed).
QV_API void analysisGridInvalidate(void);

// ---- Points ----

// Rebuilds the stale points, recomputes the stale values and resets the
// cursor. 1, or 0 after message 12960 (no points) when the surface's box
// would hold more than ANALYSIS_GRID_MAX_CANDIDATES candidates.
QV_API int analysisGridUpdate(void);
// Moves the cursor to the first point after a reset, else to the next. 1,
// or 0 at the end, where the cursor is reset.
QV_API int analysisGridNextPoint(void);
// The current point's position; nothing without a current point.
QV_API void analysisGridPointPosition(vec3 *position);
// Luminance (0.263 R + 0.655 G + 0.082 B) of the current point's incident /
// reflected colour; 0 without a current point.
QV_API double analysisGridPointIlluminance(void);
QV_API double analysisGridPointLuminance(void);
// Updates the grid, then the value that about fraction (limited to 0..1, 0
// for not a number) of the points exceed, interpolated between neighbours;
// fraction 0 gives the largest value plus 1. 0 without points. The cursor
// is left reset.
QV_API float analysisGridIlluminancePercentile(float fraction);
QV_API float analysisGridLuminancePercentile(float fraction);

QV_EXTERN_C_END
