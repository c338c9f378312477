// How patches are classified into intersection records, and what the
// records hold.
#include <cmath>
#include <string>

#include "occl_fixtures.h"
#include "registry.h"
#include "scratch_registry.h"

namespace {

// Reads x, y and z as three consecutive floats, so axis must be 0, 1 or 2. The records store their
// projection axes u and v as such indices.
float component(const vec3 &p, int axis) { return (&p.x)[axis]; }

// The frame coordinates of a point: (0, 0), (1, 0) and (0, 1) at the frame's
// three corners.
void frameCoordinates(const rayFrame &f, int u, int v, const vec3 &p, float &s, float &t) {
  // Subtracting (au, av) puts the frame's first corner at (0, 0). The four coefficients then act
  // as a 2x2 matrix, row by row, that inverts the frame's two edge vectors in the (u, v)
  // projection.
  float du = component(p, u) - f.au, dv = component(p, v) - f.av;
  s = f.c[0] * du + f.c[1] * dv;
  t = f.c[2] * du + f.c[3] * dv;
}

// The array order lists which polygon corners must land on (0, 0), (1, 0) and (0, 1), so a frame
// with the right corners in the wrong order fails too. The frame is passed apart from the record
// because a pair has two of them, both read with the same axes e->u and e->v.
void expectFrameCorners(const rayFrame &f, const rayElement *e, const std::vector<vec3> &corners,
                        const int order[3], const std::string &name) {
  const float expected[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    float s, t;
    const vec3 &p = corners[order[i]];
    frameCoordinates(f, e->u, e->v, p, s, t);
    EXPECT_NEAR(s, expected[i][0], 1e-5) << name << " corner " << order[i];
    EXPECT_NEAR(t, expected[i][1], 1e-5) << name << " corner " << order[i];
    // With the unit normal checked below, this residual is the distance of the corner from the
    // plane, so 1e-5 is a tolerance in model units.
    EXPECT_NEAR(f.normal.x * p.x + f.normal.y * p.y + f.normal.z * p.z + f.offset, 0, 1e-5)
        << name << " corner " << order[i] << " lies on the plane";
  }
  float length = std::sqrt(f.normal.x * f.normal.x + f.normal.y * f.normal.y +
                           f.normal.z * f.normal.z);
  EXPECT_NEAR(length, 1, 1e-6) << name;
}

TEST(OcclRecords, ClassificationOfQuadrilateralsAndTriangles) {
  // A quadrilateral whose corner lies on the line of its neighbours drops that corner: with V2
  // between V1 and V3 the frame uses 0, 1, 3. A pair is cut along a diagonal inside the shape.
  // Concave at corner 1, it must be cut from 1 to 3, giving 1, 2, 3 and 1, 3, 0; concave at corner
  // 2, the cut runs from 0 to 2.
  struct Case {
    const char *name;
    std::vector<vec3> corners;
    int kind;
    int first[3];   // corners of the (first) frame
    int second[3];  // kind 4: corners of the second frame
  } cases[] = {
      {"unit square", squareAt(0), RAY_ELEMENT_PARALLELOGRAM, {0, 1, 3}, {}},
      {"sheared parallelogram", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}},
       RAY_ELEMENT_PARALLELOGRAM, {0, 1, 3}, {}},
      {"planar trapezoid", {{0, 0, 0}, {3, 0, 0}, {2, 1, 0}, {1, 1, 0}}, RAY_ELEMENT_QUAD,
       {0, 1, 3}, {}},
      {"trapezoid in a tilted plane", {{0, 0, 0}, {3, 0, 3}, {2, 1, 2}, {1, 1, 1}},
       RAY_ELEMENT_QUAD, {0, 1, 3}, {}},
      {"bow-tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, RAY_ELEMENT_PAIR, {0, 1, 2},
       {0, 2, 3}},
      {"concave at corner 2", {{0, 0, 0}, {2, 0, 0}, {0.5f, 0.5f, 0}, {0, 2, 0}}, RAY_ELEMENT_PAIR,
       {0, 1, 2}, {0, 2, 3}},
      {"concave at corner 1", {{0, 0, 0}, {0.5f, 1, 0}, {2, 2, 0}, {0, 2, 0}},
       RAY_ELEMENT_PAIR, {1, 2, 3}, {1, 3, 0}},
      {"corner 0.001 out of plane", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.001f}, {0, 1, 0}},
       RAY_ELEMENT_PAIR, {0, 1, 2}, {0, 2, 3}},
      {"V2 on the line V1-V3", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}, RAY_ELEMENT_TRIANGLE,
       {0, 1, 3}, {}},
      {"V1 on the line V0-V2", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, RAY_ELEMENT_TRIANGLE,
       {0, 2, 3}, {}},
      {"V0 on the line V3-V1", {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 0, 0}}, RAY_ELEMENT_TRIANGLE,
       {1, 2, 3}, {}},
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, RAY_ELEMENT_TRIANGLE, {0, 1, 2}, {}},
      {"degenerate triangle", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, RAY_ELEMENT_NONE, {}, {}},
      {"quadrilateral on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, RAY_ELEMENT_NONE,
       {}, {}},
  };
  Scene scene;
  std::vector<solPatch *> patches;
  for (const Case &c : cases) patches.push_back(scene.addPolygon(c.corners)->patches);
  // Two cases have no area, yet the build still returns 1: a degenerate patch is not an error, it
  // just gets no record.
  ASSERT_EQ(occlBuildElements(), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    const rayElement *e = patches[i]->intersection;
    // Callers must expect a null intersection on a patch without area. The frame columns of these
    // cases are empty and are not read.
    if (c.kind == RAY_ELEMENT_NONE) {
      EXPECT_EQ(e, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->kind, c.kind) << c.name;
    EXPECT_EQ(e->patch, patches[i]) << c.name;
    EXPECT_EQ(e->surface, &scene.surfaces[i]) << c.name;
    expectFrameCorners(e->frame, e, c.corners, c.first, c.name);
    // The kind tells which larger record the pointer leads to, so the cast is valid for pairs
    // alone. The first frame is reached through the plain record, the second through the pair.
    if (c.kind == RAY_ELEMENT_PAIR)
      expectFrameCorners(reinterpret_cast<const rayElementPair *>(e)->second, e, c.corners,
                         c.second, std::string(c.name) + " second frame");
    // A quad stores its fourth corner in frame coordinates and the slopes of the two edges that
    // meet there: s = 1 + k1 * t and t = 1 + k2 * s. For the planar trapezoid, corner 2 is at
    // (1/3, 1), so k1 = (1/3 - 1) / 1 = -2/3 and k2 = 0.
    if (c.kind == RAY_ELEMENT_QUAD) {
      const rayElementQuad *q = reinterpret_cast<const rayElementQuad *>(e);
      float s2, t2;
      frameCoordinates(e->frame, e->u, e->v, c.corners[2], s2, t2);
      EXPECT_NEAR(q->s2, s2, 1e-6) << c.name;
      EXPECT_NEAR(q->t2, t2, 1e-6) << c.name;
      EXPECT_NEAR(q->k1, (s2 - 1) / t2, 1e-6) << c.name;
      EXPECT_NEAR(q->k2, (t2 - 1) / s2, 1e-6) << c.name;
    }
  }
}

