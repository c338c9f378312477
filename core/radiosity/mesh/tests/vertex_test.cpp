// Element vertices: the layout of each kind, the constructors, the two sets
// of pools with their counters, and the vertex references.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geomvec.h"
#include "mesh_fixtures.h"
#include "pool.h"
#include "vertex.h"

namespace {

using meshfix::grey;
using meshfix::sameColor;
using meshfix::sameVec;

// The tests make corner vertices of a chosen kind, derive refinement vertices from them, and
// compare record offsets, values and counters with figures worked out by hand. A kind is a pair of
// bits, one for a normal and one for texture coordinates, and much of what is checked follows from
// combining those bits. Corners and refinement vertices are counted apart and released
// differently, so the tests read both counters. The last group covers the reference list, which
// ties temporary data to vertices during a pass and must be empty again afterwards.
class VertexTest : public meshfix::MeshTest {
 protected:
  // A corner vertex of the kind, its normal (0, 0, 2) and coordinates
  // (u, v, w) given as the kind asks.
  static elementVertex *ofKind(int kind, vec3 position, vec3 normal = {0, 0, 2},
                               vec3 uvw = {0.25f, 0.5f, 0.75f}) {
    // vertexNew derives the kind from which pointers are non-null, so passing only the parts that
    // the bits ask for yields exactly this kind.
    return vertexNew(&position, (kind & VERTEX_HAS_NORMAL) ? &normal : nullptr,
                     (kind & VERTEX_HAS_UVW) ? &uvw : nullptr);
  }
  // Gives the distance in bytes from the start of the record, or -1 for a null part, so that
  // missing parts can stand in the same table as real offsets.
  static std::ptrdiff_t offsetOf(const elementVertex *v, const void *part) {
    return part ? static_cast<const char *>(part) - reinterpret_cast<const char *>(v) : -1;
  }
};

TEST_F(VertexTest, EachKindHoldsOnlyItsPartsInAlignedRecords) {
  struct Case {
    int kind;
    std::ptrdiff_t normalOffset, texCoordOffset;  // -1: no such part
    std::ptrdiff_t stride;
  } cases[] = {
      {0, -1, -1, 40},
      {1, 40, -1, 56},
      {2, -1, 40, 56},
      {3, 40, 52, 64},  // the coordinates follow the normal directly
  };
  for (const Case &c : cases) {
    elementVertex *v = ofKind(c.kind, {1, 2, 3});
    ASSERT_NE(v, nullptr) << c.kind;
    EXPECT_EQ(v->kind, c.kind);
    EXPECT_EQ(offsetOf(v, vertexNormalPart(v)), c.normalOffset) << c.kind;
    EXPECT_EQ(offsetOf(v, vertexTexCoordPart(v)), c.texCoordOffset) << c.kind;

    elementVertex *bases[VERTEX_KINDS] = {};
    bases[c.kind] = vertexAllocRefined(3, c.kind);
    ASSERT_NE(bases[c.kind], nullptr);
    elementVertex *second = vertexArrayAt(bases, c.kind, 1);
    EXPECT_EQ(offsetOf(bases[c.kind], second), c.stride) << c.kind;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 8, 0u) << c.kind;
    // The base moves on to record 2 while second still points at record 1, so the two lie one
    // stride apart.
    vertexArrayAdvance(bases, c.kind, 2);
    EXPECT_EQ(offsetOf(second, bases[c.kind]), c.stride) << c.kind;
  }
}

TEST_F(VertexTest, NewVertexStartsBlackWithItsNormalNormalised) {
  // The normal (3, 0, 4) has length 5 and must be stored as (0.6, 0, 0.8). The texture coordinates
  // are stored unscaled.
  elementVertex *v = ofKind(3, {1, 2, 3}, {3, 0, 4}, {0.5f, 0.25f, 1});
  EXPECT_TRUE(sameVec(v->position, {1, 2, 3}));
  EXPECT_TRUE(sameColor(v->colour, grey(0)));
  EXPECT_EQ(v->reference, nullptr);
  EXPECT_EQ(v->displayColor, 0u);
  EXPECT_EQ(v->displayFlags, 0);
  EXPECT_TRUE(sameVec(*vertexNormalPart(v), {0.6f, 0, 0.8f}));
  EXPECT_TRUE(sameVec(*vertexTexCoordPart(v), {0.5f, 0.25f, 1}));
  EXPECT_EQ(vertexCornerCount(3), 1);
  EXPECT_EQ(vertexRefinedCount(3), 0);
}

