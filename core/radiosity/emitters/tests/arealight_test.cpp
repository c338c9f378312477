// AreaLight: set-up and sides, the operation table, irradiance against the
// closed forms of a uniform square, shadows, the subdivision stops, and the
// binary record in every version.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arealight.h"
#include "byteorder.h"
#include "emitter_fixtures.h"
#include "geomvec.h"
#include "lidframe.h"
#include "lidrecord.h"
#include "light_fixtures.h"
#include "solapi.h"

namespace {

using emitfix::Bytes;
using emitfix::OwnedLid;
using emitfix::Square;
using emitfix::squareFacingDown;
using meshfix::sameColor;
using meshfix::sameVec;

const color kWhite{1, 1, 1};

class AreaLight : public EmitterTest {
 protected:
  // A light over the corners (p3 null for a triangle); fails the test when none is made.
  static light *makeLight(const Square &s, const lid *distribution, bool triangle = false,
                          color filter = kWhite, color colour = kWhite,
                          const lidFrame *frame = nullptr) {
    areaLight *a = areaLightSetup(&s.p[0], &s.p[1], &s.p[2], triangle ? nullptr : &s.p[3], &filter,
                                  &colour, distribution, frame);
    EXPECT_NE(a, nullptr);
    light *l = a ? areaLightCreate(a) : nullptr;
    EXPECT_NE(l, nullptr);
    return l;
  }

  static areaLight *recordOf(const light *l) { return static_cast<areaLight *>(l->record); }
};

// ---- Set-up ----

TEST_F(AreaLight, SetUpShapesSidesAndColours) {
  OwnedLid diffuse, isotropic, spot, gonio;
  lidMakeDiffuse(&diffuse.l, 1000);
  lidMakeIsotropic(&isotropic.l, 1000);
  lidMakeSpot(&spot.l, 1000, std::cos(1.0f), std::cos(0.5f));
  lidTable t;
  ASSERT_TRUE(lidTableCreate(&t, 19, 1, LID_SYM_AXIAL, 0));  // 0 to 180 degrees
  for (int i = 0; i < 19; ++i) lidTableSetIntensity(&t, i, 0, i < 12 ? 100.0f : 10.0f);
  ASSERT_TRUE(lidTableFinish(&t));
  lidMakeGoniometric(&gonio.l, 1000, nullptr, &t);

  Square quad = squareFacingDown(2, 2);
  Square repeated = quad;
  repeated.p[3] = repeated.p[2];
  const float tol = geomGetDistanceTol();
  struct Case {
    const char *name;
    const Square &corners;
    bool nullFourth;
    const lid *distribution;
    int triangle;
    float area;
    int oneSided;
  } cases[] = {
      {"quadrilateral, diffuse: one-sided", quad, false, &diffuse.l, 0, 4.0f, 1},
      {"no fourth point: triangle", quad, true, &diffuse.l, 1, 2.0f, 1},
      {"fourth point equal to the third: triangle", repeated, false, &diffuse.l, 1, 2.0f, 1},
      {"isotropic: two-sided", quad, false, &isotropic.l, 0, 4.0f, 0},
      {"spot inside a hemisphere: one-sided", quad, false, &spot.l, 0, 4.0f, 1},
      {"goniometric with light above the horizon: two-sided", quad, false, &gonio.l, 0, 4.0f, 0},
  };
  for (const Case &c : cases) {
    light *l = makeLight(c.corners, c.distribution, c.nullFourth);
    const areaLight *a = recordOf(l);
    EXPECT_EQ(a->triangle, c.triangle) << c.name;
    EXPECT_FLOAT_EQ(a->area, c.area) << c.name;
    EXPECT_EQ(a->oneSided, c.oneSided) << c.name;
    EXPECT_TRUE(sameVec(a->normal, {0, 0, -1})) << c.name;
    // The plane -z + 2 = 0, moved back by the distance tolerance.
    EXPECT_NEAR(a->planeOffset, 2 + tol, 1e-6) << c.name;
    EXPECT_TRUE(sameVec(a->offset, {0, 0, tol}, 1e-8f)) << c.name;
    EXPECT_EQ(lidGetKind(&a->distribution), lidGetKind(c.distribution)) << c.name;
    EXPECT_NE(&a->distribution, c.distribution) << c.name;
    EXPECT_TRUE(sameColor(a->power, color{1000, 1000, 1000}, 0.05f)) << c.name;
    EXPECT_TRUE(sameColor(a->exitance, color{1000 / c.area, 1000 / c.area, 1000 / c.area}, 0.05f))
        << c.name;
    EXPECT_STREQ(lightTypeName(l), "AreaLight") << c.name;
    EXPECT_EQ(l->flags & LIGHT_SAVED, LIGHT_SAVED) << c.name;
  }
}

TEST_F(AreaLight, EmissionIsFilterTimesColourOfLuminanceOne) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 10);
  struct Case {
    const char *name;
    color filter, colour, emission;
  } cases[] = {
      {"white", kWhite, kWhite, kWhite},
      {"bright colour scaled down", {1, 0.5f, 1}, {2, 2, 2}, {1, 0.5f, 1}},
      {"black colour gives black", kWhite, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    light *l = makeLight(squareFacingDown(1), &d.l, false, c.filter, c.colour);
    EXPECT_TRUE(sameColor(recordOf(l)->emission, c.emission)) << c.name;
    EXPECT_TRUE(sameColor(recordOf(l)->filter, c.filter)) << c.name;
    EXPECT_TRUE(sameColor(recordOf(l)->colour, c.colour)) << c.name;
  }
}

