// The walk through a flattened occluder tree, shared by the queries and by
// the benchmark's node-counting variant. One forward pass: an accepted box
// moves to the next node, a rejected one jumps to its skip. The signs of the
// direction pick one of eight instances, so that the entry and exit planes
// of each axis are chosen at compile time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "occltree.h"
#include "ray.h"

namespace occlwalk {

// Told of nothing: the library's own walks. (The benchmark and the tests
// count or record the nodes a walk visits.)
struct NoCount {
  void node(const occlNode *) {}
};

// x when it is above (below) the bound, else the bound: a NaN x (an origin
// on a plane the ray runs along) leaves the bound. (maxss and minss.)
inline float raise(float x, float bound) { return x > bound ? x : bound; }
inline float lower(float x, float bound) { return x < bound ? x : bound; }

// The box test of one node in plain arithmetic (without SSE): the ray is
// inside every slab from the latest entry to the earliest exit, from the hit
// threshold to far; equal values do not reject, NaN distances are left out.
// (No early outs per axis: on random rays each is one more branch the
// predictor loses.)
template <bool PX, bool PY, bool PZ>
inline bool boxAcceptsScalar(const float *b, const vec3 &o, const float rcp[3], float far) {
  float lo = raise(((PX ? b[0] : b[1]) - o.x) * rcp[0], RAY_HIT_THRESHOLD);
  float hi = lower(((PX ? b[1] : b[0]) - o.x) * rcp[0], far);
  lo = raise(((PY ? b[2] : b[3]) - o.y) * rcp[1], lo);
  hi = lower(((PY ? b[3] : b[2]) - o.y) * rcp[1], hi);
  lo = raise(((PZ ? b[4] : b[5]) - o.z) * rcp[2], lo);
  hi = lower(((PZ ? b[5] : b[4]) - o.z) * rcp[2], hi);
  return !(lo > hi);
}

// The same test with the ray set up once per walk. The SSE form computes the
// six plane distances with the same operations, then rejects when any entry
// (or the threshold) lies above any exit (or far): that is the latest entry
// above the earliest exit, a NaN compared false just as the plain form
// leaves it out, but with no serial chain of maxima. A NaN far rejects
// nothing (the plain form's hi stays NaN).
template <bool PX, bool PY, bool PZ>
class BoxTest {
 public:
  BoxTest(const ray *r, const float rcp[3]) : origin_(r->origin) {
#if defined(__SSE2__)
    xyOrigin_ = _mm_setr_ps(origin_.x, origin_.x, origin_.y, origin_.y);
    xyRcp_ = _mm_setr_ps(rcp[0], rcp[0], rcp[1], rcp[1]);
    // Lanes 2 and 3 of the z distances turn the zeros that a 64-bit load
    // leaves there into the threshold and far: (0 - -v) x 1 is v exactly.
    zRcp_ = _mm_setr_ps(rcp[2], rcp[2], 1.0f, 1.0f);
#else
    rcp_[0] = rcp[0], rcp_[1] = rcp[1], rcp_[2] = rcp[2];
#endif
    setFar(r->far);
  }

  // First hits lower far as they go.
  void setFar(float far) {
#if defined(__SSE2__)
    zOrigin_ = _mm_setr_ps(origin_.z, origin_.z, -RAY_HIT_THRESHOLD, -far);
    rejects_ = far == far ? 0xf : 0;
#else
    far_ = far;
#endif
  }

  bool accepts(const occlNode *node) const {
#if defined(__SSE2__)
    const float *b = node->box;
    __m128 xy = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b), xyOrigin_), xyRcp_);
    __m128 z = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(b + 4)));
    z = _mm_mul_ps(_mm_sub_ps(z, zOrigin_), zRcp_);  // z0, z1, threshold, far
    constexpr int ex = PX ? 0 : 1, ey = PY ? 2 : 3, ez = PZ ? 0 : 1;
    __m128 entry = _mm_shuffle_ps(xy, z, _MM_SHUFFLE(2, ez, ey, ex));
    __m128 exit = _mm_shuffle_ps(xy, z, _MM_SHUFFLE(3, 1 - ez, 5 - ey, 1 - ex));
    // Every entry against every exit: the exits rotated through the lanes.
    __m128 exit1 = _mm_shuffle_ps(exit, exit, _MM_SHUFFLE(0, 3, 2, 1));
    __m128 exit2 = _mm_shuffle_ps(exit, exit, _MM_SHUFFLE(1, 0, 3, 2));
    __m128 exit3 = _mm_shuffle_ps(exit, exit, _MM_SHUFFLE(2, 1, 0, 3));
    __m128 above = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(entry, exit), _mm_cmpgt_ps(entry, exit1)),
                             _mm_or_ps(_mm_cmpgt_ps(entry, exit2), _mm_cmpgt_ps(entry, exit3)));
    return (_mm_movemask_ps(above) & rejects_) == 0;
#else
    return boxAcceptsScalar<PX, PY, PZ>(node->box, origin_, rcp_, far_);
#endif
  }

 private:
  vec3 origin_;
#if defined(__SSE2__)
  __m128 xyOrigin_, xyRcp_, zOrigin_, zRcp_;
  int rejects_;  // lanes whose "entry above exit" rejects: none under a NaN far
#else
  float rcp_[3];
  float far_;
#endif
};

// visit(element) returns true to end the walk (a blocking element); it may
// lower the ray's far distance (first hits). count.node(node) is told of
// every node visited. The result is whether a visit ended the walk.
template <bool PX, bool PY, bool PZ, typename Visit, typename Count>
inline bool walkOctant(const occlNode *node, const ray *r, const float rcp[3], Visit &visit,
                       Count &count) {
  const occlNode *end = node->skip;
  BoxTest<PX, PY, PZ> box(r, rcp);
  while (node < end) {
    count.node(node);
    // The two places a rejection can lead to next (this node's skip and its
    // first child's) are fetched early: a jump is where the walk waits on memory.
    __builtin_prefetch(node->skip);
    __builtin_prefetch((node + 1 < end ? node + 1 : node)->skip);
    if (!box.accepts(node)) {
      node = node->skip;
      continue;
    }
    if (node->element) {
      if (visit(node->element)) return true;
      box.setFar(r->far);
    }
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
