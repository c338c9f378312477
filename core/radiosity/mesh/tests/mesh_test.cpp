// The solution mesh: pools and counters, creation and destruction,
// preparation and the resets.
#include <gtest/gtest.h>

#include <vector>

#include "geomvec.h"
#include "mesh.h"
#include "mesh_fixtures.h"
#include "surflistedit.h"
#include "vertex.h"

namespace {

using meshfix::grey;
using meshfix::sameColor;
using meshfix::sameVec;

// Small surfaces are built with the fixture's helpers, and the pool counters and fields are then
// read back. Many expected counts are absolute, so a test relies on starting with empty pools.
// This fixture adds nothing to its base, and each of its tests builds its own patches. ResetTest
// further down prepares one refined two-patch surface, so the reset, destruction, invalidation and
// bounds tests begin from the same known state. The checks go through creation first, then
// preparation, which derives links, axes, areas and sums from what creation stored, and then the
// ways of undoing it.
class SolMeshTest : public meshfix::MeshTest {};

// The first three corners are required and only the fourth may be null, which makes a triangle.
// Two corners that are the same vertex refuse the patch, whichever pair it is.
TEST_F(SolMeshTest, PatchesWithARepeatedOrMissingCornerAreRefused) {
  solSurface *s = surface();
  elementVertex *a = corner(0, 0, 0), *b = corner(1, 0, 0), *c = corner(1, 1, 0),
                *d = corner(0, 1, 0);
  struct Case {
    const char *name;
    elementVertex *c1, *c2, *c3, *c4;
    bool accepted;
  } cases[] = {
      {"corners 1 and 3 the same", a, b, a, nullptr, false},
      {"corners 1 and 2 the same", a, a, b, c, false},
      {"corner 4 repeats corner 1", a, b, c, a, false},
      {"corner 4 repeats corner 3", a, b, c, c, false},
      {"corner 2 missing", a, nullptr, c, d, false},
      {"three distinct corners", a, b, c, nullptr, true},
      {"four distinct corners", a, b, c, d, true},
  };
  for (const Case &k : cases) {
    // The counts are taken afresh for each case because accepted patches stay on the surface and
    // add up over the loop.
    int patches = surfListPatchCount(), roots = meshRootNodeCount();
    solPatch *first = s->patches;
    solPatch *p = patchCreate(s, k.c1, k.c2, k.c3, k.c4, 2.0f);
    EXPECT_EQ(p != nullptr, k.accepted) << k.name;
    EXPECT_EQ(surfListPatchCount(), patches + (k.accepted ? 1 : 0)) << k.name;
    EXPECT_EQ(meshRootNodeCount(), roots + (k.accepted ? 1 : 0)) << k.name;
    // An accepted patch becomes the new head, while a refused one must leave the old head in
    // place, so a failed call cannot half-link a patch.
    EXPECT_EQ(s->patches, k.accepted ? p : first) << k.name;
    // Refusing bad corners is an ordinary null result and leaves no error message behind.
    EXPECT_FALSE(messageHasError()) << k.name;
  }
}

TEST_F(SolMeshTest, NewPatchIsALeafRootAtTheHeadOfItsSurface) {
  solSurface *s = surface();
  solPatch *older = unitTriangle(s);
  elementVertex *c[4] = {corner(0, 0, 0), corner(1, 0, 0), corner(1, 1, 0), corner(0, 1, 0)};
  // The corners get a display colour and a flag beforehand so that the zeros checked below prove
  // that patchCreate clears them.
  for (elementVertex *v : c) v->displayColor = 0xffffffff, v->displayFlags = 1;
  solPatch *p = patchCreate(s, c[0], c[1], c[2], c[3], 0.5f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s->patches, p);
  EXPECT_EQ(p->next, older);
  EXPECT_EQ(p->resolution, 0.5f);
  EXPECT_EQ(p->unshot, 0.0f);
  EXPECT_EQ(p->intersection, nullptr);
  EXPECT_EQ(p->root->kind, ELEMENT_LEAF);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->root->corners[i], c[i]);
    EXPECT_EQ(p->root->midEdge[i], nullptr);
    EXPECT_EQ(p->neighbours[i], nullptr);
    EXPECT_EQ(c[i]->displayColor, 0u);
    EXPECT_EQ(c[i]->displayFlags, 0);
  }
  // A null surface is allowed: the patch is created but linked into no list. The corners may be
  // ones that another patch already uses.
  solPatch *loose = patchCreate(nullptr, c[0], c[1], c[2], nullptr, 1.0f);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->next, nullptr);
}

