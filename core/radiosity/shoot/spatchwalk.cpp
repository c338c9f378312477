// ShootingPatch irradiance: the emitter hierarchy made from the patch's
// element tree, the per-receiver limits, and the walk that splits a
// sub-patch where its light is bright or its visibility partial.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "attrtable.h"
#include "elemeval.h"
#include "emitterreach.h"
#include "mesh.h"
#include "procparams.h"
#include "qvmessage.h"
#include "shootstate.h"
#include "spatch_private.h"
#include "texsurface.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// Per receiver, set by slot 9 on the thread shooting it.
thread_local bool farReceiver = false;
thread_local float smallestSize = 0.02f;
thread_local float currentThreshold = 10.0f;

spatchEmitter *childOf(const spatchEmitter *e, int i) {
  return emitterChildOf(e->children[i]);
}

const attr *texturedAttr(const spatchSource *s) {
  const attr *a = s->surface->attr;
  return a && (a->flags & ATTR_TEXTURE_ON) && solGetSpatchUseTextures() ? a : nullptr;
}

// The texel of the material at a point of the emitter, desaturated by the
// material's colour bleed; false where the texture gives none.
bool texelAt(const spatchSource *s, const attr *a, const vec3 &point, float size,
             const vec3 *coordinates, color *texel, float *alpha) {
  *texel = a->diffuse;
  vec2 uv{coordinates ? coordinates->x : 0.0f, coordinates ? coordinates->y : 0.0f};
  if (!textureColorAt(s->surface, &point, size, 0, texel, coordinates ? &uv : nullptr, alpha))
    return false;
  colorDesaturate(texel, 1.0f - a->colorBleed);
  return true;
}

// What a textured material re-emits of the incident power per unit area.
void texturedExitance(const attr *a, const color &base, const color &texel, float alpha,
                      color *out) {
  float kept = 1.0f - a->specularTransmittance;
  if (a->flags & ATTR_TEXTURE_REPLACES) kept *= alpha;
  colorMultiplyScale(out, &base, &texel, kept * a->reflectanceScale);
}

// Luminance per unit area over the leaves below the element, each level
// down a quarter of the area.
void radiosityRange(const solElement *e, float area, float *low, float *high) {
  if (e->kind == ELEMENT_LEAF) {
    float value = colorMagnitude(&e->unshot) / area;
    *low = std::min(*low, value);
    *high = std::max(*high, value);
    return;
  }
  for (const solElement *child : e->children) radiosityRange(child, area * 0.25f, low, high);
}

bool hasAllChildren(const spatchEmitter *e) {
  return childOf(e, 0) && childOf(e, 1) && childOf(e, 2) && childOf(e, 3);
}

void publish(spatchEmitter *e, int i, spatchEmitter *child) {
  emitterPublishChild(e->children[i], child);
}

