// Ray-traced image rows with adaptive antialiasing.
#include "traceimage.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "qvcolor.h"
#include "raycount.h"
#include "screengrid.h"
#include "shade.h"
#include "solcurrent.h"
#include "tonemap.h"
#include "trace_private.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

// What one ray through a pixel corner saw. Corner i is the left edge of pixel i and the right edge
// of pixel i - 1, so neighbouring pixels share it.
struct CornerSample {
  int key;
  float colour[3];
  float transmission[3];
};

struct TraceState {
  traceAntialias aa{};
  samplePatternSet primary{}, secondary{};
  bool hasSecondary = false;
  sampleState primaryState{}, secondaryState{};
  int width = 0, height = 0;
  float spread = 0;
  // Far enough below row 0 that the first row of a frame never counts as following another, so it
  // traces its own upper corners.
  int lastRow = -999;
  std::vector<float> colours, transmissions;  // the result rows, 3 floats per pixel
  std::vector<CornerSample> upperRow, lowerRow;
  // These point into the two row vectors and are null while no rows are allocated, which is what
  // the sample-row functions test for.
  CornerSample *upper = nullptr, *lower = nullptr;
  float thresholds[3] = {};
  bool useRayFile = false;
};

TraceState state;

// Contrast thresholds and the sample pattern size per antialias level.
struct LevelRow {
  float contrast;
};
// Indexed by level - 1, so level 3 uses 0.1. A contrast of 0 turns the adaptive path off: levels 1
// and 8 to 10 give every pixel its full pattern.
constexpr LevelRow kLevels[10] = {{0.0f},  {0.2f},  {0.1f}, {0.1f}, {0.05f},
                                  {0.05f}, {0.05f}, {0.0f}, {0.0f}, {0.0f}};

bool adaptive() { return state.aa.contrast > 0; }  // false for NaN too

// One sample at image point (x, y); for the ray file, the pixel and offset.
void takeSample(float x, float y, int column, int row, float dx, float dy, float colour[3],
                float transmission[3], int *key) {
  color c, t;
  *key = 0;
  rayCountAdd(RAY_COUNT_EYE);
  if (state.useRayFile) {
    ray r{};
    traceRayFromFile(column, row, dx, dy, &r);
    shadeRayColor(&r, &c, &t, key);
  } else {
    shadeScreenRayColor(shadeGetCullBackFaces(), x, y, state.spread, &c, &t, key);
  }
  displayMapColor(colour, &c);
  colorGetRgb(&t, transmission);
}

void samplePattern(int column, int row, sampleState *s) {
  while (sampleHasMore(s)) {
    float dx, dy;
    sampleNextOffset(s, &dx, &dy);
    float colour[3], transmission[3];
    int key;
    takeSample(column + dx, row + dy, column, row, dx, dy, colour, transmission, &key);
    sampleAccumulate(s, colour, transmission, key, 0);
  }
}

// Pixel centres lie at whole numbers, so corner i is at x = i - 0.5. The result goes into the
// lower row, whichever edge yOffset names.
void samplePixelCorner(int i, int row, float yOffset) {
  float colour[3], transmission[3];
  int key;
  takeSample(i - 0.5f, row + yOffset, i, row, -0.5f, yOffset, colour, transmission, &key);
  traceSampleRowsStore(i, colour, transmission, key);
}

void storeResult(int column, const float colour[3], const float transmission[3]) {
  for (int k = 0; k < 3; ++k) {
    state.colours[3 * column + k] = colour[k];
    state.transmissions[3 * column + k] = transmission[k];
  }
}

void fullPattern(int column, int row) {
  sampleBeginPixel(&state.primaryState, &state.primary);
  samplePattern(column, row, &state.primaryState);
  float colour[3], transmission[3];
  sampleGetResult(&state.primaryState, colour, transmission);
  storeResult(column, colour, transmission);
}