TEST_F(SolMeshTest, CountersFollowCreationAndPoolsStartAfresh) {
  solSurface *s = surface();
  // Splitting a four-cornered root adds four sub-nodes and keeps the root, so the node count is 1
  // + 4 = 5.
  split(unitSquare(s)->root);
  EXPECT_EQ(surfListSurfaceCount(), 1);
  EXPECT_EQ(surfListPatchCount(), 1);
  EXPECT_EQ(meshRootNodeCount(), 1);
  EXPECT_EQ(meshSubNodeCount(), 4);
  EXPECT_EQ(surfListNodeCount(), 5);
  // An array allocation counts all its nodes at once, so the sub-node count goes from 4 to 4 + 10
  // = 14.
  EXPECT_NE(meshAllocNodes(10), nullptr);
  EXPECT_EQ(meshSubNodeCount(), 14);
  // A request for zero surfaces returns null instead of an empty array.
  EXPECT_EQ(meshAllocSurfaces(0), nullptr);

  int memory = meshPoolsMemSize();
  // Only the sub-nodes go. The root count stays at 1 and the memory figure falls, so the blocks
  // are really given back and not just marked as free.
  meshNodesReset();
  EXPECT_EQ(meshSubNodeCount(), 0);
  EXPECT_EQ(meshRootNodeCount(), 1);
  EXPECT_LT(meshPoolsMemSize(), memory);

  meshPoolsBegin();
  EXPECT_EQ(surfListSurfaceCount() + surfListPatchCount() + surfListNodeCount(), 0);
}

TEST_F(SolMeshTest, EstimateTakesTheLargerOfTheNodePoolsAndTheEstimate) {
  split(unitSquare(surface())->root);
  // With an estimate of zero nodes, what the pools hold now is the larger figure, so the result
  // equals the current memory size. One node, tried next, still fits in what is held.
  double held = meshPoolsEstimate(0.0);
  EXPECT_EQ(held, double(meshPoolsMemSize()));
  EXPECT_EQ(meshPoolsEstimate(1.0), held);
  // The estimate replaces only the node pools' share h of the held bytes. For N needed bytes the
  // total is held - h + N, so the difference is N - h. As h lies between 0 and held, the
  // difference falls strictly between N - held and N, which the two checks below test.
  double nodes = meshPoolsEstimate(1e6) - held;
  EXPECT_GT(nodes, 1e6 * sizeof(solElement) - held);
  EXPECT_LT(nodes, 1e6 * sizeof(solElement));
}

TEST_F(SolMeshTest, SelfNeighbourBecomesNone) {
  solSurface *s = surface();
  solPatch *p = unitSquare(s), *q = unitTriangle(s);
  // Slot 1 names the patch itself and must come out as null, while the neighbour q may fill two
  // slots at once.
  patchSetNeighbours(p, q, p, nullptr, q);
  EXPECT_EQ(p->neighbours[0], q);
  EXPECT_EQ(p->neighbours[1], nullptr);
  EXPECT_EQ(p->neighbours[3], q);
  patchSetNeighbours(nullptr, q, q, q, q);  // nothing to do
}

// A link survives only if the neighbour names this patch on one of its own edges. Here a and b
// name each other and keep their links, while the other three links checked are dropped.
TEST_F(SolMeshTest, PreparationKeepsOnlyLinksThatPointBack) {
  solSurface *s = surface();
  solPatch *a = unitSquare(s), *b = unitSquare(s), *c = unitTriangle(s), *d = unitSquare(s);
  patchSetNeighbours(a, b, c, d, nullptr);
  patchSetNeighbours(b, nullptr, nullptr, nullptr, a);  // mutual with a
  patchSetNeighbours(c, nullptr, nullptr, nullptr, a);  // link 3 lies beyond c's three edges
  patchSetNeighbours(d, b, nullptr, nullptr, nullptr);  // one-sided both ways
  surfPrepareGeometry(s);
  EXPECT_EQ(a->neighbours[0], b);
  EXPECT_EQ(b->neighbours[3], a);
  EXPECT_EQ(a->neighbours[1], nullptr) << "c's three links do not name a";
  EXPECT_EQ(a->neighbours[2], nullptr) << "d does not point back";
  EXPECT_EQ(d->neighbours[0], nullptr) << "b does not point back";
}

