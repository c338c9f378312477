// Receiver refinement settings, with the values they hold at load.
#include <cmath>

#include "receiver.h"

namespace {
// Holds the receiver refinement settings as process-wide state behind plain setters and getters.
// The setters store their argument unchecked, and the contrast ratio is worked out on the first
// read after the threshold changes.
int boundedSubdivision = 0;
float maxElementSize = 2.0f;
float minElementSize = 0.2f;
float twiceMinElementSize = 0.4f;
float contrastThreshold = 0.6f;
float contrastRatio = 0.0f;  // derived on first use
// Starts true so that the 0 in contrastRatio is never handed out.
bool ratioStale = true;
int cumulativeSubdivision = 0;
}  // namespace

void receiverSetBoundedSubdivision(int on) {
  boundedSubdivision = on;
}
int receiverGetBoundedSubdivision(void) {
  return boundedSubdivision;
}

void receiverSetMaxElementSize(float size) {
  maxElementSize = size;
}
float receiverGetMaxElementSize(void) {
  return maxElementSize;
}

void receiverSetMinElementSize(float size) {
  minElementSize = size;
  twiceMinElementSize = 2.0f * size;
}
float receiverGetMinElementSize(void) {
  return minElementSize;
}

void receiverSetContrastThreshold(float threshold) {
  contrastThreshold = threshold;
  ratioStale = true;
}
float receiverGetContrastThreshold(void) {
  return contrastThreshold;
}

float receiverGetContrastRatio(void) {
  if (ratioStale) {
    float c = contrastThreshold;
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 1.0f) c = 1.0f;
    // The ends of the range are 1 - 0.98 = 0.02 at c = 0 and 1000.98 - 0.98 = 1000 at c = 1.
    contrastRatio = (float)(std::pow(1000.98, (double)c) - 0.98);
    ratioStale = false;
  }
  return contrastRatio;
}

void receiverSetCumulativeSubdivision(int on) {
  cumulativeSubdivision = on;
}
int receiverGetCumulativeSubdivision(void) {
  return cumulativeSubdivision;
}
