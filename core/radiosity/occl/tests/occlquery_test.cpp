// The kernels against single records, patch parameters of hits, and the
// shadow queries over the engine's trees.
#include <cmath>

#include "occl_fixtures.h"

namespace {

// Both kernels run on the same ray: the shadow test first, as it must leave the ray unchanged,
// then the hit test, which shortens it.
TEST(OcclKernels, RaysAgainstOneRecord) {
  const std::vector<vec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The slanted edge from (3, 0) to (2, 1) passes x = 2.5 at y = 0.5, which is why 2.4 is inside
  // and 2.6 outside.
  const std::vector<vec3> trapezoid = {{0, 0, 0}, {3, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  // Cut into corners 0, 1, 2 and 0, 2, 3. The point (0.2, 0.5) is in the second triangle, as 0.2 +
  // 0.5 < 1, while (0.5, 0.9) is in neither.
  const std::vector<vec3> bowTie = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  // The first half, corners 0, 1, 2, lies on z = 0.5y and the second on z = 0.5x. A ray down from
  // z = 1 at (0.2, 0.7) meets z = 0.1 after 0.9, and one at (0.7, 0.6) meets z = 0.3 after 0.7.
  // The ray at z = 0.2 along the other diagonal crosses the halves at 0.4 and 0.6 times the square
  // root of 2, and the nearer must win whichever half it is.
  const std::vector<vec3> folded = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}};
  struct Case {
    const char *name;
    std::vector<vec3> corners;
    uint16_t surfaceFlags;
    vec3 origin, direction;
    // A hit must lie strictly before far: the square at distance 2 is missed with far = 2. At the
    // near end, a start 1e-5 above the patch ignores it and one 2e-5 above does not.
    float far;
    // The two answers differ in one case: a one-sided surface met from behind lets the hit test
    // pass but still blocks a shadow ray.
    bool hits, blocks;
    float distance;
  } cases[] = {
      {"square, straight down", squareAt(0), 0, {0.5f, 0.5f, 2}, {0, 0, -1}, FLT_MAX, true, true, 2},
      {"starts on it", squareAt(0), 0, {0.5f, 0.5f, 1e-5f}, {0, 0, -1}, FLT_MAX, false, false, 0},
      {"starts just above", squareAt(0), 0, {0.5f, 0.5f, 2e-5f}, {0, 0, -1}, FLT_MAX, true, true,
       2e-5f},
      {"parallelogram edge s = 1", squareAt(0), 0, {1, 0.5f, 1}, {0, 0, -1}, FLT_MAX, true, true, 1},
      {"beyond the edge", squareAt(0), 0, {1.001f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, false, false, 0},
      {"far short of it", squareAt(0), 0, {0.5f, 0.5f, 2}, {0, 0, -1}, 1.5f, false, false, 0},
      {"far exactly at it", squareAt(0), 0, {0.5f, 0.5f, 2}, {0, 0, -1}, 2, false, false, 0},
      {"parallel", squareAt(0), 0, {0.5f, 0.5f, 0}, {1, 0, 0}, FLT_MAX, false, false, 0},
      {"pointing away", squareAt(0), 0, {0.5f, 0.5f, 2}, {0, 0, 1}, FLT_MAX, false, false, 0},
      {"one-sided, front", squareAt(0), SURF_ONE_SIDED, {0.5f, 0.5f, 2}, {0, 0, -1}, FLT_MAX, true,
       true, 2},
      {"one-sided, back", squareAt(0), SURF_ONE_SIDED, {0.5f, 0.5f, -2}, {0, 0, 1}, FLT_MAX, false,
       true, 2},
      {"triangle edge s + t = 1", triangle, 0, {0.5f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, true, true, 1},
      {"triangle, beyond the edge", triangle, 0, {0.51f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, false,
       false, 0},
      {"trapezoid, inside the slant", trapezoid, 0, {2.4f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, true,
       true, 1},
      {"trapezoid, outside the slant", trapezoid, 0, {2.6f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, false,
       false, 0},
      {"bow-tie, second triangle", bowTie, 0, {0.2f, 0.5f, 1}, {0, 0, -1}, FLT_MAX, true, true, 1},
      {"bow-tie, between the lobes", bowTie, 0, {0.5f, 0.9f, 1}, {0, 0, -1}, FLT_MAX, false, false,
       0},
      {"folded, second half", folded, 0, {0.2f, 0.7f, 1}, {0, 0, -1}, FLT_MAX, true, true, 0.9f},
      {"folded, first half", folded, 0, {0.7f, 0.6f, 1}, {0, 0, -1}, FLT_MAX, true, true, 0.7f},
      // Across the fold, low: through the second half, then the first.
      {"folded, crossed twice", folded, 0, {0, 1, 0.2f}, {1, -1, 0}, FLT_MAX, true, true,
       0.4f * std::sqrt(2.0f)},
      {"folded, crossed twice the other way", folded, 0, {1, 0, 0.2f}, {-1, 1, 0}, FLT_MAX, true,
       true, 0.4f * std::sqrt(2.0f)},
  };
  Scene scene;
  // One surface per case, added in order, so that index i below finds the record of case i.
  for (const Case &c : cases) scene.addPolygon(c.corners, nullptr, c.surfaceFlags);
  ASSERT_EQ(occlBuildElements(), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    const rayElement *e = scene.surfaces[i].patches->intersection;
    ASSERT_NE(e, nullptr) << c.name;
    ray r = rayAlong(c.origin, c.direction, c.far);
    EXPECT_EQ(rayElementBlocks(e, &r), c.blocks) << c.name;
    EXPECT_EQ(r.far, c.far) << c.name << ": a shadow test leaves the ray alone";
    // The last hit is state shared between calls, and a miss in rayHitElement does not reset it.
    // Without this line a miss would show the element of the case before.
    rayClearLastElementHit();
    EXPECT_EQ(rayHitElement(e, &r), c.hits) << c.name;
    if (!c.hits) {
      EXPECT_EQ(r.far, c.far) << c.name;
      EXPECT_EQ(rayLastElementHit(), nullptr) << c.name;
      continue;
    }
    EXPECT_NEAR(r.hit.distance, c.distance, 1e-6) << c.name;
    // A hit pulls far in to its own distance, so that testing further elements with the same ray
    // accepts nearer ones only.
    EXPECT_EQ(r.far, r.hit.distance) << c.name;
    // The position is computed with r.direction because rayAlong normalises what it is given; the
    // folded cases pass directions of length sqrt(2).
    EXPECT_NEAR(r.hit.position.x, c.origin.x + c.distance * r.direction.x, 1e-6) << c.name;
    EXPECT_NEAR(r.hit.position.z, c.origin.z + c.distance * r.direction.z, 1e-6) << c.name;
    EXPECT_EQ(rayLastElementHit(), e) << c.name;
  }
}

TEST(OcclKernels, HitsGivePatchParameters) {
  const std::vector<vec3> parallelogram = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}};
  const std::vector<vec3> trapezoid = {{0, 0, 0}, {3, 0, 0}, {2.5f, 2, 0}, {0.5f, 1, 0}};
  const std::vector<vec3> nearlyFlat = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.001f}, {0, 1, 0}};
  struct Case {
    const char *name;
    std::vector<vec3> corners;
    int kind;
    // A pair gives its parameters from flat triangles, so they match the bilinear patch only
    // roughly; hence the much wider tolerance for the slightly bent quad.
    float tolerance;
  } cases[] = {
      {"parallelogram", parallelogram, RAY_ELEMENT_PARALLELOGRAM, 1e-5f},
      {"trapezoid", trapezoid, RAY_ELEMENT_QUAD, 1e-5f},
      {"quad 0.001 out of plane", nearlyFlat, RAY_ELEMENT_PAIR, 2e-3f},
  };
  const float params[][2] = {{0.25f, 0.25f}, {0.75f, 0.1f}, {0.5f, 0.9f}, {0.1f, 0.6f}};
  Scene scene;
  for (const Case &c : cases) scene.addPolygon(c.corners);
  // Added after the table's polygons, so that surfaces[i] still belongs to case i in the loop.
  solSurface *triangle = scene.addPolygon({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  ASSERT_EQ(occlBuildElements(), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    solSurface *s = &scene.surfaces[i];
    ASSERT_EQ(s->patches->intersection->kind, c.kind) << c.name;
    for (const auto &uv : params) {
      vec3 p;
      // A round trip: the parameters give a point on the patch, a vertical ray is dropped through
      // that point, and the hit must return the same parameters.
      geomQuadBilinear(&p, &c.corners[0], &c.corners[1], &c.corners[2], &c.corners[3], uv[0],
                       uv[1]);
      ray r = rayAlong({p.x, p.y, 5}, {0, 0, -1});
      ASSERT_EQ(rayHitSurface(s, &r), 1) << c.name;
      EXPECT_EQ(r.hit.surface, s) << c.name;
      EXPECT_EQ(r.hit.patch, s->patches) << c.name;
      EXPECT_NEAR(r.hit.s, uv[0], c.tolerance) << c.name;
      EXPECT_NEAR(r.hit.t, uv[1], c.tolerance) << c.name;
    }
  }
  // A triangle's parameters are the weights of corners 1 and 2.
  ray r = rayAlong({0.5f, 1.5f, 5}, {0, 0, -1});
  ASSERT_EQ(rayHitSurface(triangle, &r), 1);
  // With corners (0, 0), (2, 0) and (0, 3), the point (0.5, 1.5) has weights 0.5 / 2 = 0.25 and
  // 1.5 / 3 = 0.5.
  EXPECT_NEAR(r.hit.s, 0.25f, 1e-6);
  EXPECT_NEAR(r.hit.t, 0.5f, 1e-6);
}

TEST(OcclKernels, BilinearParametersInvertTheFrameMapping) {
  // The pair (s2, t2) is the fourth corner in frame coordinates. At (1, 1) the patch is a
  // parallelogram and the mapping is the identity; at (0.5, 1) and (1, 2) only one coordinate
  // bends. A solver that always divides by the quadratic term would break on such cases.
  struct Case {
    float s2, t2;
  } cases[] = {{1, 1}, {0.5f, 1}, {1, 2}, {1.5f, 0.75f}, {2, 2}};
  const float params[][2] = {{0, 0}, {1, 1}, {0.3f, 0.8f}, {0.9f, 0.2f}, {0.5f, 0.5f}};
  for (const Case &c : cases) {
    float a = c.s2 - 1, b = c.t2 - 1;
    for (const auto &uv : params) {
      // This is the bilinear blend of the corners (0, 0), (1, 0), (s2, t2) and (0, 1), multiplied
      // out. For s2 = 1.5, t2 = 0.75 and parameters (0.3, 0.8) it gives x = 0.3 * 1.4 = 0.42 and y
      // = 0.8 * 0.925 = 0.74, which the solver must turn back into 0.3 and 0.8.
      float x = uv[0] * (1 + a * uv[1]), y = uv[1] * (1 + b * uv[0]);
      float s, t;
      rayBilinearParams(&s, &t, x, y, c.s2, c.t2);
      EXPECT_NEAR(s, uv[0], 1e-5) << c.s2 << " " << c.t2 << " at " << uv[0] << "," << uv[1];
      EXPECT_NEAR(t, uv[1], 1e-5) << c.s2 << " " << c.t2 << " at " << uv[0] << "," << uv[1];
    }
  }
}

TEST(OcclKernels, OfTwoHitsAtTheSameDistanceTheFirstTestedStays) {
  Scene scene;
  solSurface *s = scene.addSurface();
  solPatch *second = scene.addPatch(s, squareAt(0));
  solPatch *first = scene.addPatch(s, squareAt(0, 0.5f, 0));  // newest first in the list
  ASSERT_EQ(occlBuildElements(), 1);
  // The squares overlap where x is between 0.5 and 1, so x = 0.75 meets both at distance 1.
  ray r = rayAlong({0.75f, 0.5f, 1}, {0, 0, -1});
  ASSERT_EQ(rayHitSurface(s, &r), 1);
  EXPECT_EQ(r.hit.patch, first);
  // The ray's far is now 1, and an equal distance is not nearer, so the other patch is refused.
  // The refusal also leaves the last element hit as it was.
  EXPECT_EQ(rayHitElement(second->intersection, &r), 0);
  EXPECT_EQ(rayLastElementHit(), first->intersection);
}

// Two panes of glass of transmission 0.8 between z = 0 and z = 10, and an
// opaque floor below.
struct GlassScene {
  // Members are initialised in the order they are declared, so the scene must stay ahead of the
  // material and the surfaces that are made from it.
  Scene scene;
  attr *glass = scene.material(ATTR_TRANSMITS, {0.8f, 0.8f, 0.8f}, 0.8f);
  solSurface *paneLow = scene.addPolygon(squareAt(3, -5, -5, 10), glass);
  solSurface *paneHigh = scene.addPolygon(squareAt(6, -5, -5, 10), glass, SURF_ONE_SIDED);
  solSurface *floor = scene.addPolygon(squareAt(-1, -5, -5, 10));
  // The trees are built once all surfaces exist: occlUpdate for the class trees, occlUpdateAll for
  // the tree over everything. These are EXPECT checks because the ASSERT macros return from the
  // function and cannot be used in a constructor.
  GlassScene() {
    EXPECT_EQ(occlBuildElements(), 1);
    EXPECT_EQ(occlUpdate(), 1);
    EXPECT_EQ(occlUpdateAll(), 1);
  }
};

TEST(OcclQueries, GlassFiltersAndOpaqueBlocks) {
  GlassScene g;
  struct Case {
    const char *name;
    vec3 a, b;
    // An unblocked ray carries the product of the panes it crosses: 0.8 * 0.8 = 0.64 downward, but
    // 0.8 upward, as the one-sided high pane does not filter from behind. A blocked ray ends with
    // colour 0.
    int blocked;
    float colour;
  } cases[] = {
      {"through both panes, downward", {0, 0, 10}, {0, 0, 0}, 0, 0.64f},
      {"upward: the high pane is one-sided", {0, 0, 0}, {0, 0, 10}, 0, 0.8f},
      {"through one pane", {0, 0, 4}, {0, 0, 0}, 0, 0.8f},
      {"into the floor", {0, 0, 4}, {0, 0, -2}, 1, 0.0f},
      {"ends on the floor, its target", {0, 0, 10}, {0, 0, -1}, 0, 0.64f},
      {"beside everything", {6, 0, 10}, {6, 0, -2}, 0, 1.0f},
  };
  for (const Case &c : cases) {
    ray r{};
    // The floor is named as the target only for the segment that ends on it at z = -1. The ray to
    // z = -2 passes no target, so there the floor blocks.
    raySegmentInit(&r, &c.a, &c.b, nullptr, c.b.z == -1 ? g.floor : nullptr);
    // The query multiplies into the colour it is given, so it has to start at white for each case.
    color colour{1, 1, 1};
    EXPECT_EQ(rayOccluded(&r, &colour), c.blocked) << c.name;
    EXPECT_NEAR(colour.r, c.colour, 1e-6) << c.name;
    EXPECT_NEAR(colour.b, c.colour, 1e-6) << c.name;
  }
}

// A shadow ray from a point where its surface meets a pane (the foot of a
// wall standing on the glass at z = 3) starts beyond the pane by the ray
// offset; the pane still filters it when the receiver lies wholly on one
// side and the ray heads to the other.
TEST(OcclQueries, APaneAtTheFootOfTheReceiverFiltersRaysThatLeaveThroughIt) {
  GlassScene g;
  // The ray offset is global state. It is saved here and put back at the end, so that later tests
  // run with the value they expect.
  const float offset = rayGetOffset();
  raySetOffset(0.005f);
  // The first box only touches the pane's plane z = 3 and lies wholly above it. The second reaches
  // from 2 to 5, so no side can be named and the pane must not filter.
  const box3 above{{0, -1, 3}, {1, 1, 5}}, across{{0, -1, 2}, {1, 1, 5}};
  struct Case {
    const char *name;
    vec3 a, b;
    const box3 *receiver;
    float colour;
  } cases[] = {
      {"on the pane, heading through it", {0.5f, 0, 3}, {0.5f, 0, 0}, &above, 0.8f},
      {"on the pane, heading back over the receiver's side", {0.5f, 0, 3}, {2, 0, 5}, &above, 1.0f},
      {"a receiver on both sides", {0.5f, 0, 3}, {0.5f, 0, 0}, &across, 1.0f},
      {"no receiver box", {0.5f, 0, 3}, {0.5f, 0, 0}, nullptr, 1.0f},
      {"a centimetre off the pane", {0.5f, 0, 3.01f}, {0.5f, 0, 0}, &above, 1.0f},
      {"beside the pane", {5.5f, 0, 3}, {5.5f, 0, 0}, &above, 1.0f},
  };
  for (const Case &c : cases) {
    ray r{};
    raySegmentInit(&r, &c.a, &c.b, nullptr, nullptr);
    color colour{1, 1, 1};
    // This query covers only panes that the offset has jumped over. From z = 3.01 the pane is
    // still 0.01 ahead, twice the offset of 0.005, so it is left out here and the colour stays 1.
    // The result 0 means that nothing blocked.
    EXPECT_EQ(occlTreeStartTransmission(occlTreeSeeThrough(), &r, c.receiver, &colour), 0) << c.name;
    EXPECT_NEAR(colour.g, c.colour, 1e-6) << c.name;
  }
  raySetOffset(offset);
}

// Where two patches share an edge (a seam in a wall, the corner where two
// walls meet), a shadow ray that crosses the edge is found beyond both by a
// rounding now and then, and light leaks out of a closed room. A crossing
// within a few roundings of a patch's edge therefore blocks; one a
// millimetre off does not. The patch stands away from the origin, where
// coordinates round coarsely, as the walls of a large model do.
TEST(OcclKernels, CrossingsWithinARoundingOfAnEdgeBlock) {
  const float x = 18.6f, y0 = 3.75f, y1 = 4.0f, z0 = 2.75f, z1 = 3.0f;
  Scene scene;
  scene.addPolygon({{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}});
  ASSERT_EQ(occlBuildElements(), 1);
  const rayElement *e = scene.surfaces[0].patches->intersection;
  ASSERT_NE(e, nullptr);
  // Just above 4 floats are about 4.8e-7 apart, so two steps are some 9.5e-7. On a side of 0.25
  // that is about 4e-6 in frame coordinates, against 0.004 for the millimetre that must still
  // miss. An edge tolerance has to fall between the two.
  const float yOut = std::nextafter(std::nextafter(y1, 10.0f), 10.0f);  // two roundings out
  const float zOut = std::nextafter(std::nextafter(z1, 10.0f), 10.0f);
  struct Case {
    const char *name;
    float y, z;
    bool blocks;
  } cases[] = {
      {"inside", 3.9f, 2.9f, true},
      {"two roundings beyond the edge y = 4", yOut, 2.9f, true},
      {"two roundings beyond the edge z = 3", 3.9f, zOut, true},
      {"two roundings beyond the corner", yOut, zOut, true},
      {"a millimetre beyond the edge y = 4", 4.001f, 2.9f, false},
      {"a millimetre beyond the edge z = 3", 3.9f, 3.001f, false},
  };
  for (const Case &c : cases) {
    // From 6 m inside the room, as a shot from its far wall.
    ray r = rayAlong({x - 6.0f, c.y, c.z}, {1, 0, 0}, 10.0f);
    EXPECT_EQ(rayElementBlocks(e, &r), c.blocks) << c.name;
  }
}

TEST(OcclQueries, FirstHitsSkipTheSurfaceLeftAndGiveThePatch) {
  GlassScene g;
  ray r = rayAlong({0, 0, 10}, {0, 0, -1});
  ASSERT_EQ(occlTreeFirstHit(&r), 1);
  EXPECT_EQ(r.hit.surface, g.paneHigh);
  EXPECT_NEAR(r.hit.distance, 4, 1e-6);
  // The pane spans -5 to 5, so x = 0 lies halfway along it.
  EXPECT_NEAR(r.hit.s, 0.5f, 1e-6);
  EXPECT_EQ(rayLastElementHit(), g.paneHigh->patches->intersection);

  // Leaving the high pane, the next surface down is the low one.
  ray next{};
  // The new ray continues from the hit and leaves out the surface it came from, so its distance
  // counts from the high pane: 6 - 3 = 3.
  rayTransmit(&next, &r);
  ASSERT_EQ(occlTreeFirstHit(&next), 1);
  EXPECT_EQ(next.hit.surface, g.paneLow);
  EXPECT_NEAR(next.hit.distance, 3, 1e-6);

  // From below, the one-sided high pane is passed.
  ray up = rayAlong({0, 0, 4}, {0, 0, 1});
  EXPECT_EQ(occlTreeFirstHit(&up), 0);
  // The hits above had set the last element. A tree query that finds nothing resets it, unlike a
  // single rayHitElement, so no stale element is left for the caller.
  EXPECT_EQ(rayLastElementHit(), nullptr);
}

TEST(OcclQueries, WindowsDecideSunRaysWhenAsked) {
  Scene scene;
  attr *glass = scene.material(ATTR_TRANSMITS, {0.5f, 0.5f, 0.5f}, 0.5f);
  solSurface *window = scene.addPolygon(squareAt(5, 0, 0, 2), glass, SURF_WINDOW);
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  struct Case {
    const char *name;
    vec3 origin;
    // The invert flag has an effect only when testWindows is set. Alone, as in the last case, it
    // changes nothing and the ray arrives with colour 1.
    int testWindows, invert;
    int blocked;
    float colour;
  } cases[] = {
      {"through the window, windows ignored", {1, 1, 0}, 0, 0, 0, 0.5f},
      {"through the window, must not cross one", {1, 1, 0}, 1, 0, 1, 0.0f},
      {"through the window, must cross one", {1, 1, 0}, 1, 1, 0, 0.5f},
      {"beside the window, must cross one", {4, 4, 0}, 1, 1, 1, 0.0f},
      {"beside the window, windows ignored", {4, 4, 0}, 0, 1, 0, 1.0f},
  };
  for (const Case &c : cases) {
    ray r = rayAlong(c.origin, {0, 0, 1});
    color colour{1, 1, 1};
    EXPECT_EQ(rayOccludedExt(&r, c.testWindows, c.invert, &colour), c.blocked) << c.name;
    // An exact comparison works here because 0, 0.5 and 1 are represented exactly and at most one
    // pane is crossed.
    EXPECT_EQ(colour.g, c.colour) << c.name;
    // The window covers x from 0 to 2, so the rays from x = 1 cross it and those from x = 4 do
    // not. This query takes no flags and answers the same for every setting.
    EXPECT_EQ(rayHitsWindow(&r), c.origin.x < 2) << c.name;
  }
  (void)window;
}

TEST(OcclQueries, WithoutAnyWindowAnInvertedWindowTestLetsTheSunIn) {
  Scene scene;
  scene.addPolygon(squareAt(5, 0, 0, 2), scene.material(ATTR_TRANSMITS, {0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  // The same ray is blocked in the test above, where a window exists and is missed. With no window
  // in the scene the demand to cross one is dropped; otherwise such a model would get no sun at
  // all.
  ray r = rayAlong({4, 4, 0}, {0, 0, 1});
  color colour{1, 1, 1};
  EXPECT_EQ(rayOccludedExt(&r, 1, 1, &colour), 0);
  EXPECT_EQ(colour.r, 1.0f);
  EXPECT_EQ(rayHitsWindow(&r), 0);
}

// The class trees learn of a surface's shadow flag from the surface list,
// which sits below them: the next update rebuilds them after a change.
TEST(OcclQueries, AShadowFlagChangeReachesTheClassTreesAtTheNextUpdate) {
  Scene scene;
  solSurface *pane = scene.addPolygon(squareAt(5, 0, 0, 2));
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  struct Case {
    const char *name;
    uint16_t flags;
    int blocked;
  } cases[] = {
      {"casting", 0, 1},
      {"no shadow", SURF_NO_SHADOW, 0},
      {"another flag: the trees stay", SURF_NO_SHADOW | SURF_NO_SHOOT, 0},
      {"casting again", 0, 1},
  };
  for (const Case &c : cases) {
    // Only the flag changes; the records are not built again inside the loop. The trees must
    // therefore notice the change during occlUpdate itself.
    surfSetFlags(pane, c.flags);
    ASSERT_EQ(occlUpdate(), 1) << c.name;
    ray r = rayAlong({1, 1, 0}, {0, 0, 1});
    color colour{1, 1, 1};
    // The last case matters as much as the second: a pane left out of the trees has to come back
    // when its flag is cleared.
    EXPECT_EQ(rayOccludedExt(&r, 0, 0, &colour), c.blocked) << c.name;
  }
}

}  // namespace
