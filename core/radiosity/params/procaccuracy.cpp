// The accuracy map: one number from 0 to 1 that the user picks in place of
// the source and shooting-patch subdivision thresholds, the separation
// factor and the emitter grid size.
#include <cmath>

#include "procparams.h"

namespace {

// Thresholds of the map, from accuracy 1 to accuracy 0.
constexpr float kRangeMinimum = 0.2f;
constexpr float kRangeMaximum = 400.0f;

// 1 - a, limited to 0..1: the map's coarseness. Not a number (a damaged
// file's) counts as accuracy 0.
double coarseness(float accuracy) {
  if (!(accuracy > 0.0f)) return 1.0;
  if (accuracy >= 1.0f) return 0.0;
  return 1.0 - double(accuracy);
}

// The threshold of coarseness x: exponential in x^3, so that most of the
// accuracy range is spent on the fine thresholds.
double thresholdOf(double x) {
  double span = double(kRangeMaximum) - double(kRangeMinimum) + 1.0;
  return std::exp2(std::log2(span) * x * x * x) - 1.0 + double(kRangeMinimum);
}

}  // namespace

float accuracyToThreshold(float accuracy) {
  return static_cast<float>(thresholdOf(coarseness(accuracy)));
}

float accuracyFromThreshold(float threshold) {
  if (threshold <= kRangeMinimum) return 1.0f;
  if (threshold >= kRangeMaximum) return 0.0f;
  double span = double(kRangeMaximum) - double(kRangeMinimum) + 1.0;
  double ratio = std::log(double(threshold) - double(kRangeMinimum) + 1.0) / std::log(span);
  return static_cast<float>(1.0 - std::cbrt(ratio));
}

void solApplySourceAccuracy(float accuracy) {
  double x = coarseness(accuracy);
  float threshold = static_cast<float>(thresholdOf(x));
  solSetSourceSubdivisionThreshold(threshold);
  solSetSpatchSubdivisionThreshold(threshold);
  double separation = 5.0 * (1.0 - x) * (1.0 - x);
  solSetSpatchSeparationFactor(static_cast<float>(separation));
  solSetVisibilityGridSize(static_cast<int>(separation + 0.5));
}

float thresholdToAccuracy(float threshold) {
  double y = threshold <= 0.0f ? 1.0 : threshold >= 1.0f ? 0.0 : 1.0 - double(threshold);
  double target = std::pow(y, 6.0) * 999.0 + 1.0;
  for (float a = 1.0f; a > 0.0f; a -= 0.02f) {
    double t = thresholdOf(1.0 - double(a));
    int n = static_cast<int>(5.0 * double(a) * double(a) + 0.5);
    if (n > 1) t /= double(n) * double(n);
    if (t >= target) return a;
  }
  return 0.0f;
}
