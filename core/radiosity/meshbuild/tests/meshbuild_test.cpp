// The mesh builder on small plane groups: welding, dropped polygons,
// T-junctions, connected pieces, flips, splits, merges, emitted flags and
// vertex parts, and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "meshbuild.h"
#include "meshbuild_fixtures.h"
#include "polygon.h"
#include "surflistedit.h"
#include "texsurface.h"

using namespace mbfix;

namespace {

// Runs small plane groups with hand-computed results through the mesh builder and checks the
// patches, links, flags and areas that come out. Most tests walk a table of cases: each empties
// the solution's surface list, calls build() for the whole sequence of passes and inspects the
// plain data read back. The others call the passes themselves, to look at the builder's faces,
// edges and vertices between two passes or to leave some passes out. They keep the fixture's
// order: polygons, join, improvement, surfaces, merges, emit, end.
int cornerCount(const Result &r, int corners) {
  int n = 0;
  for (const PatchData &p : r.patches) n += p.corners.size() == static_cast<size_t>(corners);
  return n;
}

// Matches within 1e-5, a hundredth of the default weld tolerance of 1e-3, so rounding is forgiven
// but two corners that stayed unwelded are not confused.
bool hasCorner(const PatchData &p, vec3 q) {
  for (const vec3 &c : p.corners)
    if (length(sub(c, q)) < 1e-5f) return true;
  return false;
}

// An absent neighbour is -1 and 0 is a valid patch index, hence the test for >= 0 and not for
// nonzero.
int linkCount(const PatchData &p) {
  int n = 0;
  for (int k : p.neighbours) n += k >= 0;
  return n;
}

// At threshold 1 the fixture skips the quad merge, so the rectangle pass alone has to join the two
// triangles; at 0.6 and 0 the quad merge runs as well and must leave the result as it is.
TEST_F(MeshBuildTest, SquareOfTwoTrianglesIsOneRectangleWhateverTheQuadThreshold) {
  for (float threshold : {1.0f, 0.6f, 0.0f}) {
    SCOPED_TRACE(threshold);
    // The result is read from the whole solution list, so surfaces of the previous round would be
    // counted too without this reset.
    surfListReset();
    Group g;
    g.quadThreshold = threshold;
    Result r = build(g, {flat({{0, 0}, {1, 0}, {1, 1}}), flat({{0, 0}, {1, 1}, {0, 1}})});
    ASSERT_EQ(r.surfaces.size(), 1u);
    ASSERT_EQ(r.patches.size(), 1u);
    EXPECT_EQ(r.patches[0].corners.size(), 4u);
    EXPECT_NEAR(r.totalArea(), 1.0f, 1e-6f);
    EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  }
}

// The gaps are chosen around the weld tolerance of 1e-3: 0.0004 and 0.0006 weld, a height of
// 0.0009 is dropped and one of 0.002 is kept with area 2 * 0.002 / 2 = 0.002. The dart turns
// clockwise at (1, 0.3); cut from there to (0, 0) it gives triangles of 0.3 and 0.85, together
// 1.15.
TEST_F(MeshBuildTest, PolygonsAreWeldedCutAndDropped) {
  struct Case {
    const char *name;
    Poly polygon;
    int patches;
    int corners;  // of each patch
    float area;
  } cases[] = {
      {"all corners weld into one", flat({{0, 0}, {0.0004f, 0}, {0, 0.0004f}}), 0, 0, 0},
      {"a quad welding to two corners", flat({{0, 0}, {1, 0}, {1, 0.0004f}, {0, 0.0006f}}), 0, 0,
       0},
      {"a repeated corner leaves a triangle", flat({{0, 0}, {1, 0}, {1, 1}, {1, 1.0002f}}), 1, 3,
       0.5f},
      {"a corner within the tolerance of the opposite edge", flat({{0, 0}, {2, 0}, {1, 0.0009f}}),
       0, 0, 0},
      {"a sliver just beyond the tolerance", flat({{0, 0}, {2, 0}, {1, 0.002f}}), 1, 3, 0.002f},
      {"a dart is cut at its reflex corner", flat({{0, 0}, {2, 0}, {1, 0.3f}, {1, 2}}), 2, 3,
       1.15f},
      {"a rectangle comes back whole", flat({{0, 0}, {3, 0}, {3, 1}, {0, 1}}), 1, 4, 3.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    Result r = build(Group{}, {c.polygon});
    // A dropped polygon must not leave an empty surface behind.
    EXPECT_EQ(r.surfaces.size(), c.patches ? 1u : 0u);
    ASSERT_EQ(static_cast<int>(r.patches.size()), c.patches);
    // Dropped polygons expect 0 corners and 0 patches, which this count over an empty list also
    // satisfies.
    EXPECT_EQ(cornerCount(r, c.corners), c.patches);
    EXPECT_NEAR(r.totalArea(), c.area, 1e-5f);
    EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  }
}

TEST_F(MeshBuildTest, TwoQuadsSharingAnEdgeAreOneSurfaceOfTwoLinkedPatches) {
  Poly left = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  Poly right = flat({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
  left.subdivision = 2;
  right.subdivision = 3;
  Result r = build(Group{}, {left, right});
  ASSERT_EQ(r.surfaces.size(), 1u);
  ASSERT_EQ(r.patches.size(), 2u);
  for (const PatchData &p : r.patches) {
    EXPECT_EQ(p.corners.size(), 4u);
    EXPECT_EQ(linkCount(p), 1);
    // The patch is recognised by the corner (0, 0, 0), which only the left square has, so the
    // check does not depend on the order of emission. The subdivision given with each polygon must
    // arrive as the resolution of its own patch.
    EXPECT_EQ(p.resolution, hasCorner(p, {0, 0, 0}) ? 2.0f : 3.0f);
  }
  EXPECT_TRUE(r.oneWayLinks().empty());
  // Both patches name the same two vertices on the shared edge.
  int shared = 0;
  // Pointers are compared, not positions: two separate vertices at the same place would give 0
  // here.
  for (elementVertex *v : r.patches[0].vertices)
    for (elementVertex *w : r.patches[1].vertices) shared += v == w;
  EXPECT_EQ(shared, 2);
}

TEST_F(MeshBuildTest, TJunctionIsSplitSoPatchesMeetCornerToCorner) {
  // A big square above two small ones: the small ones' shared corner lies on
  // the big square's lower edge.
  Result r = build(Group{}, {flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}}),
                             flat({{0, -1}, {1, -1}, {1, 0}, {0, 0}}),
                             flat({{1, -1}, {2, -1}, {2, 0}, {1, 0}})});
  // All three squares form one piece, with a total area of 4 + 1 + 1 = 6.
  ASSERT_EQ(r.surfaces.size(), 1u);
  EXPECT_TRUE(r.tJunctions(1e-4f).empty());
  EXPECT_TRUE(r.oneWayLinks().empty());
  EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  EXPECT_NEAR(r.totalArea(), 6.0f, 1e-5f);
  // The small squares stay whole and each is linked across its upper edge.
  int smallLinked = 0;
  // The corner (1, -1) belongs to the two small squares alone. Each should have two links, one to
  // the other small square and one across its upper edge; if the big square's edge were not split
  // at (1, 0), the upper link would be missing.
  for (const PatchData &p : r.patches)
    if (p.corners.size() == 4 && Result::area(p) < 1.01f && hasCorner(p, {1, -1, 0}))
      smallLinked += linkCount(p) == 2;
  EXPECT_EQ(smallLinked, 2);
}

// Moves the second square right by the gap. At 0.0007 its left corners weld to the first square's
// right corners and the edge is shared; at 0.003 they stay separate vertices and the squares
// become two surfaces.
TEST_F(MeshBuildTest, VerticesWeldWithinTheToleranceOnly) {
  struct Case {
    const char *name;
    float gap;  // between the second square's left edge and the first's right edge
    size_t surfaces;
    int links;
  } cases[] = {
      {"apart by less than the tolerance", 0.0007f, 1, 2},
      {"apart by more than the tolerance", 0.003f, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    float x = 1 + c.gap;
    Result r = build(Group{}, {flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                               flat({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}})});
    EXPECT_EQ(r.surfaces.size(), c.surfaces);
    ASSERT_EQ(r.patches.size(), 2u);
    // A link between two patches is seen from both sides, so one shared edge counts as 2.
    EXPECT_EQ(linkCount(r.patches[0]) + linkCount(r.patches[1]), c.links);
    EXPECT_TRUE(r.oneWayLinks().empty());
  }
}

// A common vertex is enough to share a surface, while a link needs a common edge, so no case here
// has links. Membership passes along a chain: in the row of three, the first and third triangles
// have no corner in common but both touch the second.
TEST_F(MeshBuildTest, PiecesTouchingAtACornerShareASurfaceAndDisjointPiecesDoNot) {
  struct Case {
    const char *name;
    std::vector<Poly> polygons;
    size_t surfaces;
  } cases[] = {
      {"touching at a corner",
       {flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), flat({{1, 1}, {2, 1}, {2, 2}, {1, 2}})},
       1},
      {"apart", {flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), flat({{3, 0}, {4, 0}, {4, 1}, {3, 1}})},
       2},
      {"three in a row and one apart",
       {flat({{0, 0}, {1, 0}, {1, 1}}), flat({{1, 0}, {2, 0}, {2, 1}}),
        flat({{2, 0}, {3, 0}, {3, 1}}), flat({{5, 0}, {6, 0}, {6, 1}})},
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    Result r = build(Group{}, c.polygons);
    EXPECT_EQ(r.surfaces.size(), c.surfaces);
    for (const PatchData &p : r.patches) EXPECT_EQ(linkCount(p), 0);
  }
}