// Makes the sub-patch's children once: the element's children while there
// are any, else the patch split in four carrying the parent's light. A
// child the pool cannot give stays null.
void split(spatchEmitter *e) {
  std::lock_guard<std::mutex> lock(emitterSplitLock());
  spatchSource *s = e->source;
  const float half = e->size * 0.5f;
  if (e->element && e->element->kind == ELEMENT_INNER) {
    for (int i = 0; i < 4; ++i) {
      if (e->children[i]) continue;
      publish(e, i, spatch::emitterCreate(s, e->element->children[i], 0.0f, half,
                                          spatch::sumsChild(s, e->sums, i)));
    }
    return;
  }
  emitterPatch parts[4];
  emitterPatch *const targets[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
  emitterPatchSplit(&e->patch, targets);
  const attr *a = texturedAttr(s);
  for (int i = 0; i < 4; ++i) {
    if (e->children[i]) continue;
    auto *child = static_cast<spatchEmitter *>(poolAlloc(&s->subPatches));
    if (!child) return;
    *child = spatchEmitter{};
    child->patch = parts[i];
    child->size = half;
    child->exitance = e->exitance;
    child->base = e->base;
    child->range = e->range;
    child->source = s;
    child->sums = -1;
    color texel;
    float alpha = 1.0f;
    const vec3 &centre = *emitterPatchCentre(&child->patch);
    vec3 coordinates;
    const bool hasCoordinates = patchTexCoordAt(s->surface, s->patch, &centre, &coordinates);
    if (a && texelAt(s, a, centre, half, hasCoordinates ? &coordinates : nullptr, &texel, &alpha))
      texturedExitance(a, child->base, texel, alpha, &child->exitance);
    publish(e, i, child);
  }
}

// Whether each limit has been told since the kind was registered.
std::atomic<bool> deepestLevelTold{false};
std::atomic<bool> pointCostTold{false};
std::atomic<int> pointPieces{SPATCH_POINT_PIECES};

// The limit acts: told once, naming the settings that ask for more.
void tellLimit(std::atomic<bool> &told, int number, int value) {
  if (told.exchange(true)) return;
  messageTell("qvmsg", MSG_WARNING, number, value);
}

// One receiver point lit by the hierarchy.
struct Walk {
  spatchSource *source;
  const shooterPair *pair;
  vec3 point;
  vec3 normal;
  solSurface *receiver;
  const vec4 *plane;
  emitterVisibilityState state;
  int64_t raysPerSample;  // the most one visibility sample casts
  int64_t costLeft;       // ray equivalents the point may still spend (a sub-patch's form factor 1)

  // The light of a sub-patch used whole, as this point sees its leaves.
  void asSeen(const spatchEmitter *e, color *contribution) const {
    if (e->sums < 0 || !(e->range > 0.0f)) return;
    color ratio;
    if (spatch::seenRadiosityRatio(source, e, add(point, e->patch.offset), normal, plane, &ratio))
      colorMultiply(contribution, contribution, &ratio);
  }

  // Whether the size rule and the threshold let the sub-patch split.
  // Where the size rule cannot end the splits (a smallest size of 0, or
  // one below what halving the patch can reach in float), they end at the
  // deepest level.
  bool maySplit(const spatchEmitter *e, int level, const color &contribution) const {
    if (!(e->size >= smallestSize) || !(colorMagnitude(&contribution) > currentThreshold))
      return false;
    if (!source->limited || level < SPATCH_DEEPEST_LEVEL) return true;
    tellLimit(deepestLevelTold, 28100, SPATCH_DEEPEST_LEVEL);
    return false;
  }

  // What evaluating one sub-patch costs this point: its form factor, and
  // its shadow rays unless it lies under a fully visible one.
  int64_t evaluationCost(bool noShadows) const {
    return 1 + (noShadows ? 0 : raysPerSample);
  }

  // Takes the cost of four children from what the point may still spend;
  // false, taking nothing, when it cannot pay for them.
  bool payForChildren(bool noShadows) {
    if (!source->limited) return true;
    const int64_t children = 4 * evaluationCost(noShadows);
    if (costLeft < children) {
      tellLimit(pointCostTold, 28101, pointPieces.load());
      return false;
    }
    costLeft -= children;
    return true;
  }

  // The sub-patch is clipped against the receiver plane in a copy of its
  // own, so that threads lighting other receivers share the tree unchanged;
  // a split-off patch's copy looks at its parent's copy. The root is level 0.
  // Below a fully visible sub-patch no shadow ray is cast (noShadows) and
  // each descendant takes the colour the rays to that sub-patch passed:
  // white where nothing see-through lies between, what the glass passes
  // where it does.
  int evaluate(spatchEmitter *e, bool noShadows, const color &passed, color *out,
               emitterPatch *parentClipped = nullptr, int level = 0) {
    colorSetGray(out, 0.0f);
    if (!e) return 0;
    emitterPatch clipped = e->patch;
    if (clipped.parent) clipped.parent = parentClipped;
    emitterPatchClip(&clipped, plane);
    const float ff = farReceiver ? emitterPatchFormFactor(&clipped, &point, &normal)
                                 : emitterPatchFormFactorExact(&clipped, &point, &normal);
    if (!(ff > 0.0f)) return 0;
    color contribution;
    colorScale(&contribution, &e->exitance, ff);
    color transmitted;
    float visible = 1.0f;
    if (noShadows)
      transmitted = passed;
    else
      visible = emitterVisibility(&clipped, &point, source->surface, receiver, pair, 0,
                                  &transmitted, &state);
    // A few samples that all meet a blocker can miss the strip of a large
    // sub-patch that a penumbra point sees: such a one is looked at in
    // quarters while it may be split, and gives nothing only below that.
    if (!(visible > 0.0f)) {
      if (!maySplit(e, level, contribution)) return 0;
      visible = 0.0f;
    }
    const bool whole = visible >= 1.0f;
    if (whole) {
      // Nothing below a fully visible sub-patch needs a shadow ray.
      noShadows = true;
      if (ff * e->range <= currentThreshold) {
        asSeen(e, &contribution);
        colorMultiply(out, &contribution, &transmitted);
        return 1;
      }
    }
    if (maySplit(e, level, contribution) && payForChildren(noShadows)) {
      if (!hasAllChildren(e)) split(e);
      // Light is never dropped for children the pool could not give.
      if (hasAllChildren(e)) {
        int lit = 0;
        for (spatchEmitter *child : e->children) {
          color part;
          if (evaluate(child, noShadows, transmitted, &part, &clipped, level + 1)) lit = 1;
          colorAdd(out, out, &part);
        }
        if (!lit) colorSetGray(out, 0.0f);
        return lit;
      }
    }
    if (!(visible > 0.0f)) return 0;
    asSeen(e, &contribution);
    colorMultiply(out, &contribution, &transmitted);
    return 1;
  }
};

}  // namespace

