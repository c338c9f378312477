// The analysis grid: its settings, where its points fall, the values they
// carry, percentiles, staleness, the cursor and the candidate limit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysisgrid.h"
#include "attrtable.h"
#include "elemeval.h"
#include "mesh_fixtures.h"
#include "qvmessage.h"

namespace {

using meshfix::grey;
using meshfix::sameColor;
using meshfix::sameVec;

// One grid point's results, copied out while the cursor stands on it, because the grid's readers
// only answer for the current point.
struct Sample {
  vec3 position;
  double illuminance;
  double luminance;
};

// The grid is process-wide, so each test starts it afresh over an empty mesh. TearDown runs in the
// reverse order: the grid goes first, then the materials in attrs, then the mesh.
class AnalysisGridTest : public meshfix::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    analysisGridInit();
    attrTableInit(&attrs, "grid");
  }
  void TearDown() override {
    analysisGridFree();
    attrTableFree(&attrs);
    MeshTest::TearDown();
  }

  attr *material(color diffuse) {
    attr *a = attrTableAdd(&attrs, "material");
    attrSetMaterial(a, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    return a;
  }

  // A prepared surface on the plane n . p + d = 0 (n normalised here).
  static solSurface *plane(vec3 n, float d = 0.0f, attr *a = nullptr) {
    // The offset is divided by the same length as the normal, otherwise the plane would move. For
    // {-0.5, 0, 1} with d = -1 the length is about 1.118, and both the unit normal and -0.894
    // still describe z = 0.5 x + 1.
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    vec3 unit{n.x / length, n.y / length, n.z / length};
    solSurface *s = surfCreate(&unit, d / length, a, nullptr);
    return s;
  }

  // A patch whose corner colours are their positions, so that any correct
  // interpolation gives a point's own coordinates as its colour.
  static solPatch *positional(solSurface *s, std::vector<vec3> corners) {
    // With three corners the fourth entry stays null, which is how patchCreate is given a
    // triangle.
    elementVertex *v[4] = {};
    for (size_t i = 0; i < corners.size(); ++i) {
      v[i] = vertexNew(&corners[i], nullptr, nullptr);
      v[i]->colour = color{corners[i].x, corners[i].y, corners[i].z};
    }
    return patchCreate(s, v[0], v[1], v[2], v[3], 1.0f);
  }

  // An axis-aligned rectangle on z = 0, one grey all over.
  static solPatch *rect(solSurface *s, float x0, float y0, float x1, float y1, float g = 0) {
    return patchCreate(s, corner(x0, y0, 0, g), corner(x1, y0, 0, g), corner(x1, y1, 0, g),
                       corner(x0, y1, 0, g), 1.0f);
  }

  // Call this after the patches have been added, since it prepares the surface's geometry. The
  // third component of origin and spacing has no effect on a surface seen along z.
  static void useGrid(solSurface *s, vec3 origin = {0, 0, 0}, vec3 spacing = {1, 1, 1}) {
    surfPrepareGeometry(s);
    analysisGridSetSurface(s);
    analysisGridSetOrigin(&origin);
    // ASSERT here ends only this helper, not the test that called it; the test is still marked as
    // failed.
    ASSERT_EQ(analysisGridSetSpacing(&spacing), 1);
  }

  // Every point in list order, after an update.
  static std::vector<Sample> samples() {
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. The update
    // also resets the cursor, so the loop below starts at the first point.
    EXPECT_EQ(analysisGridUpdate(), 1) << messageGetLastError();
    std::vector<Sample> out;
    while (analysisGridNextPoint()) {
      Sample sample{};
      analysisGridPointPosition(&sample.position);
      sample.illuminance = analysisGridPointIlluminance();
      sample.luminance = analysisGridPointLuminance();
      out.push_back(sample);
    }
    return out;
  }

  // Goes through samples(), so asking for positions also updates the grid and leaves the cursor
  // reset.
  static std::vector<vec3> positions() {
    std::vector<vec3> out;
    for (const Sample &s : samples()) out.push_back(s.position);
    return out;
  }

  attrTable attrs;
};

// Returns an empty string on a match and a description otherwise, so that EXPECT_EQ with "" prints
// the message actually found. It compares with the text as looked up, so it suits messages that
// have no values filled in.
std::string lastErrorIs(int number) {
  std::string expected = messageTextLookup("qvmsg", number);
  std::string actual = messageGetLastError();
  return actual == expected ? "" : "'" + actual + "' is not message " + std::to_string(number);
}

