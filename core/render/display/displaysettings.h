// The display settings: one process-wide set of words that every OpenGL
// drawing routine reads (mode, element depth, decimation, flags, colours,
// the host's text and poll callbacks, the interactive level of detail), the
// display copy of the tone map with the ambient term, and the outline depth
// trick. The host reads every word through its accessor.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "tonemap.h"

QV_EXTERN_C_BEGIN

// Display modes; the low four bits choose the element-drawing table entry.
enum {
  DISPLAY_FALSE_COLOR = 16,       // filled, false-colour table; legend afterwards
  DISPLAY_SHADED = 18,            // filled, tone-mapped vertex colours
  DISPLAY_MESH = 19,              // as shaded, outlines in the mesh colour over it
  DISPLAY_FOG_WIREFRAME = 29,     // outlines, line colour per vertex (set by the fog set-up)
  DISPLAY_MASK = 40,              // flat white or black by material
  DISPLAY_HIDDEN_LINE = 75,       // background fill, outlines over it
  DISPLAY_COUNTING = 76,          // draws nothing; counts primitives
  DISPLAY_COLOR_OUTLINE = 154,    // outlines with per-vertex display colours
  DISPLAY_OUTLINE = 167,          // outlines in the current GL colour
  DISPLAY_WIREFRAME = 197,        // outlines in the line colour
  DISPLAY_TEXT_DUMP_ENTRY = 4,    // mode & 15 of the text dump
};

// Mode bits.
enum {
  DISPLAY_BIT_TONE_MAPPED = 0x02,  // 18, 19, 154 share the tone-mapped colour function
  DISPLAY_BIT_COLOR = 0x10,        // vertex colours come from a colour function
  DISPLAY_BIT_LINE_COLOR = 0x40,   // the line colour is set at the start of a draw
  DISPLAY_BIT_LINES = 0x80,        // line modes: no eye position for the model display
};

// Host callbacks: draw a text at the current raster position; a text's width
// in pixels; the font's character width, line height and descent; a poll
// that answers nonzero to stop a long draw (work: a hint of the work done).
typedef void (*displayTextFn)(const char *text);
typedef int (*displayTextWidthFn)(const char *text);
typedef void (*displayFontMetricsFn)(int *charWidth, int *lineHeight, int *descent);
typedef int (*displayPollFn)(int work);

// ---- Mode and decimation ----

// Stores the mode, the maximum depth and |step| (0 counts as 1) and resets
// the decimation counter; first marks every surface's colours stale when
// the colour function changes (both modes colour modes, not both tone-mapped).
QV_API void displaySetMode(int mode, int maxDepth, int step);
QV_API int displayGetMode(void);
QV_API int displayGetMaxDepth(void);
QV_API int displayGetStep(void);
// Counts one primitive: 1 when it is to be drawn (the counter reached the
// step and restarts at 0), else 0.
QV_API int displayStepAdvance(void);
// Counts primitives that are not drawn (a culled surface), keeping the
// counter modulo the step.
QV_API void displayStepSkip(int count);
// Restarts the decimation counter (every display pass does).
QV_API void displayStepReset(void);
// Primitives considered since the last drawn one.
QV_API int displayGetStepCounter(void);
QV_API void displaySetStepCounter(int counter);
// The mode word and the maximum depth alone, without displaySetMode's colour
// invalidation and counter reset: for a draw that changes one for a while
// and puts it back.
QV_API void displaySetModeWord(int mode);
QV_API void displaySetMaxDepth(int depth);

// ---- Words of the draw in progress (set by the drawing, read by the host) ----

// The current pass 0..7 of a draw.
QV_API int displayGetPass(void);
QV_API void displaySetPass(int pass);
// The opacity of the surface being drawn.
QV_API float displayGetOpacity(void);
QV_API void displaySetOpacity(float opacity);
// The background as an opaque packed colour, and the line colour of the
// current draw, packed.
QV_API uint32_t displayGetBackgroundWord(void);
QV_API void displaySetBackgroundWord(uint32_t word);
QV_API uint32_t displayGetLineColorWord(void);
QV_API void displaySetLineColorWord(uint32_t word);

// ---- Flags, colours and values (one pair per setting) ----