// The axis is the one whose normal component is largest in magnitude, so the sign plays no part:
// (0.3, -0.6, 0.6) ties between axes 1 and 2 and gives 1. A later axis wins only by being strictly
// larger.
TEST_F(SolMeshTest, DominantAxisTiesGoToTheLowerAxis) {
  struct Case {
    vec3 normal;
    int axis;
  } cases[] = {
      {{0.5f, 0.5f, 0.7f}, 2}, {{0.6f, 0.6f, 0.5f}, 0}, {{0.5f, 0.5f, 0.5f}, 0},
      {{0.3f, -0.6f, 0.6f}, 1}, {{0, 0, -1}, 2},       {{-1, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    solSurface *s = surface(c.normal);
    surfPrepareGeometry(s);
    EXPECT_EQ(s->axis, c.axis) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
  }
}

TEST_F(SolMeshTest, PreparationMeasuresPatchesAndSumsTheirTrees) {
  solSurface *s = surface();
  // A rectangle of 2 by 1 has area 2 and longest edge 2. Its diagonal, about 2.24, must not count
  // as an edge.
  solPatch *square = patchCreate(s, corner(0, 0, 0), corner(2, 0, 0), corner(2, 1, 0),
                                 corner(0, 1, 0), 1.0f);
  // A right triangle with legs 3 and 4 has area 6, and its longest edge is the slanted one, 5.
  solPatch *triangle = patchCreate(s, corner(0, 0, 0), corner(3, 0, 0), corner(0, 4, 0), nullptr,
                                   1.0f);
  split(square->root);
  // The four children hold reds of 0, 1, 2 and 3 and a blue of 1 each, so the root must receive
  // the plain sum (6, 0, 4) and not an average.
  for (int i = 0; i < 4; ++i) square->root->children[i]->unshot = {float(i), 0, 1};
  square->root->unshot = {100, 100, 100};  // stale: preparation sums afresh
  // This root is a leaf with nothing below it to sum, so preparation must leave its own energy as
  // it stands.
  triangle->root->unshot = {0, 2, 0};
  // Any non-null value will do here. It is there to show that preparation clears the field.
  square->refinement = square;
  surfPrepareGeometry(s);
  EXPECT_FLOAT_EQ(square->area, 2.0f);
  EXPECT_FLOAT_EQ(square->longestEdge, 2.0f);
  EXPECT_FLOAT_EQ(triangle->area, 6.0f);
  EXPECT_FLOAT_EQ(triangle->longestEdge, 5.0f);
  EXPECT_TRUE(sameColor(square->root->unshot, {6, 0, 4}));
  EXPECT_FLOAT_EQ(square->unshot, colorMagnitude(&square->root->unshot));
  EXPECT_TRUE(sameColor(triangle->root->unshot, {0, 2, 0}));
  // The patch keeps a single number for its root's colour. A pure green of 2 gives 0.655 * 2 =
  // 1.31.
  EXPECT_FLOAT_EQ(triangle->unshot, 0.655f * 2);
  EXPECT_EQ(square->refinement, nullptr);
}

// The file reader stores no positions for refinement vertices and marks
// them in their reference field; preparation places each one.
TEST_F(SolMeshTest, PreparationPlacesTheVerticesTheReaderMarked) {
  for (bool four : {false, true}) {
    solSurface *s = surface();
    solPatch *p = four ? unitSquare(s) : unitTriangle(s);
    split(p->root);
    // The second level makes the order of placing matter. A vertex of this level lies between
    // vertices of the level above, so if it were computed before they were placed, it would mix in
    // their placeholder 99.
    split(p->root->children[0]);
    std::vector<std::pair<elementVertex *, vec3>> expected;
    auto mark = [&](elementVertex *v) {
      // Neighbouring children share vertices. Without this test a second visit would record the
      // placeholder as the expected position.
      if (v->reference) return;
      expected.push_back({v, v->position});
      v->position = {99, 99, 99};
      v->reference = reinterpret_cast<vertexRef *>(v);  // any non-null mark
      // The flag is set so that the check for zero at the end shows that placing a vertex also
      // invalidates its display colour.
      v->displayFlags = VERTEX_DISPLAY_VALID;
    };
    // Every corner of a child that is not a corner of the root was made by the split, so it is one
    // that the reader would have marked.
    for (solElement *child : p->root->children)
      for (elementVertex *v : child->corners)
        if (v && v != p->root->corners[0] && v != p->root->corners[1] &&
            v != p->root->corners[2] && v != p->root->corners[3])
          mark(v);
    // Vertices marked in the first pass are recognised by their x of 99 and skipped. Only root
    // corner 0 has to be excluded by name, as the other root corners lie outside child 0.
    for (solElement *child : p->root->children[0]->children)
      for (elementVertex *v : child->corners)
        if (v && v->position.x != 99 && v != p->root->corners[0]) mark(v);
    surfPrepareGeometry(s);
    for (auto &[v, position] : expected) {
      EXPECT_TRUE(sameVec(v->position, position)) << (four ? "four" : "three");
      EXPECT_EQ(v->reference, nullptr);
      EXPECT_EQ(v->displayFlags, 0);
    }
  }
}

// The bounds taken in the preparation's pass are surfBounds' to the bit,
// also when a later patch places a root corner of an earlier one.
TEST_F(SolMeshTest, PreparationGivesTheBoundsOfSurfBounds) {
  struct Case {
    const char *name;
    void (*build)(solSurface *);
  } cases[] = {
      {"one triangle", [](solSurface *s) { unitTriangle(s); }},
      {"squares and a triangle",
       [](solSurface *s) {
         // One corner lies off the plane at z = 0.25 and another patch reaches down to z = -2, so
         // all three axes of the bounds are put to the test.
         patchCreate(s, corner(-3, 0.5f, 0), corner(1, 0, 0), corner(1, 1, 0.25f),
                     corner(0, 1, 0), 1.0f);
         unitTriangle(s);
         patchCreate(s, corner(4, 4, 0), corner(5, 4, -2), corner(5, 7, 0), corner(4, 5, 0),
                     1.0f);
       }},
      {"a root corner placed by a later patch",
       [](solSurface *s) {
         // This patch is created first and so ends up behind the next one in the surface's list.
         solPatch *later = patchCreate(s, corner(0, 0, 0), corner(8, 0, 0), corner(8, 8, 0),
                                       corner(0, 8, 0), 1.0f);
         split(later->root);
         // The mid-edge vertex of corners 0 and 1, marked as the reader marks it.
         elementVertex *middle = later->root->children[0]->corners[1];
         // The placeholder lies far outside the surface. If the bounds took this corner before it
         // was placed, their minimum would be -99, while the true place is (4, 0, 0), halfway
         // between corners 0 and 1.
         middle->position = {-99, -99, -99};
         middle->reference = reinterpret_cast<vertexRef *>(middle);
         // New patches go first: this one is prepared before the vertex is placed.
         patchCreate(s, middle, corner(6, 1, 0), corner(6, 2, 0), nullptr, 1.0f);
       }},
  };
  for (const Case &c : cases) {
    solSurface *s = surface();
    c.build(s);
    box3 bounds{}, expected{};
    // surfBounds has to run second: only after preparation are all the positions it reads final.
    // The tolerance of 0 in the comparisons below asks for exactly equal numbers.
    surfPrepareGeometryBounds(s, &bounds);
    surfBounds(s, &expected);
    EXPECT_TRUE(sameVec(bounds.min, expected.min, 0.0f)) << c.name;
    EXPECT_TRUE(sameVec(bounds.max, expected.max, 0.0f)) << c.name;
  }
}

TEST_F(SolMeshTest, AverageResolutionIsOneWithoutPatches) {
  solSurface *s = surface();
  EXPECT_EQ(surfAveragePatchArea(s), 1.0f);
  // Both triangles have the same area of 0.5, so the 2.5 expected below can only be the mean of
  // the resolutions 1 and 4, (1 + 4) / 2.
  patchCreate(s, corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0), nullptr, 1.0f);
  patchCreate(s, corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0), nullptr, 4.0f);
  EXPECT_EQ(surfAveragePatchArea(s), 2.5f);
}

