// What the emitter light kinds (area, linear, window, shooting patch)
// share when they light a receiver: its box, whether it is far enough for
// the disc form factor, the irradiance of one piece of a photometric
// emitter, and the children of a hierarchy that several threads walk.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>

#include "emitter.h"
#include "lid.h"
#include "lidframe.h"
#include "pool.h"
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

// Makes a hierarchy node's four children from the pool when it has none;
// false when the pool is exhausted (nothing is kept then). Each child gets
// its quarter of the node's patch, the node as parent and no children, then
// the kind's own fields from `fill`. The fourth child is published last: a
// reader that sees it sees all four.
template <typename Node, typename Fill>
bool emitterSplitNode(Node *node, pool *from, Fill fill) {
  if (emitterChildOf(node->children[3])) return true;
  std::lock_guard<std::mutex> lock(emitterSplitLock());
  if (node->children[3]) return true;
  Node *made[4] = {};
  for (int i = 0; i < 4; ++i) {
    made[i] = static_cast<Node *>(poolAlloc(from));
    if (!made[i]) {
      for (int k = 0; k < i; ++k) poolFree(from, made[k]);
      return false;
    }
  }
  emitterPatch *const patches[4] = {&made[0]->patch, &made[1]->patch, &made[2]->patch,
                                    &made[3]->patch};
  emitterPatchSplit(&node->patch, patches);
  for (int i = 0; i < 4; ++i) {
    made[i]->parent = node;
    std::fill(made[i]->children, made[i]->children + 4, nullptr);
    fill(made[i]);
    emitterPublishChild(node->children[i], made[i]);
  }
  return true;
}
