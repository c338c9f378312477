// How much of the sun and of the sky a point sees: shadow rays through the
// occluder trees, with the window rule of interior mode for the sun.
#include <cmath>

#include "geompi.h"
#include "natlight.h"
#include "natvisibility.h"
#include "occlquery.h"
#include "procparams.h"
#include "random.h"
#include "ray.h"

namespace {

constexpr float kTwoPi = 2.0f * qvgeom::kPiF;
constexpr uint16_t kSkyCastsNoShadows = 0x0200;

bool windowTreeEmpty() {
  const occluderTree *windows = occlTreeWindow();
  return !windows || !windows->nodes;
}

}  // namespace

float sunVisibility(const vec3 *point, solSurface *surface, const vec3 *direction, color *colour) {
  colorSetGray(colour, 1.0f);
  if (solGetVisibilityMode() >= 2) return 1.0f;
  const bool interior = !natLightIsExterior();
  // The window test lets every ray through when there is no window to cross.
  if (interior && windowTreeEmpty()) {
    colorSetGray(colour, 0.0f);
    return 0.0f;
  }
  ray r{};
  rayInit(&r, point, direction, 1, surface);
  return rayOccludedExt(&r, interior, 1, colour) ? 0.0f : 1.0f;
}

float skyVisibility(const vec3 *point, const vec3 frame[3], solSurface *surface, color *colour) {
  colorSetGray(colour, 1.0f);
  if (solGetVisibilityMode() == 2 || (natLightGetSkyFlags() & kSkyCastsNoShadows)) return 1.0f;
  int count = 0;
  const float *samples = natLightSkySamples(&count);
  // A random turn about the normal, so that neighbouring points do not
  // share the sample pattern's blind spots.
  const float angle = kTwoPi * static_cast<float>(randomNext()) / 32768.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  const vec3 &t = frame[0], &b = frame[1], &n = frame[2];
  const vec3 axis1{c * t.x + s * b.x, c * t.y + s * b.y, c * t.z + s * b.z};
  const vec3 axis2{c * b.x - s * t.x, c * b.y - s * t.y, c * b.z - s * t.z};
  color sum{0, 0, 0};
  int tested = 0, visible = 0;
  for (int i = 0; i < count; ++i) {
    const float u = samples[3 * i], v = samples[3 * i + 1], w = samples[3 * i + 2];
    const vec3 d{u * axis1.x + v * axis2.x + w * n.x, u * axis1.y + v * axis2.y + w * n.y,
                 u * axis1.z + v * axis2.z + w * n.z};
    if (d.z < 0.0f) continue;  // below the horizon: the ground, not the sky
    ++tested;
    ray r{};
    rayInit(&r, point, &d, 1, surface);
    color passed{1, 1, 1};
    if (!rayOccludedExt(&r, 1, 0, &passed)) {
      ++visible;
      colorAdd(&sum, &sum, &passed);
    }
  }
  if (tested == 0) return 1.0f;
  colorDivide(colour, &sum, static_cast<float>(tested));
  return static_cast<float>(visible) / static_cast<float>(tested);
}
