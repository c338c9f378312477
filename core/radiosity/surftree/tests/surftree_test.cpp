// The surface hierarchy: its shape, the stack of hierarchies, removal, the
// box and surface tests, and first hits against brute force.
#include <climits>
#include <set>
#include <string>

#include "geomvec.h"
#include "occl_fixtures.h"
#include "qvmessage.h"
#include "surftree.h"

namespace {

// Argument order matters: the outer box comes first, as it does in geomBoxContainsBox.
bool encloses(const box3 &outer, const box3 &inner) { return geomBoxContainsBox(&outer, &inner); }

// Checks the subtree at `node` and returns the node after it.
const surfTreeNode *checkSubtree(const surfTreeNode *node, std::multiset<const solSurface *> &leaves) {
  // The tree is a flat array in depth-first order. Children start at node + 1 and skip points just
  // past the whole subtree, so skip == node + 1 marks a leaf. A root over two leaves has its
  // leaves at node + 1 and node + 2, and its skip at node + 3.
  const surfTreeNode *end = node->skip;
  // The parent's loop advances by this value, so a skip must lie past its own node.
  EXPECT_GT(end, node);
  if (end == node + 1) leaves.insert(node->surface);
  // Each call returns where the next sibling starts. A child that ends beyond its parent's skip is
  // caught by the last check. Comparing parent with child is enough, since enclosure carries down
  // level by level.
  for (const surfTreeNode *child = node + 1; child < end;) {
    EXPECT_TRUE(encloses(node->box, child->box));
    child = checkSubtree(child, leaves);
    EXPECT_LE(child, end);
  }
  return end;
}

// Builds the base hierarchy over every listed surface, after their records.
void buildHierarchy(Scene &scene) {
  ASSERT_EQ(occlBuildElements(), 1);
  surfTreeBegin();
  // Allocation fixes how many surfaces may be added, so the count must cover the loop below. A
  // failed ASSERT ends only this helper and not the calling test.
  ASSERT_EQ(surfTreeAlloc(static_cast<int>(scene.surfaces.size())), 1);
  for (solSurface &s : scene.surfaces) ASSERT_EQ(surfTreeAddSurface(&s), 1);
  ASSERT_EQ(surfTreeBuild(), 1);
}

// A square of four coplanar patches, as one surface.
solSurface *addTiledSquare(Scene &scene, float height, float x0, float y0, float side) {
  solSurface *s = scene.addSurface();
  float half = side / 2;
  // i % 2 picks the column and i / 2 the row: a side of 2 at (0, 0) gives unit patches starting at
  // (0, 0), (1, 0), (0, 1) and (1, 1).
  for (int i = 0; i < 4; ++i)
    scene.addPatch(s, squareAt(height, x0 + half * (i % 2), y0 + half * (i / 2), half));
  return s;
}

TEST(SurfTree, EveryNodeEnclosesItsSubtreeAndEverySurfaceHasItsLeaf) {
  Scene scene;
  // The fixed seed gives the same number sequence on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  addRandomPolygons(scene, rng, 200, 30, noMaterial);
  // Surfaces of several patches must still get one leaf each, not one per patch.
  for (int i = 0; i < 20; ++i) addTiledSquare(scene, float(i), float(i), 0, 2);
  buildHierarchy(scene);
  ASSERT_TRUE(surfTreeIsBuilt());
  surfTreeNode *nodes = surfTreeGet();
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(surfTreeTop(), nodes);
  EXPECT_EQ(surfTreeTopIndex(), 0);
  // A multiset keeps duplicates. The total equals the surface count, and so does the number of
  // distinct entries, which together mean that each surface has exactly one leaf.
  std::multiset<const solSurface *> leaves;
  checkSubtree(nodes, leaves);
  EXPECT_EQ(leaves.size(), scene.surfaces.size());
  EXPECT_EQ(std::set<const solSurface *>(leaves.begin(), leaves.end()).size(), scene.surfaces.size());
  for (solSurface &s : scene.surfaces) {
    ASSERT_NE(s.hierarchyEntry, nullptr);
    EXPECT_EQ(s.hierarchyEntry->surface, &s);
    // The leaf box holds every corner, with the distance tolerance to spare.
    for (solPatch *p = s.patches; p; p = p->next)
      for (int i = 0; i < 4 && p->root->corners[i]; ++i) {
        // The box around the corner uses 99% of the distance tolerance, so rounding right at the
        // limit cannot fail the check.
        box3 corner;
        geomBoxAroundPoint(&corner, &p->root->corners[i]->position, geomGetDistanceTol() * 0.99f);
        EXPECT_TRUE(encloses(s.hierarchyEntry->box, corner));
      }
  }
  // The root's skip lies just past the last node, so the difference from the start is the node
  // count of the whole tree.
  EXPECT_EQ(surfTreeMemSize(), double((nodes->skip - nodes) * sizeof(surfTreeNode)));
}

TEST(SurfTree, OneSurfaceIsItsOwnRoot) {
  Scene scene;
  solSurface *s = scene.addPolygon(squareAt(0));
  buildHierarchy(scene);
  surfTreeNode *nodes = surfTreeGet();
  ASSERT_NE(nodes, nullptr);
  // With a single surface the root is itself the leaf; there is no inner node above it.
  EXPECT_EQ(nodes->skip, nodes + 1);
  EXPECT_EQ(nodes->surface, s);
  ray r = rayAlong({0.5f, 0.5f, 1}, {0, 0, -1});
  ASSERT_EQ(surfTreeFirstHit(&r), 1);
  EXPECT_EQ(r.hit.surface, s);
  // A hit shortens the ray to the hit distance, so a ray that has been used cannot be reused for a
  // full-length search.
  EXPECT_EQ(r.far, r.hit.distance);
}

TEST(SurfTree, BoxTest) {
  const box3 box{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    const char *name;
    vec3 origin, direction;
    float far;
    int hits;
  } cases[] = {
      {"inside, pointing away, no reach", {0.5f, 0.5f, 0.5f}, {0, 0, 1}, 1e-9f, 1},
      {"straight at it", {0.5f, 0.5f, -2}, {0, 0, 1}, FLT_MAX, 1},
      {"reaches exactly its face", {0.5f, 0.5f, -2}, {0, 0, 1}, 2, 1},
      {"stops short", {0.5f, 0.5f, -2}, {0, 0, 1}, 1.99f, 0},
      {"pointing away", {0.5f, 0.5f, -2}, {0, 0, -1}, FLT_MAX, 0},
      {"passes beside", {1.5f, 0.5f, -2}, {0, 0, 1}, FLT_MAX, 0},
      {"grazes an edge", {1, 0.5f, -2}, {0, 0, 1}, FLT_MAX, 1},
      {"diagonal into a corner region", {-1, -1, -1}, {0.57735f, 0.57735f, 0.57735f}, FLT_MAX, 1},
      {"nearly parallel outside", {0.5f, 0.5f, -2}, {1, 0, 1e-7f}, FLT_MAX, 0},
  };
  // The near face is 2 away from z = -2, so a reach of 2 still hits and 1.99 does not. An origin
  // inside hits whatever the reach, and x = 1, exactly on a side, counts as a hit. The nearly
  // parallel ray would need a distance of about 2e7 to climb to z = 0, by which time x is far
  // beyond 1.
  for (const Case &c : cases) {
    ray r = rayAlong(c.origin, c.direction, c.far);
    EXPECT_EQ(rayHitsBox(&box, &r), c.hits) << c.name;
  }
}

TEST(SurfTree, SurfaceTest) {
  Scene scene;
  // On but not visible: surfaces on this layer must be passed by rays, while those without a layer
  // are hit.
  layer *hidden = scene.addLayer(LAYER_ON);
  layer *shown = scene.addLayer(LAYER_ON | LAYER_VISIBLE);
  // The four squares lie in the same place, so differing results come only from the flags, the
  // layer and the ray.
  solSurface *plain = scene.addPolygon(squareAt(0, -1, -1, 2));
  solSurface *oneSided = scene.addPolygon(squareAt(0, -1, -1, 2), nullptr, SURF_ONE_SIDED);
  solSurface *onHidden = scene.addPolygon(squareAt(0, -1, -1, 2), nullptr, 0, hidden);
  solSurface *onShown = scene.addPolygon(squareAt(0, -1, -1, 2), nullptr, 0, shown);
  // raySurfaceHit is called directly on the surfaces here, so the element records are enough and
  // no hierarchy is built.
  ASSERT_EQ(occlBuildElements(), 1);
  float grazing = 0.5f * geomGetAngleOneMinusCos();  // within the angle tolerance
  struct Case {
    const char *name;
    solSurface *surface;
    vec3 origin, direction;
    int frontOnly;
    int hits;
  } cases[] = {
      {"from the front", plain, {0, 0, 1}, {0, 0, -1}, 0, 1},
      {"from the back", plain, {0, 0, -1}, {0, 0, 1}, 0, 1},
      {"from the back, front faces only", plain, {0, 0, -1}, {0, 0, 1}, 1, 0},
      {"one-sided from the back", oneSided, {0, 0, -1}, {0, 0, 1}, 0, 0},
      {"one-sided from the front", oneSided, {0, 0, 1}, {0, 0, -1}, 0, 1},
      {"nearly parallel", plain, {-1.5f, 0, 1e-6f}, {1, 0, -grazing}, 0, 0},
      {"nearly parallel, front faces only", plain, {-1.5f, 0, 1e-6f}, {1, 0, -grazing}, 1, 0},
      {"hidden layer", onHidden, {0, 0, 1}, {0, 0, -1}, 0, 0},
      {"visible layer", onShown, {0, 0, 1}, {0, 0, -1}, 0, 1},
      {"plane behind the origin", plain, {0, 0, 1}, {0, 0, 1}, 0, 0},
  };
  for (const Case &c : cases) {
    // Each case needs a fresh ray, because a hit is recorded in the ray itself.
    ray r = rayAlong(c.origin, c.direction);
    r.frontFacesOnly = static_cast<uint16_t>(c.frontOnly);
    EXPECT_EQ(raySurfaceHit(c.surface, &r), c.hits) << c.name;
    if (c.hits) {
      EXPECT_EQ(r.hit.surface, c.surface) << c.name;
    }
  }
}

TEST(SurfTree, TheStackKeepsItsBaseAndRemovalReachesEveryHierarchy) {
  Scene scene;
  solSurface *low = scene.addPolygon(squareAt(0));
  solSurface *high = scene.addPolygon(squareAt(1));
  buildHierarchy(scene);
  surfTreeNode *base = surfTreeGet();
  // The base at index 0 cannot be popped: the call returns 0 and the top stays as it was.
  EXPECT_EQ(surfTreePop(), 0);
  EXPECT_EQ(surfTreeTop(), base);

  // A detached hierarchy over the high surface only, pushed on top.
  ASSERT_EQ(surfTreeAlloc(1), 1);
  ASSERT_EQ(surfTreeAddSurface(high), 1);
  // A detached build returns its nodes without pushing them and without changing the
  // hierarchyEntry links of its surfaces.
  surfTreeNode *detached = surfTreeBuildDetached();
  ASSERT_NE(detached, nullptr);
  // base to base->skip spans the whole base array, so this range test tells which hierarchy the
  // link points into.
  EXPECT_TRUE(high->hierarchyEntry >= base && high->hierarchyEntry < base->skip)
      << "links stay in the base";
  ASSERT_EQ(surfTreePush(detached), 1);
  EXPECT_EQ(surfTreeTopIndex(), 1);
  ray down = rayAlong({0.5f, 0.5f, 2}, {0, 0, -1});
  ASSERT_EQ(surfTreeFirstHit(&down), 1);
  EXPECT_EQ(down.hit.surface, high);

  surfTreeRemoveSurface(high);
  EXPECT_EQ(high->hierarchyEntry, nullptr);
  // The ray is made anew, since the earlier hit shortened it.
  down = rayAlong({0.5f, 0.5f, 2}, {0, 0, -1});
  // The base below still holds the low surface right under this ray, so a miss also shows that
  // only the top hierarchy is searched.
  EXPECT_EQ(surfTreeFirstHit(&down), 0) << "the pushed hierarchy lost it";
  ASSERT_EQ(surfTreePop(), 1);
  EXPECT_EQ(surfTreeTop(), base);
  down = rayAlong({0.5f, 0.5f, 2}, {0, 0, -1});
  ASSERT_EQ(surfTreeFirstHit(&down), 1);
  EXPECT_EQ(down.hit.surface, low) << "the base lost it too";

  // Growing past ten pushed hierarchies.
  for (int i = 0; i < 12; ++i) {
    surfTreeNode *copy = static_cast<surfTreeNode *>(std::malloc(sizeof(surfTreeNode)));
    *copy = *base;
    // The copied skip still points into the base array. It is set to the end of this one-node
    // block, so that the copy is a complete tree of its own.
    copy->skip = copy + 1;
    ASSERT_EQ(surfTreePush(copy), 1);
  }
  // The base has index 0, so twelve pushes on top of it end at index 12.
  EXPECT_EQ(surfTreeTopIndex(), 12);
  // Ending drops the base along with the pushed hierarchies, which plain popping cannot do; the
  // index then is -1.
  surfTreeEnd();
  EXPECT_EQ(surfTreeTop(), nullptr);
  EXPECT_EQ(surfTreeTopIndex(), -1);
  EXPECT_EQ(surfTreeGet(), nullptr);
  EXPECT_FALSE(surfTreeIsBuilt());
}

TEST(SurfTree, FirstHitFindsTheNearestAndStopsAtFar) {
  Scene scene;
  solSurface *low = scene.addPolygon(squareAt(0, 0, 0, 4));
  // The tiles cover 0 to 2 in x and y, half the extent of the other squares. The ray at (3, 3)
  // therefore passes beside them and reaches the low surface.
  solSurface *mid = addTiledSquare(scene, 1, 0, 0, 2);
  // One-sided and facing up, so it stops rays from above and lets those from below through.
  solSurface *high = scene.addPolygon(squareAt(2, 0, 0, 4), nullptr, SURF_ONE_SIDED);
  buildHierarchy(scene);
  struct Case {
    const char *name;
    vec3 origin, direction;
    float far;
    int frontOnly;
    const solSurface *expected;
  } cases[] = {
      {"from above", {1.5f, 1.5f, 5}, {0, 0, -1}, FLT_MAX, 0, high},
      {"from above, beside the tiles", {3, 3, 1.5f}, {0, 0, -1}, FLT_MAX, 0, low},
      {"between, downward", {0.5f, 1.5f, 1.5f}, {0, 0, -1}, FLT_MAX, 0, mid},
      {"from below: the one-sided top is passed", {0.5f, 0.5f, 1.5f}, {0, 0, 1}, FLT_MAX, 0,
       nullptr},
      {"from below, front faces only", {0.5f, 0.5f, -1}, {0, 0, 1}, FLT_MAX, 1, nullptr},
      {"from below, both faces", {0.5f, 0.5f, -1}, {0, 0, 1}, FLT_MAX, 0, low},
      {"far too short", {1.5f, 1.5f, 5}, {0, 0, -1}, 2.5f, 0, nullptr},
      {"no reach at all", {1.5f, 1.5f, 5}, {0, 0, -1}, 0, 0, nullptr},
  };
  // From z = 5 the top square at z = 2 is 3 away, so a reach of 2.5 finds nothing. A null expected
  // surface means that the search must return 0.
  for (const Case &c : cases) {
    ray r = rayAlong(c.origin, c.direction, c.far);
    r.frontFacesOnly = static_cast<uint16_t>(c.frontOnly);
    EXPECT_EQ(surfTreeFirstHit(&r), c.expected != nullptr) << c.name;
    if (c.expected) {
      EXPECT_EQ(r.hit.surface, c.expected) << c.name;
    }
  }
}

TEST(SurfTree, FirstHitMatchesEverySurfaceTested) {
  Scene scene;
  std::mt19937 rng(5);
  addRandomPolygons(
      scene, rng, 300, 20, noMaterial, true);
  std::uniform_real_distribution<float> where(0, 20);
  for (int i = 0; i < 30; ++i) addTiledSquare(scene, where(rng), where(rng), where(rng), 3);
  layer *hidden = scene.addLayer(LAYER_ON);
  // Thirty surfaces, at indices 0, 7, 14 and so on up to 203, go on the layer that is not visible;
  // both ways of searching must pass them.
  for (int i = 0; i < 30; ++i) scene.surfaces[i * 7].layer = hidden;
  buildHierarchy(scene);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    // Rays whose index divides by 3 get a random reach below 20 and the others are unlimited.
    // Those whose index divides by 5 see front faces only, so ray 15 has both limits.
    ray r = rayAlong(randomPoint(rng, 20), randomDirection(rng), i % 3 ? FLT_MAX : where(rng));
    r.frontFacesOnly = i % 5 == 0;
    // The copy is taken before the search, because the search changes the ray. Its distance of 0
    // stands for no hit when the results are compared.
    ray brute = r;
    brute.hit.distance = 0;
    // Testing every surface on one ray leaves the nearest hit, since a hit shortens the ray and
    // later surfaces must be nearer to count.
    for (solSurface &s : scene.surfaces) raySurfaceHit(&s, &brute);
    int found = surfTreeFirstHit(&r);
    ASSERT_EQ(found, brute.hit.distance > 0) << "ray " << i;
    if (!found) continue;
    ++hits;
    // The distances must be equal to the last bit: the boxes may only spare surface tests, not
    // change what a test computes.
    ASSERT_EQ(r.hit.distance, brute.hit.distance) << "ray " << i;
    ASSERT_EQ(r.hit.surface, brute.hit.surface) << "ray " << i;
  }
  // Guards against a scene in which nearly all rays miss, where the comparisons above would prove
  // little.
  EXPECT_GT(hits, 400);
}

