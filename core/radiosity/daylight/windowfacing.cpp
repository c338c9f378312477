#include "windowfacing.h"

#include <cmath>

#include "geompi.h"
#include "geomvec.h"
#include "measures.h"
#include "occlquery.h"
#include "occltree.h"
#include "ray.h"
#include "surflist.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

constexpr int kRings = 2, kPerRing = 8, kFan = 1 + kRings * kPerRing;
constexpr float kRingAngles[kRings] = {kPiF / 4, 70.0f * kPiF / 180.0f};

// The fan around the direction: the direction itself, then the rings.
void fanAround(const vec3 &d, vec3 out[kFan]) {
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
}

// Daylight passes windows and see-through surfaces (glass in front of a
// window, the other pane of double glazing), and surfaces that cast no
// shadow: they stop nothing.
bool stopsDaylight(const solSurface *s) {
  return !(s->flags & (SURF_WINDOW | SURF_NO_SHADOW)) && !occlSurfaceSeeThrough(s);
}

// A tree over every patch of the surfaces that stop daylight; null when
// there is none or it cannot be had.
occluderTree *treeOfEverySurface() {
  if (!occlEnsureElements()) return nullptr;
  int patches = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (stopsDaylight(s)) patches += surfPatchCount(s);
  if (patches == 0) return nullptr;
  occluderTree *tree = occlTreeCreate(patches);
  if (!tree) return nullptr;
  bool added = true;
  for (solSurface *s = surfListNext(nullptr); s && added; s = surfListNext(s))
    if (stopsDaylight(s))
      for (solPatch *p = s->patches; p && added; p = p->next) added = occlTreeAdd(tree, p) != 0;
  if (!added || !occlTreeBuild(tree)) {
    occlTreeFree(tree);
    return nullptr;
  }
  return tree;
}

bool meetsSurface(const occluderTree *tree, const vec3 &from, const vec3 &direction) {
  ray r{};
  rayInit(&r, &from, &direction, 0, nullptr);
  return occlTreeFirstHit2(tree, &r) != 0;
}

int facingAt(const occluderTree *tree, const vec3 &point, const vec3 &normal) {
  vec3 fan[kFan];
  fanAround(normal, fan);
  bool lights = false;
  for (const vec3 &d : fan) lights = lights || meetsSurface(tree, point, d);
  if (!lights) return WINDOW_LIGHTS_NOTHING;
  // The sky lies above the horizon: rays below it see the ground.
  fanAround(scale(normal, -1.0f), fan);
  for (const vec3 &d : fan)
    if (d.z >= 0.0f && !meetsSurface(tree, point, d)) return WINDOW_LETS_DAYLIGHT_IN;
  return WINDOW_SEES_NO_SKY;
}

}  // namespace

int windowFacings(int count, const vec3 *points, const vec3 *normals, int *facings) {
  for (int i = 0; i < count; ++i) facings[i] = WINDOW_LETS_DAYLIGHT_IN;
  if (count <= 0) return 1;
  occluderTree *tree = treeOfEverySurface();
  if (!tree) return 0;
  for (int i = 0; i < count; ++i) facings[i] = facingAt(tree, points[i], normals[i]);
  occlTreeFree(tree);
  return 1;
}
