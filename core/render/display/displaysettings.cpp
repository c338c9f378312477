/*
 * Holds the state that the OpenGL drawing reads, in static objects private to this file, with
 * plain functions as the way in and out. Many calls just store or return a value. Others keep
 * dependent state in step: a change of colour function, tone map inputs or ambient term marks the
 * surface colours stale through surfListInvalidateColors. The decimation counter runs against the
 * step that displaySetMode stored, and displaySetAutoLOD fills the normal and dynamic degrade
 * values together. Nothing here locks, so callers on several threads must take turns.
 */
#include "displaysettings.h"

#include <GL/gl.h>

#include <cstdlib>

#include "display_private.h"
#include "mesh.h"
#include "solcurrent.h"
#include "soltonemap.h"
#include "surflistedit.h"


namespace {

struct rgb16 {
  uint16_t r, g, b;
};

// The words of the draw in progress.
struct DrawWords {
  int32_t mode = DISPLAY_WIREFRAME;
  // The largest signed 32-bit value, so depth is in effect unlimited until a draw sets a maximum.
  int32_t maxDepth = 2147483647;
  int32_t step = 1;
  int32_t stepCounter = 0;  // primitives considered since the last drawn one
  int32_t pass = 0;
  int32_t texturesOn = 0;
  float opacity = 1.0f;     // of the surface being drawn
  int32_t depthOnly = 0;    // the depth-only outline flag
  // Opaque black in displayPackColor's layout, where the top byte is alpha; the line colour below
  // starts as opaque white.
  uint32_t backgroundWord = 0xff000000u;
  uint32_t lineColorWord = 0xffffffffu;
  int32_t dumpForm = 0;     // 0 identities, 1 values
};
DrawWords words;

// The settings that only accessors reach.
struct Settings {
  int transparency = 1;
  int lineSmooth = 1;
  // The sense is inverted: 1 makes displayOutlineOffset do nothing, so the depth trick stays off
  // until the host stores 0.
  int outlineOffsetOff = 1;
  int modelLighting = 0;
  int axes = 0;
  // Separate from words.lineColorWord: storing this colour does not change the packed word, which
  // has its own setter. Components are kept as given, with no limit to 255 applied here.
  rgb16 lineColor = {255, 255, 255};
  rgb16 meshColor = {0, 0, 0};
  float maxPixelValue = 255.0f;
  int distanceLOD = 0;
  float distanceLODFactor = 2.0f;
  float iconSize = -1.0f;
  int texturesLoaded = 0;
  int modelDrawMode = 0;
  int speed = 1;
  // The level of detail values start as displaySetAutoLOD(1, 100, 0, 1) would store them: degrade
  // 100, both degrade switches off and no dynamic mode.
  float normalDegrade = 100.0f;
  int normalDegradeOn = 0;
  int dynamicDegradeMode = 0;
  int dynamicSpeed = 1;
  float dynamicDegrade = 100.0f;
  int dynamicDegradeOn = 0;
  int redrawOnButtonUp = 1;
  displayTextFn text = nullptr;
  displayTextWidthFn textWidth = nullptr;
  displayFontMetricsFn fontMetrics = nullptr;
  displayPollFn poll = nullptr;
};
Settings settings;

// The display tone map and the inputs it was last seen with.
struct ToneMapSeen {
  // A copy: the solution's own tone map goes with the solution, and a draw
  // after that must not read freed memory.
  toneMap map{};
  // This follows the latest displayUpdateToneMap call, while seen turns true with the first map
  // found and stays true even after a call that finds none.
  bool has = false;
  bool seen = false;
  float brightness = 0, contrast = 0;
  int naturalLight = 0, exterior = 0;
};
ToneMapSeen toneMapSeen;

// Kept already scaled by the percentage, so displaySetAmbientPercent can compare the old and new
// terms directly.
color ambientTerm = {0, 0, 0};

vec3 eyePosition = {0, 0, 0};
int eyeIsDirection = 0;
float inverseZoom = 1.0f;

void setRgb(rgb16 *c, uint16_t r, uint16_t g, uint16_t b) { *c = {r, g, b}; }

void getRgb(const rgb16 &c, uint16_t *r, uint16_t *g, uint16_t *b) {
  if (r) *r = c.r;
  if (g) *g = c.g;
  if (b) *b = c.b;
}

}  // namespace

// ---- Mode and decimation ----

