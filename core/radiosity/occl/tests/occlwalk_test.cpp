// The tree walk against a plain transcription of it: the same box answers
// (ties, rays along box planes, infinite reciprocals, a far below the
// threshold or not a number) and the same nodes visited in the same order.
#include <algorithm>
#include <cmath>
#include <limits>

#include "occl_fixtures.h"
#include "occlwalk.h"

namespace {

// The box rule written out per axis: the entry plane is the minimum where
// the reciprocal is positive. NaN distances take no part.
bool referenceAccepts(const float *b, const ray &r, const float rcp[3]) {
  const float *o = &r.origin.x;
  float lo = RAY_HIT_THRESHOLD, hi = r.far;
  for (int axis = 0; axis < 3; ++axis) {
    bool positive = rcp[axis] > 0;
    float entry = (b[2 * axis + (positive ? 0 : 1)] - o[axis]) * rcp[axis];
    float exit = (b[2 * axis + (positive ? 1 : 0)] - o[axis]) * rcp[axis];
    if (entry > lo) lo = entry;
    if (exit < hi) hi = exit;
  }
  return !(lo > hi);
}

void reciprocal(const ray &r, float rcp[3]) {
  rcp[0] = 1.0f / r.direction.x, rcp[1] = 1.0f / r.direction.y, rcp[2] = 1.0f / r.direction.z;
}

template <bool PX, bool PY, bool PZ>
bool octantAccepts(const occlNode &node, const ray &r, const float rcp[3]) {
  return occlwalk::BoxTest<PX, PY, PZ>(&r, rcp).accepts(&node);
}

// The library's box test in the octant of the ray.
bool libraryAccepts(const occlNode &node, const ray &r) {
  float rcp[3];
  reciprocal(r, rcp);
  switch (4 * (rcp[0] > 0) + 2 * (rcp[1] > 0) + (rcp[2] > 0)) {
    case 0: return octantAccepts<false, false, false>(node, r, rcp);
    case 1: return octantAccepts<false, false, true>(node, r, rcp);
    case 2: return octantAccepts<false, true, false>(node, r, rcp);
    case 3: return octantAccepts<false, true, true>(node, r, rcp);
    case 4: return octantAccepts<true, false, false>(node, r, rcp);
    case 5: return octantAccepts<true, false, true>(node, r, rcp);
    case 6: return octantAccepts<true, true, false>(node, r, rcp);
    default: return octantAccepts<true, true, true>(node, r, rcp);
  }
}

ray rayFrom(vec3 origin, vec3 direction, float far) {
  ray r{};
  r.origin = origin;
  r.direction = direction;
  r.far = far;
  return r;
}

TEST(OcclWalk, BoxTestCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const occlNode unit{{0, 1, 0, 1, 0, 1}, nullptr, nullptr};
  struct Case {
    const char *name;
    occlNode node;
    ray r;
    bool accepted;
  } cases[] = {
      {"crossing", unit, rayFrom({-1, 0.5f, 0.5f}, {1, 0, 0}, 10), true},
      {"passing beside", unit, rayFrom({-1, 2, 0.5f}, {1, 0, 0}, 10), false},
      {"behind the origin", unit, rayFrom({2, 0.5f, 0.5f}, {1, 0, 0}, 10), false},
      {"beyond far", unit, rayFrom({-1, 0.5f, 0.5f}, {1, 0, 0}, 0.5f), false},
      {"far exactly at the entry", unit, rayFrom({-1, 0.5f, 0.5f}, {1, 0, 0}, 1), true},
      {"exit exactly at the threshold", {{-1, RAY_HIT_THRESHOLD, 0, 1, 0, 1}, nullptr, nullptr},
       rayFrom({0, 0.5f, 0.5f}, {1, 0, 0}, 10), true},
      {"touching an edge: entry equals exit", unit, rayFrom({-1, 3, 0.5f}, {1, -1, 0}, 10), true},
      {"along a face plane", unit, rayFrom({-1, 0, 0.5f}, {1, 0, 0}, 10), true},
      {"along the far face plane, negative zero", unit, rayFrom({2, 1, 0.5f}, {-1, -0.0f, 0}, 10),
       true},
      {"parallel outside a slab", unit, rayFrom({-1, 1.5f, 0.5f}, {1, 0, 0}, 10), false},
      {"flat box crossed", {{0, 1, 0.5f, 0.5f, 0, 1}, nullptr, nullptr},
       rayFrom({0.5f, -1, 0.5f}, {0, 1, 0}, 10), true},
      {"far below the threshold", unit, rayFrom({0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0), false},
      {"far not a number", unit, rayFrom({2, 2, 2}, {1, 0, 0}, nan), true},
      {"origin not a number", unit, rayFrom({nan, 0, 0}, {1, 0, 0}, 10), true},
      {"zero direction", unit, rayFrom({5, 5, 5}, {0, 0, 0}, 10), false},
  };
  for (const Case &c : cases) {
    float rcp[3];
    reciprocal(c.r, rcp);
    EXPECT_EQ(referenceAccepts(c.node.box, c.r, rcp), c.accepted) << c.name;
    EXPECT_EQ(libraryAccepts(c.node, c.r), c.accepted) << c.name;
  }
}

// Boxes and origins on a coarse grid, so that origins on box planes, empty
// and flat boxes and ties come up all the time; directions with zero and
// negative zero components reach every octant.
TEST(OcclWalk, BoxTestAgreesOnAGrid) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> grid(-2, 2), component(0, 6);
  const float components[] = {-1, -0.5f, -0.0f, 0, 0.25f, 0.5f, 1};
  const float fars[] = {0, RAY_HIT_THRESHOLD, 0.5f, 1, 2.5f, FLT_MAX,
                        std::numeric_limits<float>::infinity()};
  long accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    occlNode node{};
    for (int axis = 0; axis < 3; ++axis) {
      int a = grid(rng), b = grid(rng);
      node.box[2 * axis] = 0.5f * std::min(a, b);
      node.box[2 * axis + 1] = 0.5f * std::max(a, b);
    }
    ray r = rayFrom({0.5f * grid(rng), 0.5f * grid(rng), 0.5f * grid(rng)},
                    {components[component(rng)], components[component(rng)],
                     components[component(rng)]},
                    fars[component(rng)]);
    float rcp[3];
    reciprocal(r, rcp);
    bool expected = referenceAccepts(node.box, r, rcp);
    ASSERT_EQ(libraryAccepts(node, r), expected) << "case " << i;
    accepted += expected;
  }
  EXPECT_GT(accepted, 10000);
  EXPECT_LT(accepted, 180000);
}