// The positions along the shared edge coincide in both cases, so the normals alone decide whether
// the squares are joined. Where they differ, the same place yields separate vertices, two surfaces
// and no link.
TEST_F(MeshBuildTest, DifferentNormalsAlongAnEdgeKeepThePatchesApart) {
  struct Case {
    const char *name;
    vec3 rightNormal;  // of the second square's corners
    size_t surfaces;
    int links;
  } cases[] = {
      {"same normals", {0, 0, 2}, 1, 2},  // given unnormalised: matched after normalising
      {"different normals", {0, 0.6f, 0.8f}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    Poly left = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Poly right = flat({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    left.normals.assign(4, vec3{0, 0, 1});
    right.normals.assign(4, c.rightNormal);
    Result r = build(Group{}, {left, right});
    EXPECT_EQ(r.surfaces.size(), c.surfaces);
    ASSERT_EQ(r.patches.size(), 2u);
    EXPECT_EQ(linkCount(r.patches[0]) + linkCount(r.patches[1]), c.links);
    for (const SurfaceData &s : r.surfaces) EXPECT_TRUE(s.record->flags & SURF_NORMALS);
    for (const PatchData &p : r.patches)
      for (elementVertex *v : p.vertices) {
        const vec3 *n = vertexNormalPart(v);
        ASSERT_NE(n, nullptr);
        // Holds for the input normal of length 2 as well, so what is emitted is the normalised
        // vector and not the one passed in.
        EXPECT_NEAR(length(*n), 1.0f, 1e-6f);
      }
  }
}

TEST_F(MeshBuildTest, PolygonFlagsBecomeSurfaceFlags) {
  struct Case {
    const char *name;
    uint16_t polygonFlags;
    bool normals, uvs;
    uint16_t surfaceFlags;
  } cases[] = {
      {"none", 0, false, false, 0},
      {"lit texture", POLYGON_LIT_TEXTURE, false, false, SURF_LIT_TEXTURE},
      {"excluded", POLYGON_EXCLUDED, false, false, SURF_EXCLUDED},
      {"no shadow", POLYGON_NO_SHADOW, false, false, SURF_NO_SHADOW},
      {"no shoot", POLYGON_NO_SHOOT, false, false, SURF_NO_SHOOT},
      {"two-sided", POLYGON_TWO_SIDED, false, false, SURF_ONE_SIDED},
      {"a window", POLYGON_WINDOW, false, false, SURF_WINDOW},
      {"an opening", POLYGON_WINDOW | POLYGON_WINDOW2, false, false,
       SURF_WINDOW | SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW},
      {"the mark and the mapping bit carry none", POLYGON_MARK | POLYGON_VERTEX_MAPPING, false,
       false, 0},
      {"normals", 0, true, false, SURF_NORMALS},
      {"texture coordinates", 0, false, true, SURF_UVS},
      {"together", POLYGON_EXCLUDED | POLYGON_NO_SHOOT | POLYGON_TWO_SIDED, true, true,
       SURF_EXCLUDED | SURF_NO_SHOOT | SURF_ONE_SIDED | SURF_NORMALS | SURF_UVS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    // Window cases also emit window lights, so the light lists are emptied together with the
    // surfaces they were made for.
    lightListsReset();
    Group g;
    g.flags = c.polygonFlags;
    Poly square = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    if (c.normals) square.normals.assign(4, vec3{0, 0, 1});
    if (c.uvs) square.uvs = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Result r = build(g, {square});
    ASSERT_EQ(r.surfaces.size(), 1u);
    const solSurface *s = r.surfaces[0].record;
    // The whole flag word is compared, so a stray extra bit fails as well as a missing one.
    EXPECT_EQ(s->flags, c.surfaceFlags);
    EXPECT_EQ(s->attr, grey_);
    EXPECT_EQ(s->layer, walls_);
    for (elementVertex *v : r.patches[0].vertices) {
      // The optional vertex parts must exist exactly when the polygon supplied them; a vertex
      // without normals or coordinates returns null for that part.
      EXPECT_EQ(vertexNormalPart(v) != nullptr, c.normals);
      EXPECT_EQ(vertexTexCoordPart(v) != nullptr, c.uvs);
    }
  }
}

// The squares lie apart and so become two surfaces, and only the first has texture coordinates.
// Both must still carry the orientation, since it belongs to the group and not to a polygon.
TEST_F(MeshBuildTest, TextureMappedGroupGivesEverySurfaceTheBuildersOrientation) {
  Group g;
  g.flags = POLYGON_TEXTURE_MAPPED;
  g.orientKind = 0x0200;  // cylindrical
  g.orientPoints[0] = {0, 0, 0};
  g.orientPoints[1] = {0, 0, 1};
  g.orientPoints[2] = {1, 0, 0};
  Poly a = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  Poly b = flat({{3, 0}, {4, 0}, {4, 1}, {3, 1}});
  Poly uvA = a;
  uvA.uvs = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  Result r = build(g, {uvA, b});
  ASSERT_EQ(r.surfaces.size(), 2u);
  for (const SurfaceData &s : r.surfaces) {
    EXPECT_TRUE(s.record->flags & SURF_HAS_ORIENT);
    const textureOrientation *o = texOrientOf(s.record);
    ASSERT_NE(o, nullptr);
    // The kind 0x0200 is stored with the lowest bit added: 0x0200 | 1 = 0x0201.
    EXPECT_EQ(o->flags, 0x0201);
    EXPECT_EQ(o->v1.z, 1.0f);
    EXPECT_EQ(o->v2.x, 1.0f);
  }
  // Without the mapping bit a surface gets none.
  surfListReset();
  Result plain = build(Group{}, {a});
  ASSERT_EQ(plain.surfaces.size(), 1u);
  EXPECT_EQ(texOrientOf(plain.surfaces[0].record), nullptr);
}

// Far-away triangles that only add to the face count of a group.
std::vector<Poly> fillers(int count) {
  std::vector<Poly> polys;
  for (int i = 0; i < count; i++) {
    // Rows of 20 at a spacing of 2, with triangles 1 wide, so no two fillers touch; number 21
    // starts at (12, 12). Starting at 10 keeps them clear of the shapes under test, and each adds
    // exactly one face.
    float x = 10.0f + 2.0f * (i % 20), y = 10.0f + 2.0f * (i / 20);
    polys.push_back(flat({{x, y}, {x + 1, y}, {x + 0.5f, y + 0.8f}}));
  }
  return polys;
}

// A kite cut along its long diagonal, and fillers.
std::vector<Poly> kiteAndFillers(int count) {
  // The shared edge runs 4 long from (0, 0) to (4, 0), while the other diagonal, from (2, -1) to
  // (2, 1), is only 2. The angles facing the long edge are about 127 degrees each, and a sum above
  // 180 is what makes the Delaunay rule flip it.
  std::vector<Poly> polys = {flat({{0, 0}, {4, 0}, {2, 1}}), flat({{4, 0}, {0, 0}, {2, -1}})};
  for (const Poly &p : fillers(count)) polys.push_back(p);
  return polys;
}

// The kite brings two faces of its own, so limit - 2 fillers reach the limit exactly and are still
// improved, and one more filler turns the flips off for the whole group.
TEST_F(MeshBuildTest, EdgesAreFlippedTowardsDelaunayUpToTheFaceLimit) {
  struct Case {
    const char *name;
    int fillers;
    bool flipped;
  } cases[] = {
      {"alone", 0, true},
      {"256 faces", MESH_IMPROVE_FACE_LIMIT - 2, true},
      {"257 faces", MESH_IMPROVE_FACE_LIMIT - 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    Group g;
    g.minArea = 0.01f;  // splits are allowed, but the kite's triangles need none after the flip
    Result r = build(g, kiteAndFillers(c.fillers));
    int kite = 0;
    for (const PatchData &p : r.patches) {
      // Picks out the kite's patches in both outcomes: unflipped, both triangles contain both ends
      // of the long diagonal; flipped, each contains one of them.
      if (!hasCorner(p, {0, 0, 0}) && !hasCorner(p, {4, 0, 0})) continue;
      kite++;
      bool acrossShortDiagonal = hasCorner(p, {2, 1, 0}) && hasCorner(p, {2, -1, 0});
      EXPECT_EQ(acrossShortDiagonal, c.flipped);
      EXPECT_EQ(linkCount(p), 1);
    }
    EXPECT_EQ(kite, 2);
    // The patch count must not grow, which shows that no split took place in spite of the small
    // minimum area.
    EXPECT_EQ(static_cast<int>(r.patches.size()), 2 + c.fillers);
    EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  }
}

// The flat triangle has area 4 * 0.5 / 2 = 1, so a minimum area of exactly 1 refuses the split:
// the area has to be larger. The apex (2, 0.5) drops its foot at (2, 0). The crowded case has 2 +
// 256 - 1 = 257 faces, one over the limit.
TEST_F(MeshBuildTest, BoundarySplitCutsAFlatTriangleAtTheFootOfItsApex) {
  // A flat triangle whose long lower edge is on the boundary, leaning on a
  // neighbour across its right side.
  // Texture coordinates ten times the position: the foot's are interpolated.
  auto mapped = [](Poly p) {
    for (const vec3 &c : p.corners) p.uvs.push_back(scale(c, 10));
    return p;
  };
  const std::vector<Poly> polys = {mapped(flat({{0, 0}, {4, 0}, {2, 0.5f}})),
                                   mapped(flat({{2, 0.5f}, {4, 0}, {4, 2}}))};
  std::vector<Poly> crowded = polys;
  for (const Poly &p : fillers(MESH_IMPROVE_FACE_LIMIT - 1)) crowded.push_back(mapped(p));
  struct Case {
    const char *name;
    std::vector<Poly> polygons;
    float minArea;
    int result;
  } cases[] = {
      {"larger than the minimum area", polys, 0.01f, 1},
      {"not larger than the minimum area", polys, 1.0f, 0},
      {"every edge on the boundary", {polys[0]}, 0.01f, 0},
      {"a good triangle",
       {flat({{0, 0}, {1, 0}, {0.5f, 0.8f}}), flat({{0.5f, 0.8f}, {1, 0}, {1.5f, 0.8f}})},
       0.01f,
       0},
      {"more than 256 faces", crowded, 0.01f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    meshBuilder b;
    Group g;
    // Nothing is emitted in this test, so the surface list needs no reset; the checks read the
    // builder's own lists.
    begin(b, g, c.polygons);
    meshBuilderJoin(&b);
    int faces = 0;
    for (meshFace *f = b.faces; f; f = f->next) faces++;
    EXPECT_EQ(meshBuilderSplitBoundary(&b, c.minArea), c.result);
    int after = 0;
    for (meshFace *f = b.faces; f; f = f->next) after++;
    // Cutting the triangle from apex to foot turns one face into two, so a successful call adds
    // one face and a refused one adds none.
    EXPECT_EQ(after, faces + c.result);
    const meshVertex *foot = nullptr;
    // No input corner of any case lies at (2, 0), so a vertex found there can only come from the
    // split.
    for (meshVertex *v = b.vertices; v; v = v->next)
      if (v->position.x == 2 && v->position.y == 0) foot = v;
    ASSERT_EQ(foot != nullptr, c.result == 1);
    if (foot) {
      // The coordinates at the ends of the lower edge are 0 and 40, and the foot is halfway
      // between them, hence 20.
      EXPECT_NEAR(foot->texCoords.x, 20.0f, 1e-5f);
      EXPECT_NEAR(foot->texCoords.y, 0.0f, 1e-5f);
    }
    meshBuilderEnd(&b);
  }
}

TEST_F(MeshBuildTest, SplitWhoseFootWeldsToACornerIsNotRetriedForever) {
  // The apex stands almost above a, so the foot on ab welds to a: the face
  // cannot be split, and the split pass must not keep reporting it.
  meshBuilder b;
  // The foot would be at (0.0004, 0), closer to (0, 0) than the tolerance of 1e-3. The face's area
  // of 10 * 0.065 / 2 = 0.325 is well above the minimum of 0.01, so its size does not keep the
  // pass from trying.
  begin(b, Group{}, {flat({{0, 0}, {10, 0}, {0.0004f, 0.065f}}),
                     flat({{10, 0}, {10, 2}, {0.0004f, 0.065f}})});
  meshBuilderJoin(&b);
  meshBuilderFlipEdges(&b);
  int rounds = 0;
  // The same split-and-flip loop as in the fixture, but capped, so a pass that keeps reporting
  // work fails the test instead of hanging it.
  while (rounds < 100 && meshBuilderSplitBoundary(&b, 0.01f)) {
    meshBuilderFlipEdges(&b);
    rounds++;
  }
  EXPECT_LT(rounds, 100);
  meshBuilderRemoveDegenerate(&b);
  meshBuilderFindSurfaces(&b);
  meshBuilderEmit(&b);
  meshBuilderEnd(&b);
  Result r = collect();
  // The areas are those of the two input triangles: 0.325 and 2 * 9.9996 / 2 = 9.9996.
  EXPECT_NEAR(r.totalArea(), 0.325f + 9.9996f, 1e-3f);
  EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  EXPECT_TRUE(r.oneWayLinks().empty());
}

TEST_F(MeshBuildTest, SplittingRunsKeepTheMeshWhole) {
  Group g;
  g.minArea = 0.01f;
  Result r = build(g, {flat({{0, 0}, {4, 0}, {2, 0.5f}}), flat({{2, 0.5f}, {4, 0}, {4, 2}})});
  EXPECT_GT(r.patches.size(), 2u);
  // The input triangles have areas 1 and 2; however many splits and flips follow, their sum must
  // stay 3.
  EXPECT_NEAR(r.totalArea(), 3.0f, 1e-5f);
  EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  EXPECT_TRUE(r.oneWayLinks().empty());
  EXPECT_TRUE(r.tJunctions(1e-4f).empty());
}

// Halving the 8 x 1 strip gives two pieces of 4 x 1, then four of 2 x 1, then eight of 1 x 1. A
// minimum area of 10 exceeds the strip's 8 and blocks the first cut. The strip is held as two
// triangles, so with limit - 1 fillers the group has 257 faces and is left alone as well.
TEST_F(MeshBuildTest, ThinStripIsHalvedUntilItsPiecesAreSquare) {
  struct Case {
    const char *name;
    float minArea;
    int fillers;
    size_t patches;
  } cases[] = {
      {"tiny minimum area", 0.01f, 0, 8},
      // Pieces of 2 x 1 are good enough at this minimum area.
      {"small minimum area", 0.1f, 0, 4},
      {"strip below the minimum area", 10.0f, 0, 1},
      {"more than 256 faces", 0.01f, MESH_IMPROVE_FACE_LIMIT - 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    Group g;
    g.minArea = c.minArea;
    std::vector<Poly> polys = fillers(c.fillers);
    polys.insert(polys.begin(), flat({{0, 0}, {8, 0}, {8, 1}, {0, 1}}));
    Result r = build(g, polys);
    // Neighbours are indices into this list, so cutting fillers off its end leaves the links among
    // the strip's patches valid.
    r.patches.resize(r.patches.size() - c.fillers);  // the strip's surface comes first
    ASSERT_EQ(r.patches.size(), c.patches);
    for (const PatchData &p : r.patches) {
      EXPECT_EQ(p.corners.size(), 4u);
      // Every cut is a true halving, so the pieces all have the same area, such as 8 / 4 = 2 for
      // four of them.
      EXPECT_NEAR(Result::area(p), 8.0f / c.patches, 1e-5f);
    }
    EXPECT_TRUE(r.oneWayLinks().empty());
    EXPECT_TRUE(r.tJunctions(1e-4f).empty());
  }
}

TEST_F(MeshBuildTest, QuadMergeTakesConvexPairsOfEnoughQuality) {
  // An isosceles trapezoid of quality 0.64 and a dart (not convex).
  Poly trapezoid = flat({{0, 0}, {2, 0}, {1.8f, 1}, {0.2f, 1}});
  // Joined across the edge from (0, 0) to (1, 0), these triangles would turn clockwise at (1, 0).
  // With a threshold of 0 or below quality does not stand in the way, so the refusal has to come
  // from the convexity test.
  std::vector<Poly> dart = {flat({{0, 0}, {1, 0}, {0.5f, 0.5f}}),
                            flat({{1, 0}, {0, 0}, {1.3f, -0.05f}})};
  struct Case {
    const char *name;
    std::vector<Poly> polygons;
    float threshold;
    size_t patches;
  } cases[] = {
      {"trapezoid, threshold 0.6", {trapezoid}, 0.6f, 1},
      {"trapezoid, threshold 0.9", {trapezoid}, 0.9f, 2},
      {"trapezoid, threshold 1", {trapezoid}, 1.0f, 2},
      {"dart, threshold 0", dart, 0.0f, 2},
      {"dart, negative threshold", dart, -1.0f, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    meshBuilder b;
    Group g;
    begin(b, g, c.polygons);
    meshBuilderJoin(&b);
    // The flips are left out, so each pair reaches the merges with the diagonal it was built with.
    // The quad merge is called at threshold 1 too, where the fixture would skip it, which puts the
    // pass's own comparison to the test.
    meshBuilderFindSurfaces(&b);
    meshBuilderMergeRectangles(&b);
    meshBuilderMergeQuads(&b, c.threshold, 3);
    meshBuilderEmit(&b);
    meshBuilderEnd(&b);
    Result r = collect();
    EXPECT_EQ(r.patches.size(), c.patches);
    EXPECT_TRUE(r.badWindings({0, 0, 1}).empty());
  }
}

TEST_F(MeshBuildTest, DegenerateFacesAreRemovedAndTheirMatesBecomeBoundary) {
  meshBuilder b;
  begin(b, Group{}, {flat({{0, 0}, {1, 0}, {1, 1}}), flat({{0, 0}, {1, 1}, {0, 1}})});
  meshBuilderJoin(&b);
  // Move the corner (1, 0) onto the shared diagonal in the plane frame.
  meshVertex *moved = nullptr, *origin = nullptr, *far = nullptr;
  for (meshVertex *v = b.vertices; v; v = v->next) {
    if (v->position.x == 1 && v->position.y == 0) moved = v;
    if (v->position.x == 0 && v->position.y == 0) origin = v;
    if (v->position.x == 1 && v->position.y == 1) far = v;
  }
  ASSERT_TRUE(moved && origin && far);
  // Only the frame coordinates s and t change, not the position. The corner lands on the midpoint
  // of the diagonal, which leaves the first triangle with no area in the plane frame.
  moved->s = (origin->s + far->s) / 2;
  moved->t = (origin->t + far->t) / 2;
  meshBuilderRemoveDegenerate(&b);

  meshFace *gone = nullptr, *kept = nullptr;
  // Deleted faces stay in the builder's list with a flag, so the walk sees both; the last of each
  // kind is kept, and one of each is expected.
  for (meshFace *f = b.faces; f; f = f->next) (f->flags & MESH_DELETED ? gone : kept) = f;
  ASSERT_TRUE(gone && kept);
  meshEdge *e = gone->loop;
  // The loop pointers of a deleted face still work, so its edges can be walked; the mates must be
  // cleared on this side too.
  for (int i = 0; i < 3; i++, e = e->ccw) {
    EXPECT_TRUE(e->flags & MESH_DELETED);
    EXPECT_EQ(e->mate, nullptr);
  }
  // The moved corner belonged to the deleted face alone, so no edge may remain on it.
  EXPECT_EQ(moved->edges, nullptr);
  // Two of these edges were on the boundary from the start; the third, the diagonal, joins them
  // because the face across it is gone.
  e = kept->loop;
  for (int i = 0; i < 3; i++, e = e->ccw) {
    EXPECT_EQ(e->mate, nullptr);
    EXPECT_TRUE(e->flags & MESH_EDGE_BOUNDARY);
  }
  meshBuilderFindSurfaces(&b);
  meshBuilderEmit(&b);
  meshBuilderEnd(&b);
  Result r = collect();
  ASSERT_EQ(r.patches.size(), 1u);
  EXPECT_EQ(r.patches[0].corners.size(), 3u);
  EXPECT_EQ(linkCount(r.patches[0]), 0);
}

TEST_F(MeshBuildTest, DumpPrintsEveryLiveFaceWithItsEdgesAndVertices) {
  meshBuilder b;
  Group g;
  // Dumped straight after the polygon is added, without a join, so every edge prints a null mate.
  begin(b, g, {flat({{0, 0}, {1, 0}, {0, 1}})});
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  ASSERT_NE(stream, nullptr);
  meshBuilderDump(stream, &b);
  // A memory stream guarantees its buffer and size only after a flush or close, so the text is not
  // read before this; the caller then owns the buffer and frees it.
  std::fclose(stream);

  auto hex = [](const void *p) {
    char buffer[32];
    // Pads to at least eight digits and grows for longer addresses, so a null pointer prints as
    // 0x00000000.
    std::snprintf(buffer, sizeof buffer, "0x%08llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return std::string(buffer);
  };
  auto vertex = [&](const meshVertex *v) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "        Vertex %s(coord=%.16g %.16g %.16g)\n",
                  hex(v).c_str(), v->position.x, v->position.y, v->position.z);
    return std::string(buffer);
  };
  const meshFace *f = b.faces;
  // The expected text is put together from the live addresses, which change from run to run, so
  // the builder must not be ended before this is complete.
  std::string expected = "Mesh " + hex(&b) + "(attr=grey, layer=walls, plane=0 0 1 0)\n" +
                         "  Surface " + hex(b.surfaces) + "\n" + "    Face " + hex(f) +
                         "(edgeLoop=" + hex(f->loop) + ", flags=0x0000)\n";
  const meshEdge *e = f->loop;
  for (int i = 0; i < 3; i++, e = e->ccw)
    expected += "      Edge " + hex(e) + "(ccw=" + hex(e->ccw) + ", mate=0x00000000, face=" +
                hex(f) + ", flags=0x0001)\n" + vertex(e->from) + vertex(e->to);
  EXPECT_EQ(std::string(text, size), expected);
  std::free(text);
  meshBuilderEnd(&b);
}

}  // namespace