TEST_F(AreaLight, ParametersCopiesAndTheSolutionApi) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 500);
  const Square s = squareFacingDown(3, 1, 2);
  const color filter{1, 0.8f, 0.6f}, colour{0.5f, 0.5f, 0.5f};
  light *l = solCreateAreaLight(0x0300, &s.p[0], &s.p[1], &s.p[2], nullptr, &filter, &colour,
                                &d.l, nullptr, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(pendingListBrightest(), l);
  EXPECT_EQ(l->flags, LIGHT_SAVED | 0x0300);

  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  for (const light *each : {l, copy}) {
    uint16_t flags = 0;
    vec3 p[4];
    float area = 0;
    color gotFilter, gotColour;
    const lid *distribution = nullptr;
    lidFrame frame;
    ASSERT_EQ(solGetAreaLightParams(each, &flags, &p[0], &p[1], &p[2], &p[3], &area, &gotFilter,
                                    &gotColour, &distribution, &frame),
              1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameVec(p[i], s.p[i])) << i;
    EXPECT_TRUE(sameVec(p[3], s.p[2]));  // a triangle repeats its third corner
    EXPECT_FLOAT_EQ(area, 0.5f);
    EXPECT_TRUE(sameColor(gotFilter, filter));
    EXPECT_TRUE(sameColor(gotColour, colour));
    EXPECT_EQ(distribution, &recordOf(each)->distribution);
    EXPECT_FLOAT_EQ(lidGetFlux(distribution), 500);
    lidFrame expected;
    lidFrameFromPolygon(&expected, 3, s.p);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(frame.m[i], expected.m[i]) << i;
  }
  EXPECT_EQ(copy->flags & LIGHT_USER_BITS, 0x0300);
  EXPECT_EQ(solGetAreaLightParams(l, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(solGetAreaLightParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(areaLightGetParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(areaLightLuminanceFromFlux(areaLightFluxFromLuminance(100, 2), 2), 100);
  EXPECT_NEAR(areaLightLuminanceFromFlux(emitfix::kPi * 2, 2), 1, 1e-6);
}

// ---- Operation table ----

TEST_F(AreaLight, PositionOutlineAndBoxes) {
  OwnedLid d, iso;
  lidMakeDiffuse(&d.l, 1000);
  lidMakeIsotropic(&iso.l, 1000);
  light *l = makeLight(squareFacingDown(2, 2, 1), &d.l);
  light *twoSided = makeLight(squareFacingDown(2, 2, 1), &iso.l);

  vec3 at;
  lightGetPosition(l, &at);
  EXPECT_TRUE(sameVec(at, {1, 0, 2}));
  vec3 towards;
  const vec3 below{1, 0, -2};
  lightDirectionFrom(l, &below, &towards);
  EXPECT_TRUE(sameVec(towards, {0, 0, 1}));
  ASSERT_EQ(lightPrepare(l), 1);
  lightGetPosition(l, &at);  // now the root patch's centre, a tolerance behind
  EXPECT_TRUE(sameVec(at, {1, 0, 2 + geomGetDistanceTol()}));

  vec3 outline[LIGHT_MAX_OUTLINE];
  ASSERT_EQ(lightGetOutline(l, outline), 4);
  EXPECT_TRUE(sameVec(outline[2], {2, 1, 2}));

  color exitance, power;
  lightGetExitance(l, &exitance);
  lightGetColor(l, &power);
  EXPECT_NEAR(exitance.r, 1000 / (4 * emitfix::kPi), 1e-3);
  EXPECT_NEAR(power.b, 1000, 1e-3);

  box3 box{{-1, -1, -1}, {0, 0, 0}}, grown;
  lightGrowBox(l, &box, &grown);
  EXPECT_TRUE(sameVec(grown.min, {-1, -1, -1}));
  EXPECT_TRUE(sameVec(grown.max, {2, 1, 2}));
  color bound;
  const box3 far{{1, 0, -3}, {1, 0, -3}};
  EXPECT_EQ(l->kind->boundForBox(l->record, &far, &bound), 1);
  EXPECT_NEAR(bound.r, 1000.0f / 25, 1e-3);

  struct Case {
    const char *name;
    const light *l;
    box3 box;
    int culled;
  } cases[] = {
      {"below a one-sided light", l, {{0, 0, 0}, {1, 1, 1}}, 0},
      {"above a one-sided light", l, {{0, 0, 3}, {1, 1, 4}}, 1},
      {"reaching into its plane", l, {{0, 0, 2}, {1, 1, 4}}, 0},
      {"above a two-sided light", twoSided, {{0, 0, 3}, {1, 1, 4}}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(lightCullsBox(c.l, &c.box), c.culled) << c.name;
  lightFinish(l);
}

TEST_F(AreaLight, SurfacesThatCannotBeReached) {
  OwnedLid d, iso;
  lidMakeDiffuse(&d.l, 1000);
  lidMakeIsotropic(&iso.l, 1000);
  // The light faces down at z = 1 over x, y in -0.5..0.5.
  light *oneSided = makeLight(squareFacingDown(1), &d.l);
  light *twoSided = makeLight(squareFacingDown(1), &iso.l);
  const Square ceilingAbove = squareFacingDown(3, 2);
  solSurface *floor = floorAt(0);
  solSurface *inPlaneDown = meshfix::listedPolygon({{2, -1, 1}, {2, 1, 1}, {4, 1, 1}, {4, -1, 1}});
  solSurface *inPlaneUp = meshfix::listedPolygon({{2, -1, 1}, {4, -1, 1}, {4, 1, 1}, {2, 1, 1}});
  solSurface *above = meshfix::listedPolygon(
      {ceilingAbove.p[0], ceilingAbove.p[1], ceilingAbove.p[2], ceilingAbove.p[3]});
  solSurface *roofUp = floorAt(3, 2);
  prepareScene();
  struct Case {
    const char *name;
    const light *l;
    solSurface *receiver;
    int unreachable;
  } cases[] = {
      {"floor below", oneSided, floor, 0},
      {"in the light's plane, facing the same way", oneSided, inPlaneDown, 1},
      {"in the light's plane, facing the other way", oneSided, inPlaneUp, 1},
      {"in the plane of a two-sided light", twoSided, inPlaneDown, 1},
      {"behind a one-sided light, facing it", oneSided, above, 1},
      {"behind a two-sided light, facing it", twoSided, above, 0},
      {"the light behind the receiver", twoSided, roofUp, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lightCannotReach(c.l, c.receiver), c.unreachable) << c.name;
}

// ---- Irradiance ----

// A 1 m^2 panel of 1000 lm facing down 1 m above the floor. With a diffuse
// distribution its radiance is uniform, L = 1000 / pi, and the irradiance
// at a floor point is pi L F = 1000 F, F the form factor of the square from
// the point: the closed form for a parallel rectangle, summed over the
// corner rectangles around the point's foot.
TEST_F(AreaLight, DiffusePanelMatchesTheUniformRadianceSquare) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(0);
  prepareScene();
  light *l = makeLight(squareFacingDown(1), &d.l);
  ASSERT_EQ(lightPrepare(l), 1);
  struct Case {
    const char *name;
    vec3 point;
    double expected;
  } cases[] = {
      {"below the centre", {0, 0, 0}, 1000 * emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 1)},
      {"below a corner", {0.5f, 0.5f, 0}, 1000 * emitfix::rectFormFactor(-1, 0, -1, 0, 1)},
      {"beside the panel", {1.5f, 0.25f, 0}, 1000 * emitfix::rectFormFactor(-2, -1, -0.75, 0.25, 1)},
  };
  EXPECT_NEAR(cases[0].expected, 239.45, 0.01);
  for (const Case &c : cases) {
    int lit = 0;
    EXPECT_NEAR(pointQuery(l, c.point, floor, 0, &lit), c.expected, 0.02 * c.expected) << c.name;
    EXPECT_EQ(lit, 1) << c.name;
    EXPECT_NEAR(atVertex(l, c.point, floor), c.expected, 0.02 * c.expected) << c.name;
  }
  lightFinish(l);
}

// An isotropic panel takes the general walk. Each element sends I dA / A
// with I = 1000 / (4 pi), so the irradiance below the centre is I / A times
// the solid angle of the square. The piece formula is low by about
// A_piece / (pi r^2), so the threshold is lowered to split to small pieces.
TEST_F(AreaLight, IsotropicPanelMatchesItsSolidAngle) {
  OwnedLid iso;
  lidMakeIsotropic(&iso.l, 1000);
  solSurface *floor = floorAt(0);
  prepareScene();
  areaLightSetSubdivisionThreshold(1.0f);
  light *l = makeLight(squareFacingDown(1), &iso.l);
  ASSERT_EQ(lightPrepare(l), 1);
  const double expected = 1000 / (4 * emitfix::kPi) * emitfix::rectSolidAngle(1, 1, 1);
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor), expected, 0.02 * expected);
  // Two-sided: it lights the ceiling above it as well.
  solSurface *ceiling = meshfix::listedPolygon({{-4, -4, 2}, {-4, 4, 2}, {4, 4, 2}, {4, -4, 2}});
  EXPECT_NEAR(pointQuery(l, {0, 0, 2}, ceiling), expected, 0.02 * expected);
  lightFinish(l);
}

TEST_F(AreaLight, NothingBehindAOneSidedLightOrBeforePrepare) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(0);
  solSurface *ceiling = meshfix::listedPolygon({{-4, -4, 2}, {-4, 4, 2}, {4, 4, 2}, {4, -4, 2}});
  prepareScene();
  light *l = makeLight(squareFacingDown(1), &d.l);
  int lit = 1;
  EXPECT_EQ(pointQuery(l, {0, 0, 0}, floor, 0, &lit), 0.0f);  // not prepared
  EXPECT_EQ(lit, 0);
  ASSERT_EQ(lightPrepare(l), 1);
  ASSERT_EQ(lightPrepare(l), 1);  // again, without finish
  EXPECT_EQ(pointQuery(l, {0, 0, 2}, ceiling, 0, &lit), 0.0f);
  EXPECT_EQ(lit, 0);
  EXPECT_GT(pointQuery(l, {0, 0, 0}, floor, 0, &lit), 0.0f);
  EXPECT_EQ(lit, 1);
  lightFinish(l);
}

// The separation factor decides between the disc and the exact form factor
// for a receiver whose box lies 1.6 m below the light (largest extent 1).
TEST_F(AreaLight, FarReceiversUseTheDiscFormFactor) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(-0.6f);
  prepareScene();
  light *l = makeLight(squareFacingDown(1), &d.l);
  ASSERT_EQ(lightPrepare(l), 1);
  // The root patch lies a distance tolerance behind the light's plane.
  const double distance = 1.6 + geomGetDistanceTol();
  const double disc = 1000 / (emitfix::kPi * distance * distance + 1);
  const double exact = 1000 * emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, distance);
  ASSERT_GT(std::fabs(disc - exact), 0.3);
  struct Case {
    const char *name;
    float separation;
    double expected;
  } cases[] = {
      {"1.6 >= 1.5 x 1: far", 1.5f, disc},
      {"1.6 < 2 x 1: near", 2.0f, exact},
      {"negative factor is 0: far", -1.0f, disc},
  };
  for (const Case &c : cases) {
    areaLightSetSeparation(c.separation);
    EXPECT_NEAR(atVertex(l, {0, 0, -0.6f}, floor, 1), c.expected, 0.02) << c.name;
  }
  // The point query always takes the exact form factor.
  areaLightSetSeparation(1.5f);
  EXPECT_NEAR(pointQuery(l, {0, 0, -0.6f}, floor, 1), exact, 0.02);
  lightFinish(l);
}