void displaySetMode(int mode, int maxDepth, int step) {
  // The colour function changes between false colour and the tone-mapped modes.
  if (mode != words.mode && (mode & DISPLAY_BIT_COLOR) && (words.mode & DISPLAY_BIT_COLOR) &&
      !((mode & DISPLAY_BIT_TONE_MAPPED) && (words.mode & DISPLAY_BIT_TONE_MAPPED)))
    surfListInvalidateColors();
  // Stored only after the test above, which needs the old mode. From 18 to 19 both modes have bit
  // 0x02 and the colours stay valid; from 16 to 18 only the new mode has it, so they go stale.
  words.mode = mode;
  words.maxDepth = maxDepth;
  // A step of -4 is kept as 4, and 0 as 1, which draws every primitive. The counter functions
  // below rely on a step of at least 1.
  words.step = step == 0 ? 1 : std::abs(step);
  words.stepCounter = 0;
}

int displayGetMode(void) { return words.mode; }
int displayGetMaxDepth(void) { return words.maxDepth; }
int displayGetStep(void) { return words.step; }

int displayStepAdvance(void) {
  // Starting from 0 with a step of 3, the counter reaches 1, 2, 3 and the answers are 0, 0, 1: the
  // last primitive of each group is the one drawn.
  if (++words.stepCounter < words.step) return 0;
  words.stepCounter = 0;
  return 1;
}

void displayStepSkip(int count) {
  const int64_t step = words.step < 1 ? 1 : words.step;
  // Leaves the counter where count calls of displayStepAdvance would. With step 3, counter 1 and
  // count 7, 8 % 3 gives 2, so the next primitive is drawn. The sum is taken in 64 bits because a
  // large count could overflow 32.
  words.stepCounter = static_cast<int32_t>((words.stepCounter + static_cast<int64_t>(count)) % step);
}

void displayStepReset(void) { words.stepCounter = 0; }
int displayGetStepCounter(void) { return words.stepCounter; }
void displaySetStepCounter(int counter) { words.stepCounter = counter; }
void displaySetModeWord(int mode) { words.mode = mode; }
void displaySetMaxDepth(int depth) { words.maxDepth = depth; }

// ---- Words of the draw in progress ----

int displayGetPass(void) { return words.pass; }
void displaySetPass(int pass) { words.pass = pass; }
float displayGetOpacity(void) { return words.opacity; }
void displaySetOpacity(float opacity) { words.opacity = opacity; }
uint32_t displayGetBackgroundWord(void) { return words.backgroundWord; }
void displaySetBackgroundWord(uint32_t word) { words.backgroundWord = word; }
uint32_t displayGetLineColorWord(void) { return words.lineColorWord; }
void displaySetLineColorWord(uint32_t word) { words.lineColorWord = word; }

// ---- Flags, colours and values ----

void displaySetTextures(int on) { words.texturesOn = on; }
int displayGetTextures(void) { return words.texturesOn; }
void displaySetTransparency(int on) { settings.transparency = on; }
int displayGetTransparency(void) { return settings.transparency; }
void displaySetLineSmooth(int on) { settings.lineSmooth = on; }
int displayGetLineSmooth(void) { return settings.lineSmooth; }
void displaySetOutlineOffsetOff(int off) { settings.outlineOffsetOff = off; }
int displayGetOutlineOffsetOff(void) { return settings.outlineOffsetOff; }
void displaySetDepthOnlyOutline(int on) { words.depthOnly = on; }
int displayGetDepthOnlyOutline(void) { return words.depthOnly; }
void displaySetModelLighting(int on) { settings.modelLighting = on; }
int displayGetModelLighting(void) { return settings.modelLighting; }
void displaySetAxes(int on) { settings.axes = on; }
int displayGetAxes(void) { return settings.axes; }
void displaySetLineColor(uint16_t r, uint16_t g, uint16_t b) { setRgb(&settings.lineColor, r, g, b); }
void displayGetLineColor(uint16_t *r, uint16_t *g, uint16_t *b) { getRgb(settings.lineColor, r, g, b); }
void displaySetMeshColor(uint16_t r, uint16_t g, uint16_t b) { setRgb(&settings.meshColor, r, g, b); }
void displayGetMeshColor(uint16_t *r, uint16_t *g, uint16_t *b) { getRgb(settings.meshColor, r, g, b); }
void displaySetMaxPixelValue(float value) { settings.maxPixelValue = value; }
float displayGetMaxPixelValue(void) { return settings.maxPixelValue; }
void displaySetDistanceLOD(int on) { settings.distanceLOD = on; }
int displayGetDistanceLOD(void) { return settings.distanceLOD; }
void displaySetDistanceLODFactor(float factor) { settings.distanceLODFactor = factor; }
float displayGetDistanceLODFactor(void) { return settings.distanceLODFactor; }
void displaySetIconSize(float size) { settings.iconSize = size; }
float displayGetIconSize(void) { return settings.iconSize; }
// Any nonzero value is stored as 1, so the getter answers only 0 or 1.
void displaySetDumpValues(int values) { words.dumpForm = values ? 1 : 0; }
int displayGetDumpValues(void) { return words.dumpForm; }
void displaySetTexturesLoaded(int count) {
  if (count >= 0) settings.texturesLoaded = count;
}
int displayGetTexturesLoaded(void) { return settings.texturesLoaded; }
void displaySetModelDrawMode(int mode) { settings.modelDrawMode = mode; }
int displayGetModelDrawMode(void) { return settings.modelDrawMode; }
void displaySetSpeed(int speed) { settings.speed = speed; }
int displayGetSpeed(void) { return settings.speed; }
void displaySetNormalDegrade(float degrade) { settings.normalDegrade = degrade; }
float displayGetNormalDegrade(void) { return settings.normalDegrade; }
void displaySetNormalDegradeOn(int on) { settings.normalDegradeOn = on; }
int displayGetNormalDegradeOn(void) { return settings.normalDegradeOn; }
void displaySetDynamicDegradeMode(int on) { settings.dynamicDegradeMode = on; }
int displayGetDynamicDegradeMode(void) { return settings.dynamicDegradeMode; }
void displaySetDynamicSpeed(int speed) { settings.dynamicSpeed = speed; }
int displayGetDynamicSpeed(void) { return settings.dynamicSpeed; }
void displaySetDynamicDegrade(float degrade) { settings.dynamicDegrade = degrade; }
float displayGetDynamicDegrade(void) { return settings.dynamicDegrade; }
void displaySetDynamicDegradeOn(int on) { settings.dynamicDegradeOn = on; }
int displayGetDynamicDegradeOn(void) { return settings.dynamicDegradeOn; }
void displaySetRedrawOnButtonUp(int on) { settings.redrawOnButtonUp = on; }
int displayGetRedrawOnButtonUp(void) { return settings.redrawOnButtonUp; }

