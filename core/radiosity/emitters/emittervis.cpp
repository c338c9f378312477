// Visibility of an emitter patch from a receiver point: shadow rays toward
// a grid of sample points, and the reuse of a run of equal full results.
#include "emitter.h"
#include "geomtri.h"
#include "geomvec.h"
#include "occlquery.h"
#include "ray.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

struct Shot {
  const vec3 *point;
  solSurface *emitterSurface;
  solSurface *receiver;
  const shooterPair *pair;
  int windowTest;
};

// 1 when light from target reaches the receiver point, with the colour it
// arrives with; 0 with black when blocked. A ray of no length is visible.
int lightPasses(const Shot &shot, const vec3 &target, color *colour) {
  ray r{};
  if (!raySegmentInit(&r, shot.point, &target, shot.receiver, shot.emitterSurface)) {
    colorSetGray(colour, 1.0f);
    return 1;
  }
  if ((shot.windowTest && rayHitsWindow(&r)) || rayTransmission(&r, shot.pair, colour)) {
    colorSetGray(colour, 0.0f);
    return 0;
  }
  return 1;
}

float towardCentre(const Shot &shot, const emitterPatch *patch, float moveBy, color *out) {
  const vec3 target = add(*emitterPatchCentre(patch), scale(patch->normal, moveBy));
  return static_cast<float>(lightPasses(shot, target, out));
}

// The polygon that is sampled: the clipped one when the patch was clipped
// to at most four points, else the corners.
const vec3 *sampledPolygon(const emitterPatch *patch, int *count) {
  const bool useClipped = !patch->whole && patch->clippedCount < 5;
  *count = useClipped ? patch->clippedCount : patch->cornerCount;
  return useClipped ? patch->clipped : patch->corners;
}

// Sums the samples in front of the receiver plane.
struct Tally {
  const Shot &shot;
  color sum{0, 0, 0};
  int count = 0;
  int visible = 0;

  void sample(const vec3 &target) {
    if (const solSurface *s = shot.receiver; s && dot(s->normal, target) + s->offset < 0.0f) return;
    ++count;
    color transmitted;
    if (lightPasses(shot, target, &transmitted)) {
      ++visible;
      colorAddAbs(&sum, &sum, &transmitted);
    }
  }
};

}  // namespace

void emitterVisibilityStateInit(emitterVisibilityState *state) {
  state->state = EMITTER_PARTIAL;
  state->run = 0;
}

float emitterSampleVisibility(const emitterPatch *patch, const vec3 *point,
                              solSurface *emitterSurface, solSurface *receiver,
                              const shooterPair *pair, int windowTest, color *out) {
  const Shot shot{point, emitterSurface, receiver, pair, windowTest};
  const float tol = geomGetDistanceTol();
  const int n = emitterGetGridSize();
  if (n < 2) return towardCentre(shot, patch, tol, out);

  int count = 0;
  const vec3 *p = sampledPolygon(patch, &count);
  // Samples on a face sit on the emitter's true plane, a distance
  // tolerance in front of its shifted corners.
  const vec3 lift = scale(patch->normal, tol);
  const float step = 1.0f / static_cast<float>(n);
  Tally tally{shot};
  vec3 target;
  if (count == 4) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        geomQuadBilinear(&target, &p[0], &p[1], &p[2], &p[3], (i + 0.5f) * step,
                         (j + 0.5f) * step);
        tally.sample(add(target, lift));
      }
  } else if (count == 3) {
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n - i; ++k) {
        geomTriInterpolate(&target, &p[0], &p[1], &p[2], (i + 0.5f) * step, (k + 0.5f) * step);
        tally.sample(add(target, lift));
      }
  } else if (count == 2) {
    const vec3 along = sub(p[1], p[0]);
    for (int k = 0; k < n; ++k) tally.sample(add(p[0], scale(along, (k + 0.5f) * step)));
  }
  if (tally.count == 0) return towardCentre(shot, patch, 0.0f, out);
  colorDivide(out, &tally.sum, static_cast<float>(tally.count));
  return static_cast<float>(tally.visible) / static_cast<float>(tally.count);
}

int emitterCornersVisible(const emitterPatch *patch, const vec3 *point,
                          solSurface *emitterSurface, solSurface *receiver,
                          const shooterPair *pair, int windowTest) {
  const Shot shot{point, emitterSurface, receiver, pair, windowTest};
  int count = 0;
  const vec3 *p = sampledPolygon(patch, &count);
  if (count < 3) return 1;
  const vec3 centre = *emitterPatchCentre(patch);
  const vec3 lift = scale(patch->normal, geomGetDistanceTol());
  for (int k = 0; k < count; ++k) {
    const vec3 inside = add(p[k], scale(sub(centre, p[k]), 0.02f));
    color transmitted;
    if (!lightPasses(shot, add(inside, lift), &transmitted)) return 0;
  }
  return 1;
}

float emitterVisibility(const emitterPatch *patch, const vec3 *point, solSurface *emitterSurface,
                        solSurface *receiver, const shooterPair *pair, int windowTest, color *out,
                        emitterVisibilityState *state) {
  const int reuseRun = emitterGetReuseRun();
  // Without reuse each sub-patch is decided by its own rays.
  if (reuseRun == EMITTER_REUSE_OFF)
    return emitterSampleVisibility(patch, point, emitterSurface, receiver, pair, windowTest, out);
  if (state->run >= reuseRun) {
    const bool blocked = state->state == EMITTER_BLOCKED;
    colorSetGray(out, blocked ? 0.0f : 1.0f);
    return blocked ? 0.0f : 1.0f;
  }
  const float visible =
      emitterSampleVisibility(patch, point, emitterSurface, receiver, pair, windowTest, out);
  // A patch seen through glass starts no run: a reused result is white.
  const bool clear = out->r == 1.0f && out->g == 1.0f && out->b == 1.0f;
  if ((visible > 0.0f && visible < 1.0f) || (visible >= 1.0f && !clear)) {
    state->state = EMITTER_PARTIAL;
    state->run = 0;
  } else {
    const int32_t full = visible >= 1.0f ? EMITTER_VISIBLE : EMITTER_BLOCKED;
    if (state->state == full) {
      ++state->run;
    } else {
      state->state = full;
      state->run = 0;
    }
  }
  return state->run >= reuseRun ? visible : 0.5f;
}
