// The trees against brute force: random quadrilaterals (planar, folded,
// concave) and triangles, random segments and rays. A tree may only skip
// what cannot be hit, so every answer must be exactly the brute-force one.
#include "occl_fixtures.h"

namespace {

// Asks the occluder trees and a plain loop over the element records the same question for 4000
// random segments or rays, and demands identical answers, down to exact float distances and
// colours. Each test seeds its own generator, so a failing index can be reproduced. The scene
// comes first, then occlBuildElements, then the tree update, and only then are records and trees
// fetched for the queries.
constexpr int kPolygons = 400;
constexpr int kRays = 4000;
constexpr float kSide = 20;

// The index runs from 0 to 3n inclusive, and only the first n values name a surface. With 400
// surfaces, 400 of the 1201 draws exclude one and the rest give null. In an empty scene the draw
// is 0 and the result null.
solSurface *someSurface(Scene &scene, std::mt19937 &rng) {
  std::uniform_int_distribution<size_t> pick(0, 3 * scene.surfaces.size());
  size_t i = pick(rng);
  return i < scene.surfaces.size() ? &scene.surfaces[i] : nullptr;
}

ray randomSegment(Scene &scene, std::mt19937 &rng) {
  vec3 a = randomPoint(rng, kSide), b = randomPoint(rng, kSide);
  ray r{};
  raySegmentInit(&r, &a, &b, someSurface(scene, rng), someSurface(scene, rng));
  return r;
}

TEST(OcclRandom, AnyHitMatchesBruteForce) {
  Scene scene;
  std::mt19937 rng(11);
  addRandomPolygons(scene, rng, kPolygons, kSide, noMaterial);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  const std::vector<const rayElement *> records = recordsOf();
  const occluderTree *tree = occlTreeOpaque();
  ASSERT_TRUE(tree && tree->nodes);
  int blocked = 0;
  for (int i = 0; i < kRays; ++i) {
    ray r = randomSegment(scene, rng);
    bool expected = bruteAnyHit(records, r);
    ASSERT_EQ(occlTreeAnyHit(tree, &r), expected) << "segment " << i;
    blocked += expected;
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(blocked, kRays / 10);
  EXPECT_LT(blocked, kRays * 9 / 10);
}

TEST(OcclRandom, TransmissionMatchesBruteForce) {
  Scene scene;
  std::mt19937 rng(12);
  addRandomPolygons(scene, rng, kPolygons, kSide, dyadicGlass);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  const std::vector<const rayElement *> records = recordsOf();
  const occluderTree *tree = occlTreeSeeThrough();
  ASSERT_TRUE(tree && tree->nodes);
  int filtered = 0;
  for (int i = 0; i < kRays; ++i) {
    ray r = randomSegment(scene, rng);
    color expected{1, 1, 1}, found{1, 1, 1};
    int expectedBlocked = bruteTransmission(records, r, expected);
    ASSERT_EQ(occlTreeTransmission(tree, &r, &found), expectedBlocked) << "segment " << i;
    // Exact equality needs filter products that do not depend on the order in which panes are met,
    // because the tree may visit them in another order than the loop. Blocked segments have their
    // colours compared too.
    ASSERT_EQ(found.r, expected.r) << "segment " << i;
    ASSERT_EQ(found.g, expected.g) << "segment " << i;
    ASSERT_EQ(found.b, expected.b) << "segment " << i;
    filtered += expected.r < 1 || expected.g < 1 || expected.b < 1;
  }
  EXPECT_GT(filtered, kRays / 10);
}

TEST(OcclRandom, FirstHitMatchesBruteForce) {
  Scene scene;
  std::mt19937 rng(13);
  addRandomPolygons(scene, rng, kPolygons, kSide, noMaterial);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdateAll(), 1);
  const std::vector<const rayElement *> records = recordsOf();
  std::uniform_real_distribution<float> reach(0, 2 * kSide);
  int hits = 0;
  for (int i = 0; i < kRays; ++i) {
    vec3 origin = randomPoint(rng, kSide), direction = randomDirection(rng);
    // Odd rays are unlimited. Even ones end somewhere below 40, so hits beyond far must be
    // refused.
    ray r = rayAlong(origin, direction, i % 2 ? FLT_MAX : reach(rng));
    r.surfaceLeft = someSurface(scene, rng);
    float expected = bruteFirstHit(records, r);
    int found = occlTreeFirstHit(&r);
    ASSERT_EQ(found, expected > 0) << "ray " << i;
    if (!found) continue;
    ++hits;
    ASSERT_EQ(r.hit.distance, expected) << "ray " << i;
    // A hit also pulls far in to its distance.
    ASSERT_EQ(r.far, expected) << "ray " << i;
    ASSERT_EQ(rayLastElementHit(), r.hit.patch->intersection) << "ray " << i;
    ASSERT_EQ(r.hit.surface, r.hit.patch->intersection->surface) << "ray " << i;
    ASSERT_NE(r.hit.surface, r.surfaceLeft) << "ray " << i;
  }
  EXPECT_GT(hits, kRays / 10);
}

}  // namespace