spatchEmitter *spatch::emitterCreate(spatchSource *s, solElement *element, float area,
                                     float size, int32_t sums) {
  auto *e = static_cast<spatchEmitter *>(poolAlloc(&s->subPatches));
  if (!e) return nullptr;
  *e = spatchEmitter{};
  const int n = element->corners[3] ? 4 : 3;
  vec3 corners[4];
  for (int i = 0; i < n; ++i) corners[i] = add(element->corners[i]->position, s->offset);
  emitterPatchInit(&e->patch, n, corners, &s->normal, std::bit_cast<uint32_t>(s->planeOffset),
                   area > 0.0f ? area : -1.0f);
  const float patchArea = area > 0.0f ? area : emitterPatchArea(&e->patch);
  e->size = size;
  e->element = element;
  e->source = s;

  const attr *material = s->surface->attr;
  const attr *a = texturedAttr(s);
  color texel;
  float alpha = 1.0f;
  vec3 coordinates;
  const bool hasCoordinates = patchCentreTexCoord(s->surface, element, &coordinates);
  if (a && texelAt(s, a, *emitterPatchCentre(&e->patch), size,
                   hasCoordinates ? &coordinates : nullptr, &texel, &alpha)) {
    color incident;
    colorDivideByColor(&incident, &element->unshot, &a->effectiveReflectance);
    colorDivide(&e->base, &incident, patchArea);
    texturedExitance(a, e->base, texel, alpha, &e->exitance);
  } else {
    colorDivide(&e->exitance, &element->unshot, patchArea);
    if (material)
      colorDivideByColor(&e->base, &e->exitance, &material->effectiveReflectance);
  }
  float low = FLT_MAX, high = -FLT_MAX;
  radiosityRange(element, patchArea, &low, &high);
  e->range = high - low;
  e->sums = s->sums ? sums : -1;
  return e;
}

void spatch::receiverSetup(void *K, solSurface *receiver, int) {
  farReceiver = emitterReceiverIsFar(static_cast<const spatchSource *>(K)->box, receiver, separation());
  smallestSize = twiceMinElementSize() / surfAveragePatchArea(receiver);
  currentThreshold = threshold();
}

int spatch::irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex,
                               int noShadows, color *out) {
  auto *s = static_cast<spatchSource *>(K);
  colorSetGray(out, 0.0f);
  const vec3 &p = vertex->position;
  if (dot(s->normal, p) + s->planeOffset < 0.0f) return 0;
  shootReceiver *receiver = shootCurrentReceiver();
  if (!s->root || !receiver->normal) return 0;
  receiver->point = p;
  vec4 plane{};
  const vec4 *planePointer = nullptr;
  if (const solSurface *r = receiver->surface) {
    plane = vec4{r->normal.x, r->normal.y, r->normal.z, r->offset};
    planePointer = &plane;
  }
  const int64_t grid = emitterGetGridSize();
  Walk walk{s, pair, p, *receiver->normal, receiver->surface, planePointer, {}, grid * grid, 0};
  walk.costLeft = pointPieces.load() * walk.evaluationCost(false) - walk.evaluationCost(noShadows != 0);
  emitterVisibilityStateInit(&walk.state);
  const color white{1.0f, 1.0f, 1.0f};
  return walk.evaluate(s->root, noShadows != 0, white, out);
}

void spatchSetPointPieces(int pieces) {
  pointPieces = pieces > 0 ? pieces : SPATCH_POINT_PIECES;
}

void spatch::limitsForget() {
  deepestLevelTold = false;
  pointCostTold = false;
}