// The axis with the largest normal component by magnitude is dropped, and the other two follow in
// cyclic order: x gives (1, 2), y gives (2, 0), z gives (0, 1). The sign does not matter, and on a
// tie the later axis is dropped.
TEST(OcclRecords, ProjectionAxesFollowTheSurfaceNormal) {
  struct Case {
    const char *name;
    vec3 normal;
    int u, v;
  } cases[] = {
      {"x", {1, 0, 0}, 1, 2},          {"-x", {-1, 0, 0}, 1, 2},
      {"y", {0, 1, 0}, 2, 0},          {"z", {0, 0, -1}, 0, 1},
      {"x and y tie", {0.7f, 0.7f, 0.1f}, 2, 0},
      {"all tie", {0.5f, 0.5f, 0.5f}, 0, 1},
  };
  Scene scene;
  for (const Case &c : cases) {
    // A triangle that spans all three axes, so that every projection is usable.
    solSurface *s = scene.addPolygon({{0, 0, 0}, {1, 0.2f, 0.3f}, {0.1f, 1, 0.5f}});
    // The triangle's own normal is about (-0.2, -0.47, 0.98), which would give (0, 1) every time.
    // Overwriting the surface normal before the build shows that the axes come from the surface
    // and not from the corners.
    s->normal = c.normal;
  }
  ASSERT_EQ(occlBuildElements(), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const rayElement *e = scene.surfaces[i].patches->intersection;
    ASSERT_NE(e, nullptr) << cases[i].name;
    EXPECT_EQ(e->u, cases[i].u) << cases[i].name;
    EXPECT_EQ(e->v, cases[i].v) << cases[i].name;
  }
}

TEST(OcclRecords, ASliverAcrossTheProjectionKeepsFiniteCoefficients) {
  Scene scene;
  // A vertical triangle on a surface that claims to face +z: its projection
  // onto (x, y) is a line.
  solSurface *s = scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  // In (x, y) the corners become (0, 0), (1, 0) and (0, 0), so the determinant of the two edges is
  // 0 and a plain division by it would give infinities or NaN.
  s->normal = vec3{0, 0, 1};
  ASSERT_EQ(occlBuildElements(), 1);
  const rayElement *e = s->patches->intersection;
  // The patch has area in space, so it keeps a record even though its projection has none.
  ASSERT_NE(e, nullptr);
  for (float c : e->frame.c) EXPECT_TRUE(std::isfinite(c)) << c;
}

