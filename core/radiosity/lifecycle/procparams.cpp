// Processing parameters: the forwarders to the radiosity modules that own
// the settings not held by the parameters themselves (procheld.cpp).
#include "procparams.h"

#include <cerrno>

#include "arealight.h"
#include "emitter.h"
#include "geomvec.h"
#include "linearlight.h"
#include "qvmessage.h"
#include "ray.h"
#include "receiver.h"
#include "spatch.h"
#include "surflist.h"
#include "windowlight.h"

// Passes each setting on to the module that keeps it and reads it back from there, so nothing is
// stored here. The source and separation setters hand one value to several light modules,
// converted where a module takes another measure, while their getters ask a single module. Only
// the length tolerance is checked before it is passed on.
void solSetReceiverContrastThreshold(float threshold) { receiverSetContrastThreshold(threshold); }
float solGetReceiverContrastThreshold(void) { return receiverGetContrastThreshold(); }

void solSetReceiverBoundedSubdivision(int on) { receiverSetBoundedSubdivision(on); }
int solGetReceiverBoundedSubdivision(void) { return receiverGetBoundedSubdivision(); }

void solSetReceiverCumulativeSubdivision(int on) { receiverSetCumulativeSubdivision(on); }
int solGetReceiverCumulativeSubdivision(void) { return receiverGetCumulativeSubdivision(); }

void solSetReceiverMaxElementSize(float size) { receiverSetMaxElementSize(size); }
float solGetReceiverMaxElementSize(void) { return receiverGetMaxElementSize(); }

void solSetReceiverMinElementSize(float size) { receiverSetMinElementSize(size); }
float solGetReceiverMinElementSize(void) { return receiverGetMinElementSize(); }

void solSetSourceSubdivisionThreshold(float threshold) {
  linearLightSetSubdivisionThreshold(threshold);
  areaLightSetSubdivisionThreshold(threshold);
  // Window lights get four times the threshold of the other two: 0.1 reaches linear and area
  // lights as 0.1 and window lights as 0.4.
  windowLightSetSubdivisionThreshold(4.0f * threshold);
}
// Linear lights were handed the threshold unscaled, so their value can stand for the setting.
float solGetSourceSubdivisionThreshold(void) { return linearLightGetSubdivisionThreshold(); }

void solSetSourceMinElementSize(float size) {
  linearLightSetMinElementSize(size);
  // Area and window lights take a minimum area, not a length, so an edge of 0.5 becomes 0.25.
  areaLightSetMinElementArea(size * size);
  windowLightSetMinElementArea(size * size);
}
// Asks the one module that was given the length itself; the other two were given its square.
float solGetSourceMinElementSize(void) { return linearLightGetMinElementSize(); }

void solSetSpatchSubdivisionThreshold(float threshold) { spatchSetThreshold(threshold); }
float solGetSpatchSubdivisionThreshold(void) { return spatchGetThreshold(); }

void solSetSpatchSeparationFactor(float factor) {
  spatchSetSeparation(factor);
  areaLightSetSeparation(factor);
  windowLightSetSeparation(factor);
}
float solGetSpatchSeparationFactor(void) { return spatchGetSeparation(); }

void solSetSpatchMinElementSize(float size) { spatchSetMinElementSize(size); }
float solGetSpatchMinElementSize(void) { return spatchGetMinElementSize(); }

void solSetVisibilityRayOffset(float offset) { raySetOffset(offset); }
float solGetVisibilityRayOffset(void) { return rayGetOffset(); }

void solSetVisibilityGridSize(int n) { emitterSetGridSize(n); }
int solGetVisibilityGridSize(void) { return emitterGetAskedGridSize(); }
int solGetVisibilityGridSizeInUse(void) { return emitterGetGridSize(); }

int solSetGeometryLengthTolerance(float tolerance) {
  // Written as a negated comparison so that NaN is refused along with negative values. 0 is
  // accepted, and a refusal leaves the tolerance in force unchanged.
  if (!(tolerance >= 0.0f)) {
    errno = 0;  // not a system error: no reason text after the message
    messageSetLastError("qvmsg", 12901);
    return 0;
  }
  // Surface boxes are grown by this tolerance. surfListPrepare computes a noted box again when it
  // was made with another value.
  geomSetDistanceTol(tolerance);
  return 1;
}
float solGetGeometryLengthTolerance(void) { return geomGetDistanceTol(); }

int solEstimateElements(float size) { return surfListEstimateElements(size); }
