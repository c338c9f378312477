// LinearLight: set-up, the operation table, the part in front of the
// receiver plane, irradiance against the closed form of a line source,
// shadows, the halving stops, and the binary record.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "arealight.h"
#include "byteorder.h"
#include "emitter_fixtures.h"
#include "lidframe.h"
#include "lidrecord.h"
#include "light_fixtures.h"
#include "linearlight.h"
#include "solapi.h"

namespace {

using emitfix::OwnedLid;
using meshfix::sameColor;
using meshfix::sameVec;

const color kWhite{1, 1, 1};

// Irradiance on a point facing up at h below a line along x of length L
// (from x0 to x1 relative to the point's foot, at sideways offset y) whose
// elements send I dx / L in every direction:
// (I / L) (h / d^2) [u / sqrt(d^2 + u^2)] from x0 to x1, d^2 = h^2 + y^2.
double lineIrradiance(double intensity, double length, double h, double x0, double x1,
                      double y = 0) {
  const double d2 = h * h + y * y;
  auto f = [d2](double u) { return u / std::sqrt(d2 + u * u); };
  return intensity / length * h / d2 * (f(x1) - f(x0));
}

class LinearLight : public EmitterTest {
 protected:
  static light *makeLight(vec3 p0, vec3 p1, const lid *distribution, color filter = kWhite,
                          color colour = kWhite, const lidFrame *frame = nullptr) {
    linearLight *record = linearLightSetup(&p0, &p1, &filter, &colour, distribution, frame);
    EXPECT_NE(record, nullptr);
    light *l = record ? linearLightCreate(record) : nullptr;
    EXPECT_NE(l, nullptr);
    return l;
  }
  static linearLight *recordOf(const light *l) { return static_cast<linearLight *>(l->record); }
};

// ---- Set-up and the operation table ----

TEST_F(LinearLight, SetUpAndTheOperationTable) {
  OwnedLid d;
  lidMakeSpot(&d.l, 600, 0.5f, 0.8f);
  light *l = makeLight({1, 2, 3}, {1, 6, 3}, &d.l, {1, 0.5f, 1}, {2, 2, 2});
  const linearLight *r = recordOf(l);
  EXPECT_STREQ(lightTypeName(l), "LinearLight");
  EXPECT_FLOAT_EQ(r->length, 4);
  EXPECT_TRUE(sameVec(r->direction, {0, 1, 0}));
  EXPECT_TRUE(sameColor(r->emission, {1, 0.5f, 1}));
  EXPECT_EQ(lidGetKind(&r->distribution), LID_SPOT);
  EXPECT_NE(&r->distribution, &d.l);
  vec3 axis;
  lidFrameAxis(&r->frame, &axis);
  EXPECT_TRUE(sameVec(axis, {0, 1, 0}));  // aimed from p0 toward p1

  color power, exitance;
  lightGetColor(l, &power);
  lightGetExitance(l, &exitance);
  EXPECT_NEAR(power.g, 300, 1e-3);
  EXPECT_NEAR(exitance.r, 600 / (4 * 0.06 * emitfix::kPi * emitfix::kPi), 1e-3);
  vec3 at, towards;
  lightGetPosition(l, &at);
  EXPECT_TRUE(sameVec(at, {1, 4, 3}));
  const vec3 from{1, 4, 0};
  lightDirectionFrom(l, &from, &towards);
  EXPECT_TRUE(sameVec(towards, {0, 0, 1}));
  vec3 outline[LIGHT_MAX_OUTLINE];
  ASSERT_EQ(lightGetOutline(l, outline), 2);
  EXPECT_TRUE(sameVec(outline[1], {1, 6, 3}));
  const box3 box{{0, 0, 0}, {1, 1, 1}};
  box3 grown;
  lightGrowBox(l, &box, &grown);
  EXPECT_TRUE(sameVec(grown.max, {1, 6, 3}));
  EXPECT_TRUE(sameVec(grown.min, {0, 0, 0}));
  EXPECT_EQ(lightCullsBox(l, &box), 0);
  color bound;
  const box3 below{{1, 4, -1}, {1, 4, -1}};
  EXPECT_EQ(l->kind->boundForBox(l->record, &below, &bound), 1);
  EXPECT_NEAR(bound.r, 600.0f / 16, 1e-3);
  EXPECT_EQ(lightPrepare(l), 1);

  // A null distribution stands for an isotropic one of flux 1; a light of
  // no length keeps its zero direction and lights nothing.
  const vec3 p{0, 0, 1};
  linearLight *dot = linearLightSetup(&p, &p, &kWhite, &kWhite, nullptr, nullptr);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(lidGetKind(&dot->distribution), LID_ISOTROPIC);
  EXPECT_NEAR(lidGetFlux(&dot->distribution), 1, 1e-6);
  EXPECT_TRUE(sameVec(dot->direction, {0, 0, 0}));
  light *point = linearLightCreate(dot);
  solSurface *floor = floorAt(0);
  int lit = 1;
  EXPECT_EQ(pointQuery(point, {0, 0, 0}, floor, 1, &lit), 0.0f);
  EXPECT_EQ(lit, 0);
}

TEST_F(LinearLight, ParametersCopiesAndTheSolutionApi) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 700);
  const vec3 p0{0, 0, 2}, p1{3, 0, 2};
  const color filter{1, 0.9f, 0.8f}, colour{0.3f, 0.3f, 0.3f};
  lidFrame frame;
  const vec3 down{0, 0, -1};
  lidFrameFromDirection(&frame, &down);
  light *l = solCreateLinearLight(0x0200, &p0, &p1, &filter, &colour, &d.l, &frame, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(pendingListBrightest(), l);
  EXPECT_EQ(l->flags, LIGHT_SAVED | 0x0200);
  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  for (const light *each : {l, copy}) {
    uint16_t flags = 0;
    vec3 a, b;
    color gotFilter, gotColour;
    const lid *distribution = nullptr;
    lidFrame gotFrame;
    ASSERT_EQ(solGetLinearLightParams(each, &flags, &a, &b, &gotFilter, &gotColour, &distribution,
                                      &gotFrame),
              1);
    EXPECT_EQ(flags & LIGHT_USER_BITS, 0x0200);
    EXPECT_TRUE(sameVec(a, p0));
    EXPECT_TRUE(sameVec(b, p1));
    EXPECT_TRUE(sameColor(gotFilter, filter));
    EXPECT_TRUE(sameColor(gotColour, colour));
    EXPECT_EQ(distribution, &recordOf(each)->distribution);
    EXPECT_NEAR(lidGetFlux(distribution), 700, 1e-2);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(gotFrame.m[i], frame.m[i]) << i;
  }
  EXPECT_EQ(solGetLinearLightParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
            0);
  EXPECT_EQ(linearLightGetParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // An AreaLight is not a LinearLight.
  const vec3 q[4] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  light *area = solCreateAreaLight(0, &q[0], &q[1], &q[2], &q[3], &filter, &colour, &d.l, nullptr,
                                   nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(solGetLinearLightParams(area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
            0);
}

// ---- The part in front of the receiver plane ----

TEST_F(LinearLight, OnlyThePartInFrontOfTheReceiverPlaneCounts) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1000);
  solSurface *floor = floorAt(0, 20);  // the plane z = 0, facing up
  prepareScene();
  // The rising and falling lines are sqrt 17 long; the plane cuts them a quarter along.
  const float root17 = std::sqrt(17.0f);
  struct Case {
    const char *name;
    vec3 p0, p1;
    float start, length;
    int unreachable;
  } cases[] = {
      {"wholly in front", {0, 0, 1}, {2, 0, 1}, 0, 2, 0},
      {"wholly behind", {0, 0, -1}, {2, 0, -1}, 0, 0, 1},
      {"rising through the plane", {0, 0, -1}, {0, 1, 3}, root17 / 4, 3 * root17 / 4, 0},
      {"falling through the plane", {0, 1, 3}, {0, 0, -1}, 0, 3 * root17 / 4, 0},
      {"ending on the plane from behind", {0, 0, -1}, {0, 0, 0}, 0, 0, 1},
      {"lying in the plane", {0, 0, 0}, {1, 0, 0}, 0, 0, 1},
  };
  for (const Case &c : cases) {
    light *l = makeLight(c.p0, c.p1, &d.l);
    l->kind->receiverSetup(l->record, floor, 0);
    EXPECT_EQ(lightCannotReach(l, floor), c.unreachable) << c.name;
    int lit = 0;
    const float got = pointQuery(l, {5, 5, 0}, floor, 0, &lit);
    EXPECT_EQ(lit, c.length > 0) << c.name;
    if (c.length <= 0) {
      EXPECT_EQ(got, 0.0f) << c.name;
    }
  }
}

// A wall x = 0 facing +x through the origin cuts the line from (-1, 0, 1)
// to (1, 0, 1) in the middle: only the half x > 0 lights the origin, with
// (I / L) times the integral of x / (1 + x^2)^(3/2) over 0..1, 1 - 1/sqrt 2.
TEST_F(LinearLight, ALineCrossingTheReceiverPlaneIsCutWhereItCrosses) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1000);
  solSurface *wall =
      meshfix::listedPolygon({{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}});  // faces +x
  ASSERT_TRUE(sameVec(wall->normal, {1, 0, 0}));
  prepareScene();
  linearLightSetSubdivisionThreshold(1.0f);
  light *l = makeLight({-1, 0, 1}, {1, 0, 1}, &d.l);
  const double intensity = 1000 / (4 * emitfix::kPi);
  const double expected = intensity / 2 * (1 - 1 / std::sqrt(2.0));
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, wall), expected, 0.02 * expected);
  EXPECT_NEAR(atVertex(l, {0, 0, 0}, wall), expected, 0.02 * expected);
}