// ---- Host callbacks ----

void displaySetTextCallback(displayTextFn fn) { settings.text = fn; }
void displaySetTextWidthCallback(displayTextWidthFn fn) { settings.textWidth = fn; }
void displaySetFontMetricsCallback(displayFontMetricsFn fn) { settings.fontMetrics = fn; }
void displaySetPollCallback(displayPollFn fn) { settings.poll = fn; }
displayTextFn displayGetTextCallback(void) { return settings.text; }
displayTextWidthFn displayGetTextWidthCallback(void) { return settings.textWidth; }
displayFontMetricsFn displayGetFontMetricsCallback(void) { return settings.fontMetrics; }
displayPollFn displayGetPollCallback(void) { return settings.poll; }

int displayPoll(int work) { return settings.poll ? settings.poll(work) : 0; }

// ---- Level of detail ----

void displaySetAutoLOD(int speed, float quality, int dynamicMode, int redrawOnButtonUp) {
  settings.redrawOnButtonUp = redrawOnButtonUp;
  settings.speed = speed;
  settings.normalDegrade = displayDegradeOfQuality(quality);
  settings.normalDegradeOn = speed == 1 && quality < 100.0f ? 1 : 0;
  settings.dynamicDegradeMode = dynamicMode;
  if (!dynamicMode) {
    // Fixed values replace whatever an earlier dynamic mode left behind.
    settings.dynamicSpeed = 1;
    settings.dynamicDegrade = 100.0f;
    settings.dynamicDegradeOn = 0;
  } else {
    // Copied from the normal values, which must therefore be stored first. With speed 1 and
    // quality 75, both degrades become 50.5 and both switches 1.
    settings.dynamicSpeed = settings.speed;
    settings.dynamicDegrade = settings.normalDegrade;
    settings.dynamicDegradeOn = settings.normalDegradeOn;
  }
}

int displayGetAutoLOD(int *speed, float *quality, int *dynamicMode, int *redrawOnButtonUp) {
  if (speed) *speed = settings.speed;
  // The quality itself is not stored but worked back from the degrade, so it can differ from the
  // one given by rounding, and it also reflects a degrade set through displaySetNormalDegrade.
  if (quality) *quality = displayQualityOfDegrade(settings.normalDegrade);
  if (dynamicMode) *dynamicMode = settings.dynamicDegradeMode;
  if (redrawOnButtonUp) *redrawOnButtonUp = settings.redrawOnButtonUp;
  return settings.dynamicDegradeMode;
}

// Two straight pieces that meet at quality 50 = degrade 1; the constants are
// single-precision values.
float displayDegradeOfQuality(float quality) {
  // The slope is 0.995 / 49: quality 25 gives 24 * 0.020306123 + 0.005, about 0.4923. Neither
  // piece clamps its input; values outside 1..100 are extrapolated.
  if (quality < 50.0f) return (quality - 1.0f) * 0.020306123f + 0.005f;
  // The slope is 99 / 50: quality 75 gives 25 * 1.98 + 1 = 50.5, and quality 100 gives 100.
  return (quality - 50.0f) * 1.98f + 1.0f;
}

