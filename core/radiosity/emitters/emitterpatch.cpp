// Emitter patches: set-up, clipping against the receiver plane, splitting,
// and the settings of emitter sampling.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "emitter.h"
#include "procparams.h"
#include "receiver.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

constexpr float kMaxOffset = 0.01f;
constexpr float kMinArea = 1e-6f;

float emitterOffset = kMaxOffset;
bool clippingOn = true;
int gridSize = 3;
int reuseRun = EMITTER_REUSE_OFF;

bool samePlane(const vec4 &a, const vec4 &b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

// ---- Settings ----

void emitterUpdateOffset(void) {
  // Only patches set up after this call take the new offset, since emitterPatchInit stores it in
  // the patch.
  float smallest = receiverGetMinElementSize();
  emitterOffset = smallest <= kMaxOffset ? smallest : kMaxOffset;
}

void emitterPatchEnableClipping(int on) { clippingOn = on != 0; }
// The size asked is kept, so that a solution written again holds it.
void emitterSetGridSize(int n) { gridSize = std::clamp(n, 1, int(INT16_MAX)); }
int emitterGetGridSize(void) { return std::min(gridSize, int(VISIBILITY_GRID_SIZE_MAX)); }
int emitterGetAskedGridSize(void) { return gridSize; }
void emitterSetReuseRun(int run) { reuseRun = std::max(run, 0); }
int emitterGetReuseRun(void) { return reuseRun; }

// ---- Polygons ----

void pointsCentroid(int count, const vec3 *points, vec3 *out) {
  vec3 sum{0, 0, 0};
  for (int i = 0; i < count; ++i) sum = add(sum, points[i]);
  *out = count > 0 ? scale(sum, 1.0f / static_cast<float>(count)) : sum;
}

float pointsPolygonArea(int count, const vec3 *points, const vec3 *normal) {
  if (count < 3) return 0.0f;
  vec3 sum{0, 0, 0};
  // A fan of triangles from the first point, summed as vectors; fabs then makes the result
  // independent of the winding. A unit square gives two cross products of length 1, and half their
  // sum is 1.
  for (int i = 1; i + 1 < count; ++i)
    sum = add(sum, cross(sub(points[i], points[0]), sub(points[i + 1], points[0])));
  return 0.5f * std::fabs(dot(*normal, sum));
}

// ---- Patches ----

void emitterPatchInit(emitterPatch *patch, int cornerCount, const vec3 *corners,
                      const vec3 *normal, uint32_t owner, float area) {
  cornerCount = std::clamp(cornerCount, 2, 4);
  patch->parent = nullptr;
  patch->cornerCount = cornerCount;
  for (int i = 0; i < 4; ++i) patch->corners[i] = i < cornerCount ? corners[i] : vec3{0, 0, 0};
  patch->normal = *normal;
  patch->owner = owner;
  pointsCentroid(cornerCount, corners, &patch->centre);
  // A segment has no polygon area, so it ends at kMinArea unless its caller passes a size.
  if (area < 0.0f) area = pointsPolygonArea(cornerCount, corners, normal);
  patch->area = area > 0.0f ? area : kMinArea;
  patch->whole = 1;
  patch->hasPlane = 0;
  patch->plane = vec4{0, 0, 0, 0};
  patch->clippedCount = 0;
  patch->clippedCentre = patch->centre;
  patch->clippedArea = patch->area;
  patch->offset = scale(*normal, emitterOffset);
}

void emitterPatchClip(emitterPatch *patch, const vec4 *plane) {
  // The plane is remembered by value: a receiver at the same address may
  // have another plane by the next shot.
  if (!clippingOn) {
    patch->hasPlane = plane != nullptr;
    if (plane) patch->plane = *plane;
    return;
  }
  // The result for an unchanged plane is kept. A first call with null also returns here, because
  // set-up has left the patch whole.
  if (plane ? patch->hasPlane && samePlane(patch->plane, *plane) : !patch->hasPlane) return;
  patch->hasPlane = plane != nullptr;
  if (plane) patch->plane = *plane;
  // Children lie inside their parent, so a whole parent settles them without measuring distances.
  // This needs the parent to have been clipped against the same plane beforehand.
  if (!plane || (patch->parent && patch->parent->whole)) {
    patch->whole = 1;
    return;
  }
  const vec3 n{plane->x, plane->y, plane->z};
  const int count = patch->cornerCount;
  float d[4];
  int first = 0;
  float smallest = 0.0f;
  for (int i = 0; i < count; ++i) {
    d[i] = dot(n, patch->corners[i]) + plane->w;
    if (d[i] > d[first]) first = i;
    smallest = i == 0 ? d[i] : std::min(smallest, d[i]);
  }
  if (smallest >= 0.0f) {
    patch->whole = 1;
    return;
  }
  patch->whole = 0;
  // With no corner strictly in front, nothing remains. The centre is still set, so
  // emitterPatchCentre returns a defined point beside the zero area.
  if (d[first] <= 0.0f) {
    patch->clippedCount = 0;
    patch->clippedCentre = patch->centre;
    patch->clippedArea = 0.0f;
    return;
  }
  // Each corner is output at most once and each edge crossing at most once.
  int out = 0;
  // Starting at the corner farthest in front makes the clipped polygon begin with a kept corner.
  // Walking in corner order preserves the winding, on which the sign in polygonFormFactor depends.
  for (int k = 0; k < count; ++k) {
    int i = (first + k) % count, j = (i + 1) % count;
    const vec3 &a = patch->corners[i], &b = patch->corners[j];
    if (d[i] >= 0.0f) patch->clipped[out++] = a;
    // The corners lie on different sides, so the divisor is not zero. With distances 3 at a and -1
    // at b the crossing is 3/4 of the way to b; with 0 and -1 it repeats a.
    if ((d[i] >= 0.0f) != (d[j] >= 0.0f))
      patch->clipped[out++] = add(a, scale(sub(b, a), d[i] / (d[i] - d[j])));
  }
  patch->clippedCount = out;
  pointsCentroid(out, patch->clipped, &patch->clippedCentre);
  patch->clippedArea = pointsPolygonArea(out, patch->clipped, &patch->normal);
}

void emitterPatchSplit(emitterPatch *patch, emitterPatch *const children[4]) {
  const vec3 *c = patch->corners;
  const int n = patch->cornerCount == 3 ? 3 : 4;
  vec3 mid[4];
  // mid[i] halves the edge from corner i to the next one, so the edge arriving at corner i has its
  // middle at (i + n - 1) % n, the index used below.
  for (int i = 0; i < n; ++i) mid[i] = scale(add(c[i], c[(i + 1) % n]), 0.5f);
  if (n == 3) {
    const float quarter = 0.25f * patch->area;
    for (int i = 0; i < 3; ++i) {
      const vec3 corner[3] = {c[i], mid[i], mid[(i + 2) % 3]};
      emitterPatchInit(children[i], 3, corner, &patch->normal, patch->owner, quarter);
    }
    emitterPatchInit(children[3], 3, mid, &patch->normal, patch->owner, quarter);
  } else {
    for (int i = 0; i < 4; ++i) {
      // The centre is the mean of the corners, so the quarters of an irregular quadrilateral can
      // differ in size; the negative area has each one computed.
      const vec3 corner[4] = {c[i], mid[i], patch->centre, mid[(i + 3) % 4]};
      emitterPatchInit(children[i], 4, corner, &patch->normal, patch->owner, -1.0f);
    }
  }
  // Must follow emitterPatchInit, which clears the parent.
  for (int i = 0; i < 4; ++i) children[i]->parent = patch;
}

const vec3 *emitterPatchCentre(const emitterPatch *patch) {
  return patch->whole ? &patch->centre : &patch->clippedCentre;
}

float emitterPatchArea(const emitterPatch *patch) {
  return patch->whole ? patch->area : patch->clippedArea;
}
