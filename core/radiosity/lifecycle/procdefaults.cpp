// solSetDefaults: every processing parameter, the units, fog, the analysis
// grid and the solution's search lists back to the values a fresh run starts
// with.
#include <cstdlib>

#include "analysisgrid.h"
#include "fog.h"
#include "geomvec.h"
#include "natlight.h"
#include "pathlist.h"
#include "procparams.h"
#include "progressive.h"
#include "solnames.h"
#include "units.h"

namespace {

// Set by solSetDefaults itself, so a direct call to it also turns a later solSetDefaultsOnce into
// a no-op. Nothing in this file clears it.
bool defaultsSet = false;

// The solution's list becomes the environment variable's directories (an
// empty list when it is unset).
void setListFromEnvironment(const char *variable, void (*set)(const pathList *)) {
  pathList *list = pathListCreate(std::getenv(variable));
  set(list);
  // The list lives only for this call, so a function passed as set must not hold on to the
  // pointer.
  pathListDestroy(list);
}

}  // namespace

// Can be called repeatedly: each call overwrites whatever the caller has set since. It leaves
// natural light alone, which only solSetDefaultsOnce resets.
void solSetDefaults(void) {
  defaultsSet = true;
  solSetUnitsLength(UNIT_METERS);
  solSetUnitsLight(UNIT_INTERNATIONAL);
  solSetUnitsTime(UNIT_SECONDS);

  solSetDisplayAmbient(100.0f, 0);
  solSetDisplayBrightness(50.0f);
  solSetDisplayContrast(100.0f);
  solSetDisplaySpeed(1);
  solSetDisplayBackground(0, 0, 0);

  geomSetDistanceTol(0.0005f);
  geomSetRelativeTol(1e-7f);

  solSetReadName(nullptr);
  solSetWriteName(nullptr);
  radSetIterationLimit(1000000);
  radSetStopFraction(0.0f);

  solSetReceiverContrastThreshold(0.75f);
  solSetReceiverCumulativeSubdivision(0);
  solSetReceiverBoundedSubdivision(0);
  solSetReceiverMaxElementSize(2.0f);
  solSetReceiverMinElementSize(0.2f);

  solSetSpatchMinElementSize(0.2f);
  solSetSourceMinElementSize(0.2f);

  solSetSourceAccuracy(0.5f);
  // Derived from the same 0.5 as the source accuracy above, so the two literals must change
  // together. Sources and shooting patches both start from this one threshold.
  float threshold = accuracyToThreshold(0.5f);
  solSetSourceSubdivisionThreshold(threshold);
  solSetSpatchSubdivisionThreshold(threshold);
  solSetSpatchSeparationFactor(5.0f);
  solSetSpatchUseTextures(1);

  solSetVisibilityMode(0);
  solSetVisibilityGridSize(2);
  solSetVisibilityRayOffset(0.005f);
  solSetVisibilityUseTextures(1);

  solSetPreparationMinArea(0.01f);

  fogSetFunction(0);
  fogSetDensity(0.0f);
  const color white = {1.0f, 1.0f, 1.0f};
  fogSetColor(&white);

  analysisGridSetOn(0);
  analysisGridSetPrecision(6);
  const vec3 origin = {0.0f, 0.0f, 0.0f}, spacing = {1.0f, 1.0f, 1.0f};
  analysisGridSetOrigin(&origin);
  analysisGridSetSpacing(&spacing);

  // The environment is read on each call, so a repeated reset picks up changed variables and
  // replaces the lists set before.
  setListFromEnvironment("KIV_IES_PATH", solSetLidPathList);
  setListFromEnvironment("KIV_TEXTURE_PATH", solSetTexturePathList);
}

// Returns 1 when this call applied the defaults, and 0, changing nothing, when they had already
// been applied.
int solSetDefaultsOnce(void) {
  if (defaultsSet) return 0;
  solSetDefaults();
  natLightReset();
  return 1;
}