// ---- Irradiance ----

// An isotropic line of 1000 lm and 1 m, 1 m above the floor along x. The
// piece formula is low by about len / (pi r^2), so the threshold is lowered
// to halve down to short pieces.
TEST_F(LinearLight, IsotropicLineMatchesTheLineSource) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1000);
  solSurface *floor = floorAt(0);
  prepareScene();
  linearLightSetSubdivisionThreshold(1.0f);
  light *l = makeLight({-0.5f, 0, 1}, {0.5f, 0, 1}, &d.l);
  const double intensity = 1000 / (4 * emitfix::kPi);
  struct Case {
    const char *name;
    vec3 point;
    double expected;
  } cases[] = {
      {"below the middle", {0, 0, 0}, lineIrradiance(intensity, 1, 1, -0.5, 0.5)},
      {"below an end", {0.5f, 0, 0}, lineIrradiance(intensity, 1, 1, -1, 0)},
      {"beyond an end", {1.5f, 0, 0}, lineIrradiance(intensity, 1, 1, -2, -1)},
      {"to the side", {0, 1, 0}, lineIrradiance(intensity, 1, 1, -0.5, 0.5, 1)},
  };
  EXPECT_NEAR(cases[0].expected, intensity / std::sqrt(1.25), 1e-6);
  for (const Case &c : cases) {
    EXPECT_NEAR(pointQuery(l, c.point, floor), c.expected, 0.02 * c.expected) << c.name;
    EXPECT_NEAR(atVertex(l, c.point, floor), c.expected, 0.02 * c.expected) << c.name;
  }
}

