// Receiver refinement: splits by size and by contrast, the one-level rule
// with shared mid-edge vertices, interpolation onto older subdivisions, and
// the abort poll.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "refine.h"
#include "qvmessage.h"
#include "surflistedit.h"
#include "told.h"
#include "shoot_fixtures.h"
#include "shootstate.h"

using shootfix::Leaf;

namespace {

// The irradiance a PointTestLight gives a point of a floor facing +z.
color expectedAt(const light *l, const vec3 &p) {
  color c{0, 0, 0};
  vec3 up{0, 0, 1};
  testkind::pointIrradiance(recordOf(l), p, up, &c);
  return c;
}

float leafMinX(const Leaf &leaf) {
  float x = leaf.element->corners[0]->position.x;
  for (elementVertex *v : leaf.element->corners)
    if (v) x = std::min(x, v->position.x);
  return x;
}

float leafMaxX(const Leaf &leaf) {
  float x = leaf.element->corners[0]->position.x;
  for (elementVertex *v : leaf.element->corners)
    if (v) x = std::max(x, v->position.x);
  return x;
}

// No crack: a vertex that lies inside an edge of a leaf (not at an end) is
// the edge's midpoint and the leaf's mid-edge vertex there, so a neighbour
// is at most one level finer and the leaf is drawn through that vertex;
// and no two vertex records share a position.
::testing::AssertionResult crackFree(const solSurface *s) {
  std::vector<elementVertex *> vertices = shootfix::verticesOf(s);
  for (size_t a = 0; a < vertices.size(); ++a)
    for (size_t b = a + 1; b < vertices.size(); ++b) {
      const vec3 &p = vertices[a]->position, &q = vertices[b]->position;
      if (std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) < 1e-6f)
        return ::testing::AssertionFailure() << "two vertices at " << p.x << ", " << p.y;
    }
  for (const Leaf &leaf : shootfix::leavesOf(s)) {
    solElement *e = leaf.element;
    int n = e->corners[3] ? 4 : 3;
    for (int i = 0; i < n; ++i) {
      const vec3 &a = e->corners[i]->position, &b = e->corners[(i + 1) % n]->position;
      vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
      float length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
      for (elementVertex *v : vertices) {
        if (v == e->corners[i] || v == e->corners[(i + 1) % n]) continue;
        vec3 av{v->position.x - a.x, v->position.y - a.y, v->position.z - a.z};
        float t = (av.x * ab.x + av.y * ab.y + av.z * ab.z) / length2;
        vec3 off{av.x - t * ab.x, av.y - t * ab.y, av.z - t * ab.z};
        float distance2 = off.x * off.x + off.y * off.y + off.z * off.z;
        if (distance2 > 1e-10f * length2 || t < 1e-4f || t > 1 - 1e-4f) continue;
        if (std::fabs(t - 0.5f) > 1e-4f || e->midEdge[i] != v)
          return ::testing::AssertionFailure()
                 << "vertex at " << v->position.x << ", " << v->position.y << " inside edge " << i
                 << " of a depth " << leaf.depth << " leaf at t = " << t;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

class Refine : public ShootTest {
 protected:
  void SetUp() override {
    ShootTest::SetUp();
    receiverSetBoundedSubdivision(0);
    receiverSetMaxElementSize(2.0f);
    receiverSetMinElementSize(0.2f);
    receiverSetContrastThreshold(0.6f);
    receiverSetCumulativeSubdivision(0);
  }

  // Power giving about `level` on a floor from `height` straight above.
  static float powerFor(float level, float height) {
    return level * 4.0f * 3.14159265f * height * height;
  }
};

TEST_F(Refine, SizeAndContrastDecideTheDepth) {
  // Lit side of a sharp edge through x = 0.5 brightly (contrast splits
  // wherever the size allows), or a far light (nearly uniform).
  struct Case {
    const char *name;
    float side;
    int bounded;
    float contrast;
    bool sharpEdge;
    float level;  // irradiance where lit
    int minDepth, maxDepth;
  };
  const Case cases[] = {
      // 5, 2.5 split by size alone, 1.25 is uniformly lit.
      {"edge 5 splits to 1.25 by size", 5.0f, 0, 0.6f, false, 1000.0f, 2, 2},
      {"0.3 is below twice the smallest size", 0.3f, 0, 0.6f, true, 1000.0f, 0, 0},
      {"bounded subdivision never splits a leaf", 5.0f, 1, 0.6f, true, 1000.0f, 0, 0},
      // R = 0.02: only the light's tiny fall-off across the element.
      {"uniform light is never split by contrast", 1.0f, 0, 0.0f, false, 1.0f, 0, 0},
      // 1 and 0.5 split at the edge, 0.25 is below 0.4.
      {"a sharp edge splits to the size limit", 1.0f, 0, 0.6f, true, 1000.0f, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    receiverSetBoundedSubdivision(c.bounded);
    receiverSetContrastThreshold(c.contrast);
    solSurface *s = grid(0, 0, 0, c.side, 1, 1);
    prepare();
    light *l = newPointLight(powerFor(c.level, 100.0f), {c.side * 0.5f, c.side * 0.5f, 100.0f});
    if (c.sharpEdge) {
      recordOf(l)->cutNormal = {1, 0, 0};
      recordOf(l)->cutOffset = -c.side * 0.3f;
    }
    ASSERT_EQ(radShoot(l), 1);
    int minDepth = 99, maxDepth = -1;
    for (const Leaf &leaf : shootfix::leavesOf(s)) {
      minDepth = std::min(minDepth, leaf.depth);
      maxDepth = std::max(maxDepth, leaf.depth);
    }
    EXPECT_EQ(minDepth, c.minDepth);
    EXPECT_EQ(maxDepth, c.maxDepth);
    // Whatever the splits, every vertex holds the light evaluated there.
    for (elementVertex *v : shootfix::verticesOf(s))
      EXPECT_TRUE(meshfix::sameColor(v->colour, expectedAt(l, v->position), 1e-3f));
    lightFree(l);
  }
}

// With no smallest size a sharp edge would split for ever (until the float
// halves run out, far past what memory holds): the splits stop at the
// deepest level, and that is told once.
TEST_F(Refine, SplitsStopAtTheDeepestLevel) {
  ToldMessages told;
  refineReset();
  receiverSetMinElementSize(0.0f);
  solSurface *s = grid(0, 0, 0, 1.0f, 1, 1);
  prepare();
  for (int shot = 0; shot < 2; ++shot) {
    light *l = newPointLight(powerFor(1000.0f, 100.0f), {0.5f, 0.5f, 100.0f});
    recordOf(l)->cutNormal = {1, 0, 0};
    recordOf(l)->cutOffset = -0.3f;
    ASSERT_EQ(radShoot(l), 1);
    lightFree(l);
  }
  int deepest = 0;
  for (const Leaf &leaf : shootfix::leavesOf(s)) deepest = std::max(deepest, leaf.depth);
  EXPECT_EQ(deepest, REFINE_MAX_LEVEL);
  ASSERT_EQ(told.told.size(), 1u);
  EXPECT_EQ(told.told[0].category, MSG_WARNING);
  EXPECT_EQ(told.told[0].text, messageFormat("qvmsg", 12863, static_cast<int>(REFINE_MAX_LEVEL)));
}

// The mesh grows until it costs its budget, within a shot as well as
// between shots, by contrast splits and by size splits alike, and that is
// told once with the element count and the budget; a budget that leaves
// room changes nothing.
TEST_F(Refine, TheMeshStopsAtItsMemoryBudget) {
  // Subdivision nodes after three point lights, under a budget for `nodes`
  // nodes (0: none set, the machine's).
  auto solve = [&](double nodes, float maxSize, float contrast) {
    if (nodes > 0)
      setenv("QV_MESH_MEMORY", std::to_string(nodes * refineBytesPerElement() / 1048576.0).c_str(), 1);
    else
      unsetenv("QV_MESH_MEMORY");
    surfListReset();
    receiverSetMaxElementSize(maxSize);
    receiverSetMinElementSize(0.05f);
    receiverSetContrastThreshold(contrast);
    grid(0, 0, 0, 3.0f, 3, 3);
    prepare();
    for (const vec3 at : {vec3{1.5f, 1.5f, 1.0f}, vec3{0.2f, 0.4f, 0.5f}, vec3{2.5f, 2.0f, 2.0f}}) {
      light *l = newPointLight(powerFor(1000.0f, 1.0f), at);
      EXPECT_EQ(radShoot(l), 1);
      lightFree(l);
    }
    unsetenv("QV_MESH_MEMORY");
    return meshSubNodeCount();
  };
  struct Case {
    const char *name;
    float maxSize, contrast;
  } cases[] = {{"contrast splits", 2.0f, 0.0f}, {"size splits", 0.1f, 1.0f}};
  for (const Case &c : cases) {
    ToldMessages unbudgeted;
    const int wanted = solve(0, c.maxSize, c.contrast);
    ASSERT_GT(wanted, 1000) << c.name;
    EXPECT_TRUE(unbudgeted.told.empty()) << c.name;
    ToldMessages roomy;
    EXPECT_EQ(solve(wanted + 4.5, c.maxSize, c.contrast), wanted) << c.name;
    EXPECT_TRUE(roomy.told.empty()) << c.name;
    // A third of it: the first shot already reaches it.
    ToldMessages tight;
    const int limit = wanted / 3;
    const int held = solve(limit + 0.5, c.maxSize, c.contrast);
    EXPECT_LE(held, limit) << c.name;
    EXPECT_GT(held, limit - 4) << c.name;  // a split makes four
    // Told in the unit the setting was given in (a plain number: megabytes).
    const std::string amount = std::to_string((limit + 0.5) * refineBytesPerElement() / 1048576.0) + " MB";
    const std::string source = messageFormat("qvmsg", 28861);
    const std::string text = messageFormat("qvmsg", 27200, meshRootNodeCount() + 3 * (held / 4), amount.c_str(),
                                           source.c_str());
    ASSERT_EQ(tight.told.size(), 1u) << c.name;
    EXPECT_EQ(tight.told[0].category, MSG_WARNING) << c.name;
    EXPECT_EQ(tight.told[0].text, text) << c.name;
  }
}

TEST_F(Refine, CumulativeSubdivisionCountsTheLightAlreadyThere) {
  // One patch, unlit left of x = 0.5 and lit at about 100 right of it:
  // (100 - 0) x 100 > 62.15 x 100 splits, unless 1000 already at the
  // corners joins the reference.
  struct Case {
    int cumulative;
    float accumulated;
    bool splits;
  };
  const Case cases[] = {{0, 1000.0f, true}, {1, 0.0f, true}, {1, 1000.0f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "cumulative " << c.cumulative << ", accumulated "
                                      << c.accumulated);
    surfListReset();
    receiverSetCumulativeSubdivision(c.cumulative);
    solSurface *s = grid(0, 0, 0, 1.0f, 1, 1);
    prepare();
    for (elementVertex *v : shootfix::verticesOf(s)) colorSetGray(&v->colour, c.accumulated);
    light *l = newPointLight(powerFor(100.0f, 100.0f), {0.5f, 0.5f, 100.0f});
    recordOf(l)->cutNormal = {1, 0, 0};
    recordOf(l)->cutOffset = -0.5f;
    ASSERT_EQ(radShoot(l), 1);
    EXPECT_EQ(s->patches->root->kind == ELEMENT_INNER, c.splits);
    lightFree(l);
  }
}

TEST_F(Refine, SharpEdgeSplitsThereWithNeighboursWithinOneLevelAndNoCracks) {
  receiverSetMinElementSize(0.05f);  // split down to 0.0625
  solSurface *s = grid(0, 0, 0, 1.0f, 6, 2);
  prepare();
  light *l = newPointLight(powerFor(1000.0f, 50.0f), {3, 1, 50});
  recordOf(l)->cutNormal = {1, 0, 0};
  recordOf(l)->cutOffset = -2.3f;
  ASSERT_EQ(radShoot(l), 1);

  int straddling = 0;
  for (const Leaf &leaf : shootfix::leavesOf(s)) {
    float x0 = leafMinX(leaf), x1 = leafMaxX(leaf);
    if (x0 < 2.3f && x1 > 2.3f) {
      ++straddling;
      EXPECT_EQ(leaf.depth, 4) << "leaf across the edge at x " << x0;
    }
    if (x1 <= 1.0f || x0 >= 4.0f) {
      EXPECT_EQ(leaf.depth, 0) << "leaf away from the edge at x " << x0;
    }
  }
  EXPECT_EQ(straddling, 2 * 16);  // the edge crosses 16 leaves of 0.0625 per patch row
  EXPECT_TRUE(crackFree(s));
  // Mid-edge vertices were evaluated, not averaged: each holds the light at
  // its own position, on either side of the edge.
  int midEdge = 0;
  for (const Leaf &leaf : shootfix::leavesOf(s))
    for (elementVertex *v : leaf.element->midEdge)
      if (v) {
        ++midEdge;
        EXPECT_TRUE(meshfix::sameColor(v->colour, expectedAt(l, v->position), 1e-2f));
      }
  EXPECT_GT(midEdge, 0);
  lightFree(l);
}

TEST_F(Refine, TrianglesSplitIntoFourSharingTheirMidpoints) {
  receiverSetMaxElementSize(1.5f);  // longest edge 4 sqrt 2: 5.66 and 2.83 split, 1.41 does not
  solSurface *s = triangle(0, 0, 0, 4.0f);
  prepare();
  light *l = newPointLight(powerFor(1.0f, 100.0f), {1, 1, 100});
  ASSERT_EQ(radShoot(l), 1);
  std::vector<Leaf> leaves = shootfix::leavesOf(s);
  ASSERT_EQ(leaves.size(), 16u);
  for (const Leaf &leaf : leaves) EXPECT_EQ(leaf.depth, 2);
  EXPECT_EQ(shootfix::verticesOf(s).size(), 15u);  // (4 + 1)(4 + 2) / 2
  EXPECT_TRUE(crackFree(s));
  for (elementVertex *v : shootfix::verticesOf(s))
    EXPECT_TRUE(meshfix::sameColor(v->colour, expectedAt(l, v->position), 1e-5f));
  lightFree(l);
}

TEST_F(Refine, OlderSubdivisionReceivesTheShotByInterpolation) {
  // A first shot splits the patch to depth 2 by size; the second, with
  // splitting ruled out, evaluates only the root corners.
  receiverSetMaxElementSize(0.3f);
  solSurface *s = grid(0, 0, 0, 1.0f, 1, 1);
  prepare();
  light *first = newPointLight(powerFor(1.0f, 10.0f), {0.5f, 0.5f, 10});
  ASSERT_EQ(radShoot(first), 1);
  ASSERT_EQ(shootfix::leavesOf(s).size(), 16u);
  surfListResetEnergy(1);

  receiverSetMaxElementSize(100.0f);
  receiverSetMinElementSize(100.0f);
  light *second = newPointLight(powerFor(1.0f, 0.5f), {-0.3f, 0.2f, 0.5f});
  ASSERT_EQ(radShoot(second), 1);
  EXPECT_EQ(recordOf(second)->evaluations, 4);
  EXPECT_EQ(shootfix::leavesOf(s).size(), 16u);

  // Halving every edge and averaging gives the bilinear blend of the corners.
  elementVertex *const *c = s->patches->root->corners;
  for (elementVertex *v : shootfix::verticesOf(s)) {
    float u = v->position.x, w = v->position.y;
    color bottom, top, blend;
    colorLerp(&bottom, &c[0]->colour, &c[1]->colour, u);
    colorLerp(&top, &c[3]->colour, &c[2]->colour, u);
    colorLerp(&blend, &bottom, &top, w);
    EXPECT_TRUE(meshfix::sameColor(v->colour, blend, 1e-4f)) << "at " << u << ", " << w;
  }
  // The light changes fast here: evaluating the centre would differ.
  elementVertex *centre = s->patches->root->children[0]->corners[2];
  EXPECT_GT(std::fabs(centre->colour.r - expectedAt(second, centre->position).r), 0.01f);
  lightFree(first);
  lightFree(second);
}

namespace {
int pollCalls = 0;
int pollArgument = 0;
int countPolls(int argument) {
  ++pollCalls;
  pollArgument = argument;
  return 0;
}
}  // namespace

TEST_F(Refine, AbortCallbackIsAskedOnEvery24thElement) {
  // 1 + 4 + 16 elements per shot; the count runs on across shots (and
  // across solutions, so 24 shots ask 21 times from wherever it stood).
  pollCalls = 0;
  pollArgument = 0;
  receiverSetMaxElementSize(0.3f);
  grid(0, 0, 0, 1.0f, 1, 1);
  prepare();
  radSetAbortCallback(countPolls);
  light *l = newPointLight(1.0f, {0.5f, 0.5f, 10});
  for (int shot = 1; shot <= 24; ++shot) {
    int before = pollCalls;
    ASSERT_EQ(radShoot(l), 1);
    EXPECT_LE(pollCalls - before, 1) << "shot " << shot;
  }
  EXPECT_EQ(pollCalls, 21);  // 24 x 21 elements
  EXPECT_EQ(pollArgument, 1);
  EXPECT_EQ(radWasAborted(), 0);
  EXPECT_EQ(recordOf(l)->prepares, 24);
  EXPECT_EQ(recordOf(l)->finishes, 24);
  lightFree(l);
}

TEST_F(Refine, PoolsGoWithTheSurfaceList) {
  receiverSetMaxElementSize(0.3f);
  grid(0, 0, 0, 1.0f, 2, 2);
  prepare();
  light *l = newPointLight(1.0f, {1, 1, 10});
  ASSERT_EQ(radShoot(l), 1);
  int held = refineMemSize();
  EXPECT_GT(held, 0);
  EXPECT_GE(surfListMemSize(), held);
  // Records go back to the pool after each surface, their blocks stay.
  refineRecord *r = refineListAdd(nullptr, 1.0f, 1.0f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->active, 1);
  EXPECT_EQ(r->edges[0].kind, REFINE_EDGE_NONE);
  EXPECT_EQ(refineMemSize(), held);
  surfListEnd();
  EXPECT_LT(refineMemSize(), held);
  surfListBegin(1);
  lightFree(l);
}
