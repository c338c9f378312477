// What the emitter light kinds share when they light a receiver.
#include "emitterreach.h"

#include <algorithm>
#include <cmath>

#include "geompi.h"
#include "geomvec.h"
#include "mesh.h"
#include "surftree.h"
#include "vecops.h"

using namespace qvgeom;

bool emitterReceiverBox(const solSurface *receiver, box3 *box) {
  // The hierarchy's stored box saves going over the patches; on false, box is left unwritten.
  if (receiver->hierarchyEntry) {
    *box = receiver->hierarchyEntry->box;
    return true;
  }
  if (!receiver->patches) return false;
  surfBounds(receiver, box);
  return true;
}

bool emitterReceiverIsFar(const box3 &emitter, const solSurface *receiver, float separation) {
  const float extent = std::max({emitter.max.x - emitter.min.x, emitter.max.y - emitter.min.y,
                                 emitter.max.z - emitter.min.z});
  float gap = 0.0f;
  box3 box;
  if (emitterReceiverBox(receiver, &box))
    for (int i = 0; i < 3; ++i) {
      const float emitterMin = axis(emitter.min, i), emitterMax = axis(emitter.max, i);
      const float min = axis(box.min, i), max = axis(box.max, i);
      // The widest gap over the three axes counts, and overlap leaves it at 0. An emitter spanning
      // 0 to 2 and a receiver spanning 5 to 6 give 3, which is far for extent 2 and separation
      // 1.5.
      gap = std::max(gap, min <= emitterMin ? emitterMin - max : min - emitterMax);
    }
  return gap >= separation * extent;
}

emitterWalkLimits emitterReceiverLimits(const box3 &emitter, const solSurface *receiver,
                                        float separation, float threshold, float minElementArea) {
  const float meanPatchArea = surfAveragePatchArea(receiver);
  return {threshold, minElementArea / (meanPatchArea * meanPatchArea),
          emitterReceiverIsFar(emitter, receiver, separation)};
}

std::mutex &emitterSplitLock() {
  // One lock serves all emitter hierarchies; the language makes its first construction
  // thread-safe.
  static std::mutex lock;
  return lock;
}

bool emitterPieceIrradiance(const lid *distribution, const lidFrame *frame, const vec3 &centre,
                            float size, float totalSize, const vec3 &point, const vec3 &n,
                            float *irradiance) {
  using qvgeom::kPiF;
  const vec3 r = sub(point, centre);
  const float distance2 = dot(r, r);
  const float tol = geomGetDistanceTol();
  const float cosR = -dot(r, n);
  // r runs from the piece to the point, hence the minus in cosR, which still carries a factor of
  // the distance. The tolerance test keeps the division by distance below away from zero.
  if (distance2 <= tol * tol || cosR <= 0.0f) return false;
  vec3 local;
  lidFrameApply(frame, &r, &local);
  const float intensity = lidIntensityAt(distribution, &local);
  if (intensity <= 0.0f) return false;
  // Far away the size in the divisor hardly matters and pi cancels, leaving intensity x cos / d^2
  // times the piece's share of totalSize, so the shares of all pieces add up to the whole emitter.
  const float distance = std::sqrt(distance2);
  *irradiance =
      intensity * kPiF * (cosR / distance) * size / (kPiF * distance2 + size) / totalSize;
  return true;
}