// Decides pixel p from its corners, refining it where they differ.
void adaptivePixel(int p, int row) {
  // A contrast of 1 or more skips the corner test here; with a secondary pattern the corners are
  // then not added to its state either.
  const float contrast = state.aa.contrast;
  float colour[3], transmission[3];
  if (state.hasSecondary) {
    sampleState *s = &state.secondaryState;
    sampleBeginPixel(s, &state.secondary);
    // The pixel must be begun before this call, which adds the four corners to s for the later
    // sampleNeedsMore test.
    if (contrast < 1.0f && traceSampleRowsContrast(p, s)) return fullPattern(p, row);
    // The corners keep counting in the test below but not in the mean.
    for (int k = 0; k < 3; ++k) s->sum[k] = s->second[k] = 0.0f;
    samplePattern(p, row, s);
    if (sampleNeedsMore(s, contrast)) return fullPattern(p, row);
    sampleGetResult(s, colour, transmission);
  } else {
    // Without a secondary pattern the corners alone decide: where they agree, their mean is the
    // pixel and no further ray is traced.
    if (contrast < 1.0f && traceSampleRowsContrast(p, nullptr)) return fullPattern(p, row);
    traceSampleRowsAverage(p, colour, transmission);
  }
  storeResult(p, colour, transmission);
}

// Clearing hasSecondary keeps a second call from freeing that set again. It also runs at the start
// of traceImageBegin, releasing sets left by a begin that had no matching end.
void freePatterns() {
  samplePatternFree(&state.primary);
  if (state.hasSecondary) samplePatternFree(&state.secondary);
  state.hasSecondary = false;
}

}  // namespace

int traceSetAntialias(int level, int fields, traceAntialias *aa) {
  level = level < 1 ? 1 : (level > 10 ? 10 : level);
  aa->contrast = kLevels[level - 1].contrast;
  aa->level = level;
  // Runs from about 0.33 at level 1 to 0.63 at level 10.
  aa->spread = 0.3f + level / 30.0f;
  aa->fields = fields;
  aa->gridPattern = level >= 3;
  aa->jitter = 0.9f;
  return level;
}

// Unlike traceSetAntialias, this takes the level as given, without clamping.
traceAntialias *traceSetAntialiasAdaptive(int level, float spread, float contrast, int fields,
                                          int gridPattern, traceAntialias *aa) {
  aa->contrast = contrast;
  aa->level = level;
  aa->spread = spread;
  aa->fields = fields;
  aa->gridPattern = gridPattern;
  aa->jitter = 0.9f;
  return aa;
}

void traceSetColorMapping(int on) { displaySetColorMapping(on); }

// Choose this before traceFrameBegin: a frame begun with the ray file in use skips
// shadeFrameBegin, which eye rays depend on.
void traceSetUseRayFile(int on) { state.useRayFile = on != 0; }

int traceGetUseRayFile(void) { return state.useRayFile; }

int traceImageBegin(int reflectionDepth, const traceAntialias *aa, int cullBackFaces,
                    int artificial, int natural, int allLayers, int texturesOn, int reshoot) {
  freePatterns();
  const int level = aa->level;
  if (!samplePatternInit(&state.primary, level, aa->spread, aa->fields, aa->jitter,
                         aa->gridPattern))
    return 0;
  // The secondary pattern is the cheap first refinement: at level 5 it takes 3 x 3 samples before
  // the full 5 x 5 is considered.
  if (level >= 3) {
    if (!samplePatternInit(&state.secondary, level - 2, aa->spread, aa->fields, aa->jitter,
                           aa->gridPattern)) {
      // hasSecondary is still false here, so only the primary set has to be given back.
      samplePatternFree(&state.primary);
      return 0;
    }
    state.hasSecondary = true;
  }
  if (!solIsValid()) {  // nothing to shade, so nothing to keep for it
    freePatterns();
    return 0;
  }
  // Shading and colour mapping start only after every check has passed, so a begin that returns 0
  // needs no traceImageEnd.
  shadeSetCullBackFaces(cullBackFaces);
  shadeBegin(reflectionDepth, artificial, natural, allLayers, texturesOn, reshoot);
  displayColorMappingBegin();
  state.aa = *aa;
  return 1;
}