TEST(SurfTree, AnEmptyRebuildLeavesNoStaleHierarchy) {
  Scene scene;
  solSurface *s = scene.addPolygon(squareAt(0));
  buildHierarchy(scene);
  ASSERT_NE(surfTreeGet(), nullptr);
  // Allocating for no surface and building is a valid rebuild. The tree counts as built but has no
  // nodes, and links into the old nodes must be null again.
  ASSERT_EQ(surfTreeAlloc(0), 1);
  ASSERT_EQ(surfTreeBuild(), 1);
  EXPECT_TRUE(surfTreeIsBuilt());
  EXPECT_EQ(surfTreeGet(), nullptr);
  EXPECT_EQ(surfTreeMemSize(), 0.0);
  EXPECT_EQ(s->hierarchyEntry, nullptr);
  ray r = rayAlong({0.5f, 0.5f, 1}, {0, 0, -1});
  EXPECT_EQ(surfTreeFirstHit(&r), 0);
}

TEST(SurfTree, FailuresAreReported) {
  Scene scene;
  solSurface *a = scene.addPolygon(squareAt(0));
  solSurface *b = scene.addPolygon(squareAt(1));
  ASSERT_EQ(occlBuildElements(), 1);
  surfTreeBegin();

  messageClearError();
  // A count too large to serve must be refused with 0 and an error that names the hierarchy.
  EXPECT_EQ(surfTreeAlloc(INT_MAX), 0);
  EXPECT_TRUE(messageHasError());
  EXPECT_NE(std::string(messageGetLastError()).find("surface hierarchy"), std::string::npos);

  // Room for one surface only.
  messageClearError();
  ASSERT_EQ(surfTreeAlloc(1), 1);
  EXPECT_EQ(surfTreeAddSurface(a), 1);
  // The second surface exceeds the room asked for, so it must be refused with an error.
  EXPECT_EQ(surfTreeAddSurface(b), 0);
  EXPECT_TRUE(messageHasError());

  // A surface whose box is not a number has no place; it is said on stderr.
  solSurface *broken = scene.addPolygon({{NAN, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // A new allocation starts over after the failures above.
  ASSERT_EQ(surfTreeAlloc(3), 1);
  EXPECT_EQ(surfTreeAddSurface(a), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(surfTreeAddSurface(broken), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("surface hierarchy"), std::string::npos) << said;
  // Refusing one surface does not spoil the build: those added before and after it still get their
  // leaves.
  EXPECT_EQ(surfTreeAddSurface(b), 1);
  ASSERT_EQ(surfTreeBuild(), 1);
  EXPECT_EQ(broken->hierarchyEntry, nullptr);
  EXPECT_NE(b->hierarchyEntry, nullptr);
}

}  // namespace