TEST_F(AnalysisGridTest, SettingsStartAtTheirDefaultsAndPrecisionIsLimited) {
  vec3 origin{1, 2, 3}, spacing{0.5f, 0.5f, 0.5f};
  analysisGridSetOn(1);
  analysisGridSetOrigin(&origin);
  analysisGridSetSpacing(&spacing);
  analysisGridSetPrecision(9);
  analysisGridSetSurface(surface());
  // Each setting above differs from its default, so a setting that this call failed to reset would
  // show up below.
  analysisGridInit();  // a second call starts over

  vec3 got{};
  EXPECT_EQ(analysisGridIsOn(), 0);
  analysisGridGetOrigin(&got);
  EXPECT_TRUE(sameVec(got, vec3{0, 0, 0}));
  analysisGridGetSpacing(&got);
  EXPECT_TRUE(sameVec(got, vec3{1, 1, 1}));
  EXPECT_EQ(analysisGridGetPrecision(), 6);
  EXPECT_EQ(analysisGridGetSurface(), nullptr);
  EXPECT_EQ(analysisGridGetRegion(), nullptr);

  // Covers both limits and the values just on them: 0 and -5 become 1, 40 becomes 16, while 1 and
  // 16 pass unchanged.
  struct Case { int set, stored; } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {16, 16}, {40, 16}};
  for (const Case &c : cases) {
    analysisGridSetPrecision(c.set);
    EXPECT_EQ(analysisGridGetPrecision(), c.stored) << c.set;
  }
}

TEST_F(AnalysisGridTest, SpacingNotAboveZeroIsRefusedAndKept) {
  solSurface *s = surface();
  rect(s, 0.5f, 0.5f, 2.5f, 2.5f);
  useGrid(s);
  ASSERT_EQ(positions().size(), 4u);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The awkward values need different checks: -0.0 compares equal to 0, not a number fails every
  // ordered comparison, and infinity is above 0. The third component is refused too, although a
  // surface seen along z does not use it.
  struct Case { const char *name; vec3 spacing; } cases[] = {
      {"zero u", {0, 1, 1}},   {"negative v", {1, -1, 1}}, {"zero on the unused axis", {1, 1, 0}},
      {"minus zero", {-0.0f, 1, 1}}, {"not a number", {nan, 1, 1}}, {"infinite", {1, inf, 1}},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so that a message left by the previous one cannot satisfy the check.
    messageClearError();
    EXPECT_EQ(analysisGridSetSpacing(&c.spacing), 0) << c.name;
    EXPECT_EQ(lastErrorIs(12901), "") << c.name;
    vec3 kept{};
    analysisGridGetSpacing(&kept);
    EXPECT_TRUE(sameVec(kept, vec3{1, 1, 1})) << c.name;
    // A refusal must leave a working grid as well as the old numbers, so the same four points have
    // to come back.
    EXPECT_EQ(positions().size(), 4u) << c.name;
  }
  messageClearError();
  EXPECT_EQ(analysisGridSetSpacing(nullptr), 0);
  EXPECT_EQ(lastErrorIs(12901), "");
}