int traceImageEnd(void) {
  displayColorMappingEnd();
  freePatterns();
  // The mapping and patterns are released even when the solution has gone; only shadeEnd depends
  // on it.
  if (!solIsValid()) return 0;
  shadeEnd();
  return 1;
}

int traceFrameBegin(int width, int height, const view *v) {
  state.lastRow = -999;
  state.width = width;
  state.height = height;
  // The thresholds come from the record copied by traceImageBegin, so the image must be begun
  // before its frames.
  if (!traceSampleRowsInit(width, state.aa.contrast)) return 0;
  try {
    state.colours.assign(3 * static_cast<size_t>(width), 0.0f);
    state.transmissions.assign(3 * static_cast<size_t>(width), 0.0f);
  } catch (...) {
    state.colours = {};
    state.transmissions = {};
    traceSampleRowsFree();
    return 0;
  }
  // The window takes the image's aspect, its vertical extent kept.
  view frame = *v;
  float *w = frame.window;
  if (w[1] != w[0] && height > 0) {
    // For a window of -1..1 both ways and a 12 x 8 image, r = 2 * 12 / (2 * 8) = 1.5, giving
    // -1.5..1.5 across. The guard avoids dividing by zero for an empty window or image.
    float r = (w[3] - w[2]) * width / ((w[1] - w[0]) * height);
    w[0] *= r;
    w[1] *= r;
  }
  mat4 clip;
  viewClipMatrix(&frame, &clip);
  if (!state.useRayFile && solIsValid())
    shadeFrameBegin(width, height, &clip, v->nearClip, v->farClip);
  // For a 90 degree field and 100 columns this is 1 / 50 = 0.02, the width of one pixel at
  // distance 1 when the angle spans the image width.
  state.spread = std::tan(0.5f * viewFieldOfView(v)) / (width * 0.5f);
  return 1;
}

void traceFrameEnd(void) {
  state.colours = {};
  state.transmissions = {};
  if (solIsValid()) screenGridFree();
  traceSampleRowsFree();
}

void traceImageRow(int row, int first, int last) {
  if (first < 0) first = 0;
  if (last > state.width - 1) last = state.width - 1;
  const bool fields = state.aa.fields != 0;
  // Half the distance between traced rows. Row 4 has its lower corners at 4.5, where row 5 has its
  // upper ones; with fields they are at 5, shared with row 6.
  const float h = fields ? 1.0f : 0.5f;
  if (!adaptive()) {
    for (int c = first; c <= last; ++c) fullPattern(c, row);
    return;
  }
  if (!state.upper || !state.lower) return;
  // Reuse relies on the previous row having covered the same columns, since only corners
  // first..last + 1 were stored.
  if (state.lastRow + (fields ? 2 : 1) == row) {
    traceSampleRowsSwap();  // the previous row's lower corners are this row's upper ones
  } else {
    // Samples can only be stored in the lower row, so the rows are exchanged while the upper
    // corners are traced and then exchanged back.
    traceSampleRowsSwap();
    for (int i = first; i <= last + 1; ++i) samplePixelCorner(i, row, -h);
    traceSampleRowsSwap();
  }
  samplePixelCorner(first, row, h);
  // Corner i completes the four corners of pixel i - 1, so each pixel is decided as soon as its
  // right edge is known.
  for (int i = first + 1; i <= last + 1; ++i) {
    samplePixelCorner(i, row, h);
    adaptivePixel(i - 1, row);
  }
  state.lastRow = row;
}

void traceImageFullRow(int row) { traceImageRow(row, 0, state.width - 1); }

