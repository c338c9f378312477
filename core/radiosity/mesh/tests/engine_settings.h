// The engine's settings as a new process has them. The settings are
// process-wide and tests change them: a fixture restores them before each
// test, so that a test sees the same values alone, whole and shuffled.
#pragma once

#include "arealight.h"
#include "emitter.h"
#include "light.h"
#include "linearlight.h"
#include "procparams.h"
#include "ray.h"
#include "receiver.h"
#include "spatch.h"
#include "sunlight.h"
#include "windowlight.h"

inline void engineSettingsAtLoad() {
  emitterSetGridSize(3);
  emitterSetReuseRun(EMITTER_REUSE_OFF);
  solSetVisibilityMode(0);
  raySetOffset(0.0005f);
  receiverSetBoundedSubdivision(0);
  receiverSetCumulativeSubdivision(0);
  receiverSetMaxElementSize(2.0f);
  receiverSetMinElementSize(0.2f);
  receiverSetContrastThreshold(0.6f);
  areaLightSetSubdivisionThreshold(10.0f);
  areaLightSetMinElementArea(0.0f);
  areaLightSetSeparation(1.5f);
  linearLightSetSubdivisionThreshold(10.0f);
  linearLightSetMinElementSize(0.0f);
  windowLightSetSubdivisionThreshold(10.0f);
  windowLightSetMinElementArea(0.0f);
  windowLightSetSeparation(1.5f);
  spatchSetThreshold(10.0f);
  spatchSetSeparation(1.5f);
  spatchSetMinElementSize(0.01f);
  sunLightSetSoftShadows(1);
  lightFileSetVersion(LIGHT_FILE_VERSION);
}
