// The walk through a flattened occluder tree, shared by the queries and by
// the benchmark's node-counting variant. One forward pass: an accepted box
// moves to the next node, a rejected one jumps to its skip. The signs of the
// direction pick one of eight instances, so that the entry and exit planes
// of each axis are chosen at compile time.
#pragma once

#include "occltree.h"
#include "ray.h"

namespace occlwalk {

// Counts nothing: the library's own walks.
struct NoCount {
  void node() {}
};

// x when it is above (below) the bound, else the bound: a NaN x (an origin
// on a plane the ray runs along) leaves the bound. (maxss and minss.)
inline float raise(float x, float bound) { return x > bound ? x : bound; }
inline float lower(float x, float bound) { return x < bound ? x : bound; }

// visit(element) returns true to end the walk (a blocking element); it may
// lower the ray's far distance (first hits). The result is whether a visit
// ended the walk.
template <bool PX, bool PY, bool PZ, typename Visit, typename Count>
inline bool walkOctant(const occlNode *node, const ray *r, const float rcp[3], Visit &visit,
                       Count &count) {
  const occlNode *end = node->skip;
  const float ox = r->origin.x, oy = r->origin.y, oz = r->origin.z;
  const float rx = rcp[0], ry = rcp[1], rz = rcp[2];
  while (node < end) {
    count.node();
    const float *b = node->box;
    // The slab test: the ray is inside every slab from the latest entry to
    // the earliest exit; equal values do not reject. No early outs per axis:
    // on random rays each is one more branch the predictor loses (they made
    // the walk twice as slow).
    float lo = raise(((PX ? b[0] : b[1]) - ox) * rx, RAY_HIT_THRESHOLD);
    float hi = lower(((PX ? b[1] : b[0]) - ox) * rx, r->far);
    lo = raise(((PY ? b[2] : b[3]) - oy) * ry, lo);
    hi = lower(((PY ? b[3] : b[2]) - oy) * ry, hi);
    lo = raise(((PZ ? b[4] : b[5]) - oz) * rz, lo);
    hi = lower(((PZ ? b[5] : b[4]) - oz) * rz, hi);
    if (lo > hi) {
      node = node->skip;
      continue;
    }
    if (node->element && visit(node->element)) return true;
    ++node;
  }
  return false;
}

template <typename Visit, typename Count>
inline bool walk(const occlNode *nodes, const ray *r, Visit &visit, Count &count) {
  // A zero component gives an infinite reciprocal.
  const float rcp[3] = {1.0f / r->direction.x, 1.0f / r->direction.y, 1.0f / r->direction.z};
  switch (4 * (rcp[0] > 0) + 2 * (rcp[1] > 0) + (rcp[2] > 0)) {
    case 0: return walkOctant<false, false, false>(nodes, r, rcp, visit, count);
    case 1: return walkOctant<false, false, true>(nodes, r, rcp, visit, count);
    case 2: return walkOctant<false, true, false>(nodes, r, rcp, visit, count);
    case 3: return walkOctant<false, true, true>(nodes, r, rcp, visit, count);
    case 4: return walkOctant<true, false, false>(nodes, r, rcp, visit, count);
    case 5: return walkOctant<true, false, true>(nodes, r, rcp, visit, count);
    case 6: return walkOctant<true, true, false>(nodes, r, rcp, visit, count);
    default: return walkOctant<true, true, true>(nodes, r, rcp, visit, count);
  }
}

}  // namespace occlwalk