// A 0.2 x 0.2 blocker halfway up hides the middle 0.4 x 0.4 of the panel
// from the point below the centre: the irradiance drops by 1000 x the form
// factor of that middle square. With a reuse run of 2 the walk, which visits
// a corner first, settles the rest of the panel as visible on its three
// visible results before it reaches the shadow; without reuse (the default)
// every sub-patch casts its own rays.
TEST_F(AreaLight, ABlockerCastsItsShadow) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(0);
  blocker(0.5f, 0.2f);
  blocker(0.5f, 2.0f, 10);  // a wide one over another spot
  prepareScene();
  light *l = makeLight(squareFacingDown(1, 1), &d.l);
  light *hidden = makeLight(squareFacingDown(1, 1, 10), &d.l);
  ASSERT_EQ(lightPrepare(l), 1);
  ASSERT_EQ(lightPrepare(hidden), 1);
  const double open = 1000 * emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 1);
  const double shadowed = open - 1000 * emitfix::rectFormFactor(-0.2, 0.2, -0.2, 0.2, 1);

  emitterSetReuseRun(2);
  const float settled = pointQuery(l, {0, 0, 0}, floor);
  EXPECT_LT(settled, open);
  EXPECT_GT(settled, 0.99 * open);

  // Wholly hidden: black, and not lit once the run settles.
  int lit = 1;
  EXPECT_EQ(pointQuery(hidden, {10, 0, 0}, floor, 0, &lit), 0.0f);
  EXPECT_EQ(lit, 0);

  emitterSetReuseRun(EMITTER_REUSE_OFF);
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor, 0, &lit), shadowed, 0.05 * shadowed);
  EXPECT_EQ(lit, 1);
  EXPECT_NEAR(atVertex(l, {0, 0, 0}, floor), shadowed, 0.05 * shadowed);
  // No shadows: by the switch, or by visibility mode 2.
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor, 1), open, 0.02 * open);
  solSetVisibilityMode(2);
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor, 0), open, 0.02 * open);
  solSetVisibilityMode(0);
  lightFinish(l);
  lightFinish(hidden);
}

