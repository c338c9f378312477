// Surface measures: fractions above a level, colour range and sums,
// luminance maxima and log sums, display element counts, and the
// re-reflection of a material change.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "attrtable.h"
#include "measures.h"
#include "mesh_fixtures.h"
#include "meshtree.h"
#include "workpool.h"

namespace {

using meshfix::grey;
using meshfix::sameColor;
using meshfix::sameVec;

// Checks what is measured over whole surfaces, first on one or two small patches whose answers can
// be worked out by hand, then on trees big enough to be cut into pieces for several threads. The
// fixtures build on each other: the mesh fixture makes the pools, the next adds a material of
// reflectance 0.5, and the last adds a surface with 5120 leaves. Tests that depend on area prepare
// the geometry first, since preparation sets the area of a patch. Colours, unshot light and
// mid-edge vertices are written straight into the elements.
constexpr float kPi = std::numbers::pi_v<float>;

// A grey of value g has luminance g: the weights sum to 1.
class MeasuresTest : public meshfix::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    material_.effectiveReflectance = grey(0.5f);
  }
  attr material_{};
};

TEST_F(MeasuresTest, FractionAboveClipsEachLeafAtTheLevel) {
  // A leaf is clipped as a polygon, with the level crossed linearly along its edges. For one
  // bright corner of 4 and level 1 both edges are crossed a quarter of the way up, which leaves a
  // triangle with legs of 0.75 and area 0.75 x 0.75 / 2 = 0.28125. Splitting must not change the
  // answer: the upper two children lie wholly at or above 1 and make up the same half.
  struct Case {
    const char *name;
    float corners[4];  // luminance of the unit square's corners; NaN: a triangle
    bool splitOnce;
    float level;
    float expected;
  } cases[] = {
      {"below every corner", {0, 0, 2, 2}, false, -1, 1.0f},
      {"above every corner", {0, 0, 2, 2}, false, 3, 0.0f},
      {"half way up", {0, 0, 2, 2}, false, 1, 0.5f},
      {"the same, split", {0, 0, 2, 2}, true, 1, 0.5f},
      {"corners on the level count", {0, 0, 2, 2}, false, 0, 1.0f},
      {"one bright corner", {0, 0, 4, 0}, false, 1, 0.28125f},
      {"triangle's bright corner", {0, 2, 0, NAN}, false, 1, 0.25f},
  };
  for (const Case &c : cases) {
    solSurface *s = surface();
    solPatch *p = std::isnan(c.corners[3])
                      ? unitTriangle(s, c.corners[0], c.corners[1], c.corners[2])
                      : unitSquare(s, c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
    if (c.splitOnce) split(p->root);
    prepared(s);
    EXPECT_NEAR(surfaceFractionAbove(s, c.level), c.expected, 1e-6f) << c.name;
  }
  // With no patches the total area is 0, and the answer has to be 0 rather than the result of 0 /
  // 0.
  EXPECT_EQ(surfaceFractionAbove(surface(), -1), 0.0f) << "no area";
}

TEST_F(MeasuresTest, ReflectedFractionUsesTheReflectedColour) {
  solSurface *s = surface({0, 0, 1}, &material_);
  unitSquare(s, 0, 0, 2, 2);
  prepared(s);
  EXPECT_NEAR(surfaceReflectedFractionAbove(s, 0.5f), 0.5f, 1e-6f);
  EXPECT_NEAR(surfaceReflectedFractionAbove(s, 1.5f), 0.0f, 1e-6f);
  // The surface refers to material_ by pointer, so this change counts without a rebuild. Reflected
  // values move from 0..1 to 1..2, which puts 1.5 half way up.
  material_.flags = ATTR_GLOWS;
  material_.glowRadiance = grey(1);
  EXPECT_NEAR(surfaceReflectedFractionAbove(s, 1.5f), 0.5f, 1e-6f);
}

TEST_F(MeasuresTest, ColourRangeStartsFromFarGreyAndBlack) {
  solSurface *s = surface();
  color darkest, brightest;
  surfaceColorRange(s, &darkest, &brightest);
  EXPECT_EQ(darkest.r, FLT_MAX) << "no vertex";
  EXPECT_TRUE(sameColor(brightest, grey(0)));

  unitSquare(s);
  surfaceColorRange(s, &darkest, &brightest);
  EXPECT_TRUE(sameColor(darkest, grey(0)));
  EXPECT_TRUE(sameColor(brightest, grey(0)));

  // Colours are ranked whole, by luminance: green weighs most and is returned as it is. A maximum
  // taken for each channel would give (1, 1, 1).
  solPatch *p = unitTriangle(s);
  p->root->corners[0]->colour = {1, 0, 0};
  p->root->corners[1]->colour = {0, 1, 0};
  p->root->corners[2]->colour = {0, 0, 1};
  surfaceColorRange(s, &darkest, &brightest);
  EXPECT_TRUE(sameColor(darkest, grey(0))) << "the square's black corners stay darkest";
  EXPECT_TRUE(sameColor(brightest, {0, 1, 0}));
}

TEST_F(MeasuresTest, DisplayElementsAreTheTrianglesDrawn) {
  solSurface *s = surface();
  solPatch *triangle = unitTriangle(s);
  triangle->root->midEdge[0] = corner(0.5f, 0, 0);
  triangle->root->midEdge[2] = corner(0, 0.5f, 0);
  EXPECT_EQ(surfDisplayElementCount(s), 3);
  solPatch *square = unitSquare(s);
  // A three-corner leaf counts 1 plus its mid-edge vertices, so the triangle gave 3. The
  // four-corner leaf adds just 1 despite its mid-edge vertex, for a total of 4.
  square->root->midEdge[1] = corner(1, 0.5f, 0);
  EXPECT_EQ(surfDisplayElementCount(s), 4);
  split(unitTriangle(s)->root);
  EXPECT_EQ(surfDisplayElementCount(s), 8);
  EXPECT_EQ(surfPatchCount(s), 3);
  EXPECT_EQ(surfPatchCount(nullptr), 0);
}

// Splits every leaf below the node down to `levels` more levels.
void splitDown(solElement *node, int levels) {
  if (levels == 0) return;
  // The split has to come before the loop: until the node is an inner one, its union holds
  // mid-edge vertices and not children.
  if (node->kind == ELEMENT_LEAF) meshfix::splitLeaf(node);
  for (solElement *child : node->children) splitDown(child, levels - 1);
}

// The leaves in walk order, each with the size and area a walk carries.
struct Leaf {
  const solElement *node;
  float size, area;
  // Compares node pointers and exact floats. That works because halving and quartering are exact
  // at these magnitudes, so a walk resumed from a piece reaches the same numbers as one from the
  // root.
  bool operator==(const Leaf &) const = default;
};
void leavesBelow(const solElement *node, float size, float area, std::vector<Leaf> &out) {
  if (node->kind == ELEMENT_LEAF) {
    out.push_back({node, size, area});
    return;
  }
  for (const solElement *child : node->children) leavesBelow(child, size / 2, area / 4, out);
}

// Large enough that its trees are cut for the threads: a square of 4^6
// leaves and a triangle of 4^5, ten of them with a T-junction vertex.
class LargeTreeTest : public MeasuresTest {
 protected:
  void SetUp() override {
    MeasuresTest::SetUp();
    s_ = surface();
    square_ = unitSquare(s_);
    triangle_ = unitTriangle(s_);
    surfPrepareGeometry(s_);
    splitDown(square_->root, 6);
    splitDown(triangle_->root, 5);
    std::vector<Leaf> leaves;
    leavesBelow(triangle_->root, 1, 1, leaves);
    // Steps of 7 pick ten different leaves, and k % 3 keeps to the three edges a triangle has.
    for (int k = 0; k < 10; ++k)
      const_cast<solElement *>(leaves[k * 7].node)->midEdge[k % 3] = corner(5, 5, 0);
  }
  void TearDown() override {
    workPoolSetThreadCount(0);
    MeasuresTest::TearDown();
  }
  solSurface *s_ = nullptr;
  solPatch *square_ = nullptr, *triangle_ = nullptr;
};

TEST_F(LargeTreeTest, PiecesMeetTheLeavesInWalkOrder) {
  std::vector<Leaf> walked;
  for (const solPatch *p = s_->patches; p; p = p->next)
    leavesBelow(p->root, p->longestEdge * p->resolution, p->area, walked);
  std::vector<meshPiece> pieces;
  // Fewer pieces than this would mean the trees were not cut for the threads, and the comparison
  // below would prove little.
  EXPECT_GE(meshTreePieces(s_, MESH_PIECES_WANTED, pieces), std::size_t(MESH_PIECES_PARALLEL));
  std::vector<Leaf> fromPieces;
  for (const meshPiece &piece : pieces) leavesBelow(piece.node, piece.size, piece.area, fromPieces);
  EXPECT_EQ(walked.size(), std::size_t(4096 + 1024));
  EXPECT_TRUE(walked == fromPieces);
}

TEST_F(LargeTreeTest, DisplayElementsAreTheSameOnAnyThreadCount) {
  solSurface *small = surface();
  unitTriangle(small)->root->midEdge[1] = corner(5, 5, 0);
  const solSurface *surfaces[] = {s_, nullptr, small};
  for (int threads : {1, 4}) {
    workPoolSetThreadCount(threads);
    EXPECT_EQ(surfsDisplayElementCount(surfaces, 3), 4096 + 1024 + 10 + 2) << threads;
  }
}

TEST_F(LargeTreeTest, InvalidationOnTheThreadsReachesEveryLeafVertex) {
  std::vector<Leaf> leaves;
  for (const solPatch *p = s_->patches; p; p = p->next) leavesBelow(p->root, 1, 1, leaves);
  auto everySlot = [&](auto visit) {
    for (const Leaf &leaf : leaves)
      for (elementVertex *const *slots : {leaf.node->corners, leaf.node->midEdge})
        for (int i = 0; i < 4; ++i)
          if (slots[i]) visit(slots[i]);
  };
  workPoolSetThreadCount(4);
  everySlot([](elementVertex *v) { v->displayFlags = 0x7; });
  surfInvalidateColors(s_, 0xFFFC, 0);
  everySlot([](elementVertex *v) { EXPECT_EQ(v->displayFlags, 0x4); });
  // A toggle is made once for every slot that names the vertex.
  std::map<elementVertex *, int> slotsNaming;
  everySlot([&](elementVertex *v) { ++slotsNaming[v]; });
  // The flags are masked and then toggled by exclusive or, once for each slot. A vertex named by
  // two slots goes 4, 5, 4 and one named by three ends at 5, so a toggle lost between threads
  // would show as the wrong parity.
  surfInvalidateColors(s_, 0xFFFF, 0x1);
  for (const auto &[v, n] : slotsNaming) EXPECT_EQ(v->displayFlags, n % 2 ? 0x5 : 0x4);
}

TEST_F(MeasuresTest, ChangeOfMaterialReReflectsTheReceivedLight) {
  struct Case {
    const char *name;
    float newReflectance;
    float childUnshot;  // of each of the four leaves, before
    float expected;     // of each leaf after: before + change x mean incident x 1/4
  } cases[] = {
      {"same reflectance", 0.5f, 0.1f, 0.1f},
      {"brighter", 0.75f, 0.1f, 0.1f + 0.25f * 2 * 0.25f},
      {"darker", 0.25f, 0.0f, -0.25f * 2 * 0.25f},
  };
  for (const Case &c : cases) {
    solSurface *s = surface({0, 0, 1}, &material_);
    solPatch *p = patchCreate(s, corner(0, 0, 0, 2), corner(1, 0, 0, 2), corner(1, 1, 0, 2),
                              corner(0, 1, 0, 2), 1);
    split(p->root);
    for (solElement *child : p->root->children) child->unshot = grey(c.childUnshot);
    prepared(s);
    // Only the valid bit may go when the material changes; 0x4 is VERTEX_BESIDE_DECIDED, which
    // belongs to the solution and has to survive.
    p->root->children[0]->corners[0]->displayFlags = VERTEX_DISPLAY_VALID | 0x4;
    attr brighter{};
    brighter.effectiveReflectance = grey(c.newReflectance);
    surfChangeAttr(s, &brighter);
    for (solElement *child : p->root->children)
      EXPECT_TRUE(sameColor(child->unshot, grey(c.expected))) << c.name;
    EXPECT_TRUE(sameColor(p->root->unshot, grey(4 * c.expected))) << c.name;
    // The patch's own figure follows the root and keeps its sign: the darker material gives 4 x
    // -0.125 = -0.5.
    EXPECT_NEAR(p->unshot, 4 * c.expected, 1e-5f) << c.name;
    EXPECT_EQ(s->attr, &brighter);
    EXPECT_TRUE(s->flags & SURF_COLORS_STALE);
    EXPECT_EQ(p->root->children[0]->corners[0]->displayFlags, 0x4) << c.name;
  }
}

TEST_F(MeasuresTest, SumsAreaAndCentroidOverPatches) {
  solSurface *s = surface();
  solPatch *square = unitSquare(s, 0, 0, 2, 2);
  solPatch *triangle = unitTriangle(s, 0, 3, 0);
  split(square->root);
  prepared(s);
  EXPECT_FLOAT_EQ(surfArea(s), 1.5f);
  EXPECT_EQ(surfArea(surface()), 0.0f);

  vec3 centre;
  surfCornerCentroid(s, &centre);
  // The plain mean of the seven patch corners, not weighted by area and not affected by the split:
  // x sums to 2 on the square and 1 on the triangle, so 3 / 7.
  EXPECT_TRUE(sameVec(centre, {3.0f / 7, 3.0f / 7, 0}));

  color power;
  surfaceColorAreaSum(s, &power);
  EXPECT_TRUE(sameColor(power, grey(1.0f + 0.5f)));

  // Written on the roots alone, although the square is split: the sums read the roots. Net adds
  // signed values and gross adds their sizes, so red gives 1 - 1 = 0 and 1 + 1 = 2.
  square->root->unshot = {1, -2, 0};
  triangle->root->unshot = {-1, 1, 3};
  color net, gross;
  surfUnshotSums(s, &net, &gross);
  EXPECT_TRUE(sameColor(net, {0, -1, 3}));
  EXPECT_TRUE(sameColor(gross, {2, 3, 3}));
}

TEST_F(MeasuresTest, LuminanceMaximaAndLogAverage) {
  solSurface *s = surface({0, 0, 1}, &material_);
  // Reflected luminance 0.5 x colour / pi: corners at 0 and at e - 1.
  float bright = (std::exp(1.0f) - 1) * kPi / 0.5f;
  solPatch *p = unitSquare(s, 0, 0, bright, bright);
  prepared(s);
  float area = -1;
  float sum = surfLogLuminanceSum(s, &area);
  EXPECT_FLOAT_EQ(area, 1.0f);
  EXPECT_NEAR(sum, 0.5f, 1e-5f);
  EXPECT_NEAR(surfLogAverageLuminance(s), std::exp(0.5f) - 1, 1e-5f);
  EXPECT_EQ(surfLogAverageLuminance(surface()), 0.0f);

  p->root->corners[0]->colour = grey(-3 * bright);  // |L| counts
  EXPECT_NEAR(surfMaxIlluminance(s), 3 * bright, 1e-3f);
  EXPECT_NEAR(surfMaxLuminance(s), 3 * (std::exp(1.0f) - 1), 1e-4f);
  EXPECT_EQ(surfMaxLuminance(surface()), 0.0f);
}

}  // namespace
