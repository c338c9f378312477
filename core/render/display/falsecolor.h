// False colour: a table of N colours (a blue-to-red hue ramp or a grey
// ramp) onto which the luminance or illuminance of each vertex is mapped on
// a linear or logarithmic scale, and the legend strip drawn under the view.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "view.h"

QV_EXTERN_C_BEGIN

enum { FALSE_COLOR_MAX_COUNT = 240 };

// ---- Table and scale ----

// Takes the automatic limits from the solution, rebuilds the table and the scale.
QV_API void falseColorUpdate(void);
QV_API void displayFalseColorUpdate(void);
// Rebuilds the table from the count and the ramp kind.
QV_API void falseColorBuild(void);
// 0 and no change above 240; below 1 means 240; rebuilds the table; 1.
QV_API int falseColorSetCount(int n);
QV_API int falseColorGetCount(void);
QV_API int displayFalseColorCount(void);
// Ramp kind: 1 hues (default), 0 grey; takes effect at the next rebuild.
QV_API void falseColorSetHue(int on);
QV_API int falseColorGetHue(void);
// Quantity: 1 luminance, 0 illuminance (default).
QV_API void falseColorSetLuminance(int on);
QV_API int falseColorGetLuminance(void);
// Scale: 1 logarithmic, 0 linear (default); recomputes the scale.
QV_API void falseColorSetLog(int on);
QV_API int falseColorGetLog(void);
// A value above 0 is kept; 0 or less returns to the automatic limit. The
// scale is recomputed (not the table).
QV_API void falseColorSetMin(float v);
QV_API void falseColorSetMax(float v);
QV_API float falseColorGetMin(void);
QV_API float falseColorGetMax(void);

// The packed colour of a vertex's incident colour (the colour function of mode 16).
QV_API uint32_t falseColorOfValue(const color *c);
// Entry i as 0..1 floats; 0 when i is outside 0..N-1.
QV_API int falseColorEntry(int i, float rgb[3]);
// Entry i packed; no range check.
QV_API uint32_t falseColorEntryPacked(int i);
// The value interval of entry i and its middle (null pointers skipped); 0
// when i is outside 0..N-1.
QV_API int falseColorRange(int i, float *low, float *high, float *middle);
// n values spread evenly from the minimum to the maximum; nothing for n below 1.
QV_API void falseColorTickValues(int n, float *values);
QV_API void displayFalseColorTicks(int n, float *values);

// ---- Legend ----

// Draws the legend over the view (the solution display does in mode 16).
QV_API void falseColorLegend(const view *v);
// Attaches the legend frame to a view drawn at width x height pixels.
QV_API void falseColorLegendAttach(const view *v, int width, int height);
// Returns to the two-dimensional legend of the viewport.
QV_API void falseColorLegendDetach(void);
// Draws the legend in the current frame and projection.
QV_API void falseColorDrawLegend(void);

// The legend frame as built last, for the host and the tests.
typedef struct falseColorFrame {
  vec3 origin, width, height;  // O, X, Y of the strip
  vec3 pixelX, pixelY;         // P and Q: one pixel along X and Y
  int stripPixels;             // strip height in pixels
  float heights[4];            // y0..y3, fractions of Y
  int charWidth, lineHeight, descent;
  int tickHalfWidth;
  int attached;                // 1 attached to a view, 0 the viewport's pixel frame
} falseColorFrame;
// A copy of the current frame; 0 when none has been built yet.
QV_API int falseColorGetFrame(falseColorFrame *out);

QV_EXTERN_C_END