float displayQualityOfDegrade(float degrade) {
  // Undoes the lower piece, with 1.0050251 standing for 1 / 0.995: degrade 0.4923 gives back about
  // 25.
  if (degrade < 1.0f) return (degrade - 0.005f) * 1.0050251f * 49.0f + 1.0f;
  // Undoes the upper piece, with 0.01010101 standing for 1 / 99: degrade 50.5 gives (0.5 + 1) * 50
  // = 75.
  return ((degrade - 1.0f) * 0.01010101f + 1.0f) * 50.0f;
}

// ---- Tone map, ambient term, stale colours ----

void displayUpdateToneMap(void) {
  const toneMap *map = solGetToneMap();
  toneMapSeen.has = map != nullptr;
  if (!map) return;
  // Copied on each call that finds a map, even when the four compared inputs are the same, so the
  // rest of the map stays current too.
  toneMapSeen.map = *map;
  ToneMapSeen &seen = toneMapSeen;
  const float brightness = toneMapGetBrightness(map), contrast = toneMapGetContrast(map);
  const int natural = toneMapGetNaturalLight(map), exterior = toneMapGetExterior(map);
  // The first map counts as changed whatever it holds, since its inputs could equal the zeros that
  // the remembered ones start with.
  bool changed = !seen.seen;
  if (seen.brightness != brightness) changed = true;
  if (seen.contrast != contrast) changed = true;
  if (seen.naturalLight != natural) changed = true;
  if (seen.exterior != exterior) changed = true;
  seen.seen = true;
  seen.brightness = brightness;
  seen.contrast = contrast;
  seen.naturalLight = natural;
  seen.exterior = exterior;
  if (changed) surfListInvalidateColors();
}

// The pointer leads to the static copy: it stays valid after the solution is gone, but the next
// update that finds a map overwrites what it points to. It is null again once an update finds no
// map.
const toneMap *displayGetToneMap(void) { return toneMapSeen.has ? &toneMapSeen.map : nullptr; }

void displayInvalidateColors(void) { surfListInvalidateColors(); }

void displaySetAmbientPercent(float percent) {
  const float fraction = percent * 0.01f;
  color term = {0, 0, 0};
  // A percentage of 0 or less does not ask the solution at all. The else branch also clears the
  // term when solGetAmbientTerm answers zero, so nothing it may have written is used.
  if (fraction > 0.0f && solGetAmbientTerm(&term)) colorScale(&term, &term, fraction);
  else term = {0, 0, 0};
  if (!colorEqual(&term, &ambientTerm)) {
    // Reached only for a different term, so repeating the same percentage leaves the surface
    // colours valid.
    ambientTerm = term;
    surfListInvalidateColors();
  }
  // Outside the test above, so the cached diffuse colour is reset even when the term stayed the
  // same.
  elemResetSurfaceDiffuse();
}

void displayGetAmbientTerm(color *term) {
  if (term) *term = ambientTerm;
}

// ---- Eye ----

void displaySetEye(const vec3 *eye, int isDirection, float zoomInverse) {
  // A null eye keeps the old position, while the direction flag and the zoom below are still
  // replaced.
  if (eye) eyePosition = *eye;
  eyeIsDirection = isDirection;
  inverseZoom = zoomInverse;
}

int displayGetEye(vec3 *eye) {
  if (eye) *eye = eyePosition;
  return eyeIsDirection;
}

float displayGetInverseZoom(void) { return inverseZoom; }

// ---- OpenGL helpers ----

// glPolygonOffset is part of OpenGL 1.1, which every context here offers,
// so the depth-range fallback for contexts without it is never needed.
void displayOutlineOffset(int direction) {
  // Direction 0 returns here as well, so this setting must not be switched on between a shift and
  // its closing 0, or the GL offset stays enabled.
  if (settings.outlineOffsetOff) return;
  if (direction < 0) {
    // With the usual depth range, positive values move fills farther away. The first factor grows
    // with the polygon's depth slope, which helps steep faces; the second adds a constant amount.
    glPolygonOffset(2.0f, 5.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
  } else if (direction > 0) {
    glPolygonOffset(-2.0f, -5.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
  } else {
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// Fog is always available here.
int displayFogEnabled(void) { return 1; }

void displaySetDrawColor(int state) {
  switch (state) {
    case 2: glColor3ub(255, 255, 0); break;
    case 3: glColor3ub(0, 255, 0); break;
    default: glColor3ub(255, 0, 0); break;
  }
}

uint32_t displayPackColor(unsigned r, unsigned g, unsigned b, unsigned a) {
  // The masks keep a component from spilling into its neighbour, but they wrap rather than clamp:
  // 256 becomes 0. The components 255, 128, 0, 255 pack to 0xff0080ff.
  return (r & 0xffu) | (g & 0xffu) << 8 | (b & 0xffu) << 16 | (a & 0xffu) << 24;
}
