// AreaLight irradiance: the per-receiver limits and the walks over the
// emitter tree, which split a patch where its contribution is large.
#include <algorithm>
#include <cmath>

#include "arealight_private.h"
#include "emitterreach.h"
#include "geomvec.h"
#include "lidframe.h"
#include "mesh.h"
#include "procparams.h"
#include "shootstate.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// Per receiver, set by slots 9 and 13 on the thread shooting it.
thread_local emitterWalkLimits limits;

struct Walk {
  areaLight *light;
  const shooterPair *pair;
  vec3 point;
  vec3 normal;
  solSurface *receiver;
  const vec4 *plane;  // the receiver's, or null
  bool noShadows;
  emitterVisibilityState state;

  // Visibility of a clipped node from the point, with the colour that gets through.
  float visibility(const emitterPatch *clipped, color *transmitted) {
    if (noShadows) {
      colorSetGray(transmitted, 1.0f);
      return 1.0f;
    }
    return emitterVisibility(clipped, &point, nullptr, receiver, pair, 0, transmitted, &state);
  }

  // The node's children, made when it has none; false when the pool is exhausted.
  bool split(areaLightNode *node) {
    return emitterSplitNode(node, &light->nodes, [&](areaLightNode *child) { child->light = light; });
  }

  template <typename Step>
  int sumChildren(const areaLightNode *node, Step step, color *out) {
    colorSetGray(out, 0.0f);
    int lit = 0;
    for (int i = 0; i < 4; ++i) {
      color part;
      if (step(emitterChildOf(node->children[i]), &part)) lit = 1;
      colorAdd(out, out, &part);
    }
    return lit;
  }

  // The node is clipped against the receiver plane in a copy of its own,
  // so that threads lighting other receivers share the tree unchanged; a
  // split-off node's copy looks at its parent's copy.
  emitterPatch clippedCopy(const areaLightNode *node, emitterPatch *parentClipped) const {
    emitterPatch clipped = node->patch;
    if (clipped.parent) clipped.parent = parentClipped;
    emitterPatchClip(&clipped, plane);
    return clipped;
  }

  int general(areaLightNode *node, color *out, emitterPatch *parentClipped = nullptr) {
    colorSetGray(out, 0.0f);
    emitterPatch clipped = clippedCopy(node, parentClipped);
    const float area = emitterPatchArea(&clipped);
    float e = 0.0f;
    if (!emitterPieceIrradiance(&light->distribution, &light->frame, *emitterPatchCentre(&clipped),
                                area, light->area, point, normal, &e))
      return 0;
    color transmitted;
    const float visible = visibility(&clipped, &transmitted);
    const bool splittable = area > limits.minArea && e > limits.threshold;
    // A few samples that all meet the blocker can miss the strip of a large
    // patch that a penumbra point sees: such a patch is looked at in quarters.
    if (splittable && split(node))
      return sumChildren(
          node, [&](areaLightNode *n, color *c) { return general(n, c, &clipped); }, out);
    if (visible <= 0.0f) return 0;
    colorScale(out, &light->emission, e);
    colorMultiply(out, out, &transmitted);
    return 1;
  }

  int diffuse(areaLightNode *node, color *out, emitterPatch *parentClipped = nullptr) {
    colorSetGray(out, 0.0f);
    emitterPatch clipped = clippedCopy(node, parentClipped);
    const float ff = limits.far ? emitterPatchFormFactor(&clipped, &point, &normal)
                                 : emitterPatchFormFactorExact(&clipped, &point, &normal);
    if (ff <= 0.0f) return 0;
    color contribution;
    colorScale(&contribution, &light->exitance, ff);
    color transmitted;
    float visible = visibility(&clipped, &transmitted);
    // Samples can miss the strip of a patch that a penumbra point sees, or
    // the strip it does not see: a patch is split while it is large and
    // bright unless it is seen whole, corners included.
    const bool splittable = emitterPatchArea(&clipped) > limits.minArea &&
                            colorMagnitude(&contribution) > limits.threshold;
    if (visible >= 1.0f && splittable && !noShadows &&
        !emitterCornersVisible(&clipped, &point, nullptr, receiver, pair, 0))
      visible = 0.5f;  // seen, not settled
    if (visible < 1.0f && splittable && split(node))
      return sumChildren(
          node, [&](areaLightNode *n, color *c) { return diffuse(n, c, &clipped); }, out);
    if (visible <= 0.0f) return 0;
    colorMultiply(out, &contribution, &transmitted);
    return 1;
  }
};

int irradiance(areaLight *a, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  colorSetGray(out, 0.0f);
  if (a->oneSided && dot(a->normal, point) + a->planeOffset < 0.0f) return 0;
  shootReceiver *receiver = shootCurrentReceiver();
  receiver->point = point;
  // Nothing to walk before prepare, and nothing to spread over a degenerate light.
  if (!a->root || !receiver->normal || a->area <= 0.0f) return 0;
  vec4 plane{};
  if (receiver->surface) {
    const solSurface *s = receiver->surface;
    plane = vec4{s->normal.x, s->normal.y, s->normal.z, s->offset};
  }
  Walk walk{a, pair, point, *receiver->normal, receiver->surface,
            receiver->surface ? &plane : nullptr,
            noShadows != 0 || solGetVisibilityMode() == 2, {}};
  emitterVisibilityStateInit(&walk.state);
  if (lidGetKind(&a->distribution) == LID_DIFFUSE) return walk.diffuse(a->root, out);
  return walk.general(a->root, out);
}

}  // namespace

void arealight::receiverSetup(void *K, solSurface *receiver, int) {
  limits = emitterReceiverLimits(static_cast<const areaLight *>(K)->box, receiver, separation(),
                                 areaLightGetSubdivisionThreshold(), areaLightGetMinElementArea());
}

int arealight::irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                            color *out) {
  limits = {areaLightGetSubdivisionThreshold(), areaLightGetMinElementArea(), false};
  return irradiance(static_cast<areaLight *>(K), pair, *point, noShadows, out);
}

int arealight::irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex,
                                  int noShadows, color *out) {
  return irradiance(static_cast<areaLight *>(K), pair, vertex->position, noShadows, out);
}