TEST_F(VertexTest, MidpointKeepsOnlyThePartsBothEndsHave) {
  struct Case {
    int kindA, kindB, expected;
  } cases[] = {{3, 1, 1}, {3, 3, 3}, {2, 3, 2}, {1, 2, 0}, {0, 3, 0}};
  for (const Case &c : cases) {
    elementVertex *a = ofKind(c.kindA, {0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    elementVertex *b = ofKind(c.kindB, {2, 4, 6}, {0, 1, 0}, {1, 2, 3});
    a->colour = {1, 0, 0};
    b->colour = {0, 1, 0};
    // One end has a valid display colour, which must not carry over: the midpoint's own display
    // colour has not been computed yet.
    b->displayFlags = VERTEX_DISPLAY_VALID;
    elementVertex *m = vertexMidpoint(a, b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, c.expected) << c.kindA << " " << c.kindB;
    EXPECT_EQ(vertexRefinedCount(c.expected), 1);
    EXPECT_TRUE(sameVec(m->position, {1, 2, 3}));
    EXPECT_TRUE(sameColor(m->colour, {0.5f, 0.5f, 0}));
    EXPECT_EQ(m->displayFlags, 0);
    if (c.expected & VERTEX_HAS_NORMAL)
      EXPECT_TRUE(sameVec(*vertexNormalPart(m), {0.70710678f, 0.70710678f, 0}));
    else
      EXPECT_EQ(vertexNormalPart(m), nullptr);
    if (c.expected & VERTEX_HAS_UVW)
      EXPECT_TRUE(sameVec(*vertexTexCoordPart(m), {0.5f, 1, 1.5f}));
    else
      EXPECT_EQ(vertexTexCoordPart(m), nullptr);
    // Dropping the refinement vertices after each case lets the next one expect a count of exactly
    // 1.
    vertexRefineReset();
  }
}

TEST_F(VertexTest, OppositeNormalsGiveWhatTheGeometryLibraryGivesForZero) {
  elementVertex *a = ofKind(1, {0, 0, 0}, {0, 0, 1});
  elementVertex *b = ofKind(1, {1, 0, 0}, {0, 0, -1});
  elementVertex *m = vertexMidpoint(a, b);
  // The two normals add up to zero, which has no direction. The expected value is asked of the
  // library, so the test fixes no particular result for this case.
  vec3 zero{0, 0, 0}, expected;
  geomVec3NormalizeTo(&expected, &zero);
  EXPECT_TRUE(sameVec(*vertexNormalPart(m), expected));
}

TEST_F(VertexTest, CentroidAveragesFourVerticesWithTheirCommonParts) {
  // The third corner has no texture coordinates, so the centre loses them: 3 & 3 & 1 & 3 = 1. The
  // normals add up to (0, 2, 2), which normalises to about (0, 0.707, 0.707).
  elementVertex *c[4] = {ofKind(3, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}),
                         ofKind(3, {2, 0, 0}, {0, 0, 1}, {1, 0, 0}),
                         ofKind(1, {2, 2, 0}, {0, 1, 0}, {1, 1, 0}),
                         ofKind(3, {0, 2, 0}, {0, 1, 0}, {0, 1, 0})};
  for (int i = 0; i < 4; ++i) c[i]->colour = grey(float(i));
  elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->kind, 1);
  EXPECT_TRUE(sameVec(centre->position, {1, 1, 0}));
  EXPECT_TRUE(sameColor(centre->colour, grey(1.5f)));
  EXPECT_TRUE(sameVec(*vertexNormalPart(centre), {0, 0.70710678f, 0.70710678f}));
  EXPECT_EQ(vertexRefinedCount(1), 1);
}

TEST_F(VertexTest, ReleaseCountsDownAndFreesOnlyRefinementVertices) {
  elementVertex *a = ofKind(0, {0, 0, 0}), *b = ofKind(0, {1, 0, 0});
  elementVertex *m = vertexMidpoint(a, b);
  // Measured while the refinement vertex exists, so that equality further down shows that making
  // it again needed no new block.
  int memory = vertexPoolsMemSize();

  // Releasing a corner only lowers the count. Its slot is not handed out again, which is why a can
  // still be read by vertexMidpoint below.
  vertexRelease(a, 1);
  EXPECT_EQ(vertexCornerCount(0), 1);
  EXPECT_NE(ofKind(0, {5, 5, 5}), a) << "a released corner keeps its slot";

  vertexRelease(m, 0);
  EXPECT_EQ(vertexRefinedCount(0), 0);
  EXPECT_EQ(vertexMidpoint(a, b), m) << "a released refinement vertex is reused";
  EXPECT_EQ(vertexPoolsMemSize(), memory);
  // Two corners, b and the one made after the release, and the remade midpoint give 3.
  EXPECT_EQ(vertexCount(0), 3);
}

TEST_F(VertexTest, RefineResetDropsEveryRefinementVertexAndKeepsCorners) {
  elementVertex *a = ofKind(2, {0, 0, 0}), *b = ofKind(2, {1, 0, 0});
  // Kind 2 has 512 refinement vertices to a block, so 600 need a second one and the reset has to
  // free several blocks.
  for (int i = 0; i < 600; ++i) vertexMidpoint(a, b);  // more than one block
  // Raises only the counter, without allocating anything: 600 + 5 = 605.
  vertexCountRefined(5, 2);
  EXPECT_EQ(vertexRefinedCount(2), 605);
  int before = vertexPoolsMemSize();
  vertexRefineReset();
  EXPECT_EQ(vertexRefinedCount(2), 0);
  EXPECT_EQ(vertexCornerCount(2), 2);
  EXPECT_LT(vertexPoolsMemSize(), before);

  vertexPoolsRestart();
  EXPECT_EQ(vertexCount(2), 0);
}