TEST_F(LinearLight, HalvingStopsByThresholdOrMinimumLength) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1000);
  solSurface *floor = floorAt(0);
  prepareScene();
  light *l = makeLight({-0.5f, 0, 1}, {0.5f, 0, 1}, &d.l);
  const double intensity = 1000 / (4 * emitfix::kPi);
  // One piece of the whole line: I pi (cos_r / r) len / (pi r^2 + len) / L with r = 1.
  const double onePiece = intensity * emitfix::kPi / (emitfix::kPi + 1);
  const double line = lineIrradiance(intensity, 1, 1, -0.5, 0.5);
  struct Case {
    const char *name;
    float threshold, minSize;
    double expected, tolerance;
  } cases[] = {
      {"minimum size 0: down to the threshold", 1.0f, 0.0f, line, 0.02 * line},
      {"minimum size above the length", 1.0f, 2.0f, onePiece, 1e-3 * onePiece},
      {"threshold above the whole line", 1000.0f, 0.0f, onePiece, 1e-3 * onePiece},
  };
  for (const Case &c : cases) {
    linearLightSetSubdivisionThreshold(c.threshold);
    linearLightSetMinElementSize(c.minSize);
    EXPECT_EQ(linearLightGetSubdivisionThreshold(), c.threshold);
    EXPECT_EQ(linearLightGetMinElementSize(), c.minSize);
    EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor, 1), c.expected, c.tolerance) << c.name;
    EXPECT_NEAR(atVertex(l, {0, 0, 0}, floor, 1), c.expected, c.tolerance) << c.name;
  }
}

