// Emitter patches: set-up, clipping, splitting, the two form factors
// against closed forms and a numeric integral, the sample grids seen through
// small blockers, and the reuse of settled visibility runs.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "attrtable.h"
#include "emitter.h"
#include "emitter_fixtures.h"
#include "geomvec.h"
#include "qvnewprocess.h"
#include "shadowray.h"

namespace {

using emitfix::Square;
using emitfix::squareFacingDown;
using meshfix::sameVec;

emitterPatch patchOf(const Square &s, float area = -1.0f) {
  vec3 down{0, 0, -1};
  emitterPatch p;
  emitterPatchInit(&p, 4, s.p, &down, 7, area);
  return p;
}

// (1/pi) x the integral of cos_e cos_r / r^2 over a parallelogram
// p0 + u (p1 - p0) + v (p3 - p0), by the midpoint rule; both cosines are
// cut at 0, so a part behind the receiver plane adds nothing.
double numericFormFactor(const Square &s, vec3 point, vec3 normal, vec3 emitterNormal,
                         int steps = 400) {
  const vec3 &o = s.p[0];
  const vec3 u{s.p[1].x - o.x, s.p[1].y - o.y, s.p[1].z - o.z};
  const vec3 v{s.p[3].x - o.x, s.p[3].y - o.y, s.p[3].z - o.z};
  const vec3 cr{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double dA = std::sqrt(double(cr.x) * cr.x + double(cr.y) * cr.y + double(cr.z) * cr.z) /
                    (double(steps) * steps);
  double sum = 0;
  for (int i = 0; i < steps; ++i)
    for (int j = 0; j < steps; ++j) {
      const double a = (i + 0.5) / steps, b = (j + 0.5) / steps;
      const double rx = o.x + a * u.x + b * v.x - point.x, ry = o.y + a * u.y + b * v.y - point.y,
                   rz = o.z + a * u.z + b * v.z - point.z;
      const double r2 = rx * rx + ry * ry + rz * rz, r = std::sqrt(r2);
      const double cosR = (rx * normal.x + ry * normal.y + rz * normal.z) / r;
      const double cosE = -(rx * emitterNormal.x + ry * emitterNormal.y + rz * emitterNormal.z) / r;
      if (cosR > 0 && cosE > 0) sum += cosR * cosE / r2 * dA;
    }
  return sum / emitfix::kPi;
}

class Emitter : public EmitterTest {};

// ---- Set-up, polygons, settings ----

TEST_F(Emitter, SetUpGivesCentreAreaAndTheOffsetInForce) {
  struct Case {
    const char *name;
    float minElementSize;  // the emitter offset follows it, up to 0.01
    float givenArea;
    float area;
    float offset;
  } cases[] = {
      {"area computed, no offset", 0.0f, -1.0f, 1.0f, 0.0f},
      {"area given", 0.004f, 2.5f, 2.5f, 0.004f},
      {"a zero area becomes 1e-6", 0.01f, 0.0f, 1e-6f, 0.01f},
      {"the offset is at most 0.01", 0.2f, -1.0f, 1.0f, 0.01f},
  };
  for (const Case &c : cases) {
    receiverSetMinElementSize(c.minElementSize);
    emitterUpdateOffset();
    emitterPatch p = patchOf(squareFacingDown(1, 1, 2, 3), c.givenArea);
    EXPECT_EQ(p.parent, nullptr) << c.name;
    EXPECT_EQ(p.owner, 7u) << c.name;
    EXPECT_EQ(p.whole, 1) << c.name;
    EXPECT_EQ(p.hasPlane, 0) << c.name;
    EXPECT_TRUE(sameVec(p.centre, {2, 3, 1})) << c.name;
    EXPECT_FLOAT_EQ(p.area, c.area) << c.name;
    EXPECT_TRUE(sameVec(p.offset, {0, 0, -c.offset}, 1e-7f)) << c.name;
  }
}

TEST_F(Emitter, PolygonAreaAndCentroid) {
  const vec3 up{0, 0, 1}, tilted{0, 0.6f, 0.8f};
  struct Case {
    const char *name;
    std::vector<vec3> points;
    vec3 normal;
    float area;
    vec3 centroid;
  } cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}, up, 0.0f, {0.5f, 0, 0}},
      {"right triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, up, 1.0f, {2.0f / 3, 1.0f / 3, 0}},
      {"square wound either way", {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, up, 4.0f, {1, 1, 0}},
      {"seen along a tilted normal", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, tilted, 3.2f,
       {1, 1, 0}},
      {"pentagon", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, up, 3.0f,
       {1, 0.8f, 0}},
  };
  for (const Case &c : cases) {
    const int n = static_cast<int>(c.points.size());
    EXPECT_FLOAT_EQ(pointsPolygonArea(n, c.points.data(), &c.normal), c.area) << c.name;
    vec3 centre;
    pointsCentroid(n, c.points.data(), &centre);
    EXPECT_TRUE(sameVec(centre, c.centroid)) << c.name;
  }
}

TEST_F(Emitter, SettingsAreClampedAsStored) {
  qvInNewProcess([] {
    EXPECT_EQ(emitterGetGridSize(), 3);
    EXPECT_EQ(emitterGetReuseRun(), EMITTER_REUSE_OFF);
  });
  emitterSetGridSize(0);
  EXPECT_EQ(emitterGetGridSize(), 1);
  emitterSetGridSize(5);
  EXPECT_EQ(emitterGetGridSize(), 5);
  emitterSetReuseRun(-3);
  EXPECT_EQ(emitterGetReuseRun(), 0);
}

// ---- Clipping ----

TEST_F(Emitter, ClippingAgainstTheReceiverPlane) {
  const float r2 = std::sqrt(0.5f);
  struct Case {
    const char *name;
    vec4 plane;
    int whole;
    int count;
    float area;
    vec3 centre;
  } cases[] = {
      {"corners on the plane count as whole", {0, 0, 1, -1}, 1, 0, 1.0f, {0, 0, 1}},
      {"wholly in front", {0, 0, 1, 0}, 1, 0, 1.0f, {0, 0, 1}},
      {"wholly behind: nothing left", {0, 0, 1, -2}, 0, 0, 0.0f, {0, 0, 1}},
      {"cut in half", {1, 0, 0, 0}, 0, 4, 0.5f, {0.25f, 0, 1}},
      {"one corner kept", {r2, r2, 0, -0.5f * r2}, 0, 3, 0.125f, {1.0f / 3, 1.0f / 3, 1}},
      {"one corner cut off", {r2, r2, 0, 0.5f * r2}, 0, 5, 0.875f, {0, 0, 1}},
  };
  for (const Case &c : cases) {
    emitterPatch p = patchOf(squareFacingDown(1));
    emitterPatchClip(&p, &c.plane);
    EXPECT_EQ(p.whole, c.whole) << c.name;
    EXPECT_NEAR(emitterPatchArea(&p), c.area, 1e-6) << c.name;
    EXPECT_TRUE(sameVec(*emitterPatchCentre(&p), c.centre)) << c.name;
    if (c.whole) continue;
    EXPECT_EQ(p.clippedCount, c.count) << c.name;
    for (int i = 0; i < p.clippedCount; ++i)
      EXPECT_GE(c.plane.x * p.clipped[i].x + c.plane.y * p.clipped[i].y +
                    c.plane.z * p.clipped[i].z + c.plane.w,
                -1e-6f)
          << c.name << " point " << i;
  }
}

TEST_F(Emitter, ClippingRemembersItsPlaneAndCanBeSwitchedOff) {
  const vec4 half{1, 0, 0, 0}, behind{0, 0, 1, -2};
  emitterPatch p = patchOf(squareFacingDown(1));
  emitterPatchClip(&p, &half);
  ASSERT_EQ(p.clippedCount, 4);
  // The same plane again leaves the clipped polygon alone.
  p.clippedCount = 0;
  emitterPatchClip(&p, &half);
  EXPECT_EQ(p.clippedCount, 0);
  // No plane: whole again.
  emitterPatchClip(&p, nullptr);
  EXPECT_EQ(p.whole, 1);
  EXPECT_EQ(p.hasPlane, 0);

  emitterPatchEnableClipping(0);
  emitterPatch q = patchOf(squareFacingDown(1));
  emitterPatchClip(&q, &behind);
  EXPECT_EQ(q.whole, 1);
  EXPECT_EQ(q.hasPlane, 1);
  EXPECT_FLOAT_EQ(emitterPatchArea(&q), 1.0f);
  emitterPatchEnableClipping(1);
}

// ---- Splitting ----

TEST_F(Emitter, SplittingIntoFour) {
  const vec3 down{0, 0, -1};
  const vec3 tri[3] = {{0, 0, 1}, {0, 2, 1}, {2, 0, 1}};
  emitterPatch t, kids[4];
  emitterPatch *const children[4] = {&kids[0], &kids[1], &kids[2], &kids[3]};
  emitterPatchInit(&t, 3, tri, &down, 5, 8.0f);  // area given on purpose
  emitterPatchSplit(&t, children);
  const vec3 middle[3] = {{0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kids[i].parent, &t) << i;
    EXPECT_EQ(kids[i].cornerCount, 3) << i;
    EXPECT_EQ(kids[i].owner, 5u) << i;
    EXPECT_FLOAT_EQ(kids[i].area, 2.0f) << i;  // a quarter of the given area
    EXPECT_TRUE(sameVec(kids[i].normal, down)) << i;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sameVec(kids[i].corners[0], tri[i])) << i;
    EXPECT_TRUE(sameVec(kids[3].corners[i], middle[i])) << i;
  }

