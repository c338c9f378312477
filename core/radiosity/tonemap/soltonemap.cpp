// The solution's display tone map, made on first use and kept up to date
// with the display settings and the natural-light switches.
#include "soltonemap.h"

#include "natlight.h"
#include "procparams.h"

namespace {

toneMap *solutionMap = nullptr;

}  // namespace

toneMap *solGetToneMap(void) {
  float brightness = solGetDisplayBrightness(), contrast = solGetDisplayContrast();
  int natural = natLightIsOn(), exterior = natLightIsExterior();
  if (!solutionMap) {
    solutionMap = toneMapCreate();
    if (!solutionMap) return nullptr;
    toneMapSet(solutionMap, brightness, contrast, natural, exterior);
    return solutionMap;
  }
  // Each setter recomputes the mapping, so only a changed value is set.
  toneMap *t = solutionMap;
  if (toneMapGetBrightness(t) != brightness) toneMapSetBrightness(t, brightness);
  if (toneMapGetContrast(t) != contrast) toneMapSetContrast(t, contrast);
  if (toneMapGetNaturalLight(t) != natural) toneMapSetNaturalLight(t, natural);
  if (toneMapGetExterior(t) != exterior) toneMapSetExterior(t, exterior);
  return t;
}

void solToneMapFree(void) {
  toneMapFree(solutionMap);
  solutionMap = nullptr;
}