void traceImagePixel(int column, float colour[3], float transmission[3]) {
  // The result rows are empty after traceFrameEnd, so pixels must be read before it.
  if (column < 0 || column >= state.width || state.colours.empty()) {
    colour[0] = colour[1] = colour[2] = 0.0f;
    transmission[0] = transmission[1] = transmission[2] = 1.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    colour[k] = state.colours[3 * column + k];
    transmission[k] = state.transmissions[3 * column + k];
  }
}

int traceSampleRowsInit(int width, float contrast) {
  traceSampleRowsFree();
  state.width = width;
  try {
    state.upperRow.assign(static_cast<size_t>(width) + 1, CornerSample{});
    state.lowerRow.assign(static_cast<size_t>(width) + 1, CornerSample{});
  } catch (...) {
    traceSampleRowsFree();
    return 0;
  }
  state.upper = state.upperRow.data();
  state.lower = state.lowerRow.data();
  // A contrast of 0.1 gives about 0.13, 0.1 and 0.2 for red, green and blue: green differences
  // trigger refinement soonest, blue ones last.
  const float k = contrast * 3.3333333333333335f;  // contrast / 0.3
  state.thresholds[0] = 0.4f * k;
  state.thresholds[1] = 0.3f * k;
  state.thresholds[2] = 0.6f * k;
  return 1;
}

void traceSampleRowsFree(void) {
  state.upperRow = {};
  state.lowerRow = {};
  state.upper = state.lower = nullptr;
}

// Only the pointers change places; the vectors keep their samples, and the new lower row holds old
// ones until they are overwritten.
void traceSampleRowsSwap(void) {
  CornerSample *row = state.upper;
  state.upper = state.lower;
  state.lower = row;
}

void traceSampleRowsStore(int index, const float colour[3], const float transmission[3],
                          int key) {
  // Index width is valid: it is the right corner of the last pixel.
  if (!state.lower || index < 0 || index > state.width) return;
  CornerSample &s = state.lower[index];
  s.key = key;
  for (int k = 0; k < 3; ++k) {
    s.colour[k] = colour[k];
    s.transmission[k] = transmission[k];
  }
}

void traceSampleRowsAverage(int p, float colour[3], float transmission[3]) {
  if (!state.lower || p < 0 || p >= state.width) {
    colour[0] = colour[1] = colour[2] = 0.0f;
    transmission[0] = transmission[1] = transmission[2] = 1.0f;
    return;
  }
  const CornerSample *corners[4] = {&state.upper[p], &state.upper[p + 1], &state.lower[p],
                                    &state.lower[p + 1]};
  for (int k = 0; k < 3; ++k) {
    float c = 0, t = 0;
    for (const CornerSample *s : corners) c += s->colour[k], t += s->transmission[k];
    colour[k] = c * 0.25f;
    transmission[k] = t * 0.25f;
  }
}

int traceSampleRowsContrast(int p, sampleState *s) {
  if (!state.lower || p < 0 || p >= state.width) return 0;
  const CornerSample *corners[4] = {&state.upper[p], &state.upper[p + 1], &state.lower[p],
                                    &state.lower[p + 1]};
  // All four corners are added before any early return, so the state is complete whatever the
  // verdict.
  if (s)
    for (const CornerSample *c : corners) sampleAccumulate(s, c->colour, c->transmission, c->key, 1);
  for (const CornerSample *c : corners)
    if (c->key != corners[0]->key) return 1;
  for (int k = 0; k < 3; ++k) {
    // fmin and fmax pass over a NaN corner as long as another corner has a number.
    float lo = corners[0]->colour[k], hi = lo;
    for (const CornerSample *c : corners) {
      lo = std::fmin(lo, c->colour[k]);
      hi = std::fmax(hi, c->colour[k]);
    }
    // The difference is relative to brightness. With contrast 0.1, corners of 0.4 and 0.5 differ
    // enough in green (0.1 against 0.09) but not in red (0.1 against 0.12). Requiring a positive
    // sum keeps all-black corners, where 0 >= 0 would hold, from being refined.
    if (lo + hi > 0 && hi - lo >= state.thresholds[k] * (lo + hi)) return 1;
  }
  return 0;
}