TEST_F(AnalysisGridTest, PointsLieWhereGridLinesCrossAPatch) {
  // Plane z = 0.5 x + 1, seen along z.
  auto tilted = [] {
    solSurface *s = plane({-0.5f, 0, 1}, -1);
    positional(s, {{0.5f, 0.5f, 1.25f}, {2.5f, 0.5f, 2.25f}, {2.5f, 1.5f, 2.25f},
                   {0.5f, 1.5f, 1.25f}});
    return s;
  };
  // Plane x = 3, seen along x: u is y and v is z.
  auto wall = [] {
    // Only y = 1 lies between 0.5 and 1.5, and z = 0.5 and 1 lie between 0.2 and 1.2, so two
    // points are expected. The x spacing of 7 plays no part.
    solSurface *s = plane({1, 0, 0}, -3);
    positional(s, {{3, 0.5f, 0.2f}, {3, 1.5f, 0.2f}, {3, 1.5f, 1.2f}, {3, 0.5f, 1.2f}});
    return s;
  };
  // Three unit squares fill the 2 x 2 box except for its upper right quarter. The candidate (1.5,
  // 1.5) is therefore in the box but on no patch.
  auto ell = [] {
    solSurface *s = surface();
    rect(s, 0, 1, 1, 2);
    rect(s, 1, 0, 2, 1);
    rect(s, 0, 0, 1, 1);
    return s;
  };
  // The hypotenuse is x + y = 3. From lines at 0.4, 1.4 and 2.4, the candidates (1.4, 1.4) and
  // (2.4, 0.4) add up to 2.8 and stay, while (2.4, 1.4) adds up to 3.8 and is dropped.
  auto triangle = [] {
    solSurface *s = surface();
    positional(s, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
    return s;
  };
  auto square = [](float lo, float hi) {
    return [lo, hi] {
      solSurface *s = surface();
      rect(s, lo, lo, hi, hi);
      return s;
    };
  };
  // Expected points run with the second direction fastest, then reversed. In the case with its own
  // origin, the lines are x = 0.5, 1.5 and y = 0.25, 1, 1.75, so six points start at (1.5, 1.75);
  // the 9 and the 5 are ignored.
  struct Case {
    const char *name;
    std::function<solSurface *()> make;
    vec3 origin, spacing;
    std::vector<vec3> expected;  // last candidate first
  } cases[] = {
      {"square 0.5 to 2.5", square(0.5f, 2.5f), {0, 0, 0}, {1, 1, 1},
       {{2, 2, 0}, {2, 1, 0}, {1, 2, 0}, {1, 1, 0}}},
      {"negative coordinates", square(-2.5f, -0.5f), {0, 0, 0}, {1, 1, 1},
       {{-1, -1, 0}, {-1, -2, 0}, {-2, -1, 0}, {-2, -2, 0}}},
      {"box between two lines", square(0.2f, 0.8f), {0, 0, 0}, {1, 1, 1}, {}},
      {"origin and spacing per axis", square(0, 2), {0.5f, 0.25f, 9}, {1, 0.75f, 5},
       {{1.5f, 1.75f, 0}, {1.5f, 1, 0}, {1.5f, 0.25f, 0}, {0.5f, 1.75f, 0}, {0.5f, 1, 0},
        {0.5f, 0.25f, 0}}},
      {"the notch of an L has none", ell, {0.5f, 0.5f, 0}, {1, 1, 1},
       {{1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, {0.5f, 0.5f, 0}}},
      {"a triangle keeps what is inside its hypotenuse", triangle, {0.4f, 0.4f, 0}, {1, 1, 1},
       {{2.4f, 0.4f, 0}, {1.4f, 1.4f, 0}, {1.4f, 0.4f, 0}, {0.4f, 2.4f, 0}, {0.4f, 1.4f, 0},
        {0.4f, 0.4f, 0}}},
      {"a tilted plane is reached along z", tilted, {0, 0, 0}, {1, 1, 1},
       {{2, 1, 2}, {1, 1, 1.5f}}},
      {"a wall on x = 3 uses y and z", wall, {0, 0, 0}, {7, 1, 0.5f},
       {{3, 1, 1}, {3, 1, 0.5f}}},
  };
  for (const Case &c : cases) {
    useGrid(c.make(), c.origin, c.spacing);
    std::vector<vec3> got = positions();
    // Must stop the test on a mismatch, since the loop below indexes the expected list by the
    // number of points received.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(sameVec(got[i], c.expected[i])) << c.name << ", point " << i;
  }
}

// Lines fall on x = 0, 1 and 2. The low edge of a patch counts as inside and the high edge does
// not: x = 1 gives one point, on the second rectangle, and x = 2 gives none. Counting both edges
// would double the point at 1.
TEST_F(AnalysisGridTest, AGridLineOnASharedEdgeGivesOnePoint) {
  solSurface *s = surface();
  rect(s, 0, 0, 1, 1, 1.0f);
  rect(s, 1, 0, 2, 1, 2.0f);
  useGrid(s, {0, 0.5f, 0});
  std::vector<Sample> got = samples();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(sameVec(got[0].position, vec3{1, 0.5f, 0}));
  EXPECT_NEAR(got[0].illuminance, 2.0, 1e-5);  // the patch on the far side of the edge
  EXPECT_TRUE(sameVec(got[1].position, vec3{0, 0.5f, 0}));
  EXPECT_NEAR(got[1].illuminance, 1.0, 1e-5);
}

// Expected values come from evaluating the mesh at the same place and passing the result through
// the material, so the test holds the grid to those two functions rather than to fixed numbers.
// Channels differ in every colour set on the root's corners, so a swapped channel would show.
TEST_F(AnalysisGridTest, ValuesMatchTheMeshAndTheMaterialAtEachPoint) {
  color diffuse{0.8f, 0.5f, 0.25f}, glow{1, 0.5f, 0.5f};
  attr *a = material(diffuse);
  attrSetGlow(a, &glow, 2.0f);
  vec3 up{0, 0, 1};
  solSurface *s = surfCreate(&up, 0.0f, a, nullptr);
  solPatch *p = patchCreate(s, corner(0, 0, 0), corner(4, 0, 0), corner(4, 4, 0),
                            corner(0, 4, 0), 1.0f);
  elementVertex **c = p->root->corners;
  c[0]->colour = {1, 2, 3};
  c[1]->colour = {4, 1, 0.5f};
  c[2]->colour = {2, 6, 1};
  c[3]->colour = {0.5f, 3, 2};
  split(p->root);  // a refined element whose centre is brighter than its corners say
  p->root->children[0]->corners[2]->colour = {9, 9, 9};
  useGrid(s, {0.5f, 0.5f, 0});

  std::vector<Sample> got = samples();
  // Lines at 0.5, 1.5, 2.5 and 3.5 in both directions give 16 points. As the list is reversed,
  // entry 10 is candidate 5 counted from 0, which is (1.5, 1.5).
  ASSERT_EQ(got.size(), 16u);
  for (const Sample &sample : got) {
    surfacePoint point{};
    point.surface = s;
    point.patch = p;
    // The patch is a 4 x 4 square with its first corner at the origin, so dividing by 4 turns a
    // position into patch parameters: x = 2.5 gives s = 0.625.
    point.s = sample.position.x / 4;
    point.t = sample.position.y / 4;
    color incident, reflected;
    ASSERT_EQ(elemPointColor(&point, &incident), 1);
    attrReflectedColor(a, &incident, &reflected);
    EXPECT_NEAR(sample.illuminance, colorMagnitude(&incident), 1e-5)
        << sample.position.x << ", " << sample.position.y;
    EXPECT_NEAR(sample.luminance, colorMagnitude(&reflected), 1e-5)
        << sample.position.x << ", " << sample.position.y;
  }
  // The point nearest the bright centre sees it.
  EXPECT_GT(got[10].illuminance, 4.0);
}

TEST_F(AnalysisGridTest, PatchParametersReproduceThePositionOnAnyShape) {
  // Corner colours equal to positions: the incident colour must come back
  // as the point's own coordinates whatever the patch's shape.
  struct Case {
    const char *name;
    vec3 normal;
    float offset;
    std::vector<vec3> corners;
  } cases[] = {
      {"skewed quadrilateral", {0, 0, 1}, 0, {{0, 0, 0}, {5, 1, 0}, {6, 5, 0}, {1, 4, 0}}},
      {"triangle", {0, 0, 1}, 0, {{0, 0, 0}, {6, 1, 0}, {2, 5, 0}}},
      {"tilted trapezoid", {0, -0.5f, 1}, -1, {{0, 0, 1}, {6, 0, 1}, {5, 4, 3}, {1, 4, 3}}},
  };
  for (const Case &c : cases) {
    solSurface *s = plane(c.normal, c.offset);
    positional(s, c.corners);
    useGrid(s, {0.3f, 0.3f, 0});
    std::vector<Sample> got = samples();
    // Without a minimum, a grid that produced no points would pass, because the loop below would
    // check nothing.
    EXPECT_GE(got.size(), 8u) << c.name;
    for (const Sample &sample : got) {
      const vec3 &q = sample.position;
      // With colour equal to position, the illuminance is the same weighted sum of the
      // coordinates. At (1.3, 1.3, 0) this is 0.3419 + 0.8515 = 1.1934.
      double expected = 0.263 * q.x + 0.655 * q.y + 0.082 * q.z;
      EXPECT_NEAR(sample.illuminance, expected, 1e-4) << c.name << " at " << q.x << ", " << q.y;
      EXPECT_EQ(sample.luminance, 0.0) << c.name;  // no material reflects nothing
    }
  }
}

// The corner colours are changed from 1 to 2 without telling the grid. A result of 1 shows that
// the stored values were reused, and 2 that the change under test made them stale.
TEST_F(AnalysisGridTest, ValuesAreRecomputedOnlyWhenStale) {
  solSurface *s = surface();
  solSurface *other = surface();
  rect(other, 0, 0, 1, 1);
  solPatch *p = rect(s, 0, 0, 1, 1, 1.0f);
  // Prepared here because useGrid prepares only s, while the last case makes this surface current
  // as well.
  surfPrepareGeometry(other);
  struct Case {
    const char *name;
    std::function<void()> change;
    double expected;
  } cases[] = {
      {"nothing", [] {}, 1.0},
      {"the same origin", [] { vec3 o{0.5f, 0.5f, 0}; analysisGridSetOrigin(&o); }, 1.0},
      {"the same spacing", [] { vec3 d{1, 1, 1}; analysisGridSetSpacing(&d); }, 1.0},
      {"the same surface", [s] { analysisGridSetSurface(s); }, 1.0},
      {"the switch and the precision",
       [] { analysisGridSetOn(1); analysisGridSetPrecision(3); }, 1.0},
      {"invalidated", [] { analysisGridInvalidate(); }, 2.0},
      {"another origin", [] { vec3 o{0.25f, 0.5f, 0}; analysisGridSetOrigin(&o); }, 2.0},
      {"another spacing", [] { vec3 d{2, 1, 1}; analysisGridSetSpacing(&d); }, 2.0},
      {"another surface and back",
       [s, other] { analysisGridSetSurface(other); analysisGridSetSurface(s); }, 2.0},
  };
  for (const Case &c : cases) {
    for (int i = 0; i < 4; ++i) p->root->corners[i]->colour = grey(1.0f);
    useGrid(s, {0.5f, 0.5f, 0});
    // Needed because the settings may equal those of the previous case, which would leave its
    // values of 2 in place and spoil the starting point.
    analysisGridInvalidate();
    ASSERT_EQ(samples().size(), 1u) << c.name;
    for (int i = 0; i < 4; ++i) p->root->corners[i]->colour = grey(2.0f);
    c.change();
    std::vector<Sample> got = samples();
    // The altered origin and spacing are chosen to keep exactly one line inside the unit square,
    // at x = 0.25 and x = 0.5, so only the value can differ between cases.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_NEAR(got[0].illuminance, c.expected, 1e-5) << c.name;
  }
}

TEST_F(AnalysisGridTest, TheCursorWalksTheListAndStartsOver) {
  solSurface *s = surface();
  rect(s, 0.5f, 0.5f, 2.5f, 1.5f, 1.0f);
  useGrid(s);
  ASSERT_EQ(analysisGridUpdate(), 1);
  // A recognisable value, to show that the position is left alone rather than set to zero when
  // there is no current point.
  vec3 untouched{7, 7, 7};
  analysisGridPointPosition(&untouched);  // no current point yet
  EXPECT_TRUE(sameVec(untouched, vec3{7, 7, 7}));
  EXPECT_EQ(analysisGridPointIlluminance(), 0.0);
  EXPECT_EQ(analysisGridPointLuminance(), 0.0);

  std::vector<float> first;
  // The second pass runs without an update in between: reaching the end must itself reset the
  // cursor. The points are x = 2 and then x = 1.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> xs;
    while (analysisGridNextPoint()) {
      vec3 q;
      analysisGridPointPosition(&q);
      xs.push_back(q.x);
    }
    EXPECT_EQ(analysisGridPointIlluminance(), 0.0) << "past the end";
    EXPECT_EQ(xs, (std::vector<float>{2, 1})) << "pass " << pass;
  }
  // A percentile leaves the cursor reset, and so does an update.
  ASSERT_EQ(analysisGridNextPoint(), 1);
  analysisGridIlluminancePercentile(0.5f);
  EXPECT_EQ(analysisGridPointIlluminance(), 0.0);
  ASSERT_EQ(analysisGridNextPoint(), 1);
  vec3 q;
  analysisGridPointPosition(&q);
  EXPECT_EQ(q.x, 2.0f);
  // Nothing is stale at this point, so this checks that an update resets the cursor even when it
  // has nothing to rebuild.
  analysisGridUpdate();
  EXPECT_EQ(analysisGridPointIlluminance(), 0.0);
}

TEST_F(AnalysisGridTest, PercentilesInterpolateTheSortedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected numbers fit an ascending sort read at index (1 - fraction) * n. Four values at
  // 0.6 give 1.6, so 2 + 0.6 * (3 - 2) = 2.6. For a single value the index 0.5 has no upper
  // neighbour, and 7 itself is returned. At fraction 0 the 1 is added after reflection: 4 * 0.5 +
  // 1 = 3.
  struct Case {
    std::vector<float> values;  // one point per value, in this order
    float fraction;
    float illuminance, luminance;  // the material reflects half
  } cases[] = {
      {{1, 2, 3, 4}, 0.5f, 3.0f, 1.5f},
      {{4, 1, 3, 2}, 0.5f, 3.0f, 1.5f},
      {{1, 2, 3}, 0.5f, 2.5f, 1.25f},
      {{1, 2, 3, 4}, 0.25f, 4.0f, 2.0f},   // k + 1 = n: the largest
      {{1, 2, 3, 4}, 0.0f, 5.0f, 3.0f},    // none exceed it: largest plus 1
      {{1, 2, 3, 4}, -0.5f, 5.0f, 3.0f},   // limited to 0
      {{1, 2, 3, 4}, nan, 5.0f, 3.0f},
      {{1, 2, 3, 4}, 1.0f, 1.0f, 0.5f},    // all exceed it: the smallest
      {{1, 2, 3, 4}, 1.5f, 1.0f, 0.5f},    // limited to 1
      {{1, 2, 3, 4}, 0.6f, 2.6f, 1.3f},
      {{7}, 0.5f, 7.0f, 3.5f},
  };
  for (const Case &c : cases) {
    solSurface *s = plane({0, 0, 1}, 0, material(grey(0.5f)));
    // Unit squares side by side with grid lines through their centres give each value exactly one
    // point.
    for (size_t i = 0; i < c.values.size(); ++i)
      rect(s, float(i), 0, float(i) + 1, 1, c.values[i]);
    useGrid(s, {0.5f, 0.5f, 0});
    std::string name = std::to_string(c.values.size()) + " values at " + std::to_string(c.fraction);
    // No update is called first, since each percentile brings the grid up to date itself.
    EXPECT_NEAR(analysisGridIlluminancePercentile(c.fraction), c.illuminance, 1e-5) << name;
    EXPECT_NEAR(analysisGridLuminancePercentile(c.fraction), c.luminance, 1e-5) << name;
  }
}

TEST_F(AnalysisGridTest, WithoutPointsEveryPercentileIsZero) {
  // Fraction 0 matters here: with points it gives the largest value plus 1, but without points it
  // must still give 0, not 1.
  for (float fraction : {0.0f, 0.5f, 1.0f}) {
    EXPECT_EQ(analysisGridIlluminancePercentile(fraction), 0.0f) << "no surface";
    EXPECT_EQ(analysisGridLuminancePercentile(fraction), 0.0f) << "no surface";
  }
  solSurface *s = surface();
  rect(s, 0.2f, 0.2f, 0.8f, 0.8f, 3.0f);
  useGrid(s);
  EXPECT_EQ(analysisGridIlluminancePercentile(0.5f), 0.0f) << "no grid line crosses it";
}

// The limit applies to grid lines across the surface's box, whether or not a candidate lands on a
// patch. Exactly 1,000,000 is accepted, and the next size up, 1001 x 1001 = 1,002,001, is refused.
TEST_F(AnalysisGridTest, GridsBeyondTheCandidateLimitAreRefused) {
  // Two small triangles at opposite corners span the box; the lines that
  // cross it are the candidates, though only two points come out.
  auto corners = [](float far) {
    return [far] {
      solSurface *s = surface();
      positional(s, {{-0.5f, -0.5f, 0}, {1, -0.5f, 0}, {-0.5f, 1, 0}});
      positional(s, {{far, far, 0}, {far - 1.4f, far, 0}, {far, far - 1.4f, 0}});
      return s;
    };
  };
  auto hundredMetres = [] {
    solSurface *s = surface();
    rect(s, 0, 0, 100, 100);
    return s;
  };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *name;
    std::function<solSurface *()> make;
    vec3 origin, spacing;
    bool accepted;
  } cases[] = {
      {"1000 x 1000 lines", corners(999.4f), {0, 0, 0}, {1, 1, 1}, true},
      {"1001 x 1001 lines", corners(1000.4f), {0, 0, 0}, {1, 1, 1}, false},
      {"100 m at 1 mm", hundredMetres, {0, 0, 0}, {0.001f, 0.001f, 0.001f}, false},
      {"an infinite origin", hundredMetres, {inf, 0, 0}, {1, 1, 1}, false},
  };
  // The case of 100 m at 1 mm has about 10^10 candidates, more than a 32-bit count can hold. The
  // infinite origin passes through a setter that reports nothing, so the update has to refuse it.
  for (const Case &c : cases) {
    solSurface *s = c.make();
    useGrid(s, c.origin, c.spacing);
    messageClearError();
    EXPECT_EQ(analysisGridUpdate(), c.accepted ? 1 : 0) << c.name;
    if (c.accepted) {
      EXPECT_EQ(positions().size(), 2u) << c.name;
      continue;
    }
    EXPECT_NE(std::string(messageGetLastError()).find("more than 1000000"), std::string::npos)
        << c.name << ": " << messageGetLastError();
    EXPECT_EQ(analysisGridNextPoint(), 0) << c.name;
    EXPECT_EQ(analysisGridIlluminancePercentile(0.5f), 0.0f) << c.name;
    // A coarser grid on the same surface is built again.
    vec3 origin{0, 0, 0}, coarse{10, 10, 10};
    // A refusal must not stick. The origin is put back as well, because in the infinite case a
    // coarser spacing alone would not help.
    analysisGridSetOrigin(&origin);
    analysisGridSetSpacing(&coarse);
    EXPECT_FALSE(positions().empty()) << c.name;
  }
}

