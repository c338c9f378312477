// The DirLight kind: irradiance against the cosine law, shadows, reach,
// power over the visible area, the far position, the solution API and the
// file records of every version.
#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "dirlight.h"
#include "geomvec.h"
#include "lightkind_fixtures.h"
#include "solapi.h"

namespace {
namespace dirlight_test {

using meshfix::sameColor;
using meshfix::sameVec;

constexpr double kPi = 3.14159265358979323846;
const color kWhite{1, 1, 1};

// Goes through the kind's two steps, record and then light. A function that returns a value cannot
// use ASSERT, so a failed step is reported with EXPECT and the result is null.
light *dirLightOf(vec3 direction, float value = 1000, color filter = kWhite,
                  color colour = kWhite) {
  dirLight *d = dirLightSetup(&direction, &filter, &colour, value);
  EXPECT_NE(d, nullptr);
  light *l = d ? dirLightCreate(d) : nullptr;
  EXPECT_NE(l, nullptr);
  return l;
}

// The cast is unchecked: l must be a light of the DirLight kind.
dirLight *dirOf(const light *l) { return static_cast<dirLight *>(l->record); }

class DirLightTest : public KindTest {};

TEST_F(DirLightTest, IrradianceFollowsTheCosineOfIncidence) {
  solSurface *floor = square(-10, 0, 20);
  // Must follow the last square: the hierarchy and occluder trees are built from the surfaces
  // listed at this point.
  prepare();
  const float s60 = std::sqrt(3.0f) / 2;
  const double c89 = std::cos(89 * kPi / 180), s89 = std::sin(89 * kPi / 180);
  // Expected is 1000 times the cosine between the reversed direction and the floor's normal, never
  // below 0. {5 * s60, 0, -2.5} has length 5, so its cosine is 2.5 / 5 and 500 arrives; the
  // grazing one has length 0.1 and gives 1000 x 0.01745, about 17.5.
  struct Case {
    const char *name;
    vec3 direction;  // of any length
    double expected;
  } cases[] = {
      {"straight down", {0, 0, -1}, 1000},
      {"60 degrees", {5 * s60, 0, -2.5f}, 500},
      {"grazing", {float(0.1 * s89), 0, float(-0.1 * c89)}, 1000 * c89},
      {"along the floor", {0, 1, 0}, 0},
      {"from below", {s60, 0, 0.5f}, 0},
  };
  for (const Case &c : cases) {
    light *l = dirLightOf(c.direction);
    // Starts at -1, which matches neither outcome, so a result that is not set fails the check
    // below.
    int lit = -1;
    color e = irradiance(l, floor, {0, 10, 0}, 0, &lit);
    EXPECT_EQ(lit, c.expected > 0) << c.name;
    // Also checks the unlit cases: irradiance starts its colours at -1, so the kind has to write
    // black even when it reports no light.
    EXPECT_TRUE(sameColor(e, meshfix::grey(float(c.expected)), 1e-3f)) << c.name;
  }
}

TEST_F(DirLightTest, OccludersBlockAndGlassFilters) {
  solSurface *floor = square(-10, 0, 20);
  square(-1, 1, 2);
  square(4, 1, 2, 1, nullptr, material("glass", 1.0f, 0.8f));
  prepare();
  light *l = dirLightOf({0, 0, -1}, 100);
  // The fraction is the share of the light's 100 that arrives: 80 under the glass, whose 0.8
  // scales the light without blocking it. Either noShadows or visibility mode 2 lets the full 100
  // past the opaque square, while mode 1 still blocks it.
  struct Case {
    const char *name;
    float x;
    int noShadows, mode;
    float fraction;
  } cases[] = {
      {"nothing above", 8, 0, 0, 1},
      {"under the opaque square", 0, 0, 0, 0},
      {"under the glass", 5, 0, 0, 0.8f},
      {"opaque, casting no shadows", 0, 1, 0, 1},
      {"opaque, visibility mode 2", 0, 0, 2, 1},
      {"opaque, visibility mode 1", 0, 0, 1, 0},
  };
  for (const Case &c : cases) {
    // The mode is global and outlives the case, so each case sets its own; SetUp puts it back to 0
    // for the next test.
    solSetVisibilityMode(c.mode);
    int lit = -1;
    color e = irradiance(l, floor, {c.x, 1, 0}, c.noShadows, &lit);
    EXPECT_EQ(lit, c.fraction > 0) << c.name;
    EXPECT_TRUE(sameColor(e, meshfix::grey(100 * c.fraction), 1e-4f)) << c.name;
  }
}

TEST_F(DirLightTest, SetUpNormalisesAndRefusesAZeroDirection) {
  const vec3 zero{0, 0, 0}, along{0, 3, -4};
  messageClearError();
  EXPECT_EQ(dirLightSetup(&zero, &kWhite, &kWhite, 1), nullptr);
  EXPECT_TRUE(messageHasError());
  // The solution call has to fail as a whole: the pending list must stay empty, with no half-made
  // light on it.
  EXPECT_EQ(solCreateDirLight(0, &zero, &kWhite, &kWhite, 1, nullptr), nullptr);
  pendingListRewind();
  EXPECT_EQ(pendingListNext(), nullptr);

  // Only the colour loses its luminance, the filter still dims: {2, 2, 2} becomes {1, 1, 1}, times
  // the filter {1, 0.5, 0.5}, times 300 gives {300, 150, 150}.
  const color filter{1, 0.5f, 0.5f}, colour{2, 2, 2};
  dirLight *d = dirLightSetup(&along, &filter, &colour, 300);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(sameVec(d->direction, {0, 0.6f, -0.8f}));
  // Luminance of colour normalised away, then the value.
  EXPECT_TRUE(sameColor(d->emission, {300, 150, 150}, 1e-3f));
}

TEST_F(DirLightTest, ReachPositionAndBoxes) {
  light *l = dirLightOf({1, 0, -1});
  // The test is the sign of normal times direction: {0, 0, 1} gives a negative product and can be
  // reached. A product of 0, as in the last two cases, already counts as out of reach.
  struct Case {
    const char *name;
    vec3 normal;
    int cannotReach;
  } cases[] = {
      {"facing the light", {0, 0, 1}, 0},
      {"turned away", {0, 0, -1}, 1},
      {"perpendicular to the light", {1, 0, 1}, 1},
      {"along the light", {0, 1, 0}, 1},
  };
  for (const Case &c : cases) {
    solSurface s{};
    geomVec3NormalizeTo(&s.normal, &c.normal);
    s.offset = -100;  // the plane plays no part
    EXPECT_EQ(lightCannotReach(l, &s), c.cannotReach) << c.name;
  }

  vec3 far, toward;
  lightGetPosition(l, &far);
  // The position is the reversed unit direction times FLT_MAX, here about 2.4e38 on x and z.
  // Neighbouring floats of that size lie about 2e31 apart, so 1e32 allows only some five steps of
  // rounding.
  EXPECT_NEAR(far.x, -3.4028235e38 / std::sqrt(2.0), 1e32);
  EXPECT_EQ(far.y, 0.0f);
  EXPECT_NEAR(far.z, 3.4028235e38 / std::sqrt(2.0), 1e32);
  const vec3 anywhere{5, 5, 5};
  // The way to the light is the reversed direction from whatever point is asked about.
  lightDirectionFrom(l, &anywhere, &toward);
  EXPECT_TRUE(sameVec(toward, {-std::sqrt(0.5f), 0, std::sqrt(0.5f)}));

  const box3 box{{0, 0, 0}, {1, 1, 1}};
  box3 grown;
  // The box opens towards the light: down on x, up on z, and not at all on y, where the direction
  // is 0. An opened side goes to the full FLT_MAX, not to the far position's 0.707 of it.
  lightGrowBox(l, &box, &grown);
  EXPECT_TRUE(sameVec(grown.min, {-FLT_MAX, 0, 0}, 0));
  EXPECT_TRUE(sameVec(grown.max, {1, 1, FLT_MAX}, 0));
  EXPECT_EQ(lightCullsBox(l, &box), 0);
  vec3 outline[LIGHT_MAX_OUTLINE];
  // A light at no finite place has no outline points, and above it culls no box.
  EXPECT_EQ(lightGetOutline(l, outline), 0);
}

TEST_F(DirLightTest, PowerGrowsWithTheVisibleAreaAndExitanceIsTheEmission) {
  light *l = dirLightOf({0, 0, -1}, 10, {1, 0.5f, 1});
  color power, exitance;
  lightGetColor(l, &power);
  // The power is worked out on each call from the surfaces listed by then, so it is black before
  // there are any and changes without a call to prepare.
  EXPECT_TRUE(sameColor(power, meshfix::grey(0), 0)) << "no surface";
  square(0, 0, 20);
  lightGetColor(l, &power);
  // Emission times visible area: red is 10 x 20 x 20 = 4000, and green is half of that through the
  // filter.
  EXPECT_TRUE(sameColor(power, {4000, 2000, 4000}, 1e-2f));
  square(30, 0, 2);
  lightGetColor(l, &power);
  // The 2 x 2 square adds 4 to the area: 10 x 404 = 4040.
  EXPECT_TRUE(sameColor(power, {4040, 2020, 4040}, 1e-2f));
  lightGetExitance(l, &exitance);
  EXPECT_TRUE(sameColor(exitance, {10, 5, 10}, 1e-5f));
}

TEST_F(DirLightTest, SolutionApiCreatesListsAndReports) {
  layer *sky = makeLayer("sky", 1);
  const vec3 down{0, 0, -2};
  const color filter{0.5f, 1, 1}, colour{1, 1, 0.5f};
  light *l = solCreateDirLight(LIGHT_NO_DIRECT, &down, &filter, &colour, 250, sky);
  ASSERT_NE(l, nullptr);
  // The list is walked with a cursor, which has to be rewound before the first light can be
  // fetched.
  pendingListRewind();
  EXPECT_EQ(pendingListNext(), l);
  EXPECT_EQ(l->layer, sky);
  uint16_t flags;
  vec3 direction;
  color gotFilter, gotColour;
  float value;
  ASSERT_EQ(solGetDirLightParams(l, &flags, &direction, &gotFilter, &gotColour, &value), 1);
  // The caller's flags are added to those of a new light, so LIGHT_SAVED is there without being
  // asked for.
  EXPECT_EQ(flags, LIGHT_SAVED | LIGHT_NO_DIRECT);
  EXPECT_TRUE(sameVec(direction, {0, 0, -1}, 0));
  // Filter and colour come back as given, not as the normalised product kept in the emission.
  EXPECT_TRUE(sameColor(gotFilter, filter, 0));
  EXPECT_TRUE(sameColor(gotColour, colour, 0));
  EXPECT_EQ(value, 250);
  EXPECT_EQ(solGetDirLightParams(nullptr, &flags, nullptr, nullptr, nullptr, nullptr), 0);

  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  // A copy needs a record of its own; the written bytes then show that the contents agree.
  EXPECT_NE(copy->record, l->record);
  EXPECT_EQ(writtenLight(copy), writtenLight(l));
}

// ---- File records ----

TEST_F(DirLightTest, NewestRecordLayout) {
  light *l = dirLightOf({0, 0.6f, -0.8f}, 42, {0.25f, 0.5f, 1}, {1, 0.75f, 0.5f});
  // Offsets: direction 0, filter 12, colour 24, value 36, four zero bytes at 40, flags 44, zero at
  // 46, 48 bytes in all. The direction is taken from the record because set-up may have changed
  // its last bits.
  const std::string expected = vec3Bytes(dirOf(l)->direction) + colorBytes({0.25f, 0.5f, 1}) +
                               colorBytes({1, 0.75f, 0.5f}) + f32(42) + std::string(4, '\0') +
                               be16(0x0208) + be16(0);
  ASSERT_EQ(expected.size(), size_t{DIR_LIGHT_RECORD_SIZE});
  EXPECT_EQ(writtenBy([&](FILE *f) { return dirLightWrite(f, dirOf(l), 0x0208); }), expected);
}

TEST_F(DirLightTest, WrittenReadAndWrittenAgainIsByteIdentical) {
  // Directions of every sort, normalised once at set-up and never again.
  std::mt19937 rng(7);
  // Three independent normal values give directions spread evenly over the sphere, and the fixed
  // seed repeats them in each run.
  std::normal_distribution<float> gauss;
  for (int i = 0; i < 200; ++i) {
    light *l = dirLightOf({gauss(rng), gauss(rng), gauss(rng)}, 1 + i, {1, 0.9f, 0.8f});
    l->flags |= LIGHT_RAYTRACED;
    const std::string first = writtenLight(l);
    light *back = lightFromBytes(first);
    ASSERT_NE(back, nullptr) << i;
    EXPECT_EQ(back->flags, l->flags) << i;
    // Bytes are compared, not values within a tolerance: normalising again while reading could
    // move a last bit and make files drift with each save.
    ASSERT_EQ(writtenLight(back), first) << i;
    lightFree(back);
    lightFree(l);
  }
}

TEST_F(DirLightTest, OlderRecordsRewriteInTheNewestForm) {
  const vec3 direction{0, 0.6f, -0.8f};
  const color filter{0.5f, 0.6f, 0.7f}, colour{0.9f, 0.8f, 0.1f};
  // All four records describe one light of value 60, stored whole or as 12 x 5 or 30 x 2. Up to
  // version 6 colour comes before filter, and version 1 ends after the factors, at 44 bytes.
  const std::string head = vec3Bytes(direction);
  struct Case {
    const char *name;
    int version;
    std::string bytes;
    long size;
    uint16_t flags;
  } cases[] = {
      {"version 11", 11,
       head + colorBytes(filter) + colorBytes(colour) + f32(60) + f32(0) + be16(0x0108) + be16(0),
       48, 0x0108},
      {"version 7", 7,
       head + colorBytes(filter) + colorBytes(colour) + f32(60) + f32(0) + be16(0x0100) + be16(0),
       48, 0x0100},
      {"version 6: colour first, value in two factors", 6,
       head + colorBytes(colour) + colorBytes(filter) + f32(12) + f32(5) + be16(0x0400) + be16(0),
       48, 0x0400},
      {"version 1: no flags", 1, head + colorBytes(colour) + colorBytes(filter) + f32(30) + f32(2),
       44, 0},
  };
  light *direct = dirLightOf(direction, 60, filter, colour);
  for (const Case &c : cases) {
    // Starts with all bits set, so the version 1 reader has to store 0 itself.
    uint16_t flags = 0xffff;
    long used = 0;
    // The extra "!" makes reading past the record's end possible, so that used can show it did not
    // happen.
    dirLight *d = readAs<dirLight>(c.bytes + "!", c.version, dirLightRead, &flags, &used);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(used, c.size) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(writtenBy([&](FILE *f) { return dirLightWrite(f, d, c.flags); }),
              writtenBy([&](FILE *f) { return dirLightWrite(f, dirOf(direct), c.flags); }))
        << c.name;
    // The light takes the record over, so freeing the light releases both.
    lightFree(dirLightCreate(d));
  }
}

TEST_F(DirLightTest, UnreadableRecordsGiveNoLight) {
  // The first two records are one byte short of 48 and 44. The third is complete and fails on its
  // content, the zero direction that set-up refuses as well.
  struct Case {
    const char *name;
    std::string bytes;
    int version;
  } cases[] = {
      {"newest record cut short", std::string(47, '\0'), LIGHT_FILE_VERSION},
      {"version 2 record cut short", std::string(43, '\0'), 2},
      {"zero direction", std::string(48, '\0'), LIGHT_FILE_VERSION},
  };
  for (const Case &c : cases) {
    // Cleared for each case, or the error left by the previous one would satisfy the check.
    messageClearError();
    uint16_t flags = 0;
    EXPECT_EQ(readAs<dirLight>(c.bytes, c.version, dirLightRead, &flags), nullptr) << c.name;
    EXPECT_TRUE(messageHasError()) << c.name;
  }
}

}  // namespace dirlight_test
}  // namespace