// Records the nodes a walk visits.
struct Trail {
  std::vector<const occlNode *> nodes;
  void node(const occlNode *n) { nodes.push_back(n); }
};

// The walk as one plain forward pass, its far read afresh at every node.
template <typename Visit>
bool referenceWalk(const occlNode *nodes, const ray &r, Visit &visit, Trail &trail) {
  float rcp[3];
  reciprocal(r, rcp);
  for (const occlNode *node = nodes, *end = nodes->skip; node < end;) {
    trail.node(node);
    if (!referenceAccepts(node->box, r, rcp)) {
      node = node->skip;
      continue;
    }
    if (node->element && visit(node->element)) return true;
    ++node;
  }
  return false;
}

struct BlocksVisit {
  const ray *r;
  bool operator()(const rayElement *e) const {
    return e->surface != r->surfaceLeft && e->surface != r->targetSurface &&
           rayElementBlocks(e, r);
  }
};

// Lowers far at every hit, as first hits do.
struct NearestVisit {
  ray *r;
  bool operator()(const rayElement *e) const {
    rayHitElement(e, r);
    return false;
  }
};

// Rays from random points, from points on the planes of the tree's boxes,
// and along the axes: every walk visits what the plain pass visits.
TEST(OcclWalk, WalksVisitWhatThePlainPassVisits) {
  Scene scene;
  std::mt19937 rng(32);
  constexpr float kSide = 20;
  addRandomPolygons(scene, rng, 400, kSide, noMaterial);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdateAll(), 1);
  const occlNode *nodes = occlTreeAll()->nodes;
  ASSERT_TRUE(nodes);
  const long nodeCount = nodes->skip - nodes;
  std::uniform_int_distribution<long> anyNode(0, nodeCount - 1);
  std::uniform_int_distribution<int> axis(0, 2), side(0, 1);
  long blocked = 0;
  for (int i = 0; i < 4000; ++i) {
    vec3 origin = randomPoint(rng, kSide), direction = randomDirection(rng);
    if (i % 4 == 1) {
      // On a box plane, moving along it.
      int a = axis(rng);
      (&origin.x)[a] = nodes[anyNode(rng)].box[2 * a + side(rng)];
      (&direction.x)[a] = side(rng) ? 0.0f : -0.0f;
    } else if (i % 4 == 2) {
      // Along an axis, from a box corner.
      const float *b = nodes[anyNode(rng)].box;
      origin = vec3{b[side(rng)], b[2 + side(rng)], b[4 + side(rng)]};
      direction = vec3{0, 0, 0};
      (&direction.x)[axis(rng)] = side(rng) ? 1.0f : -1.0f;
    }
    ray r = rayFrom(origin, direction, i % 3 ? 1.5f * kSide : FLT_MAX);

    Trail expectedTrail, trail;
    BlocksVisit blocks{&r};
    bool expected = referenceWalk(nodes, r, blocks, expectedTrail);
    ASSERT_EQ(occlwalk::walk(nodes, &r, blocks, trail), expected) << "segment " << i;
    ASSERT_EQ(trail.nodes, expectedTrail.nodes) << "segment " << i;
    blocked += expected;

    ray nearest = r, expectedNearest = r;
    NearestVisit hits{&nearest}, expectedHits{&expectedNearest};
    Trail firstTrail, expectedFirstTrail;
    referenceWalk(nodes, expectedNearest, expectedHits, expectedFirstTrail);
    occlwalk::walk(nodes, &nearest, hits, firstTrail);
    ASSERT_EQ(nearest.far, expectedNearest.far) << "ray " << i;
    ASSERT_EQ(firstTrail.nodes, expectedFirstTrail.nodes) << "ray " << i;
  }
  EXPECT_GT(blocked, 400);
  EXPECT_LT(blocked, 3600);
}

}  // namespace
