// WindowLight irradiance: the per-receiver limits and the walk over the
// window's sub-patches, which splits a sub-patch where a receiving point
// sees it partly and its contribution is bright.
#include <algorithm>
#include <cmath>

#include "emitterreach.h"
#include "geomvec.h"
#include "mesh.h"
#include "procparams.h"
#include "shootstate.h"
#include "vecops.h"
#include "windowlight_private.h"

using namespace qvgeom;

namespace {

// Per receiver, set by slots 9 and 13 on the thread shooting it.
thread_local emitterWalkLimits limits;

struct Walk {
  windowLight *light;
  const shooterPair *pair;
  vec3 point;
  vec3 normal;
  solSurface *receiver;
  const vec4 *plane;  // the receiver's, or null
  bool noShadows;
  emitterVisibilityState state;

  // The node's children, made when it has none; false when the pool is exhausted.
  bool split(windowSubPatch *s) {
    return emitterSplitNode(s, &light->subPatches, [&](windowSubPatch *child) {
      child->windowPatch = s->windowPatch;
      child->owner = s->owner;
      windowlight::subPatchColour(light, child);
    });
  }

  // The sub-patch is clipped against the receiver plane in a copy of its
  // own, so that threads lighting other receivers share the tree unchanged;
  // a split-off sub-patch's copy looks at its parent's copy.
  int evaluate(windowSubPatch *s, color *out, emitterPatch *parentClipped = nullptr) {
    colorSetGray(out, 0.0f);
    emitterPatch clipped = s->patch;
    if (clipped.parent) clipped.parent = parentClipped;
    emitterPatchClip(&clipped, plane);
    const float formFactor = limits.far
                                 ? emitterPatchFormFactor(&clipped, &point, &normal)
                                 : emitterPatchFormFactorExact(&clipped, &point, &normal);
    if (!(formFactor > 0.0f)) return 0;
    color contribution;
    colorScale(&contribution, &s->colour, formFactor);
    color transmitted{1, 1, 1};
    float visible = 1.0f;
    // Light that reaches the point through another window is not this window's.
    if (!noShadows)
      visible = emitterVisibility(&clipped, &point, light->surface, receiver, pair, 1,
                                  &transmitted, &state);
    if (!(visible > 0.0f)) return 0;
    // A fully visible sub-patch is never split.
    if (visible < 1.0f && emitterPatchArea(&clipped) > limits.minArea &&
        colorMagnitude(&contribution) > limits.threshold && split(s)) {
      int lit = 0;
      for (int i = 0; i < 4; ++i) {
        color part;
        if (evaluate(emitterChildOf(s->children[i]), &part, &clipped)) {
          colorAdd(out, out, &part);
          lit = 1;
        }
      }
      return lit;
    }
    colorMultiply(out, &contribution, &transmitted);
    return 1;
  }
};

int irradiance(windowLight *w, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  colorSetGray(out, 0.0f);
  shootReceiver *receiver = shootCurrentReceiver();
  receiver->point = point;
  if (!windowlight::ensureGeometry(w) || !receiver->normal) return 0;
  // Only the room side of the window is lit.
  if (dot(w->normal, point) + w->shiftedOffset < 0.0f) return 0;
  vec4 plane{};
  if (receiver->surface) {
    const solSurface *s = receiver->surface;
    plane = vec4{s->normal.x, s->normal.y, s->normal.z, s->offset};
  }
  Walk walk{w,
            pair,
            point,
            *receiver->normal,
            receiver->surface,
            receiver->surface ? &plane : nullptr,
            noShadows != 0 || solGetVisibilityMode() == 2,
            {}};
  emitterVisibilityStateInit(&walk.state);
  int lit = 0;
  for (int i = 0; i < w->patchCount; ++i) {
    windowSubPatch *root = w->roots[i];
    color part;
    if (root && walk.evaluate(root, &part)) {
      colorAdd(out, out, &part);
      lit = 1;
    }
  }
  return lit;
}

}  // namespace

void windowlight::receiverSetup(void *K, solSurface *receiver, int) {
  windowLight *w = static_cast<windowLight *>(K);
  ensureGeometry(w);
  const float threshold = windowLightGetSubdivisionThreshold();
  limits = emitterReceiverLimits(w->box, receiver, separation(), threshold,
                                 windowLightGetMinElementArea());
}

int windowlight::irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                              color *out) {
  limits = {windowLightGetSubdivisionThreshold(), windowLightGetMinElementArea(), false};
  return irradiance(static_cast<windowLight *>(K), pair, *point, noShadows, out);
}

int windowlight::irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex,
                                    int noShadows, color *out) {
  return irradiance(static_cast<windowLight *>(K), pair, vertex->position, noShadows, out);
}