  emitterPatch q = patchOf(squareFacingDown(1, 2));
  emitterPatchSplit(&q, children);
  float total = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kids[i].cornerCount, 4) << i;
    EXPECT_TRUE(sameVec(kids[i].corners[0], q.corners[i])) << i;
    EXPECT_TRUE(sameVec(kids[i].corners[2], q.centre)) << i;
    EXPECT_FLOAT_EQ(kids[i].area, 1.0f) << i;  // computed
    total += kids[i].area;
  }
  EXPECT_FLOAT_EQ(total, q.area);
}

// ---- Form factors ----

TEST_F(Emitter, FormFactorsOfAUnitSquareOneMetreAbove) {
  emitterPatch p = patchOf(squareFacingDown(1));
  const vec3 below{0, 0, 0}, up{0, 0, 1};
  // Four corner rectangles of 0.5 x 0.5 at 1 m: 0.2394.
  const double exact = 4 * emitfix::cornerFormFactor(0.5, 0.5, 1);
  EXPECT_NEAR(exact, 0.2394, 1e-4);
  EXPECT_NEAR(emitterPatchFormFactorExact(&p, &below, &up), exact, 1e-5);
  // The disc of the same area: 1 / (pi + 1).
  EXPECT_NEAR(emitterPatchFormFactor(&p, &below, &up), 0.2415, 1e-4);
}