TEST_F(AnalysisGridTest, TheRegionIsCopiedAndBringsItsSurface) {
  solSurface *s = surface();
  rect(s, 0.5f, 0.5f, 2.5f, 2.5f);
  // Done by hand because this test does not call useGrid; the surface arrives with the region, and
  // the default origin and spacing give the four points.
  surfPrepareGeometry(s);
  analysisGridRegion region{{1, 2, 3, 4, 5, 6, 7}, s};
  analysisGridSetRegion(&region);
  // Changing the caller's region after the call would expose a grid that had kept the pointer
  // instead of a copy.
  region.words[0] = 99;
  region.surface = nullptr;

  const analysisGridRegion *kept = analysisGridGetRegion();
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, &region);
  EXPECT_EQ(kept->words[0], 1u);
  EXPECT_EQ(kept->words[6], 7u);
  EXPECT_EQ(kept->surface, s);
  EXPECT_EQ(analysisGridGetSurface(), s);
  EXPECT_EQ(positions().size(), 4u);

  // Dropping the region drops the points on its surface too.
  analysisGridSetRegion(nullptr);
  EXPECT_EQ(analysisGridGetRegion(), nullptr);
  EXPECT_EQ(analysisGridGetSurface(), nullptr);
  EXPECT_TRUE(positions().empty());
}

TEST_F(AnalysisGridTest, RebuildsReuseThePoolAndFreeReleasesIt) {
  solSurface *s = surface();
  rect(s, 0, 0, 20, 10);
  useGrid(s, {0.5f, 0.5f, 0});
  ASSERT_EQ(positions().size(), 200u);
  int held = analysisGridMemSize();
  vec3 shifted{0.25f, 0.5f, 0};
  // The origins 0.25, 0.375 and 0.5 each differ from the one before, so each pass really rebuilds,
  // yet all of them keep 20 x 10 points. The pool size may then not grow.
  for (int i = 0; i < 3; ++i) {
    analysisGridSetOrigin(&shifted);
    shifted.x += 0.125f;
    ASSERT_EQ(positions().size(), 200u);
    EXPECT_EQ(analysisGridMemSize(), held) << "rebuild " << i;
  }
  analysisGridFree();
  EXPECT_LT(analysisGridMemSize(), held);
  // Freeing must also leave the points stale, or this update would find nothing to rebuild and
  // return an empty list.
  EXPECT_EQ(positions().size(), 200u) << "settings outlive the points";
}

}  // namespace