TEST_F(VertexTest, EstimateTakesTheLargerOfHeldAndNeededPerKind) {
  ofKind(0, {0, 0, 0});
  double none[VERTEX_KINDS] = {0, 0, 0, 0};
  double held = vertexPoolsEstimate(none);
  EXPECT_EQ(held, double(vertexPoolsMemSize()));
  // Both kind-3 pools hold no block: only their records count as held.
  double heldKind3 = 2.0 * sizeof(pool);
  // One vertex of kind 3 needs 64 bytes, no more than its two empty pools already count, so the
  // estimate stays at what is held.
  double few[VERTEX_KINDS] = {0, 0, 0, 1};
  EXPECT_EQ(vertexPoolsEstimate(few), held);
  double many[VERTEX_KINDS] = {0, 0, 0, 100000};
  // Now the need of 6,400,000 bytes exceeds the share held for kind 3 and replaces it, while the
  // other kinds keep theirs.
  EXPECT_EQ(vertexPoolsEstimate(many), held - heldKind3 + 64.0 * 100000);
}

// ---- References ----

struct Visit {
  std::vector<elementVertex *> seen;
  static void record(vertexRef *ref, void *argument) {
    static_cast<Visit *>(argument)->seen.push_back(ref->vertex);
  }
};

TEST_F(VertexTest, ReferencesAreVisitedNewestFirstAndApplyClearsThem) {
  elementVertex *a = ofKind(0, {0, 0, 0}), *b = ofKind(0, {1, 0, 0});
  for (elementVertex *v : {a, b}) {
    vertexRef *ref = vertexRefAdd(v);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->hasValue, 0);
    EXPECT_TRUE(sameColor(ref->colour, grey(0)));
    // The link from the vertex back to its reference is stored here by the test. It is what the
    // passes below have to clear.
    v->reference = ref;
  }
  Visit visit;
  // This visit changes nothing, so the same references can be walked again by the next call, which
  // empties the list.
  vertexRefsForEach(&visit, Visit::record);
  EXPECT_EQ(visit.seen, (std::vector<elementVertex *>{b, a}));
  EXPECT_NE(a->reference, nullptr);

  visit.seen.clear();
  vertexRefsApply(&visit, Visit::record);
  EXPECT_EQ(visit.seen.size(), 2u);
  EXPECT_EQ(a->reference, nullptr);
  EXPECT_EQ(b->reference, nullptr);
  visit.seen.clear();
  vertexRefsForEach(&visit, Visit::record);
  EXPECT_TRUE(visit.seen.empty()) << "the list is empty after a pass";
}

TEST_F(VertexTest, ReleasePassesFollowTheReferenceFlags) {
  struct Case {
    const char *name;
    void (*release)(void);
    int cornersLeft, refinedLeft;
  } cases[] = {
      {"all", vertexRefsReleaseAll, 1, 0},
      {"refined", vertexRefsReleaseRefined, 2, 0},
  };
  for (const Case &c : cases) {
    // Both the vertices and the references start anew for each case, because the expected counts
    // are absolute.
    vertexPoolsRestart();
    vertexRefsRestart();
    elementVertex *a = ofKind(0, {0, 0, 0}), *b = ofKind(0, {1, 0, 0});
    elementVertex *m = vertexMidpoint(a, b);
    for (auto [v, flag] : {std::pair{a, 1}, std::pair{m, 0}}) {
      vertexRef *ref = vertexRefAdd(v);
      ref->flag = flag;
      v->reference = ref;
    }
    c.release();
    EXPECT_EQ(vertexCornerCount(0), c.cornersLeft) << c.name;
    EXPECT_EQ(vertexRefinedCount(0), c.refinedLeft) << c.name;
    EXPECT_EQ(a->reference, nullptr) << c.name;
    // Getting the same address again shows that the midpoint's slot was returned to the pool and
    // not merely counted down.
    EXPECT_EQ(vertexMidpoint(a, b), m) << c.name << ": the refinement vertex went back";
  }
}

TEST_F(VertexTest, ClearForgetsTheReferencesAndResetKeepsTheBlocks) {
  elementVertex *a = ofKind(0, {0, 0, 0});
  a->reference = vertexRefAdd(a);
  int memory = vertexRefsMemSize();
  // Unlike the release passes, clearing gives back no vertices: the reference goes and the corner
  // stays counted.
  vertexRefsClear();
  EXPECT_EQ(a->reference, nullptr);
  EXPECT_EQ(vertexCornerCount(0), 1);
  vertexRefAdd(a);
  vertexRefsReset();
  // After the reset the blocks are still held for the next pass. Only vertexRefsEnd, called next,
  // lowers the memory figure.
  EXPECT_EQ(vertexRefsMemSize(), memory);
  vertexRefsEnd();
  EXPECT_LT(vertexRefsMemSize(), memory);
}

}  // namespace
