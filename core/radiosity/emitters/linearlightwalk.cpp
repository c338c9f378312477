// LinearLight irradiance: the part of the segment in front of the receiver
// plane, and the walk that halves it where its contribution is large.
#include <cmath>

#include "emitter.h"
#include "geomvec.h"
#include "lidframe.h"
#include "linearlight_private.h"
#include "mesh.h"
#include "procparams.h"
#include "shootstate.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

constexpr float kPi = 3.14159265358979f;

// Per receiver, set by slots 9 and 13.
float currentThreshold = 10.0f;
float currentMinLength = 0.0f;

// The part of the segment on the front of the plane n . p + d = 0.
void findVisiblePart(linearLight *l, const vec3 &n, float d) {
  const float s0 = dot(n, l->p0) + d, s1 = dot(n, l->p1) + d;
  const float k = dot(n, l->direction);
  l->visibleStart = 0.0f;
  if (s0 <= 0.0f) {
    l->visibleStart = s1 > 0.0f ? -s0 / k : 0.0f;
    l->visibleLength = s1 > 0.0f ? l->length - l->visibleStart : 0.0f;
  } else {
    l->visibleLength = s1 > 0.0f ? l->length : -s0 / k;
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
    const vec3 r = sub(point, segment.centre);
    const float distance2 = dot(r, r);
    const float tol = geomGetDistanceTol();
    const float cosR = -dot(r, normal);
    if (distance2 <= tol * tol || cosR <= 0.0f) return 0;
    vec3 local;
    lidFrameApply(&light->frame, &r, &local);
    const float intensity = lidIntensityAt(&light->distribution, &local);
    if (intensity <= 0.0f) return 0;
    const float distance = std::sqrt(distance2);
    const float e = intensity * kPi * (cosR / distance) * length / (kPi * distance2 + length) /
                    light->length;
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
  // Nothing in front of the plane, and nothing to spread over a light of no length.
  if (l->visibleLength <= 0.0f || l->length <= 0.0f || !receiver->normal) return 0;
  Walk walk{l, pair, point, *receiver->normal, receiver->surface,
            noShadows != 0 || solGetVisibilityMode() == 2, {}};
  emitterVisibilityStateInit(&walk.state);
  return walk.piece(l->visibleStart, l->visibleLength, out);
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
