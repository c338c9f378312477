#include "windowfacing.h"

#include <cmath>

#include "geompi.h"
#include "geomvec.h"
#include "occlquery.h"
#include "occltree.h"
#include "ray.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

constexpr int kRings = 2, kPerRing = 8;
constexpr float kRingAngles[kRings] = {kPiF / 4, 70.0f * kPiF / 180.0f};

// The fan around the direction: the direction itself, then the rings.
int fanAround(const vec3 &d, vec3 out[1 + kRings * kPerRing]) {
  vec3 u = std::fabs(d.x) < 0.9f ? cross(d, vec3{1, 0, 0}) : cross(d, vec3{0, 1, 0});
  geomVec3Normalize(&u);
  const vec3 v = cross(d, u);
  int n = 0;
  out[n++] = d;
  for (float tilt : kRingAngles)
    for (int i = 0; i < kPerRing; ++i) {
      const float turn = 2.0f * kPiF * static_cast<float>(i) / kPerRing;
      const vec3 side = add(scale(u, std::cos(turn)), scale(v, std::sin(turn)));
      out[n++] = add(scale(d, std::cos(tilt)), scale(side, std::sin(tilt)));
    }
  return n;
}

bool meetsSurface(const vec3 &from, const vec3 &direction) {
  ray r{};
  rayInit(&r, &from, &direction, 0, nullptr);
  return occlTreeFirstHit(&r) != 0;
}

}  // namespace

int windowFacingAt(const vec3 *point, const vec3 *normal) {
  if (!point || !normal || !occlUpdateAll() || !occlTreeAll()) return WINDOW_LETS_DAYLIGHT_IN;
  vec3 fan[1 + kRings * kPerRing];
  int lit = 0;
  const int count = fanAround(*normal, fan);
  for (int i = 0; i < count; ++i) lit += meetsSurface(*point, fan[i]);
  if (lit == 0) return WINDOW_LIGHTS_NOTHING;
  // The sky lies above the horizon: rays below it see the ground.
  fanAround(scale(*normal, -1.0f), fan);
  for (int i = 0; i < count; ++i)
    if (fan[i].z >= 0.0f && !meetsSurface(*point, fan[i])) return WINDOW_LETS_DAYLIGHT_IN;
  return WINDOW_SEES_NO_SKY;
}
