// The GLLight kind: the limits of its set-up, power, irradiance of
// positional and directional lights against the OpenGL light model,
// shadows, reach and culling, the solution API and its file record.
#include <cfloat>
#include <cmath>
#include <string>

#include "gllight.h"
#include "lightkind_fixtures.h"
#include "solapi.h"

namespace {
namespace gllight_test {

using meshfix::sameColor;
using meshfix::sameVec;

// Single precision on purpose: the tests compare stored cut-offs with these constants exactly.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi / 2;
const color kWhite{1, 1, 1};

// The parameters of a GLLight as the set-up takes them.
struct GL {
  // The defaults give a white positional light 2 above the floor point {0, 10, 0}, with no cone
  // and pure inverse square fall-off, so 1/4 arrives there. Tests change only what they look at.
  int directional = 0;
  color colour = kWhite;
  // For a directional light this is the direction the light travels in, not a place.
  vec3 position{0, 10, 2};
  vec3 spot{0, 0, -1};
  float exponent = 0;
  // Half angle of the cone in radians; pi stands for no cone.
  float cutoff = kPi;
  float constant = 0, linear = 0, quadratic = 1;
};

// Runs set-up and creation with EXPECT, as ASSERT cannot be used in a function that returns a
// value; a failed step gives null.
light *glLightOf(const GL &p) {
  glLight *g = glLightSetup(p.directional, &p.colour, &p.position, &p.spot, p.exponent, p.cutoff,
                            p.constant, p.linear, p.quadratic);
  EXPECT_NE(g, nullptr);
  light *l = g ? glLightCreate(g) : nullptr;
  EXPECT_NE(l, nullptr);
  return l;
}

// The cast is unchecked: l must be a light of the GLLight kind.
glLight *glOf(const light *l) { return static_cast<glLight *>(l->record); }

class GLLightTest : public KindTest {};

TEST_F(GLLightTest, SetUpLimitsItsValues) {
  // Exponents are held to 0..128 and attenuations to 0 or more. A cut-off below 0 becomes 0, and
  // one above pi/2, such as 1.6, becomes pi. oneSided is set only below pi/2, so an exact
  // hemisphere keeps its cut-off but is not one-sided.
  struct Case {
    const char *name;
    float exponent, cutoff, constant, linear, quadratic;
    float wantExponent, wantCutoff, wantConstant, wantLinear, wantQuadratic;
    int oneSided;
  } cases[] = {
      {"cut-off above pi/2 means no cone", 1, 1.6f, 1, 0, 0, 1, kPi, 1, 0, 0, 0},
      {"negative cut-off", 1, -0.5f, 1, 0, 0, 1, 0, 1, 0, 0, 1},
      {"cut-off of pi/2: a hemisphere", 1, kHalfPi, 1, 0, 0, 1, kHalfPi, 1, 0, 0, 0},
      {"exponent 200", 200, 0.5f, 1, 0, 0, 128, 0.5f, 1, 0, 0, 1},
      {"negative exponent", -3, 0.5f, 1, 0, 0, 0, 0.5f, 1, 0, 0, 1},
      {"negative attenuations", 0, 0.5f, -1, -2, -3, 0, 0.5f, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    GL p;
    p.exponent = c.exponent;
    p.cutoff = c.cutoff;
    p.constant = c.constant;
    p.linear = c.linear;
    p.quadratic = c.quadratic;
    const glLight *g = glOf(glLightOf(p));
    EXPECT_EQ(g->spotExponent, c.wantExponent) << c.name;
    EXPECT_EQ(g->cutoff, c.wantCutoff) << c.name;
    EXPECT_EQ(g->constantAttenuation, c.wantConstant) << c.name;
    EXPECT_EQ(g->linearAttenuation, c.wantLinear) << c.name;
    EXPECT_EQ(g->quadraticAttenuation, c.wantQuadratic) << c.name;
    EXPECT_EQ(g->oneSided, c.oneSided) << c.name;
  }
  // No spot direction given: straight down; a directional light's direction is normalised.
  const vec3 at{1, 2, 3}, along{0, 0, 5};
  glLight *g = glLightSetup(0, &kWhite, &at, nullptr, 0, kPi, 1, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(sameVec(g->spotDirection, {0, 0, -1}, 0));
  // Any non-zero directional argument is stored as 1, here 7.
  g = glLightSetup(7, &kWhite, &along, nullptr, 0, kPi, 1, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->directional, 1);
  EXPECT_TRUE(sameVec(g->position, {0, 0, 1}, 0));
}

TEST_F(GLLightTest, PowerOfConesHemispheresSpheresAndDirectionalLights) {
  square(-10, 0, 20);  // 400 square units of visible area
  const float cos30 = std::cos(kPi / 6);
  // Inside a cone the power is the integral of cos^n over it, 2 pi (1 - cos^(n+1)) / (n + 1). With
  // n = 2 and 30 degrees that is 2 pi x 0.3505 / 3, about 0.734; a hemisphere with n = 3 gives 2
  // pi / 4. Without a cone the exponent is ignored and the result is 4 pi. A directional light
  // gives the visible area over 6.
  struct Case {
    const char *name;
    int directional;
    float exponent, cutoff;
    float expected;  // per unit of colour
  } cases[] = {
      {"no cone: the whole sphere", 0, 5, kPi, 4 * kPi},
      {"hemisphere, exponent 3", 0, 3, kHalfPi, 2 * kPi / 4},
      {"30 degree cone, exponent 2", 0, 2, kPi / 6, (1 - cos30 * cos30 * cos30) * 2 * kPi / 3},
      {"directional", 1, 0, kPi, 400.0f / 6},
  };
  for (const Case &c : cases) {
    GL p;
    p.directional = c.directional;
    // Three different channels show that the colour scales the power as it stands, with no
    // luminance taken out.
    p.colour = {2, 1, 0.5f};
    p.exponent = c.exponent;
    p.cutoff = c.cutoff;
    light *l = glLightOf(p);
    color power, exitance;
    lightGetColor(l, &power);
    lightGetExitance(l, &exitance);
    const float e = c.expected;
    // The tolerance grows with the expected value, because the cases run from below 1 to above 60.
    EXPECT_TRUE(sameColor(power, {2 * e, e, 0.5f * e}, 1e-4f * e)) << c.name;
    // Exitance is the power times one fixed factor, the same for positional and directional
    // lights.
    const float k = 88.41941678f * e;
    EXPECT_TRUE(sameColor(exitance, {2 * k, k, 0.5f * k}, 1e-4f * k)) << c.name;
  }
}

TEST_F(GLLightTest, IrradianceFollowsTheOpenGLLightModel) {
  solSurface *floor = square(-10, 0, 20);
  prepare();
  const float r5 = std::sqrt(5.0f), r8 = std::sqrt(8.0f);
  // Changes only the cone; position and inverse square fall-off stay at the defaults.
  auto spot = [](float exponent, float cutoff, vec3 direction = {0, 0, -1}) {
    GL p;
    p.exponent = exponent;
    p.cutoff = cutoff;
    p.spot = direction;
    return p;
  };
  GL none = spot(0, kPi);
  // Leaves all three attenuations at 0, a divisor of 0 unless the kind treats that case apart.
  none.quadratic = 0;
  GL mixed = spot(0, kPi);
  mixed.constant = 2;
  mixed.linear = 1;
  mixed.quadratic = 0.5f;
  GL sun = spot(0, kPi);
  sun.directional = 1;
  // Already of unit length and 60 degrees off straight down, so the cosine on the floor is 0.5.
  sun.position = {0, std::sin(kPi / 3), -std::cos(kPi / 3)};
  // Expected is the incidence cosine times cos^exponent off the spot axis, over constant + linear
  // d + quadratic d^2. At {1, 10, 0} d^2 is 5 and both cosines are 2 / r5: the spot factor is 4/5,
  // so 0.8 x 0.894 / 5, about 0.143. {2, 10, 0} lies 45 degrees off the axis, outside the 30
  // degree cone. The directional light keeps quadratic = 1, yet its 0.5 is not attenuated.
  struct Case {
    const char *name;
    GL light;
    vec3 point;
    float expected;
  } cases[] = {
      {"no cone, inverse square", spot(0, kPi), {2, 10, 0}, (2 / r8) / 8},
      {"no attenuation at all counts as 1", none, {2, 10, 0}, 2 / r8},
      {"constant, linear and quadratic", mixed, {0, 10, 0}, 1.0f / (2 + 2 + 2)},
      {"inside a 30 degree cone, exponent 2", spot(2, kPi / 6), {1, 10, 0},
       (4.0f / 5) * (2 / r5) / 5},
      {"outside it", spot(2, kPi / 6), {2, 10, 0}, 0},
      {"a hemisphere spot lights nothing behind it", spot(0, kHalfPi, {0, 0, 1}), {0, 10, 0}, 0},
      {"without a cone the spot direction plays no part", spot(40, kPi, {0, 0, 1}), {0, 10, 0},
       0.5f / 2},
      {"receiver behind", spot(0, kPi), {0, 10, 3}, 0},
      {"directional, 60 degrees", sun, {0, 10, 0}, 0.5f},
  };
  for (const Case &c : cases) {
    light *l = glLightOf(c.light);
    int lit = -1;
    color e = irradiance(l, floor, c.point, 0, &lit);
    EXPECT_EQ(lit, c.expected > 0) << c.name;
    // An unlit point must come back black, since irradiance starts its colours at -1.
    EXPECT_TRUE(sameColor(e, meshfix::grey(c.expected), 1e-6f)) << c.name;
  }
}

TEST_F(GLLightTest, OccludersBlockAndGlassFilters) {
  solSurface *floor = square(-10, 0, 20);
  square(-1, 1, 2);
  square(4, 1, 2, 1, nullptr, material("glass", 1.0f, 0.8f));
  // Has to come after all three squares, since the occluder trees are built from the surfaces
  // listed now.
  prepare();
  struct Case {
    const char *name;
    int directional;
    float x;
    int noShadows, mode;
    float fraction;
  } cases[] = {
      {"positional, open", 0, 8, 0, 0, 1},
      {"positional, opaque", 0, 0, 0, 0, 0},
      {"positional, glass", 0, 5, 0, 0, 0.8f},
      {"positional, opaque, no shadows", 0, 0, 1, 0, 1},
      {"directional, opaque", 1, 0, 0, 0, 0},
      {"directional, glass", 1, 5, 0, 0, 0.8f},
      {"directional, opaque, visibility mode 2", 1, 0, 0, 2, 1},
  };
  for (const Case &c : cases) {
    // The mode is global, so each case sets its own instead of inheriting the last one's.
    solSetVisibilityMode(c.mode);
    GL p;
    p.directional = c.directional;
    // The positional light hangs 2 above the tested point, with the squares between the two; the
    // directional one shines straight down.
    p.position = c.directional ? vec3{0, 0, -1} : vec3{c.x, 1, 2};
    light *l = glLightOf(p);
    int lit = -1;
    color e = irradiance(l, floor, {c.x, 1, 0}, c.noShadows, &lit);
    // Unblocked irradiance at normal incidence: 1 / 2^2 for the positional light, 1 for the
    // directional one, which has no fall-off. Under the glass that leaves 0.2 and 0.8.
    const float open = c.directional ? 1.0f : 0.25f;
    EXPECT_EQ(lit, c.fraction > 0) << c.name;
    EXPECT_TRUE(sameColor(e, meshfix::grey(open * c.fraction), 1e-6f)) << c.name;
  }
}

TEST_F(GLLightTest, ReachCullingOutlineAndBoxes) {
  GL cone;
  cone.cutoff = kPi / 6;
  GL sphere;
  GL sun;
  sun.directional = 1;
  sun.position = {0, 0, -1};
  light *oneSided = glLightOf(cone), *twoSided = glLightOf(sphere), *directional = glLightOf(sun);
  // A positional light must be in front of the plane, normal x position + offset > 0: for the
  // floor above, 2 - 5 = -3 fails. The cone must also be able to turn a ray against the normal.
  // The tilted surface faces 143 degrees away from the cone's axis, and 30 degrees of opening
  // still leave 113, over 90; the wall's 90 come down to 60. The directional light ignores the
  // offset and needs a direction against the normal.
  struct Case {
    const char *name;
    vec3 normal;
    float offset;
    int oneSided, twoSided, directional;
  } surfaces[] = {
      {"floor below, facing up", {0, 0, 1}, 0, 0, 0, 0},
      {"floor above, facing up", {0, 0, 1}, -5, 1, 1, 0},
      {"ceiling above, facing down", {0, 0, -1}, 5, 1, 0, 1},
      {"tilted beyond the cone's reach", {0, 0.6f, -0.8f}, 8, 1, 0, 1},
      {"wall", {1, 0, 0}, 1, 0, 0, 1},
  };
  for (const Case &c : surfaces) {
    solSurface s{};
    s.normal = c.normal;
    s.offset = c.offset;
    EXPECT_EQ(lightCannotReach(oneSided, &s), c.oneSided) << c.name;
    EXPECT_EQ(lightCannotReach(twoSided, &s), c.twoSided) << c.name;
    EXPECT_EQ(lightCannotReach(directional, &s), c.directional) << c.name;
  }

  // The light is at height 2 and looks down, so only the one-sided cone can discard a box at 3 to
  // 4. A light without a cone shines upwards too, and a directional one has no place to be below.
  const box3 above{{-1, 9, 3}, {1, 11, 4}}, below{{-1, 9, 0}, {1, 11, 1}};
  EXPECT_EQ(lightCullsBox(oneSided, &above), 1);
  EXPECT_EQ(lightCullsBox(oneSided, &below), 0);
  EXPECT_EQ(lightCullsBox(twoSided, &above), 0);
  EXPECT_EQ(lightCullsBox(directional, &above), 0);

  vec3 outline[LIGHT_MAX_OUTLINE];
  // A positional light's outline is its single position; a directional one has none to give.
  ASSERT_EQ(lightGetOutline(oneSided, outline), 1);
  EXPECT_TRUE(sameVec(outline[0], {0, 10, 2}, 0));
  EXPECT_EQ(lightGetOutline(directional, outline), 0);

  box3 grown;
  // The box grows just enough to take in the light: only its top rises, from 1 to 2, as x and y
  // already contain it.
  lightGrowBox(oneSided, &below, &grown);
  EXPECT_TRUE(sameVec(grown.max, {1, 11, 2}, 0));
  // Opened only upwards, where the light comes from; the other sides stay.
  lightGrowBox(directional, &below, &grown);
  EXPECT_TRUE(sameVec(grown.min, {-1, 9, 0}, 0));
  EXPECT_TRUE(sameVec(grown.max, {1, 11, FLT_MAX}, 0));

  vec3 far, toward;
  const vec3 origin{0, 10, 0};
  lightGetPosition(directional, &far);
  // Exact equality holds because the direction's z is exactly -1 and scaling by FLT_MAX does not
  // round.
  EXPECT_EQ(far.z, FLT_MAX);
  lightDirectionFrom(directional, &origin, &toward);
  EXPECT_TRUE(sameVec(toward, {0, 0, 1}, 0));
  lightGetPosition(oneSided, &far);
  EXPECT_TRUE(sameVec(far, {0, 10, 2}, 0));
  // The origin lies right below the light, so the positional answer equals the directional one.
  lightDirectionFrom(oneSided, &origin, &toward);
  EXPECT_TRUE(sameVec(toward, {0, 0, 1}));
}

TEST_F(GLLightTest, SolutionApiCreatesListsAndReports) {
  layer *imported = makeLayer("imported", 1);
  const color colour{0.5f, 0.25f, 1};
  const vec3 at{1, 2, 3}, spotDirection{0, -2, 0};
  light *l = solCreateGLLight(LIGHT_RAYTRACED, 0, &colour, &at, &spotDirection, 12, 0.7f, 1, 0.5f,
                              0.25f, imported);
  ASSERT_NE(l, nullptr);
  // Rewinding puts the list's cursor at its start, where the new light is expected.
  pendingListRewind();
  EXPECT_EQ(pendingListNext(), l);
  EXPECT_EQ(l->layer, imported);
  uint16_t flags;
  int directional = -1;
  color gotColour;
  vec3 position, direction;
  float exponent, cutoff, constant, linear, quadratic;
  ASSERT_EQ(solGetGLLightParams(l, &flags, &directional, &gotColour, &position, &direction,
                                &exponent, &cutoff, &constant, &linear, &quadratic),
            1);
  // LIGHT_SAVED comes with a new light, and the caller's flags are added to it.
  EXPECT_EQ(flags, LIGHT_SAVED | LIGHT_RAYTRACED);
  EXPECT_EQ(directional, 0);
  EXPECT_TRUE(sameColor(gotColour, colour, 0));
  EXPECT_TRUE(sameVec(position, at, 0));
  // Spot direction {0, -2, 0} is stored at unit length, so it is the one vector that does not come
  // back as given.
  EXPECT_TRUE(sameVec(direction, {0, -1, 0}, 0));
  EXPECT_EQ(exponent, 12);
  EXPECT_EQ(cutoff, 0.7f);
  EXPECT_EQ(constant, 1);
  EXPECT_EQ(linear, 0.5f);
  EXPECT_EQ(quadratic, 0.25f);
  // Every output is optional.
  EXPECT_EQ(solGetGLLightParams(l, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(solGetGLLightParams(nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
            0);

  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  // The copy must not share the record; equal bytes then prove equal contents.
  EXPECT_NE(copy->record, l->record);
  EXPECT_EQ(writtenLight(copy), writtenLight(l));
}

// ---- File record ----

TEST_F(GLLightTest, RecordLayoutKeepsTheFlagsAndTheCutOffInRadians) {
  GL p;
  p.colour = {0.5f, 0.25f, 1};
  p.position = {1, 2, 3};
  p.spot = {0, 0.6f, -0.8f};
  p.exponent = 10;
  p.cutoff = 0.5f;
  p.constant = 1;
  p.linear = 0.5f;
  p.quadratic = 0.25f;
  light *l = glLightOf(p);
  // Unlike a DirLight record, this one begins with the flags. Offsets: flags 0, colour 4, position
  // 16, spot direction 28, exponent 40, cut-off 44, attenuations 48, 52 and 56, 60 bytes in all.
  const std::string expected = be16(0x0308) + be16(0) + colorBytes(p.colour) +
                               vec3Bytes(p.position) + vec3Bytes(glOf(l)->spotDirection) +
                               f32(10) + f32(0.5f) + f32(1) + f32(0.5f) + f32(0.25f);
  ASSERT_EQ(expected.size(), size_t{GL_LIGHT_RECORD_SIZE});
  EXPECT_EQ(writtenBy([&](FILE *f) { return glLightWrite(f, glOf(l), 0x0308); }), expected);

  // Records that left the field empty read with no flags.
  uint16_t flags = 0xffff;
  long used = 0;
  // Swaps the two flag bytes for zeros and keeps the rest, so only the flags may differ after
  // reading.
  const std::string empty = be16(0) + expected.substr(2);
  // Read as version 3, which shares the newest layout; the trailing "!" would expose a reader that
  // takes more than the record.
  glLight *g = readAs<glLight>(empty + "!", 3, glLightRead, &flags, &used);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(used, GL_LIGHT_RECORD_SIZE);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(g->cutoff, 0.5f);
  EXPECT_EQ(writtenBy([&](FILE *f) { return glLightWrite(f, g, 0x0308); }), expected);
}

TEST_F(GLLightTest, WrittenReadAndWrittenAgainIsByteIdentical) {
  GL cone;
  cone.cutoff = 0.4f;
  cone.exponent = 3;
  cone.spot = {1, 2, -3};
  GL sun;
  sun.directional = 1;
  // Not of unit length: set-up normalises it once, and reading back must not move its bits again.
  sun.position = {0.3f, -0.2f, -0.9f};
  GL wide;
  wide.cutoff = 3;  // stored as pi
  struct Case {
    const char *name;
    GL light;
    uint16_t flags;
  } cases[] = {
      {"cone with user flags", cone, LIGHT_RAYTRACED | LIGHT_NO_SHADOWS | LIGHT_NO_UNSHOT},
      {"directional, shot", sun, LIGHT_SHOT},
      {"no cone", wide, 0},
  };
  for (const Case &c : cases) {
    light *l = glLightOf(c.light);
    // ORed in, so the flags the light got at creation stay and are compared too.
    l->flags |= c.flags;
    // A name makes the comparison cover the light's own part of the binary form as well as the
    // kind's record.
    lightSetName2(l, "imported");
    const std::string first = writtenLight(l);
    light *back = lightFromBytes(first);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->flags, l->flags) << c.name;
    EXPECT_EQ(writtenLight(back), first) << c.name;
  }
}

TEST_F(GLLightTest, ShortRecordGivesNoLight) {
  messageClearError();
  uint16_t flags = 0;
  // One byte short of the 60 byte record.
  EXPECT_EQ(readAs<glLight>(std::string(59, '\0'), LIGHT_FILE_VERSION, glLightRead, &flags),
            nullptr);
  EXPECT_TRUE(messageHasError());
}

}  // namespace gllight_test
}  // namespace
