// The PointLight kind: illuminance against the inverse-square and
// cosine-power laws, shadows, reach and culling, set-up fall-backs, the
// solution API, and the file records of every version.
#include <cmath>
#include <string>

#include "dirlight.h"
#include "lidframe.h"
#include "lidrecord.h"
#include "lightkind_fixtures.h"
#include "pointlight.h"
#include "solapi.h"

namespace {

using meshfix::sameColor;
using meshfix::sameVec;

// Checks point lights against values worked out apart from the light code: closed-form
// illuminance, plane geometry and hand-built record bytes. A Lid owns a distribution for the
// length of a test, pointLightOf() turns it into a light by set-up and then creation, and
// pointOf() reaches the record inside. The illuminance tests place their surfaces, call prepare(),
// and only then ask for irradiance. The file tests compare whole byte strings, so a difference in
// any stored field shows.
constexpr double kPi = 3.14159265358979323846;
const color kWhite{1, 1, 1};

// Distributions made and released with the test.
struct Lid {
  lid l;
  Lid() { lidInit(&l); }
  // Releases whatever the distribution holds, so a Lid must outlive the set-up call that reads it.
  ~Lid() { lidFree(&l); }
  static Lid isotropic(float flux) {
    Lid d;
    lidMakeIsotropic(&d.l, flux);
    return d;
  }
  // Both limits are cosines of half angles, so the wider field has the smaller number: 30 and 20
  // degrees give about 0.866 and 0.940.
  static Lid spot(float flux, float cosField, float cosBeam) {
    Lid d;
    lidMakeSpot(&d.l, flux, cosField, cosBeam);
    return d;
  }
  // A small table, brighter toward the main axis.
  static Lid measured() {
    Lid d;
    lidTable t;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a Lid does not allow.
    EXPECT_EQ(lidTableCreate(&t, 3, 2, LID_SYM_BILATERAL, 0), 1);
    const float vertical[3] = {0, 0.7f, 1.5f}, horizontal[2] = {0, 3.14159265f};
    for (int i = 0; i < 3; ++i) lidTableSetVertical(&t, i, vertical[i]);
    for (int j = 0; j < 2; ++j) lidTableSetHorizontal(&t, j, horizontal[j]);
    // Runs from 100 at (0, 0) down to 100 - 60 + 5 = 45 at (2, 1). The horizontal term makes the
    // two half planes differ, so swapped indices would change the table.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) lidTableSetIntensity(&t, i, j, 100.0f - 30 * i + 5 * j);
    EXPECT_EQ(lidTableFinish(&t), 1);
    lidMakeGoniometric(&d.l, 0, nullptr, &t);
    return d;
  }
  // Takes the contents over and leaves the source freshly initialised, so its destructor does not
  // free the same storage. Declaring the move also removes the implicit copy, which would have let
  // two Lids free one table.
  Lid(Lid &&other) noexcept : l(other.l) { lidInit(&other.l); }
};

// Builds the frame whose main axis runs from one point towards the other. The difference is handed
// over unnormalised, and the two points must not coincide or there is no direction.
lidFrame aimedAt(vec3 from, vec3 to) {
  vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  lidFrame f;
  lidFrameFromDirection(&f, &d);
  return f;
}

// A null frame leaves the default axis, straight down. Failure of either stage is recorded with
// EXPECT and yields null, so the calling test carries on with a null light.
light *pointLightOf(vec3 position, const lid &distribution, const lidFrame *frame = nullptr,
                    color filter = kWhite, color colour = kWhite) {
  pointLight *p = pointLightSetup(&position, &filter, &colour, &distribution, frame);
  EXPECT_NE(p, nullptr);
  light *l = p ? pointLightCreate(p) : nullptr;
  EXPECT_NE(l, nullptr);
  return l;
}

// The cast is unchecked: the light must be a PointLight, since another kind keeps a different
// record behind the same pointer.
pointLight *pointOf(const light *l) { return static_cast<pointLight *>(l->record); }

class PointLightTest : public KindTest {};

// Illuminance here is intensity times the cosine of incidence over the squared distance. For the
// point 2 m aside the squared distance is 8 and the cosine 2 / sqrt(8), which gives intensity * 2
// / 8^1.5.
TEST_F(PointLightTest, IsotropicIlluminanceFollowsTheInverseSquareAndCosineLaws) {
  solSurface *floor = square(-10, 0, 20);
  prepare();
  Lid bulb = Lid::isotropic(1000);
  // An isotropic lamp spreads its flux over the 4 pi steradians of the sphere: 1000 lm give about
  // 79.58 cd.
  const double intensity = 1000 / (4 * kPi);
  struct Case {
    const char *name;
    vec3 light, point;
    double expected;
  } cases[] = {
      {"2 m above", {0, 10, 2}, {0, 10, 0}, intensity / 4},
      {"2 m above, 2 m aside", {0, 10, 2}, {2, 10, 0}, intensity * 2 / std::pow(8.0, 1.5)},
      {"closer than the distance tolerance", {0, 10, 0.0002f}, {0, 10, 0}, 0},
      {"behind the receiver", {0, 10, -2}, {0, 10, 0}, 0},
      {"in the receiver's plane", {3, 10, 0}, {0, 10, 0}, 0},
  };
  for (const Case &c : cases) {
    light *l = pointLightOf(c.light, bulb.l);
    // Starts at a value that is neither answer, so a call that leaves it unset fails the
    // comparison below.
    int lit = -1;
    color e = irradiance(l, floor, c.point, 0, &lit);
    EXPECT_EQ(lit, c.expected > 0) << c.name;
    // The tolerance is relative, so where 0 is expected it is 0 too and the result must be exactly
    // black.
    EXPECT_NEAR(e.r, c.expected, 1e-4 * c.expected) << c.name;
    EXPECT_TRUE(sameColor(e, color{e.r, e.r, e.r}, 0)) << c.name;
  }
  // The figures asked of a 1000 lm lamp 2 m up.
  light *l = pointLightOf({0, 10, 2}, bulb.l);
  // Plain figures that do not pass through the formula above: 79.58 / 4 = 19.89 and 79.58 * 2 /
  // 22.63 = 7.03.
  EXPECT_NEAR(irradiance(l, floor, {0, 10, 0}).g, 19.89, 0.005);
  EXPECT_NEAR(irradiance(l, floor, {2, 10, 0}).g, 7.03, 0.005);
}

TEST_F(PointLightTest, SpotFollowsTheCosinePowerLawInsideItsField) {
  solSurface *floor = square(-10, 0, 20);
  prepare();
  const double flux = 500, cosField = std::cos(30 * kPi / 180), cosBeam = std::cos(20 * kPi / 180);
  Lid beam = Lid::spot(float(flux), float(cosField), float(cosBeam));
  // Aimed obliquely, so that the frame matters.
  const vec3 at{0, 10, 3}, target{1, 10, 0};
  lidFrame frame = aimedAt(at, target);
  light *l = pointLightOf(at, beam.l, &frame);
  // The exponent makes intensity fall to half at the beam angle: cos(20 degrees)^n = 0.5 gives n
  // of about 11.14.
  const double n = std::log(0.5) / std::log(cosBeam);
  // Integrating peak * cos^n over the cone out to the field angle must give back the whole flux.
  // Solved for the peak, 500 lm come to about 1170 cd.
  const double peak = flux * (n + 1) / (2 * kPi * (1 - std::pow(cosField, n + 1)));
  const double axis[3] = {1 / std::sqrt(10.0), 0, -3 / std::sqrt(10.0)};
  // The first three points lie inside the 30 degree field. The last two lie outside, with axis
  // cosines of about 0.707 at x = 6 and 0.8 at x = -1, both under 0.866, so they expect darkness.
  for (vec3 point : {target, vec3{0, 10, 0}, vec3{2, 10, 0}, vec3{6, 10, 0}, vec3{-1, 10, 0}}) {
    const double d[3] = {point.x - at.x, point.y - at.y, point.z - at.z};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The y term is left out because the axis has no y component.
    const double cosAxis = (d[0] * axis[0] + d[2] * axis[2]) / distance;
    // The floor's normal is +z, so the cosine of incidence is the downward part of the ray over
    // its length.
    const double cosIncidence = -d[2] / distance;
    const double expected = cosAxis > cosField
                                ? peak * std::pow(cosAxis, n) * cosIncidence / (distance * distance)
                                : 0.0;
    color e = irradiance(l, floor, point);
    // The added constant leaves room for rounding where the expected value is 0 and the relative
    // part vanishes.
    EXPECT_NEAR(e.b, expected, 1e-4 * expected + 1e-7) << "x = " << point.x;
  }
}

TEST_F(PointLightTest, OccludersBlockShadowRaysAndGlassFiltersThem) {
  solSurface *floor = square(-10, 0, 20);
  square(-1, 1, 2);                                            // opaque, x -1..1, y 0..2, z 1
  square(4, 1, 2, 1, nullptr, material("glass", 1.0f, 0.8f));  // x 4..6
  prepare();
  Lid bulb = Lid::isotropic(1000);
  // The unobstructed value 2 m below the lamp, about 19.89; each case expects a fraction of it.
  const float open = float(1000 / (4 * kPi) / 4);
  struct Case {
    const char *name;
    float x;
    int noShadows, mode;
    // The share of the open illuminance that arrives. Any share above 0 must also report the point
    // as lit, so glass dims the light without making it count as blocked.
    float fraction;
  } cases[] = {
      {"nothing between", 8, 0, 0, 1},
      {"opaque square", 0, 0, 0, 0},
      {"glass of transmission 0.8", 5, 0, 0, 0.8f},
      {"opaque, casting no shadows", 0, 1, 0, 1},
      {"opaque, visibility mode 2", 0, 0, 2, 1},
      {"opaque, visibility mode 1: lights are occluded", 0, 0, 1, 0},
      {"glass, visibility mode 1", 5, 0, 1, 0.8f},
  };
  for (const Case &c : cases) {
    // Set for every case, because the mode would otherwise carry over from the case before.
    solSetVisibilityMode(c.mode);
    // The ray drops straight down at y = 1, the middle of both squares: x = 0 meets the opaque
    // one, x = 5 the glass, and x = 8 passes clear of both.
    light *l = pointLightOf({c.x, 1, 2}, bulb.l);
    int lit = -1;
    color e = irradiance(l, floor, {c.x, 1, 0}, c.noShadows, &lit);
    EXPECT_EQ(lit, c.fraction > 0) << c.name;
    EXPECT_TRUE(sameColor(e, meshfix::grey(open * c.fraction), 1e-4f)) << c.name;
  }
}

TEST_F(PointLightTest, ReachCullingAndOutlineOfOneAndTwoSidedLights) {
  Lid bulb = Lid::isotropic(1000);
  Lid beam = Lid::spot(1000, std::cos(float(kPi) / 6), std::cos(float(kPi) / 9));
  const vec3 at{0, 10, 2};
  light *twoSided = pointLightOf(at, bulb.l);
  light *oneSided = pointLightOf(at, beam.l);  // pointing down, half angle 30 degrees
  Lid table = Lid::measured();
  // The table's angles stop at 1.5 radians, just short of a right angle, yet the light must still
  // count as two-sided.
  EXPECT_EQ(pointOf(pointLightOf(at, table.l))->oneSided, 0) << "a measured table";
  EXPECT_EQ(pointOf(twoSided)->oneSided, 0);
  EXPECT_EQ(pointOf(oneSided)->oneSided, 1);
  // The limit is the sine of the field's half angle, not its cosine: sin(30 degrees) = 0.5. A
  // plane facing the light is out of the cone's reach once its normal comes within 90 - 30 = 60
  // degrees of the main axis.
  EXPECT_NEAR(pointOf(oneSided)->coneCosLimit, 0.5f, 1e-6);

  // Which side the light is on follows from normal . position + offset, with 0 or less meaning
  // unreachable. The floor at offset -5 gives 2 - 5 = -3, so both lights miss it. The last tilted
  // plane gives 6 - 1.6 + 8 = 12.4 and faces the light, but its normal . axis is 0.8, over the
  // limit of 0.5, so only the cone misses it.
  struct Case {
    const char *name;
    vec3 normal;
    float offset;
    int oneSided, twoSided;
  } surfaces[] = {
      {"floor below, facing up", {0, 0, 1}, 0, 0, 0},
      {"floor above, facing up", {0, 0, 1}, -5, 1, 1},
      {"ceiling above, facing down", {0, 0, -1}, 5, 1, 0},
      {"wall beside, facing the light", {1, 0, 0}, 1, 0, 0},
      {"tilted within the cone's reach", {0, 0.8f, 0.6f}, 0, 0, 0},
      {"tilted beyond the cone's reach", {0, 0.6f, -0.8f}, 8, 1, 0},
      {"light on the plane", {0, 0, 1}, -2, 1, 1},
  };
  for (const Case &c : surfaces) {
    // Only the plane is filled in; the remaining fields stay zero.
    solSurface s{};
    s.normal = c.normal;
    s.offset = c.offset;
    EXPECT_EQ(lightCannotReach(oneSided, &s), c.oneSided) << c.name;
    EXPECT_EQ(lightCannotReach(twoSided, &s), c.twoSided) << c.name;
  }

  // A one-sided light pointing down from z = 2 reaches only what lies below that height. A box
  // starting exactly at z = 2 is culled, while one that merely crosses it is kept.
  struct Box {
    const char *name;
    box3 box;
    int culled;
  } boxes[] = {
      {"below", {{-1, 9, 0}, {1, 11, 1}}, 0},
      {"above", {{-1, 9, 3}, {1, 11, 4}}, 1},
      {"across the light's plane", {{-1, 9, 1}, {1, 11, 3}}, 0},
      {"touching it from above", {{-1, 9, 2}, {1, 11, 4}}, 1},
  };
  for (const Box &b : boxes) {
    EXPECT_EQ(lightCullsBox(oneSided, &b.box), b.culled) << b.name;
    // A two-sided light shines both ways along its axis, so no box may be culled.
    EXPECT_EQ(lightCullsBox(twoSided, &b.box), 0) << b.name;
  }

  // Sized for the largest outline of any light kind, though a point light fills in a single point.
  vec3 outline[LIGHT_MAX_OUTLINE];
  ASSERT_EQ(lightGetOutline(oneSided, outline), 1);
  EXPECT_TRUE(sameVec(outline[0], at));
  box3 grown, box{{-1, -1, -1}, {1, 1, 1}};
  // Growing takes in the light's position (0, 10, 2), so only the y and z maxima move.
  lightGrowBox(oneSided, &box, &grown);
  EXPECT_TRUE(sameVec(grown.min, {-1, -1, -1}));
  EXPECT_TRUE(sameVec(grown.max, {1, 10, 2}));
  vec3 toward;
  const vec3 below{0, 10, -1};
  // The result is a unit vector from the point to the light: the offset (0, 0, 3) becomes (0, 0,
  // 1).
  lightDirectionFrom(oneSided, &below, &toward);
  EXPECT_TRUE(sameVec(toward, {0, 0, 1}));
}

TEST_F(PointLightTest, PowerExitanceAndEmissionColour) {
  Lid bulb = Lid::isotropic(1000);
  // Emission is filter times colour, divided by the luminance of the colour before filtering, so a
  // filter lowers the power while a brighter colour does not raise it. Here (0.5, 1, 1) times (2,
  // 1, 0.5) is (1, 1, 0.5), then divided by 1.222. Black has luminance 0 and must come out black
  // instead of dividing by it.
  struct Case {
    const char *name;
    color filter, colour, emission;
  } cases[] = {
      {"white", kWhite, kWhite, kWhite},
      // Luminance of (2, 1, 0.5): 0.526 + 0.655 + 0.041.
      {"coloured, filtered", {0.5f, 1, 1}, {2, 1, 0.5f}, {1 / 1.222f, 1 / 1.222f, 0.5f / 1.222f}},
      {"black", {0.5f, 1, 1}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    light *l = pointLightOf({0, 0, 3}, bulb.l, nullptr, c.filter, c.colour);
    EXPECT_TRUE(sameColor(pointOf(l)->emission, c.emission)) << c.name;
    color power, exitance;
    lightGetColor(l, &power);
    lightGetExitance(l, &exitance);
    const color e = c.emission;
    EXPECT_TRUE(sameColor(power, {1000 * e.r, 1000 * e.g, 1000 * e.b}, 1e-3f)) << c.name;
    const float k = 1000 * 88.41941678f;
    // The channels reach about 88,419 here, so the tolerance is wider than the one for power.
    EXPECT_TRUE(sameColor(exitance, {k * e.r, k * e.g, k * e.b}, 1.0f)) << c.name;
  }
}

TEST_F(PointLightTest, DistributionThatCannotBeCopiedBecomesASpotOfTheSameFlux) {
  // A table too large to copy: its values are never read, only counted.
  float values[1] = {1};
  lid huge;
  lidInit(&huge);
  huge.kind = LID_GONIOMETRIC;
  // Intensity times flux scale is the flux the replacement has to keep: 10 * 30 = 300.
  huge.intensity = 10;
  huge.fluxScale = 30;
  huge.identityFrame = 1;
  huge.table.symmetry = LID_SYM_NONE;
  // 2^30 by 2^20 entries make 2^50 floats, or 2^52 bytes, more than an allocation can supply, so
  // the copy fails.
  huge.table.verticalCount = 1 << 30;
  huge.table.horizontalCount = 1 << 20;
  huge.table.candela = values;
  light *l = pointLightOf({0, 0, 3}, huge);
  const lid &kept = pointOf(l)->distribution;
  EXPECT_EQ(kept.kind, LID_SPOT);
  EXPECT_NEAR(lidGetFlux(&kept), 300, 1e-3);
  // The replacement spot has half angles of 60 degrees for the field and 45 for the beam.
  EXPECT_NEAR(lidSpotGetCosField(&kept), 0.5f, 1e-6);
  EXPECT_NEAR(lidSpotGetCosBeam(&kept), std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(pointOf(l)->oneSided, 1);
  // `huge` owns nothing: it is not freed.
}

// Without a frame the light points straight down, and without a distribution it becomes isotropic
// with a flux of 1. Neither omission is an error.
TEST_F(PointLightTest, SetUpWithoutFrameOrDistribution) {
  const vec3 at{1, 2, 3};
  pointLight *p = pointLightSetup(&at, &kWhite, &kWhite, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(sameVec(p->mainAxis, {0, 0, -1}));
  EXPECT_EQ(p->distribution.kind, LID_ISOTROPIC);
  EXPECT_NEAR(lidGetFlux(&p->distribution), 1, 1e-6);
  light *l = pointLightCreate(p);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(lightTypeName(l), "PointLight");
  EXPECT_EQ(l->flags, LIGHT_SAVED);
}

TEST_F(PointLightTest, SolutionApiCreatesListsAndReportsCopies) {
  layer *lamps = makeLayer("lamps", 1);
  Lid beam = Lid::spot(800, 0.5f, 0.8f);
  const vec3 at{1, 2, 3};
  lidFrame frame = aimedAt(at, {1, 2, 0});
  const color filter{1, 0.5f, 0.5f}, colour{0.9f, 0.9f, 0.8f};
  light *l = solCreatePointLight(LIGHT_RAYTRACED, &at, &filter, &colour, &beam.l, &frame, lamps);
  ASSERT_NE(l, nullptr);
  pendingListRewind();
  // Creation through the API also puts the light on the pending list, which has to be rewound
  // before it is read.
  EXPECT_EQ(pendingListNext(), l);
  EXPECT_EQ(l->layer, lamps);

  uint16_t flags = 0;
  vec3 position, target;
  color gotFilter, gotColour;
  const lid *distribution = nullptr;
  lidFrame gotFrame;
  ASSERT_EQ(solGetPointLightParams(l, &flags, &position, &target, &gotFilter, &gotColour,
                                   &distribution, &gotFrame),
            1);
  EXPECT_EQ(flags, LIGHT_SAVED | LIGHT_RAYTRACED);
  EXPECT_TRUE(sameVec(position, at));
  // The target is not stored. What comes back is the position plus the unit axis, so aiming from z
  // = 3 at z = 0 reports z = 2.
  EXPECT_TRUE(sameVec(target, {1, 2, 2}));
  EXPECT_TRUE(sameColor(gotFilter, filter, 0));
  EXPECT_TRUE(sameColor(gotColour, colour, 0));
  // The caller gets a pointer into the light's own record, valid only while that light exists.
  EXPECT_EQ(distribution, &pointOf(l)->distribution);
  EXPECT_NEAR(lidGetFlux(distribution), 800, 1e-3);
  // Null places are skipped.
  EXPECT_EQ(solGetPointLightParams(l, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

  // A copy owns its own distribution with the same parameters.
  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(&pointOf(copy)->distribution, &pointOf(l)->distribution);
  // Equal bytes cover every stored parameter at once; the line above proves the distributions are
  // separate objects.
  EXPECT_EQ(writtenLight(copy), writtenLight(l));

  // Not a PointLight, or none.
  const vec3 down{0, 0, -1};
  light *sun = solCreateDirLight(0, &down, &kWhite, &kWhite, 1, nullptr);
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(solGetPointLightParams(sun, &flags, &position, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(solGetPointLightParams(nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pointLightGetParams(nullptr, &position, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// ---- File records ----

TEST_F(PointLightTest, NewestRecordLayout) {
  Lid beam = Lid::spot(800, 0.5f, 0.8f);
  const vec3 at{1, 2, 3};
  lidFrame frame = aimedAt(at, {4, 2, -1});
  light *l = pointLightOf(at, beam.l, &frame, {0.25f, 0.5f, 1}, {1, 0.75f, 0.5f});
  // Three groups of 12 bytes, 4 zero bytes, 2 of flags and 6 more zero bytes put the frame at
  // offset 48.
  std::string expected = vec3Bytes(at) + colorBytes({0.25f, 0.5f, 1}) +
                         colorBytes({1, 0.75f, 0.5f}) + std::string(4, '\0') + be16(0x0301) +
                         std::string(6, '\0');
  // The frame's floats are stored widened to doubles.
  for (float m : frame.m) expected += f64(m);
  ASSERT_EQ(expected.size(), size_t{POINT_LIGHT_RECORD_SIZE});
  // The distribution follows the fixed-size part in its own binary form, so the total length
  // depends on its kind.
  expected += writtenBy([&](FILE *f) { return lidBinaryWrite(&beam.l, f); });
  EXPECT_EQ(writtenBy([&](FILE *f) { return pointLightWrite(f, pointOf(l), 0x0301); }), expected);
}

TEST_F(PointLightTest, WrittenReadAndWrittenAgainIsByteIdentical) {
  Lid bulb = Lid::isotropic(1234);
  Lid beam = Lid::spot(800, 0.3f, 0.9f);
  Lid table = Lid::measured();

  // Decimals with no exact binary form, so any rounding on the way through the file would change
  // the bytes.
  const vec3 at{-3.3f, 0.1f, 2.7f};
  lidFrame tilted = aimedAt(at, {1, 1, 0});
  struct Case {
    const char *name;
    const lid *distribution;
    const lidFrame *frame;
    uint16_t flags;
  } cases[] = {
      {"isotropic", &bulb.l, nullptr, 0},
      {"spot, tilted, user flags", &beam.l, &tilted, LIGHT_RAYTRACED | LIGHT_NO_SHADOWS},
      {"table, shot", &table.l, &tilted, LIGHT_SHOT},
  };
  for (const Case &c : cases) {
    light *l = pointLightOf(at, *c.distribution, c.frame, {0.9f, 0.8f, 0.7f}, {0.3f, 0.2f, 0.1f});
    // Added to the flags set at creation, so LIGHT_SAVED stays on.
    l->flags |= c.flags;
    lightSetName(l, "Lamp");
    const std::string first = writtenLight(l);
    light *back = lightFromBytes(first);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->flags, l->flags) << c.name;
    EXPECT_EQ(writtenLight(back), first) << c.name;
  }
}

// The light a record of files before version 8 stands for, made directly.
std::string newestOfOld(vec3 position, color filter, color colour, float intensity,
                        uint16_t flags) {
  Lid bulb = Lid::isotropic(1);
  // Old records hold an intensity, not a flux, so the unit flux used above is only a starting
  // value.
  lidSetIntensity(&bulb.l, intensity);
  light *l = pointLightOf(position, bulb.l, nullptr, filter, colour);
  return writtenBy([&](FILE *f) { return pointLightWrite(f, pointOf(l), flags); });
}

TEST_F(PointLightTest, OlderRecordsReadAsIsotropicLightsPointingDown) {
  const vec3 at{1, 2, 3};
  const color filter{0.5f, 0.6f, 0.7f}, colour{0.9f, 0.8f, 0.1f};
  const std::string head = vec3Bytes(at);
  // Each case comes to an intensity of 40: stored directly in version 7, where the 123 after it
  // must have no effect, as 8 * 5 in version 5 and as 4 * 10 in version 2. Before version 7 the
  // colour precedes the filter. Leaving out the flags shortens the record from 48 bytes to 44.
  struct Case {
    const char *name;
    int version;
    std::string bytes;
    long size;
    uint16_t flags;
  } cases[] = {
      {"version 7", 7,
       head + colorBytes(filter) + colorBytes(colour) + f32(40) + f32(123) + be16(0x0108) + be16(0),
       48, 0x0108},
      {"version 5: colour first, intensity in two factors", 5,
       head + colorBytes(colour) + colorBytes(filter) + f32(8) + f32(5) + be16(0x0200) + be16(0),
       48, 0x0200},
      {"version 2: no flags", 2, head + colorBytes(colour) + colorBytes(filter) + f32(4) + f32(10),
       44, 0},
  };
  for (const Case &c : cases) {
    // A trailing byte shows where the record ends.
    uint16_t flags = 0xffff;
    long used = 0;
    pointLight *p = readAs<pointLight>(c.bytes + "!", c.version, pointLightRead, &flags, &used);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(used, c.size) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_TRUE(sameVec(p->mainAxis, {0, 0, -1})) << c.name;
    EXPECT_EQ(p->distribution.kind, LID_ISOTROPIC) << c.name;
    EXPECT_NEAR(lidGetIntensity(&p->distribution), 40, 1e-5) << c.name;
    // The light takes over the record, so lightFree() below disposes of both.
    light *l = pointLightCreate(p);
    EXPECT_EQ(writtenBy([&](FILE *f) { return pointLightWrite(f, p, flags); }),
              newestOfOld(at, filter, colour, 40, c.flags))
        << c.name;
    lightFree(l);
  }
}

TEST_F(PointLightTest, OlderSpotRecordsReadAsSpotPointLights) {
  const vec3 at{1, 2, 3}, target{1, 5, -1};
  const color filter{0.5f, 0.6f, 0.7f}, colour{0.9f, 0.8f, 0.1f};
  const float halfField = 0.6f, halfBeam = 0.4f;
  const float cosField = std::cos(halfField), cosBeam = std::cos(halfBeam);
  const std::string head = vec3Bytes(at) + vec3Bytes(target);
  // Version 7 stores cosines; the earlier forms store half angles in radians, each as two factors,
  // as with 0.3 * 2 = 0.6 and 1.6 * 0.25 = 0.4. The factors are powers of two, so the products are
  // exact and the byte comparison can hold. Intensity is 75 in every case, as 25 * 3 in version 4.
  struct Case {
    const char *name;
    int version;
    std::string bytes;
    long size;
    uint16_t flags;
  } cases[] = {
      {"version 7", 7,
       head + f32(cosField) + f32(cosBeam) + colorBytes(filter) + colorBytes(colour) + f32(75) +
           f32(0) + be16(0x0108) + be16(0),
       68, 0x0108},
      {"version 4: angles and intensity in two factors", 4,
       head + f32(halfField / 2) + f32(2) + f32(halfBeam * 4) + f32(0.25f) + colorBytes(colour) +
           colorBytes(filter) + f32(25) + f32(3) + be16(0x0400) + be16(0),
       76, 0x0400},
      {"version 1: no flags", 1,
       head + f32(halfField) + f32(1) + f32(halfBeam) + f32(1) + colorBytes(colour) +
           colorBytes(filter) + f32(75) + f32(1),
       72, 0},
  };
  Lid beam;
  lidMakeSpot(&beam.l, 1, cosField, cosBeam);
  // Replaces the intensity that followed from the unit flux, as the old records give intensity
  // directly.
  lidSetIntensity(&beam.l, 75);
  lidFrame frame = aimedAt(at, target);
  light *direct = pointLightOf(at, beam.l, &frame, filter, colour);
  for (const Case &c : cases) {
    uint16_t flags = 0xffff;
    long used = 0;
    pointLight *p = readAs<pointLight>(c.bytes + "!", c.version, pointLightReadSpot, &flags, &used);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(used, c.size) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(writtenBy([&](FILE *f) { return pointLightWrite(f, p, c.flags); }),
              writtenBy([&](FILE *f) { return pointLightWrite(f, pointOf(direct), c.flags); }))
        << c.name;
    lightFree(pointLightCreate(p));
  }

  // Through the light section: the old letter reaches the spot reader.
  lightFileSetVersion(7);
  light *l = lightFromBytes(std::string("Spot\n&*^$\nrs") + cases[0].bytes);
  // Restored before the assertions, since a fatal one would return and leave version 7 set for
  // later tests.
  lightFileSetVersion(LIGHT_FILE_VERSION);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(lightTypeName(l), "PointLight");
  EXPECT_STREQ(l->name, "Spot");
  // Reading adds LIGHT_SAVED to the flags found in the record.
  EXPECT_EQ(l->flags, 0x0108 | LIGHT_SAVED);
}

TEST_F(PointLightTest, UnreadableRecordsGiveNoLight) {
  Lid bulb = Lid::isotropic(10);
  light *l = pointLightOf({0, 0, 1}, bulb.l);
  const std::string whole = writtenBy([&](FILE *f) { return pointLightWrite(f, pointOf(l), 0); });
  // The 47 and 75 byte inputs are one byte short of their forms. The 68 zero bytes are a full
  // version 7 spot record, so it is the version number alone that must make version 8 refuse them.
  struct Case {
    const char *name;
    std::string bytes;
    int version;
    pointLight *(*read)(FILE *, uint16_t *);
  } cases[] = {
      {"newest record cut short", whole.substr(0, 100), LIGHT_FILE_VERSION, pointLightRead},
      {"distribution cut short", whole.substr(0, whole.size() - 2), LIGHT_FILE_VERSION,
       pointLightRead},
      {"version 7 record cut short", std::string(47, '\0'), 7, pointLightRead},
      {"spot form in a version 8 file", std::string(68, '\0'), 8, pointLightReadSpot},
      {"version 5 spot cut short", std::string(75, '\0'), 5, pointLightReadSpot},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so an error left by the one before cannot satisfy the check below.
    messageClearError();
    uint16_t flags = 0;
    EXPECT_EQ(readAs<pointLight>(c.bytes, c.version, c.read, &flags), nullptr) << c.name;
    EXPECT_TRUE(messageHasError()) << c.name;
  }
}

}  // namespace