class ResetTest : public meshfix::MeshTest {
 protected:
  // Two squares sharing an edge, the first split twice over, colours and
  // unshot energy everywhere.
  void SetUp() override {
    MeshTest::SetUp();
    s_ = surface();
    elementVertex *c[6] = {corner(0, 0, 0, 1), corner(1, 0, 0, 1), corner(1, 1, 0, 1),
                           corner(0, 1, 0, 1), corner(2, 0, 0, 1), corner(2, 1, 0, 1)};
    a_ = patchCreate(s_, c[0], c[1], c[2], c[3], 1.0f);
    // Corners 1 and 2 of the first square are used again, so the two patches share vertices and
    // the surface has six corners, not eight.
    b_ = patchCreate(s_, c[1], c[4], c[5], c[2], 1.0f);
    split(a_->root);
    split(a_->root->children[2]);
    // Two flags are set to tell them apart afterwards: the resets must drop SURF_RESERVED and keep
    // SURF_NO_SHADOW.
    s_->flags = SURF_RESERVED | SURF_NO_SHADOW;
    // Preparation comes before the painting because it sums the unshot energy afresh and clears
    // the refinement pointer, which would wipe out the values set below.
    surfPrepareGeometry(s_);
    for (solPatch *p : {a_, b_}) {
      p->unshot = 3;
      p->refinement = p;
      paint(p->root);
    }
  }
  // Paints a node and then its children, so inner nodes and leaves alike carry energy. Shared
  // vertices are painted more than once, which does no harm because the values are constant.
  static void paint(solElement *node) {
    node->unshot = grey(2);
    for (elementVertex *v : node->corners)
      if (v) v->colour = grey(5), v->displayFlags = 1;
    if (node->kind == ELEMENT_INNER)
      for (solElement *child : node->children) paint(child);
  }
  // Works only for patches with four corners, because each corner is read without a null check.
  static void expectBlackLeafRoot(const solPatch *p) {
    EXPECT_EQ(p->root->kind, ELEMENT_LEAF);
    EXPECT_TRUE(sameColor(p->root->unshot, grey(0)));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p->root->children[i], nullptr);
      EXPECT_TRUE(sameColor(p->root->corners[i]->colour, grey(0)));
    }
    EXPECT_EQ(p->unshot, 0.0f);
    EXPECT_EQ(p->refinement, nullptr);
  }
  solSurface *s_ = nullptr;
  solPatch *a_ = nullptr, *b_ = nullptr;
};