QV_API void displaySetTextures(int on);
QV_API int displayGetTextures(void);
QV_API void displaySetTransparency(int on);
QV_API int displayGetTransparency(void);
QV_API void displaySetLineSmooth(int on);
QV_API int displayGetLineSmooth(void);
QV_API void displaySetOutlineOffsetOff(int off);
QV_API int displayGetOutlineOffsetOff(void);
QV_API void displaySetDepthOnlyOutline(int on);
QV_API int displayGetDepthOnlyOutline(void);
QV_API void displaySetModelLighting(int on);
QV_API int displayGetModelLighting(void);
QV_API void displaySetAxes(int on);
QV_API int displayGetAxes(void);
// Line and mesh colours, 0..255 per component; null pointers are skipped.
QV_API void displaySetLineColor(uint16_t r, uint16_t g, uint16_t b);
QV_API void displayGetLineColor(uint16_t *r, uint16_t *g, uint16_t *b);
QV_API void displaySetMeshColor(uint16_t r, uint16_t g, uint16_t b);
QV_API void displayGetMeshColor(uint16_t *r, uint16_t *g, uint16_t *b);
QV_API void displaySetMaxPixelValue(float value);
QV_API float displayGetMaxPixelValue(void);
QV_API void displaySetDistanceLOD(int on);
QV_API int displayGetDistanceLOD(void);
QV_API void displaySetDistanceLODFactor(float factor);
QV_API float displayGetDistanceLODFactor(void);
QV_API void displaySetIconSize(float size);
QV_API float displayGetIconSize(void);
// Text-dump form: 0 identities (default), nonzero values.
QV_API void displaySetDumpValues(int values);
QV_API int displayGetDumpValues(void);
// Negative counts are ignored.
QV_API void displaySetTexturesLoaded(int count);
QV_API int displayGetTexturesLoaded(void);
QV_API void displaySetModelDrawMode(int mode);
QV_API int displayGetModelDrawMode(void);
QV_API void displaySetSpeed(int speed);
QV_API int displayGetSpeed(void);
QV_API void displaySetNormalDegrade(float degrade);
QV_API float displayGetNormalDegrade(void);
QV_API void displaySetNormalDegradeOn(int on);
QV_API int displayGetNormalDegradeOn(void);
QV_API void displaySetDynamicDegradeMode(int on);
QV_API int displayGetDynamicDegradeMode(void);
QV_API void displaySetDynamicSpeed(int speed);
QV_API int displayGetDynamicSpeed(void);
QV_API void displaySetDynamicDegrade(float degrade);
QV_API float displayGetDynamicDegrade(void);
QV_API void displaySetDynamicDegradeOn(int on);
QV_API int displayGetDynamicDegradeOn(void);
QV_API void displaySetRedrawOnButtonUp(int on);
QV_API int displayGetRedrawOnButtonUp(void);

// ---- Host callbacks (null removes one) ----

QV_API void displaySetTextCallback(displayTextFn fn);
QV_API void displaySetTextWidthCallback(displayTextWidthFn fn);
QV_API void displaySetFontMetricsCallback(displayFontMetricsFn fn);
QV_API void displaySetPollCallback(displayPollFn fn);
// The installed callbacks, or null.
QV_API displayTextFn displayGetTextCallback(void);
QV_API displayTextWidthFn displayGetTextWidthCallback(void);
QV_API displayFontMetricsFn displayGetFontMetricsCallback(void);
QV_API displayPollFn displayGetPollCallback(void);
// Asks the poll callback with the hint; nonzero to stop, 0 without a callback.
QV_API int displayPoll(int work);

// ---- Level of detail in the form the defaults keep ----

// Stores redraw, speed and the degrade of the quality, sets normal degrade
// on for speed 1 with quality below 100, and applies the dynamic mode.
QV_API void displaySetAutoLOD(int speed, float quality, int dynamicMode, int redrawOnButtonUp);
// Speed, the quality of the normal degrade, the dynamic mode and redraw
// through the pointers (null ones skipped); returns the dynamic mode.
QV_API int displayGetAutoLOD(int *speed, float *quality, int *dynamicMode, int *redrawOnButtonUp);
// Quality 1..100 to degrade 0.005..100 and back; quality 50 is degrade 1.
QV_API float displayDegradeOfQuality(float quality);
QV_API float displayQualityOfDegrade(float degrade);

// ---- Tone map, ambient term and stale colours ----

// Takes the solution's tone map as the display's; marks every surface's
// colours stale on the first call and whenever one of its four inputs changed.
QV_API void displayUpdateToneMap(void);
// The display's tone map, or null before displayUpdateToneMap found one.
QV_API const toneMap *displayGetToneMap(void);
// Marks the display colours of every surface stale.
QV_API void displayInvalidateColors(void);
// The ambient term becomes the solution's ambient term times percent / 100
// (black for 0 or less, or without a solution); colours go stale when it changed.
QV_API void displaySetAmbientPercent(float percent);
// The ambient term added to every vertex's light before display.
QV_API void displayGetAmbientTerm(color *term);

// ---- Eye of the current draw (set by the displays, read by the drawing) ----

// The eye position (perspective) or viewing direction (parallel) and 1 / zoom.
QV_API void displaySetEye(const vec3 *eye, int isDirection, float inverseZoom);
// The eye into *eye (when not null); returns 1 for a direction, 0 for a position.
QV_API int displayGetEye(vec3 *eye);
QV_API float displayGetInverseZoom(void);

// ---- OpenGL helpers ----

// The outline depth trick: -1 pushes fills away, +1 pulls what follows
// nearer, 0 switches it off; nothing while the outline offset is off.
QV_API void displayOutlineOffset(int direction);
// 1: fog may be applied (both internal fog switches go on at the first call).
QV_API int displayFogEnabled(void);
// GL colour of a highlight state: 2 yellow, 3 green, anything else red.
QV_API void displaySetDrawColor(int state);

// Packs 0..255 components into a display colour word (byte 0 red ... byte 3 alpha).
QV_API uint32_t displayPackColor(unsigned r, unsigned g, unsigned b, unsigned a);

QV_EXTERN_C_END
