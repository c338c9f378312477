// Shadow rays of the lights that reach a point along one ray.
#include "lightshadow.h"

#include "procparams.h"
#include "ray.h"
#include "shootstate.h"

// Decides whether light reaches a point and with what colour. Both entry points first ask
// unshadowed whether a ray is needed, then build one that leaves out the current receiver's
// surface, so that surface cannot shadow itself, and hand it to passes. The current receiver must
// be set before a ray is built.
static int unshadowed(int noShadows, color *transmitted) {
  if (noShadows || solGetVisibilityMode() == 2) {
    colorSetGray(transmitted, 1.0f);
    return 1;
  }
  return 0;
}

static int passes(ray *r, shooterPair *pair, color *transmitted) {
  if (rayTransmission(r, pair, transmitted) == 0) return 1;
  colorSetGray(transmitted, 0.0f);
  return 0;
}

int lightShadowToPoint(const vec3 *point, const vec3 *lightPosition, shooterPair *pair,
                       int noShadows, color *transmitted) {
  if (unshadowed(noShadows, transmitted)) return 1;
  ray r{};
  // No ray could be built between the two points, so the light counts as unblocked.
  if (!raySegmentInit(&r, point, lightPosition, shootCurrentReceiver()->surface, nullptr)) {
    colorSetGray(transmitted, 1.0f);
    return 1;
  }
  return passes(&r, pair, transmitted);
}

int lightShadowToInfinity(const vec3 *point, const vec3 *towardLight, shooterPair *pair,
                          int noShadows, color *transmitted) {
  if (unshadowed(noShadows, transmitted)) return 1;
  ray r{};
  rayInit(&r, point, towardLight, 1, shootCurrentReceiver()->surface);
  return passes(&r, pair, transmitted);
}