TEST_F(ResetTest, MeshResetFreesTheRefinementAndKeepsThePatches) {
  EXPECT_EQ(meshSubNodeCount(), 8);
  // Splitting a square makes four mid-edge vertices and one centre. The root and one of its
  // children were split, hence 5 + 5.
  EXPECT_EQ(vertexRefinedCount(0), 5 + 5);
  surfResetMesh(s_);
  EXPECT_EQ(surfListPatchCount(), 2);
  EXPECT_EQ(meshRootNodeCount(), 2);
  EXPECT_EQ(meshSubNodeCount(), 0);
  EXPECT_EQ(vertexRefinedCount(0), 0);
  EXPECT_EQ(vertexCornerCount(0), 6);
  expectBlackLeafRoot(a_);
  expectBlackLeafRoot(b_);
  EXPECT_EQ(s_->flags, SURF_NO_SHADOW);
  // The corners may not keep a reference from the reset, since a later pass would take it as its
  // own mark.
  for (const solPatch *p : {a_, b_})
    for (elementVertex *v : p->root->corners) EXPECT_EQ(v->reference, nullptr);
}

TEST_F(ResetTest, EnergyResetKeepingTheRefinementBlackensEveryNode) {
  surfResetEnergy(s_, 1);
  EXPECT_EQ(meshSubNodeCount(), 8);
  EXPECT_EQ(a_->root->kind, ELEMENT_INNER);
  // An explicit stack walks both trees. Inner nodes push their four children, and vertices are
  // checked at the leaves only.
  std::vector<const solElement *> nodes{a_->root, b_->root};
  while (!nodes.empty()) {
    const solElement *node = nodes.back();
    nodes.pop_back();
    EXPECT_TRUE(sameColor(node->unshot, grey(0)));
    if (node->kind == ELEMENT_INNER) {
      nodes.insert(nodes.end(), node->children, node->children + 4);
      continue;
    }
    for (elementVertex *v : node->corners) {
      EXPECT_TRUE(sameColor(v->colour, grey(0)));
      EXPECT_EQ(v->displayFlags, 0);
    }
  }
  for (const solPatch *p : {a_, b_}) EXPECT_EQ(p->unshot, 0.0f);
  EXPECT_EQ(s_->flags, SURF_NO_SHADOW);
}