// With a reuse run a blocked corner settles the rest as blocked too.
TEST_F(AreaLight, WithAReuseRunABlockedCornerSettlesTheRest) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(0);
  // Hides the quarter of the panel the walk visits first (x, y < -0.02) from the origin.
  blocker(0.5f, 0.24f, -0.13f, -0.13f);
  prepareScene();
  light *l = makeLight(squareFacingDown(1), &d.l);
  ASSERT_EQ(lightPrepare(l), 1);
  const double open = 1000 * emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 1);
  emitterSetReuseRun(2);
  const float settled = pointQuery(l, {0, 0, 0}, floor);
  emitterSetReuseRun(EMITTER_REUSE_OFF);
  const float sampled = pointQuery(l, {0, 0, 0}, floor);
  EXPECT_LT(sampled, 0.95 * open);
  EXPECT_GT(sampled, 0.5 * open);
  EXPECT_LT(settled, 0.5 * sampled);
  lightFinish(l);
}

// With a reuse run of 2 a fully visible diffuse panel stops splitting once
// the visibility run settles: the root's first result (visible, run 0) and its
// first child's (run 1) are unsettled and split; the grandchild's third
// visible result settles, and every later patch is decided without rays.
TEST_F(AreaLight, SubdivisionStopsBySettledVisibilityOrMinimumArea) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 1000);
  solSurface *floor = floorAt(0);
  prepareScene();
  struct Case {
    const char *name;
    float minArea;
    int noShadows;
    bool rootSplit, firstChildSplit;
  } cases[] = {
      {"no minimum area", 0.0f, 0, true, true},
      {"minimum area above a child's", 0.3f, 0, true, false},
      {"minimum area above the light's", 1.5f, 0, false, false},
      {"no shadows: visible at once", 0.0f, 1, false, false},
  };
  emitterSetReuseRun(2);
  for (const Case &c : cases) {
    areaLightSetMinElementArea(c.minArea);
    light *l = makeLight(squareFacingDown(1), &d.l);
    ASSERT_EQ(lightPrepare(l), 1);
    const float got = pointQuery(l, {0, 0, 0}, floor, c.noShadows);
    EXPECT_NEAR(got, 239.45, 0.02 * 239.45) << c.name;
    const areaLightNode *root = recordOf(l)->root;
    EXPECT_EQ(root->children[0] != nullptr, c.rootSplit) << c.name;
    if (root->children[0]) {
      EXPECT_EQ(root->children[0]->children[0] != nullptr, c.firstChildSplit) << c.name;
      for (int i = 1; i < 4; ++i) EXPECT_EQ(root->children[i]->children[0], nullptr) << c.name;
      EXPECT_EQ(root->children[0]->parent, root) << c.name;
    }
    lightFinish(l);
    EXPECT_EQ(recordOf(l)->root, nullptr) << c.name;
  }
}