TEST_F(Emitter, ExactFormFactorAgainstClosedFormsAndANumericIntegral) {
  const Square square = squareFacingDown(1);
  const vec3 up{0, 0, 1}, down{0, 0, -1};
  // Its plane crosses the square at x = -0.29.
  const vec3 side = vec3{0.96f, 0, 0.28f};
  struct Case {
    const char *name;
    vec3 point, normal;
    double expected;
  } cases[] = {
      {"under a corner", {0.5f, 0.5f, 0}, up, emitfix::cornerFormFactor(1, 1, 1)},
      {"beside the square", {1, 0, 0}, up, emitfix::rectFormFactor(-1.5, -0.5, -0.5, 0.5, 1)},
      {"two metres below", {0, 0, -1}, up, emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 2)},
      {"tilted receiver", {0, 0, 0}, side, numericFormFactor(square, {0, 0, 0}, side, down)},
      {"receiver facing away", {0, 0, 0}, down, 0.0},
  };
  for (const Case &c : cases) {
    emitterPatch p = patchOf(square);
    // Clipped against the receiver's own plane, as the lights do: a tilted
    // receiver then sees only the part in front.
    const vec4 plane{c.normal.x, c.normal.y, c.normal.z,
                     -(c.normal.x * c.point.x + c.normal.y * c.point.y + c.normal.z * c.point.z)};
    emitterPatchClip(&p, &plane);
    EXPECT_NEAR(emitterPatchFormFactorExact(&p, &c.point, &c.normal), c.expected, 2e-4) << c.name;
  }
}

TEST_F(Emitter, BothFormFactorsVanishBehindEitherPlane) {
  const vec3 point{0, 0, 0}, up{0, 0, 1};
  struct Case {
    const char *name;
    Square square;
    bool reversed;  // faces up, away from the point
  } cases[] = {
      {"emitter below the receiver plane", squareFacingDown(-1), false},
      {"emitter facing away", squareFacingDown(1), true},
  };
  for (const Case &c : cases) {
    Square s = c.square;
    if (c.reversed) std::swap(s.p[1], s.p[3]);
    vec3 normal{0, 0, c.reversed ? 1.0f : -1.0f};
    emitterPatch p;
    emitterPatchInit(&p, 4, s.p, &normal, 0, -1.0f);
    const vec4 plane{0, 0, 1, 0};
    emitterPatchClip(&p, &plane);
    if (!c.reversed) {
      EXPECT_EQ(p.whole, 0) << c.name;
      EXPECT_EQ(emitterPatchArea(&p), 0.0f) << c.name;
    }
    EXPECT_EQ(emitterPatchFormFactor(&p, &point, &up), 0.0f) << c.name;
    EXPECT_EQ(emitterPatchFormFactorExact(&p, &point, &up), 0.0f) << c.name;
  }
}