// A 0.2 blocker halfway up hides x in -0.2..0.2 of the line from the point
// below its middle. Reuse is off: with the default run the visible pieces
// at the line's start would settle the rest before the walk reaches the shadow.
TEST_F(LinearLight, ABlockerCastsItsShadow) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1000);
  solSurface *floor = floorAt(0);
  blocker(0.5f, 0.2f);
  prepareScene();
  linearLightSetSubdivisionThreshold(1.0f);
  emitterSetReuseRun(1000);
  light *l = makeLight({-0.5f, 0, 1}, {0.5f, 0, 1}, &d.l);
  const double intensity = 1000 / (4 * emitfix::kPi);
  const double open = lineIrradiance(intensity, 1, 1, -0.5, 0.5);
  const double shadowed = open - lineIrradiance(intensity, 1, 1, -0.2, 0.2);
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor), shadowed, 0.05 * shadowed);
  EXPECT_NEAR(pointQuery(l, {0, 0, 0}, floor, 1), open, 0.02 * open);
  solSetVisibilityMode(2);
  EXPECT_NEAR(atVertex(l, {0, 0, 0}, floor), open, 0.02 * open);
  solSetVisibilityMode(0);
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
  EXPECT_EQ(linearLightWrite(f, record, flags), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

TEST_F(LinearLight, TheRecordFieldByFieldAndBackInEveryVersion) {
  OwnedLid d;
  lidMakeSpot(&d.l, 450, 0.3f, 0.6f);
  lidFrame frame;
  const vec3 aim{0, 0.6f, -0.8f};
  lidFrameFromDirection(&frame, &aim);
  light *l = makeLight({1, 2, 3}, {4, 5, 6}, &d.l, {0.9f, 0.8f, 0.7f}, {0.1f, 0.2f, 0.3f}, &frame);
  const std::string bytes = written(l->record, 0x0C01);
  ASSERT_EQ(bytes.size(), 128 + lidBytes(&d.l).size());
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_EQ(be::getF32(b + 4), 2.0f);      // p0.y
  EXPECT_EQ(be::getF32(b + 20), 6.0f);     // p1.z
  EXPECT_EQ(be::getF32(b + 28), 0.8f);     // filter green
  EXPECT_EQ(be::getF32(b + 44), 0.3f);     // colour blue
  EXPECT_EQ(be::getU32(b + 48), 0u);
  EXPECT_EQ(be::getU16(b + 52), 0x0C01);
  EXPECT_EQ(be::getU16(b + 54), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(be::getF64(b + 56 + 8 * i), double(frame.m[i])) << i;
  EXPECT_EQ(bytes.substr(128), lidBytes(&d.l));

  for (int version : {1, 6, 7, LIGHT_FILE_VERSION}) {
    lightFileSetVersion(version);
    FILE *f = streamOf(bytes + "Z");
    uint16_t flags = 0;
    void *record = linearLightRead(f, &flags);
    ASSERT_NE(record, nullptr) << "version " << version;
    EXPECT_EQ(std::fgetc(f), 'Z') << "version " << version;
    std::fclose(f);
    EXPECT_EQ(flags, 0x0C01) << "version " << version;
    EXPECT_EQ(written(record, flags), bytes) << "version " << version;
    linearLightClass.freeRecord(record);
  }

  for (std::size_t size : {std::size_t(127), bytes.size() - 1}) {
    FILE *f = streamOf(bytes.substr(0, size));
    uint16_t flags = 0;
    EXPECT_EQ(linearLightRead(f, &flags), nullptr) << size << " bytes";
    std::fclose(f);
  }
}

TEST_F(LinearLight, TheRegistryWritesAndReadsLinearLights) {
  OwnedLid d;
  lidMakeIsotropic(&d.l, 1500);
  const vec3 p0{0, 0, 2.5f}, p1{1.2f, 0, 2.5f};
  light *l = solCreateLinearLight(0x0400, &p0, &p1, &kWhite, &kWhite, &d.l, nullptr, nullptr);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(lightSetName(l, "Tube"), 1);
  FILE *first = std::tmpfile();
  ASSERT_EQ(lightWrite(first, l, 0, nullptr), 1);
  const std::string bytes = contentsOf(first);
  std::fclose(first);
  FILE *in = streamOf(bytes);
  light *back = lightRead(in, 0, nullptr);
  std::fclose(in);
  ASSERT_NE(back, nullptr) << messageGetLastError();
  EXPECT_STREQ(lightTypeName(back), "LinearLight");
  EXPECT_STREQ(back->name, "Tube");
  FILE *second = std::tmpfile();
  ASSERT_EQ(lightWrite(second, back, 0, nullptr), 1);
  EXPECT_EQ(contentsOf(second), bytes);
  std::fclose(second);
  lightFree(back);
  EXPECT_GT(linearLightMemSize(), 0u);
}

}  // namespace