// A half-plane at z = 1 over x < 0 and a 0.6 m panel at z = 3: from the
// floor point (x0, 0, 0) the edge hides the panel's part with x < -2 x0, so
// the point sees the rectangle [-2 x0, 0.3] x [-0.3, 0.3] of it, and its
// irradiance is the exitance times that rectangle's form factor. Without
// reuse (the default) every point of the penumbra gets its own value.
TEST_F(AreaLight, PenumbraPointsAgainstTheVisibleRectangle) {
  // The settings at load, whatever an earlier test in this process left.
  emitterSetReuseRun(EMITTER_REUSE_OFF);
  emitterSetGridSize(3);
  areaLightSetSubdivisionThreshold(10.0f);
  areaLightSetMinElementArea(0.0f);
  areaLightSetSeparation(1.5f);
  OwnedLid d;
  const float flux = 1000, side = 0.6f, height = 3;
  lidMakeDiffuse(&d.l, flux);
  solSurface *floor = floorAt(0, 20);
  meshfix::listedPolygon({{-10, -5, 1}, {-10, 5, 1}, {0, 5, 1}, {0, -5, 1}});
  prepareScene();
  light *l = makeLight(squareFacingDown(height, side), &d.l);
  ASSERT_EQ(lightPrepare(l), 1);
  const double exitance = flux / (side * side), h = side / 2;
  const double open = exitance * emitfix::rectFormFactor(-h, h, -h, h, height);
  for (float x0 : {-0.05f, 0.0f, 0.05f, 0.1f, 0.2f}) {
    const double from = std::max(-2.0 * x0, -h);
    const double expected =
        from >= h ? 0.0 : exitance * emitfix::rectFormFactor(from - x0, h - x0, -h, h, height);
    EXPECT_NEAR(atVertex(l, {x0, 0, 0}, floor), expected, 0.03 * open) << "x0 " << x0;
  }
  lightFinish(l);
}

