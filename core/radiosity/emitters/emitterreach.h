// What the emitter light kinds (area, linear, window, shooting patch)
// share when they light a receiver: its box, whether it is far enough for
// the disc form factor, the irradiance of one piece of a photometric
// emitter, and the children of a hierarchy that several threads walk.
#pragma once

#include <atomic>
#include <mutex>

#include "lid.h"
#include "lidframe.h"
#include "solmesh.h"

// The receiver's box in the surface hierarchy, or of its patches when it is
// out of the hierarchy; false when it has neither.
bool emitterReceiverBox(const solSurface *receiver, box3 *box);

// True when the receiver's box lies, along some axis, at least separation
// times the emitter box's largest side away from the emitter box.
bool emitterReceiverIsFar(const box3 &emitter, const solSurface *receiver, float separation);

// How finely a subdividing emitter's walk splits for the receiver being lit,
// kept per thread by the kind: a piece is split when its area is above
// minArea and its contribution above threshold; a far receiver takes the
// disc form factor.
struct emitterWalkLimits {
  float threshold = 10.0f;
  float minArea = 0.0f;
  bool far = false;
};
// For a receiver of a shot: the kind's threshold, its smallest element area
// over the square of the receiver's mean patch area, and the far test.
emitterWalkLimits emitterReceiverLimits(const box3 &emitter, const solSurface *receiver,
                                        float separation, float threshold, float minElementArea);

// The irradiance at the point (normal n) of a piece of `size` (area, or
// length for a segment) centred at `centre` of an emitter of `totalSize`
// shining with the distribution: intensity x pi x (cos / d) x size /
// (pi d^2 + size) / totalSize. False when the point is at the piece, faces
// away, or the distribution gives nothing toward it.
bool emitterPieceIrradiance(const lid *distribution, const lidFrame *frame, const vec3 &centre,
                            float size, float totalSize, const vec3 &point, const vec3 &n,
                            float *irradiance);

// Held while a node of any emitter hierarchy is split: a node is split
// once, by one thread, and the others read its children as published.
std::mutex &emitterSplitLock();

// A child of a hierarchy node as it was published by the thread that made it.
template <typename Node>
Node *emitterChildOf(Node *const &slot) {
  return std::atomic_ref<Node *>(const_cast<Node *&>(slot)).load(std::memory_order_acquire);
}

// Publishes a child made under the maker's lock.
template <typename Node>
void emitterPublishChild(Node *&slot, Node *child) {
  std::atomic_ref<Node *>(slot).store(child, std::memory_order_release);
}
