// AreaLight irradiance: the per-receiver limits and the walks over the
// emitter tree, which split a patch where its contribution is large.
#include <algorithm>
#include <cmath>

#include "arealight_private.h"
#include "geomvec.h"
#include "lidframe.h"
#include "mesh.h"
#include "procparams.h"
#include "shootstate.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

constexpr float kPi = 3.14159265358979f;

// Per receiver, set by slots 9 and 13.
float currentThreshold = 10.0f;
float currentMinArea = 0.0f;
bool farReceiver = false;

struct Walk {
  areaLight *light;
  const shooterPair *pair;
  vec3 point;
  vec3 normal;
  solSurface *receiver;
  const vec4 *plane;  // the receiver's, or null
  bool noShadows;
  emitterVisibilityState state;

  // Visibility of a node from the point, with the colour that gets through.
  float visibility(const areaLightNode *node, color *transmitted) {
    if (noShadows) {
      colorSetGray(transmitted, 1.0f);
      return 1.0f;
    }
    return emitterVisibility(&node->patch, &point, nullptr, receiver, pair, 0, transmitted,
                             &state);
  }

  // Makes the node's children when it has none; false when the pool is exhausted.
  bool split(areaLightNode *node) {
    if (node->children[0]) return true;
    areaLightNode *made[4] = {};
    for (int i = 0; i < 4; ++i) {
      made[i] = static_cast<areaLightNode *>(poolAlloc(&light->nodes));
      if (!made[i]) {
        for (int k = 0; k < i; ++k) poolFree(&light->nodes, made[k]);
        return false;
      }
    }
    emitterPatch *const patches[4] = {&made[0]->patch, &made[1]->patch, &made[2]->patch,
                                      &made[3]->patch};
    emitterPatchSplit(&node->patch, patches);
    for (int i = 0; i < 4; ++i) {
      made[i]->light = light;
      made[i]->parent = node;
      std::fill(made[i]->children, made[i]->children + 4, nullptr);
      node->children[i] = made[i];
    }
    return true;
  }

  template <typename Step>
  int sumChildren(areaLightNode *node, Step step, color *out) {
    colorSetGray(out, 0.0f);
    int lit = 0;
    for (areaLightNode *child : node->children) {
      color part;
      if (step(child, &part)) lit = 1;
      colorAdd(out, out, &part);
    }
    return lit;
  }

  int general(areaLightNode *node, color *out) {
    colorSetGray(out, 0.0f);
    emitterPatchClip(&node->patch, plane);
    const float area = emitterPatchArea(&node->patch);
    const vec3 r = sub(point, *emitterPatchCentre(&node->patch));
    const float distance2 = dot(r, r);
    const float tol = geomGetDistanceTol();
    const float cosR = -dot(r, normal);
    if (distance2 <= tol * tol || cosR <= 0.0f) return 0;
    vec3 local;
    lidFrameApply(&light->frame, &r, &local);
    const float intensity = lidIntensityAt(&light->distribution, &local);
    if (intensity <= 0.0f) return 0;
    const float distance = std::sqrt(distance2);
    const float e = intensity * kPi * (cosR / distance) * area / (kPi * distance2 + area) /
                    light->area;
    color transmitted;
    const float visible = visibility(node, &transmitted);
    const bool splittable = area > currentMinArea && e > currentThreshold;
    // A few samples that all meet the blocker can miss the strip of a large
    // patch that a penumbra point sees: such a patch is looked at in quarters.
    if (splittable && split(node))
      return sumChildren(node, [this](areaLightNode *n, color *c) { return general(n, c); }, out);
    if (visible <= 0.0f) return 0;
    colorScale(out, &light->emission, e);
    colorMultiply(out, out, &transmitted);
    return 1;
  }

  int diffuse(areaLightNode *node, color *out) {
    colorSetGray(out, 0.0f);
    emitterPatchClip(&node->patch, plane);
    const float ff = farReceiver ? emitterPatchFormFactor(&node->patch, &point, &normal)
                         : emitterPatchFormFactorExact(&node->patch, &point, &normal);
    if (ff <= 0.0f) return 0;
    color contribution;
    colorScale(&contribution, &light->exitance, ff);
    color transmitted;
    const float visible = visibility(node, &transmitted);
    // A fully visible patch is never split; a blocked one is while it is
    // large and bright, as its samples can miss the strip a penumbra sees.
    if (visible < 1.0f && emitterPatchArea(&node->patch) > currentMinArea &&
        colorMagnitude(&contribution) > currentThreshold && split(node))
      return sumChildren(node, [this](areaLightNode *n, color *c) { return diffuse(n, c); }, out);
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
  const areaLight *a = static_cast<const areaLight *>(K);
  const box3 &lightBox = a->box;
  const float extent = std::max({lightBox.max.x - lightBox.min.x, lightBox.max.y - lightBox.min.y,
                                 lightBox.max.z - lightBox.min.z});
  float gap = 0.0f;
  box3 box;
  if (receiverBox(receiver, &box))
    for (int axis = 0; axis < 3; ++axis) {
      const float lightMin = qvgeom::axis(lightBox.min, axis);
      const float lightMax = qvgeom::axis(lightBox.max, axis);
      const float min = qvgeom::axis(box.min, axis), max = qvgeom::axis(box.max, axis);
      gap = std::max(gap, min <= lightMin ? lightMin - max : min - lightMax);
    }
  farReceiver = gap >= separation() * extent;
  currentThreshold = areaLightGetSubdivisionThreshold();
  const float average = surfAveragePatchArea(receiver);
  currentMinArea = areaLightGetMinElementArea() / (average * average);
}

int arealight::irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                            color *out) {
  currentThreshold = areaLightGetSubdivisionThreshold();
  currentMinArea = areaLightGetMinElementArea();
  farReceiver = false;
  return irradiance(static_cast<areaLight *>(K), pair, *point, noShadows, out);
}

int arealight::irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex,
                                  int noShadows, color *out) {
  return irradiance(static_cast<areaLight *>(K), pair, vertex->position, noShadows, out);
}