TEST_F(Emitter, TheOffsetMovesTheReceiverPointAwayFromTheEmitter) {
  receiverSetMinElementSize(0.01f);
  emitterUpdateOffset();
  emitterPatch p = patchOf(squareFacingDown(1));
  const vec3 below{0, 0, 0}, up{0, 0, 1};
  EXPECT_NEAR(emitterPatchFormFactor(&p, &below, &up), 1 / (emitfix::kPi * 1.01 * 1.01 + 1), 1e-5);
  EXPECT_NEAR(emitterPatchFormFactorExact(&p, &below, &up),
              emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 1.01), 1e-5);
}

// ---- Sampling ----

// A floor facing up at z = 0 and a 0.1 x 0.1 blocker at z = 0.5 over the
// origin: from the origin it hides exactly the sample over (0, 0, 1).
class Sampling : public EmitterTest {
 protected:
  void SetUp() override {
    EmitterTest::SetUp();
    floor = floorAt(0);
    blocker(0.5f, 0.1f);
  }
  float sample(const emitterPatch &p, color *colour, solSurface *receiver = nullptr) {
    return emitterSampleVisibility(&p, &origin, nullptr, receiver ? receiver : floor, nullptr, 0,
                                   colour);
  }
  // Glass passing `transmittance` of each colour, `specular` of it straight through.
  static attr glassOf(float transmittance, float specular) {
    attr glass{};
    glass.flags = ATTR_TRANSMITS;
    glass.transmittance = color{transmittance, transmittance, transmittance};
    glass.specularTransmittance = specular;
    glass.refractionIndex = 1.0f;
    return glass;
  }
  // A pane of the glass facing down at height 0.5, 0.4 on a side, over x = 1.5.
  static solSurface *paneOf(attr *glass, uint16_t flags = 0) {
    Square corners = squareFacingDown(0.5f, 0.4f, 1.5f);
    return meshfix::listedPolygon({corners.p[0], corners.p[1], corners.p[2], corners.p[3]}, glass, flags);
  }
  solSurface *floor = nullptr;
  const vec3 origin{0, 0, 0};
};

TEST_F(Sampling, GridsTakeTheirNumberOfSamples) {
  prepareScene();
  const vec3 down{0, 0, -1};
  // Triangle samples sit at p0 + s (p1 - p0) + t (p2 - p0); (1/6, 1/6) is over the origin.
  const vec3 tri[3] = {{-1.0f / 6, -1.0f / 6, 1}, {-1.0f / 6, 5.0f / 6, 1}, {5.0f / 6, -1.0f / 6, 1}};
  const vec3 segment[2] = {{-0.5f, 0, 1}, {0.5f, 0, 1}};
  const Square centred = squareFacingDown(1), aside = squareFacingDown(1, 1, 0.3f);
  struct Case {
    const char *name;
    int grid;
    int count;
    const vec3 *corners;
    float visible;
  } cases[] = {
      {"n = 1: the centre ray decides", 1, 4, centred.p, 0.0f},
      {"n = 1, centre beside the blocker", 1, 4, aside.p, 1.0f},
      {"n = 3 quadrilateral: 9 samples", 3, 4, centred.p, 8.0f / 9},
      {"n = 3 triangle: 6 samples", 3, 3, tri, 5.0f / 6},
      {"n = 3 segment: 3 samples", 3, 2, segment, 2.0f / 3},
      {"n = 2 quadrilateral misses the blocker", 2, 4, centred.p, 1.0f},
  };
  for (const Case &c : cases) {
    emitterSetGridSize(c.grid);
    emitterPatch p;
    emitterPatchInit(&p, c.count, c.corners, &down, 0, -1.0f);
    color colour;
    EXPECT_NEAR(sample(p, &colour), c.visible, 1e-6) << c.name;
    EXPECT_NEAR(colour.g, c.visible, 1e-6) << c.name;
  }
}

