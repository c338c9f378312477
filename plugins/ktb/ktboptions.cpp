// The reader's process-wide state, its option setters and its material map.
#include <cstdarg>
#include <cstdio>

#include "geommat.h"
#include "ktbreader.h"
#include "units.h"

ktbReaderState ktbState;

// Folds unit factor, scale and axis change into one matrix, so geometry needs a single transform.
// Null axes mean no axis change.
void ktbSetScale(float scale, int unitCode, const mat4 *axes) {
  ktbState.unitsLength = unitCode;
  ktbState.scale = scale * solUnitsLengthFactor(0, unitCode);
  if (axes)
    ktbState.axisMatrix = *axes;
  else
    geomMat4Identity(&ktbState.axisMatrix);
  // The scale goes in before the inverse is taken, so the two matrices undo each other.
  vec3 s = {ktbState.scale, ktbState.scale, ktbState.scale};
  geomMat4ScaleVec(&ktbState.axisMatrix, &s);
  // A singular matrix (scale 0) leaves no usable inverse: identity then.
  if (!geomMat4Invert(&ktbState.inverseAxisMatrix, &ktbState.axisMatrix))
    geomMat4Identity(&ktbState.inverseAxisMatrix);
  ktbState.scaleSet = true;
}

void ktbSetCap(int cap) { ktbState.cap = cap; }
// Three is the least number of segments that encloses an area.
void ktbSetArcSegments(int n) { ktbState.arcSegments = n < 3 ? 3 : n; }
void ktbSetSmoothing(int on) { ktbState.smoothing = on; }
void ktbSetCreaseAngle(float radians) { ktbState.creaseAngle = radians < 0 ? 0 : radians; }

void ktbSetBlockMode(int mode, const char *name) {
  ktbState.blockMode = mode;
  // The name changes in mode 1 alone; other modes leave the earlier one in place.
  if (mode == 1) ktbState.blockName = name ? name : "TOP";
}

model *ktbGetModel() { return ktbState.scene; }
int ktbGetReverseOrder() { return ktbState.reverseVertexOrder; }

// The default map: 256 palette entries, made on first use, freed after each read.
static cmap defaultMap;
static bool defaultMapReady = false;

static cmap *defaultCmap() {
  // A failed set-up leaves the flag false, so the next call tries again.
  if (!defaultMapReady) defaultMapReady = cmapInitDefault(&defaultMap) != 0;
  return &defaultMap;
}

// Null, the default map itself and an empty map all select the default. Another map is kept by
// pointer, so it must outlive its use here.
void ktbSetCmap(cmap *map) {
  if (!map || map == &defaultMap || map->count == 0)
    ktbState.currentMap = defaultCmap();
  else
    ktbState.currentMap = map;
}

cmap *ktbGetCmap() {
  if (!ktbState.currentMap) ktbState.currentMap = defaultCmap();
  return ktbState.currentMap;
}

void ktbReleaseCmap() {
  // The pointer is dropped first because it may refer to the map freed next; a later ktbGetCmap
  // makes the default again.
  ktbState.currentMap = nullptr;
  if (defaultMapReady) cmapFree(&defaultMap);
  defaultMapReady = false;
}

void ktbVerbose(const char *format, ...) {
  // Returns before the arguments are touched, so quiet runs skip the formatting.
  if (!ktbState.verbose) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