// The roots turn into leaves and forget their children, yet nodes and refinement vertices remain
// counted in the pools. They can no longer be reached from the patches, so only a release of the
// whole pool can recover them.
TEST_F(ResetTest, EnergyResetWithoutRefinementLeavesTheOldNodesToTheCaller) {
  surfResetEnergy(s_, 0);
  expectBlackLeafRoot(a_);
  expectBlackLeafRoot(b_);
  EXPECT_EQ(meshSubNodeCount(), 8) << "released in bulk by the caller";
  EXPECT_EQ(vertexRefinedCount(0), 10);
  EXPECT_EQ(s_->flags, SURF_NO_SHADOW);
}

TEST_F(ResetTest, DestroyGivesBackEverythingAndCountsSharedCornersOnce) {
  solSurface *other = surface();
  unitTriangle(other);
  surfDestroy(s_);
  EXPECT_EQ(surfListSurfaceCount(), 1);
  EXPECT_EQ(surfListPatchCount(), 1);
  EXPECT_EQ(meshRootNodeCount(), 1);
  EXPECT_EQ(meshSubNodeCount(), 0);
  EXPECT_EQ(vertexRefinedCount(0), 0);
  // Nine corners exist before the call, six here and three on the other surface. Releasing once
  // per patch corner would subtract eight and leave 1, so the two shared corners must be counted
  // down only once.
  EXPECT_EQ(vertexCornerCount(0), 3) << "the other surface's corners";
  // The list of references is left empty for the next pass.
  EXPECT_NE(vertexRefAdd(other->patches->root->corners[0]), nullptr);
}

TEST_F(ResetTest, InvalidationAppliesMaskAndToggleToEveryLeafVertex) {
  elementVertex *edge = corner(0.5f, 1, 0);
  edge->displayFlags = 0x7;
  b_->root->midEdge[3] = edge;  // placed on b's edge from corner 3 to corner 0
  // The mask is applied first and the toggle second: 0x7 & 0xFFFC is 0x4, and toggling 0x2 gives
  // 0x6. As this mask also clears the toggled bit, a second visit to a shared vertex would give
  // the same result.
  surfInvalidateColors(s_, 0xFFFC, 0x2);
  EXPECT_EQ(edge->displayFlags, 0x6);
  EXPECT_EQ(a_->root->children[0]->corners[0]->displayFlags, 0x2);
  EXPECT_TRUE(s_->flags & SURF_COLORS_STALE);

  // The call without a surface argument works through the surface list, so the surface has to be
  // added to it first.
  surfListAdd(s_);
  b_->root->midEdge[3] = nullptr;
  for (solElement *child : a_->root->children) child->corners[0]->displayFlags = 0x3;
  surfListInvalidateColors();
  for (solElement *child : a_->root->children) EXPECT_EQ(child->corners[0]->displayFlags, 0x2);
}

TEST_F(ResetTest, BoundsGrowByTheDistanceTolerance) {
  float tolerance = geomGetDistanceTol();
  box3 box;
  patchBounds(b_, &box);
  // The patch spans 1 to 2 in x and 0 to 1 in y and is flat in z. Each side moves outwards by one
  // tolerance, so even the flat direction gets a thickness of two.
  EXPECT_TRUE(sameVec(box.min, {1 - tolerance, -tolerance, -tolerance}));
  EXPECT_TRUE(sameVec(box.max, {2 + tolerance, 1 + tolerance, tolerance}));
  surfBounds(s_, &box);
  EXPECT_TRUE(sameVec(box.min, {-tolerance, -tolerance, -tolerance}));
  EXPECT_TRUE(sameVec(box.max, {2 + tolerance, 1 + tolerance, tolerance}));

  box3 untouched{{7, 7, 7}, {8, 8, 8}};
  // A surface without patches leaves the box as it was, so callers have to give it a value
  // beforehand if they read it afterwards.
  surfBounds(surface(), &untouched);
  EXPECT_TRUE(sameVec(untouched.min, {7, 7, 7}));
}

}  // namespace