TEST_F(Sampling, ClippedPolygonsOfUpToFourPointsAreSampledInPlaceOfTheCorners) {
  // Receivers through the origin whose planes cut the emitter: the wall
  // x = 0 keeps half (four points), the tilted plane cuts one corner off
  // (five points: the corners are sampled, the one sample behind dropped).
  solSurface *wall = meshfix::listedPolygon({{0, -0.1f, -0.1f}, {0, 0.1f, -0.1f},
                                             {0, 0.1f, 0.1f}, {0, -0.1f, 0.1f}});
  vec3 n{1, 1, 0.5f};
  geomVec3Normalize(&n);
  // Two directions in the tilted plane, for a small square of it around the origin.
  const vec3 a{0.1f, -0.1f, 0}, b{-0.05f, -0.05f, 0.2f};
  solSurface *tilted = meshfix::listedPolygon(
      {{-a.x - b.x, -a.y - b.y, -a.z - b.z}, {-a.x + b.x, -a.y + b.y, -a.z + b.z},
       {a.x + b.x, a.y + b.y, a.z + b.z}, {a.x - b.x, a.y - b.y, a.z - b.z}});
  prepareScene();
  ASSERT_TRUE(sameVec(tilted->normal, n, 1e-5f));
  struct Case {
    const char *name;
    solSurface *receiver;
    int clippedCount;
    float visible;
  } cases[] = {
      // Over x in 0..0.5 the sample at x = 1/12 is hidden: 8 of 9.
      {"half kept: the clipped quadrilateral", wall, 4, 8.0f / 9},
      // Over the full corners one of 9 lies behind, the centre is hidden: 7 of 8.
      {"corner cut off: the corners", tilted, 5, 7.0f / 8},
  };
  for (const Case &c : cases) {
    emitterPatch p = patchOf(squareFacingDown(1));
    const vec4 plane{c.receiver->normal.x, c.receiver->normal.y, c.receiver->normal.z,
                     c.receiver->offset};
    emitterPatchClip(&p, &plane);
    ASSERT_EQ(p.clippedCount, c.clippedCount) << c.name;
    color colour;
    EXPECT_NEAR(sample(p, &colour, c.receiver), c.visible, 1e-6) << c.name;
  }
}

TEST_F(Sampling, NoUsableSampleFallsBackToTheCentreRay) {
  prepareScene();
  // Wholly behind the floor: no sample is in front, and the centre ray
  // (toward the clipped centre, which is the centre) passes beside the blocker.
  Square s = squareFacingDown(-1, 1, 3);
  std::swap(s.p[1], s.p[3]);
  vec3 up{0, 0, 1};
  emitterPatch p;
  emitterPatchInit(&p, 4, s.p, &up, 0, -1.0f);
  const vec4 plane{0, 0, 1, 0};
  emitterPatchClip(&p, &plane);
  ASSERT_EQ(p.clippedCount, 0);
  color colour;
  EXPECT_EQ(sample(p, &colour), 1.0f);
  EXPECT_EQ(colour.r, 1.0f);
}

TEST_F(Sampling, SeeThroughWindowsAndVisibilityModes) {
  attr glass = glassOf(0.8f, 0.8f);
  // A pane of glass marked as a window, over the emitter at x = 3.
  paneOf(&glass, SURF_WINDOW);
  prepareScene();
  emitterSetGridSize(1);
  const emitterPatch beyondGlass = patchOf(squareFacingDown(1, 1, 3));
  const emitterPatch overBlocker = patchOf(squareFacingDown(1));
  light *shooter = nullptr;  // a shooting patch: not a light source
  shooterPair pair;
  shooterPairSet(&pair, shooter, floor);
  struct Case {
    const char *name;
    const emitterPatch &patch;
    int mode;
    int windowTest;
    float visible;
    float colour;
  } cases[] = {
      {"glass filters", beyondGlass, 0, 0, 1.0f, 0.8f},
      {"a window stops the ray when asked", beyondGlass, 0, 1, 0.0f, 0.0f},
      {"mode 1: a shooting patch is not occluded", overBlocker, 1, 0, 1.0f, 1.0f},
      {"mode 2: no shadow rays", overBlocker, 2, 0, 1.0f, 1.0f},
      {"mode 0: blocked", overBlocker, 0, 0, 0.0f, 0.0f},
  };
  for (const Case &c : cases) {
    solSetVisibilityMode(c.mode);
    color colour;
    EXPECT_NEAR(emitterSampleVisibility(&c.patch, &origin, nullptr, floor, &pair, c.windowTest,
                                        &colour),
                c.visible, 1e-6)
        << c.name;
    EXPECT_NEAR(colour.b, c.colour, 1e-6) << c.name;
  }
  solSetVisibilityMode(0);
}