TEST(OcclRecords, TheRegistryPrecisionDecidesWhatIsCollinear) {
  ScratchRegistry registry;
  // V1 lies 0.0004 off the line V0-V2: within the default precision.
  Scene scene;
  solSurface *s = scene.addPolygon({{0, 0, 0}, {1, 0.0004f, 0}, {2, 0, 0}, {1, 1, 0}});
  ASSERT_EQ(occlBuildElements(), 1);
  EXPECT_EQ(s->patches->intersection->kind, RAY_ELEMENT_TRIANGLE);
  // The second build of the same scene sees the new value, so the precision is read again at build
  // time. V1 now counts as a true corner, and since it is dented towards V3 the patch is concave
  // and becomes a pair.
  registrySetString(REGISTRY_MACHINE, "SOFTWARE\\Morvessa\\Helvantrix", "CollinearityPrecission",
                    "5e-7");
  ASSERT_EQ(occlBuildElements(), 1);
  EXPECT_EQ(s->patches->intersection->kind, RAY_ELEMENT_PAIR);
}

TEST(OcclRecords, ARebuildReplacesTheRecordsAndDropsTheTreesOverThem) {
  Scene scene;
  solSurface *square = scene.addPolygon(squareAt(0));
  solSurface *line = scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  ASSERT_EQ(occlBuildElements(), 1);
  // Baseline for the comparison after the rebuild: the square's record is counted, and no tree
  // exists yet.
  double recordsOnly = occlMemSize();
  EXPECT_GE(recordsOnly, sizeof(rayElement));
  ASSERT_EQ(occlUpdateAll(), 1);
  ASSERT_NE(occlTreeAll(), nullptr);
  EXPECT_GT(occlMemSize(), recordsOnly);

  // The degenerate patch loses a record it should never have had.
  line->patches->intersection = square->patches->intersection;
  // The build must clear the pointers of patches that get no record, otherwise the degenerate
  // patch would keep pointing at a record that has been replaced.
  ASSERT_EQ(occlBuildElements(), 1);
  EXPECT_EQ(line->patches->intersection, nullptr);
  EXPECT_NE(square->patches->intersection, nullptr);
  // Trees refer to records, so they cannot outlive the ones they were built over.
  EXPECT_EQ(occlTreeAll(), nullptr);
  // The same scene gives the same records, so an equal size shows that neither old records nor
  // tree memory are still counted.
  EXPECT_EQ(occlMemSize(), recordsOnly);
  // And the next update builds again.
  ASSERT_EQ(occlUpdateAll(), 1);
  EXPECT_NE(occlTreeAll(), nullptr);
}

// Records marked out of date stay as they are until the first reader of
// records: each tree build, a tree of one's own, a ray test on a surface.
TEST(OcclRecords, StaleRecordsAreRebuiltByTheirFirstReader) {
  // Each reader returns 1 on success. For the ray test that means a hit, so it also proves that
  // the fresh record is usable at once.
  struct Case {
    const char *name;
    int (*read)(solSurface *);
  } cases[] = {
      {"occlUpdate", [](solSurface *) { return occlUpdate(); }},
      {"occlUpdateAll", [](solSurface *) { return occlUpdateAll(); }},
      {"occlTreeCreate",
       [](solSurface *) {
         occluderTree *own = occlTreeCreate(1);
         occlTreeFree(own);
         return own ? 1 : 0;
       }},
      {"rayHitSurface",
       [](solSurface *s) {
         ray r = rayAlong({0.5f, 0.5f, 5}, {0, 0, -1});
         return rayHitSurface(s, &r);
       }},
  };
  Scene scene;
  scene.addPolygon(squareAt(0));
  ASSERT_EQ(occlBuildElements(), 1);
  // Each case adds its square one unit lower, from z = -1 to z = -4, so the squares do not
  // coincide. The last ray starts at z = 5 and meets its own surface at distance 9.
  float height = 0;
  for (const Case &c : cases) {
    // Not every reader leaves a full tree behind, so each case builds one first. Without it the
    // check that marking drops the tree would prove nothing.
    ASSERT_EQ(occlUpdateAll(), 1) << c.name;
    ASSERT_NE(occlTreeAll(), nullptr) << c.name;
    occlMarkElementsStale();
    EXPECT_EQ(occlTreeAll(), nullptr) << c.name << ": the trees over the old records go";
    // A surface added since has no record until the reader comes.
    solSurface *added = scene.addPolygon(squareAt(height -= 1));
    EXPECT_EQ(added->patches->intersection, nullptr) << c.name;
    EXPECT_EQ(c.read(added), 1) << c.name;
    ASSERT_NE(added->patches->intersection, nullptr) << c.name;
    EXPECT_EQ(added->patches->intersection->kind, RAY_ELEMENT_PARALLELOGRAM) << c.name;
    // Current records are not built again.
    const rayElement *record = added->patches->intersection;
    // The unchanged pointer shows that the call returned without replacing the records.
    EXPECT_EQ(occlEnsureElements(), 1) << c.name;
    EXPECT_EQ(added->patches->intersection, record) << c.name;
  }
}

}  // namespace