// ---- Binary record ----

std::string lidBytes(const lid *distribution) {
  FILE *f = std::tmpfile();
  EXPECT_EQ(lidBinaryWrite(distribution, f), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

std::string written(void *record, uint16_t flags) {
  FILE *f = std::tmpfile();
  EXPECT_EQ(areaLightWrite(f, record, flags), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

TEST_F(AreaLight, TheNewestRecordFieldByField) {
  OwnedLid d;
  lidMakeSpot(&d.l, 800, 0.5f, 0.7f);
  const Square s = squareFacingDown(2.5f, 1, 3, -1);
  lidFrame frame;
  const vec3 aim{0.6f, 0, -0.8f};
  lidFrameFromDirection(&frame, &aim);
  struct Case {
    const char *name;
    bool triangle;
  } cases[] = {{"quadrilateral", false}, {"triangle", true}};
  for (const Case &c : cases) {
    light *l = makeLight(s, &d.l, c.triangle, {1, 0.9f, 0.8f}, {0.2f, 0.4f, 0.6f}, &frame);
    const std::string bytes = written(l->record, 0x0A05);
    const std::string distribution = lidBytes(&d.l);
    ASSERT_EQ(bytes.size(), 152 + distribution.size()) << c.name;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    EXPECT_EQ(be::getU16(b), c.triangle ? 3 : 4) << c.name;
    EXPECT_EQ(be::getU16(b + 2), 0) << c.name;
    for (int i = 0; i < 4; ++i) {
      const vec3 expected = c.triangle && i == 3 ? vec3{0, 0, 0} : s.p[i];
      EXPECT_EQ(be::getF32(b + 4 + 12 * i), expected.x) << c.name << " corner " << i;
      EXPECT_EQ(be::getF32(b + 12 + 12 * i), expected.z) << c.name << " corner " << i;
    }
    EXPECT_EQ(be::getF32(b + 56), 0.9f) << c.name;   // filter green
    EXPECT_EQ(be::getF32(b + 72), 0.6f) << c.name;   // colour blue
    EXPECT_EQ(be::getU16(b + 76), 0x0A05) << c.name;
    EXPECT_EQ(be::getU16(b + 78), 0) << c.name;
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(be::getF64(b + 80 + 8 * i), double(frame.m[i])) << c.name << " frame " << i;
    EXPECT_EQ(bytes.substr(152), distribution) << c.name;
  }
}

TEST_F(AreaLight, WrittenReadAndWrittenAgainIsTheSame) {
  OwnedLid diffuse, gonio;
  lidMakeDiffuse(&diffuse.l, 1234);
  lidTable t;
  ASSERT_TRUE(lidTableCreate(&t, 7, 3, LID_SYM_BILATERAL, 0));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 7; ++i) lidTableSetIntensity(&t, i, j, 50.0f + 10 * i - 3 * j);
  ASSERT_TRUE(lidTableFinish(&t));
  lidMakeGoniometric(&gonio.l, 900, nullptr, &t);
  struct Case {
    const char *name;
    const lid *distribution;
    bool triangle;
    uint16_t flags;
  } cases[] = {
      {"diffuse quadrilateral", &diffuse.l, false, 0x0100},
      {"goniometric triangle", &gonio.l, true, 0x0E00},
  };
  for (const Case &c : cases) {
    light *l = makeLight(squareFacingDown(2, 1.5f, -1, 2), c.distribution, c.triangle,
                         {0.9f, 1, 0.7f}, {1, 0.5f, 0.25f});
    const std::string first = written(l->record, c.flags);
    FILE *f = streamOf(first + "Z");
    uint16_t flags = 0;
    void *record = areaLightRead(f, &flags);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(std::fgetc(f), 'Z') << c.name;
    std::fclose(f);
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(written(record, flags), first) << c.name;
    areaLightClass.freeRecord(record);
  }
}

// Older records, built byte by byte: read into the newest form and written back in it.
TEST_F(AreaLight, OlderRecordsAreReadAndRewrittenInTheNewestForm) {
  const Square s = squareFacingDown(3, 2);
  const color filter{1, 0.5f, 0.25f}, colour{0.2f, 0.3f, 0.4f};
  auto corners = [&](Bytes &b, int count) -> Bytes & {
    b.u16(uint16_t(count)).zeros(2);
    for (int i = 0; i < 4; ++i) b.vec(count == 3 && i == 3 ? vec3{0, 0, 0} : s.p[i]);
    return b;
  };
  Bytes v7, v6, v3, v2, v1;
  corners(v7, 4).rgb(filter).rgb(colour).f32(1500).u16(0x0200).zeros(2);
  corners(v6, 3).rgb(colour).rgb(filter).f32(30).f32(50).u16(0x0300).zeros(2);
  corners(v3, 4).rgb(colour).rgb(filter).f32(3).f32(500).u16(0x0100).zeros(2);
  corners(v2, 4).rgb(colour).rgb(filter).f32(2).f32(750);
  corners(v1, 3).rgb(colour).rgb(filter).f32(1).f32(1500);
  struct Case {
    int version;
    const std::string &bytes;
    std::size_t size;
    int count;
    uint16_t flags;
  } cases[] = {
      {7, v7.data, 84, 4, 0x0200}, {6, v6.data, 88, 3, 0x0300}, {3, v3.data, 88, 4, 0x0100},
      {2, v2.data, 84, 4, 0},      {1, v1.data, 84, 3, 0},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(c.bytes.size(), c.size) << "version " << c.version;
    lightFileSetVersion(c.version);
    FILE *f = streamOf(c.bytes + "Z");
    uint16_t flags = 0xFFFF;
    auto *a = static_cast<areaLight *>(areaLightRead(f, &flags));
    ASSERT_NE(a, nullptr) << "version " << c.version;
    EXPECT_EQ(std::fgetc(f), 'Z') << "version " << c.version;
    std::fclose(f);
    EXPECT_EQ(flags, c.flags) << "version " << c.version;
    EXPECT_EQ(a->triangle, c.count == 3) << "version " << c.version;
    EXPECT_TRUE(sameColor(a->filter, filter)) << "version " << c.version;
    EXPECT_TRUE(sameColor(a->colour, colour)) << "version " << c.version;
    EXPECT_EQ(lidGetKind(&a->distribution), LID_DIFFUSE) << "version " << c.version;
    EXPECT_NEAR(lidGetFlux(&a->distribution), 1500, 1e-2) << "version " << c.version;

    // The rewrite: the newest form with the frame of the corners and the
    // diffuse distribution's record.
    lidFrame frame;
    lidFrameFromPolygon(&frame, c.count, s.p);
    OwnedLid diffuse;
    lidMakeDiffuse(&diffuse.l, lidGetFlux(&a->distribution));
    const std::string again = written(a, flags);
    ASSERT_EQ(again.size(), 152 + lidBytes(&diffuse.l).size()) << "version " << c.version;
    const auto *b = reinterpret_cast<const unsigned char *>(again.data());
    EXPECT_EQ(be::getU16(b), c.count) << "version " << c.version;
    EXPECT_EQ(be::getF32(b + 52), filter.r) << "version " << c.version;
    EXPECT_EQ(be::getF32(b + 64), colour.r) << "version " << c.version;
    EXPECT_EQ(be::getU16(b + 76), c.flags) << "version " << c.version;
    EXPECT_EQ(be::getF64(b + 80 + 8 * 8), double(frame.m[8])) << "version " << c.version;
    EXPECT_EQ(again.substr(152), lidBytes(&diffuse.l)) << "version " << c.version;
    areaLightClass.freeRecord(a);
  }
}

TEST_F(AreaLight, ShortRecordsGiveNull) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 100);
  light *l = makeLight(squareFacingDown(1), &d.l);
  const std::string newest = written(l->record, 0);
  struct Case {
    const char *name;
    int version;
    std::string bytes;
  } cases[] = {
      {"newest record cut", 11, newest.substr(0, 151)},
      {"distribution record cut", 11, newest.substr(0, newest.size() - 1)},
      {"version 7 cut", 7, std::string(83, '\0')},
      {"version 6 cut", 6, std::string(87, '\0')},
      {"version 2 cut", 2, std::string(83, '\0')},
  };
  for (const Case &c : cases) {
    lightFileSetVersion(c.version);
    FILE *f = streamOf(c.bytes);
    uint16_t flags = 0;
    EXPECT_EQ(areaLightRead(f, &flags), nullptr) << c.name;
    std::fclose(f);
  }
}

// Through the registry: a named light in the light section's form.
TEST_F(AreaLight, TheRegistryWritesAndReadsAreaLights) {
  OwnedLid d;
  lidMakeDiffuse(&d.l, 2000);
  const Square s = squareFacingDown(2.8f, 0.6f, 1, 1);
  const color white = kWhite;
  light *l = solCreateAreaLight(0x0100, &s.p[0], &s.p[1], &s.p[2], &s.p[3], &white, &white, &d.l,
                                nullptr, nullptr);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(lightSetName(l, "Ceiling panel"), 1);
  FILE *first = std::tmpfile();
  ASSERT_EQ(lightWrite(first, l, 0, nullptr), 1);
  const std::string bytes = contentsOf(first);
  std::fclose(first);
  EXPECT_NE(bytes.find("ra"), std::string::npos);  // ready, kind letter 'a'

  FILE *in = streamOf(bytes);
  light *back = lightRead(in, 0, nullptr);
  std::fclose(in);
  ASSERT_NE(back, nullptr) << messageGetLastError();
  EXPECT_STREQ(lightTypeName(back), "AreaLight");
  EXPECT_STREQ(back->name, "Ceiling panel");
  FILE *second = std::tmpfile();
  ASSERT_EQ(lightWrite(second, back, 0, nullptr), 1);
  EXPECT_EQ(contentsOf(second), bytes);
  std::fclose(second);
  lightFree(back);
  EXPECT_GT(areaLightMemSize(), 0u);
}

}  // namespace
