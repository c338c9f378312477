// The display colour mapping of traced and baked samples.
#include "procparams.h"
#include "shade.h"
#include "soltonemap.h"
#include "tonemap.h"

namespace {

bool mappingOn = true;
const toneMap *mappingToneMap = nullptr;  // the solution's, between begin and end

}  // namespace

void displaySetColorMapping(int on) { mappingOn = on != 0; }

// Call before displayMapColor, which uses the tone map stored here. The display background goes
// through the inverse mapping so that mapping it forward later gives the same display colour back.
void displayColorMappingBegin(void) {
  mappingToneMap = solGetToneMap();
  if (!mappingToneMap) {
    shadeSetBackground(nullptr);
    return;
  }
  uint16_t rgb[3];
  solGetDisplayBackground(&rgb[0], &rgb[1], &rgb[2]);
  const float display[3] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
  color background;
  toneMapInverse(mappingToneMap, display, &background);
  shadeSetBackground(&background);
}

void displayColorMappingEnd(void) { mappingToneMap = nullptr; }

void displayMapColor(float out[3], const color *c) {
  // With mapping off or a nonzero shading mode the plain RGB is returned, without the cap at 1
  // below.
  if (!mappingOn || shadeGetMode() != 0) {
    colorGetRgb(c, out);
    return;
  }
  toneMapApply(mappingToneMap, c, out);
  for (int i = 0; i < 3; ++i)
    if (out[i] > 1.0f) out[i] = 1.0f;
}