// A patch seen whole through glass never settles a run: a settled run is
// taken as white, and the glass would be forgotten.
TEST_F(Sampling, ResultsSeenThroughGlassSettleNoRun) {
  attr glass = glassOf(0.3f, 0.5f);
  paneOf(&glass);
  prepareScene();
  const emitterPatch beyondGlass = patchOf(squareFacingDown(1, 1, 3));
  emitterSetReuseRun(2);
  emitterVisibilityState state;
  emitterVisibilityStateInit(&state);
  for (int i = 0; i < 5; ++i) {
    color colour;
    EXPECT_EQ(emitterVisibility(&beyondGlass, &origin, nullptr, floor, nullptr, 0, &colour, &state), 0.5f)
        << "query " << i;
    EXPECT_NEAR(colour.g, 0.3f, 1e-6) << "query " << i;
  }
  emitterSetReuseRun(EMITTER_REUSE_OFF);
}

// ---- Reuse ----

// A blocker over x < -2 at z = 0.5: from (0, 0, 0) the unit emitter at z = 1
// is fully visible, from (-5, 0, 0) fully hidden, from (-4.1, 0, 0) a third visible.
class Reuse : public EmitterTest {
 protected:
  void SetUp() override {
    EmitterTest::SetUp();
    floor = floorAt(0, 20);
    meshfix::listedPolygon({{-10, -10, 0.5f}, {-10, 10, 0.5f}, {-2, 10, 0.5f}, {-2, -10, 0.5f}});
    prepareScene();
  }
  solSurface *floor = nullptr;
};

TEST_F(Reuse, RunsOfEqualFullResultsSettleTheRest) {
  const vec3 visible{0, 0, 0}, hidden{-5, 0, 0}, partial{-4.1f, 0, 0};
  const emitterPatch patch = patchOf(squareFacingDown(1));
  struct Step {
    vec3 point;
    float result;
    float colour;
  };
  struct Case {
    const char *name;
    int run;
    std::vector<Step> steps;
  } cases[] = {
      {"third visible result settles; later queries cast no ray",
       2,
       {{visible, 0.5f, 1}, {visible, 0.5f, 1}, {visible, 1, 1}, {hidden, 1, 1}}},
      {"third hidden result settles",
       2,
       {{hidden, 0.5f, 0}, {hidden, 0.5f, 0}, {hidden, 0, 0}, {visible, 0, 0}}},
      {"a partial result starts the run again",
       2,
       {{visible, 0.5f, 1}, {visible, 0.5f, 1}, {partial, 0.5f, 1.0f / 3}, {visible, 0.5f, 1},
        {visible, 0.5f, 1}, {visible, 1, 1}}},
      {"a change of side starts the run again",
       2,
       {{visible, 0.5f, 1}, {hidden, 0.5f, 0}, {hidden, 0.5f, 0}, {hidden, 0, 0}}},
      {"run 1: the second equal result settles", 1, {{hidden, 0.5f, 0}, {hidden, 0, 0}}},
      {"run 0: no ray at all", 0, {{hidden, 1, 1}}},
      {"reuse off: every query is its own rays' result",
       EMITTER_REUSE_OFF,
       {{visible, 1, 1}, {visible, 1, 1}, {visible, 1, 1}, {hidden, 0, 0},
        {partial, 1.0f / 3, 1.0f / 3}, {visible, 1, 1}}},
  };
  for (const Case &c : cases) {
    emitterSetReuseRun(c.run);
    emitterVisibilityState state;
    emitterVisibilityStateInit(&state);
    EXPECT_EQ(state.state, EMITTER_PARTIAL);
    EXPECT_EQ(state.run, 0);
    int i = 0;
    for (const Step &s : c.steps) {
      color colour;
      EXPECT_NEAR(
          emitterVisibility(&patch, &s.point, nullptr, floor, nullptr, 0, &colour, &state),
          s.result, 1e-6)
          << c.name << " step " << i;
      EXPECT_NEAR(colour.r, s.colour, 1e-6) << c.name << " step " << i;
      ++i;
    }
  }
}

}  // namespace
