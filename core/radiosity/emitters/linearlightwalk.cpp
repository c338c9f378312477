// LinearLight irradiance: the part of the segment in front of the receiver
// plane, and the walk that halves it where its contribution is large.
#include <cmath>

#include "emitter.h"
#include "emitterreach.h"
#include "geomvec.h"
#include "lidframe.h"
#include "linearlight_private.h"
#include "mesh.h"
#include "procparams.h"
#include "shootstate.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// Per receiver, set by slots 9 and 13 on the thread shooting it: the
// limits, and the part of the segment in front of the receiver plane (the
// whole segment for a light it was not found for).
thread_local float currentThreshold = 10.0f;
thread_local float currentMinLength = 0.0f;
thread_local const linearLight *visibleOf = nullptr;
thread_local float visibleStart = 0.0f;   // distance from p0 where that part begins
thread_local float visibleLength = 0.0f;

// The part of the segment on the front of the plane n . p + d = 0.
void findVisiblePart(const linearLight *l, const vec3 &n, float d) {
  const float s0 = dot(n, l->p0) + d, s1 = dot(n, l->p1) + d;
  const float k = dot(n, l->direction);
  visibleOf = l;
  visibleStart = 0.0f;
  if (s0 <= 0.0f) {
    visibleStart = s1 > 0.0f ? -s0 / k : 0.0f;
    visibleLength = s1 > 0.0f ? l->length - visibleStart : 0.0f;
  } else {
    visibleLength = s1 > 0.0f ? l->length : -s0 / k;
  }
}

struct Walk {
  const linearLight *light;
  const shooterPair *pair;
  vec3 point;
  vec3 normal;
  solSurface *receiver;
  bool noShadows;
  emitterVisibilityState state;

  int piece(float start, float length, color *out) {
    colorSetGray(out, 0.0f);
    const vec3 ends[2] = {add(light->p0, scale(light->direction, start)),
                          add(light->p0, scale(light->direction, start + length))};
    emitterPatch segment;
    emitterPatchInit(&segment, 2, ends, &light->direction, 0, 1.0f);
    float e = 0.0f;
    if (!emitterPieceIrradiance(&light->distribution, &light->frame, segment.centre, length,
                                light->length, point, normal, &e))
      return 0;
    color transmitted;
    float visible = 1.0f;
    if (noShadows)
      colorSetGray(&transmitted, 1.0f);
    else
      visible =
          emitterVisibility(&segment, &point, nullptr, receiver, pair, 0, &transmitted, &state);
    if (visible <= 0.0f) return 0;
    if (length > currentMinLength && e > currentThreshold) {
      const float half = 0.5f * length;
      color second;
      const int litFirst = piece(start, half, out);
      const int litSecond = piece(start + half, half, &second);
      colorAdd(out, out, &second);
      return litFirst || litSecond;
    }
    colorScale(out, &light->emission, e);
    colorMultiply(out, out, &transmitted);
    return 1;
  }
};

int irradiance(linearLight *l, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  colorSetGray(out, 0.0f);
  const shootReceiver *receiver = shootCurrentReceiver();
  const float start = visibleOf == l ? visibleStart : 0.0f;
  const float visible = visibleOf == l ? visibleLength : l->length;
  // Nothing in front of the plane, and nothing to spread over a light of no length.
  if (visible <= 0.0f || l->length <= 0.0f || !receiver->normal) return 0;
  Walk walk{l, pair, point, *receiver->normal, receiver->surface,
            noShadows != 0 || solGetVisibilityMode() == 2, {}};
  emitterVisibilityStateInit(&walk.state);
  return walk.piece(start, visible, out);
}

}  // namespace

void linearlight::receiverSetup(void *K, solSurface *receiver, int) {
  findVisiblePart(static_cast<linearLight *>(K), receiver->normal, receiver->offset);
  currentThreshold = linearLightGetSubdivisionThreshold();
  currentMinLength = linearLightGetMinElementSize() / surfAveragePatchArea(receiver);
}

int linearlight::irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                              color *out) {
  auto *l = static_cast<linearLight *>(K);
  currentThreshold = linearLightGetSubdivisionThreshold();
  currentMinLength = linearLightGetMinElementSize();
  colorSetGray(out, 0.0f);
  const shootReceiver *receiver = shootCurrentReceiver();
  if (!receiver->normal) return 0;
  const vec3 &n = *receiver->normal;
  findVisiblePart(l, n, -dot(n, *point));
  return irradiance(l, pair, *point, noShadows, out);
}

int linearlight::irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex,
                                    int noShadows, color *out) {
  return irradiance(static_cast<linearLight *>(K), pair, vertex->position, noShadows, out);
}
