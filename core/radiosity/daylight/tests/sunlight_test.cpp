// SunLight: preparation from the natural light, the operation table, the
// power toward the sun, facing, daylight through openings and glass in
// both modes, soft shadows, and the file records of every version.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "byteorder.h"
#include "daylight_fixtures.h"
#include "light_fixtures.h"
#include "random.h"
#include "sunlight.h"

namespace {

using dayfix::litAtPoint;
using dayfix::litAtVertex;
using dayfix::Lit;
using meshfix::sameColor;
using meshfix::sameVec;

constexpr float kAltitude = dayfix::kPi / 3;  // 60 degrees, the sun to the south
constexpr float kDirectNormal = 80000.0f;

class SunLight : public DaylightTest {
 protected:
  void SetUp() override {
    DaylightTest::SetUp();
    placeSun(kAltitude, 0.0f, kDirectNormal);
  }

  // A prepared sun; fails the test when none is made.
  static light *preparedSun() {
    sunLight *s = sunLightAlloc();
    EXPECT_NE(s, nullptr);
    light *l = s ? sunLightCreate(s) : nullptr;
    EXPECT_NE(l, nullptr);
    if (l) {
      EXPECT_EQ(lightPrepare(l), 1);
    }
    return l;
  }

  static sunLight *recordOf(const light *l) { return static_cast<sunLight *>(l->record); }

  // The sun's colour on a plane facing it squarely.
  static color fullSun() {
    color c;
    colorScale(&c, &natLightGet()->sunColor, natLightGet()->directNormalIlluminance);
    return c;
  }

  static color scaled(const color &c, float s) {
    color out;
    colorScale(&out, &c, s);
    return out;
  }

  static std::string written(const sunLight *s, uint16_t flags) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(sunLightWrite(f, s, flags), 1);
    std::string bytes = contentsOf(f);
    std::fclose(f);
    return bytes;
  }
};

// ---- Preparation and operations ----

TEST_F(SunLight, PreparedFromTheNaturalLight) {
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  const sunLight *s = recordOf(l);
  const vec3 toSun = natLightGet()->sunDirection;
  EXPECT_TRUE(sameVec(toSun, {0, -0.5f, std::sqrt(3.0f) / 2}));
  EXPECT_TRUE(sameVec(s->direction, toSun));
  EXPECT_TRUE(sameColor(s->colour, fullSun(), 1e-2f));
  EXPECT_NEAR(dayfix::luminance(s->colour), kDirectNormal, 1.0f);  // the sun colour has luminance 1

  // A new date, time or place takes effect at the next prepare.
  placeSun(kAltitude / 2, dayfix::kPi / 2, 50000.0f);
  EXPECT_TRUE(sameVec(s->direction, toSun));
  ASSERT_EQ(lightPrepare(l), 1);
  EXPECT_TRUE(sameVec(s->direction, natLightGet()->sunDirection));
  EXPECT_NEAR(dayfix::luminance(s->colour), 50000.0f, 1.0f);
}

TEST_F(SunLight, OperationTable) {
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  const lightClass *k = l->kind;
  const vec3 toSun = natLightGet()->sunDirection;
  EXPECT_STREQ(lightTypeName(l), "SunLight");
  EXPECT_EQ(l->flags, LIGHT_SAVED | LIGHT_SUN | 0x0100);  // the natural light's sun flags
  EXPECT_EQ(lightIsSaved(l), 1);
  EXPECT_EQ(lightIsNatural(l), 1);
  EXPECT_EQ(k->copy(nullptr), nullptr);
  void *copy = k->copy(l->record);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, l->record);
  k->freeRecord(copy);

  color c;
  lightGetExitance(l, &c);
  EXPECT_TRUE(sameColor(c, {0, 0, 0}));
  EXPECT_EQ(k->boundForBox(l->record, nullptr, &c), 1);  // the DirLight's bound: the colour
  EXPECT_TRUE(sameColor(c, recordOf(l)->colour));

  vec3 p;
  lightGetPosition(l, &p);
  EXPECT_EQ(p.x, toSun.x * FLT_MAX);
  EXPECT_EQ(p.y, toSun.y * FLT_MAX);
  EXPECT_EQ(p.z, toSun.z * FLT_MAX);
  const vec3 anywhere{3, -4, 5};
  lightDirectionFrom(l, &anywhere, &p);
  EXPECT_TRUE(sameVec(p, toSun));

  // On with the natural light.
  EXPECT_EQ(lightIsOn(l), 1);
  natLightSetOn(0);
  EXPECT_EQ(lightIsOn(l), 0);
  natLightSetOn(1);

  // The box reaches out to where the light comes from: here south (-y) and up.
  const box3 box{{-1, -1, -1}, {1, 1, 1}};
  box3 grown;
  lightGrowBox(l, &box, &grown);
  EXPECT_EQ(grown.min.y, -FLT_MAX);
  EXPECT_EQ(grown.max.z, FLT_MAX);
  EXPECT_EQ(grown.max.y, 1.0f);
  EXPECT_EQ(grown.min.z, -1.0f);
  EXPECT_EQ(lightCullsBox(l, &box), 0);
  vec3 points[LIGHT_MAX_OUTLINE];
  EXPECT_EQ(lightGetOutline(l, points), 0);
}

// Facing needs a positive cosine, for the set-up's plane normal and for a
// vertex's own normal alike (shadow rays off: facing alone decides).
TEST_F(SunLight, OnlyReceiversFacingTheSunAreLit) {
  const float c60 = std::sqrt(3.0f) / 2;
  struct Case {
    const char *name;
    std::initializer_list<vec3> corners;
    float cosine;
  } cases[] = {
      {"floor", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, c60},
      {"wall facing south", {{-1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {-1, 0, 2}}, 0.5f},
      {"wall perpendicular to the sun", {{0, -1, 0}, {0, 1, 0}, {0, 1, 2}, {0, -1, 2}}, 0.0f},
      {"ceiling", {{-1, -1, 2}, {-1, 1, 2}, {1, 1, 2}, {1, -1, 2}}, 0.0f},
  };
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  for (const Case &c : cases) {
    solSurface *s = meshfix::listedPolygon(c.corners);
    const Lit vertex = litAtVertex(l, {0, 0, 1}, s, 1);
    const Lit point = litAtPoint(l, {0, 0, 1}, s, 1);
    EXPECT_EQ(vertex.lit, c.cosine > 0) << c.name;
    EXPECT_EQ(point.lit, c.cosine > 0) << c.name;
    EXPECT_TRUE(sameColor(vertex.colour, scaled(fullSun(), c.cosine), 2.0f)) << c.name;
    EXPECT_TRUE(sameColor(point.colour, scaled(fullSun(), c.cosine), 2.0f)) << c.name;
    EXPECT_EQ(lightCannotReach(l, s), c.cosine > 0 ? 0 : 1) << c.name;
  }

  // Vertex normals: each vertex faces the sun, or not, on its own.
  solSurface *curved = meshfix::listedPolygon({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
  curved->flags |= SURF_NORMALS;
  const vec3 towardSun = natLightGet()->sunDirection;
  const vec3 away{0, 1, 0};
  Lit facing = litAtVertex(l, {0, 0, 0}, curved, 1, &towardSun);
  EXPECT_EQ(facing.lit, 1);
  EXPECT_TRUE(sameColor(facing.colour, fullSun(), 2.0f));
  Lit turned = litAtVertex(l, {0, 0, 0}, curved, 1, &away);
  EXPECT_EQ(turned.lit, 0);
  EXPECT_TRUE(sameColor(turned.colour, {0, 0, 0}));
  EXPECT_EQ(lightCannotReach(l, curved), 0);  // a curved surface is never skipped
}

// A sun forced below the horizon, with an illuminance forced too, lights
// no surface directly: not the walls that face it, and not with its power.
TEST_F(SunLight, ASunBelowTheHorizonLightsNothing) {
  natLightSetExterior(1);
  placeSun(-0.3f, 0.0f, kDirectNormal);
  // A wall facing south, toward the sun's direction (cosine 0.955 with it).
  solSurface *wall = meshfix::listedPolygon({{-1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {-1, 0, 2}});
  prepareScene();
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  const Lit vertex = litAtVertex(l, {0, 0, 1}, wall, 1);
  const Lit point = litAtPoint(l, {0, 0, 1}, wall, 1);
  EXPECT_TRUE(sameColor(vertex.colour, {0, 0, 0}));
  EXPECT_TRUE(sameColor(point.colour, {0, 0, 0}));
  color power;
  lightGetColor(l, &power);
  EXPECT_EQ(dayfix::luminance(power), 0.0f);
  // Just above the horizon it lights the wall again.
  placeSun(0.05f, 0.0f, kDirectNormal);
  light *above = preparedSun();
  ASSERT_NE(above, nullptr);
  EXPECT_GT(litAtPoint(above, {0, 0, 1}, wall, 1).colour.r, 0.9f * fullSun().r);
}

// The power is the sun's colour times the area it falls on: every visible
// surface facing it outside, the windows it shines into inside.
TEST_F(SunLight, PowerIsTheColourTimesTheAreaFacingTheSun) {
  floorAt(0, 8);                                         // 64, cosine 0.866
  ceiling(3, -1, 1, -1, 1);                              // faces away
  meshfix::listedPolygon({{-2, 0, 0}, {2, 0, 0}, {2, 0, 1}, {-2, 0, 1}});  // faces south: 4 x 0.5
  solSurface *excluded = floorAt(1, 2);
  excluded->flags |= SURF_EXCLUDED;
  solSurface *window = ceiling(3, 5, 7, -1, 1);  // 4, its outer side faces up
  ASSERT_EQ(solSurfaceSetWindow(window, 1, 0), 1);
  prepareScene();
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  const float c60 = std::sqrt(3.0f) / 2;
  struct Case {
    const char *name;
    int exterior;
    float directNormal;
    float area;
  } cases[] = {
      {"exterior", 1, kDirectNormal, 64 * c60 + 2},
      {"interior: the windows", 0, kDirectNormal, 4 * c60},
      {"a new illuminance is taken up", 0, 40000.0f, 4 * c60},
  };
  for (const Case &c : cases) {
    natLightSetExterior(c.exterior);
    placeSun(kAltitude, 0.0f, c.directNormal);
    color power;
    lightGetColor(l, &power);
    EXPECT_NEAR(dayfix::luminance(power), c.directNormal * c.area, 1e-4f * c.directNormal * c.area)
        << c.name;
  }
}

// ---- Daylight through the roof ----

// Two rooms under one sky: an opening in the roof of the first, a pane of
// glass of 0.8 in the second's. From each floor point the sun is reached
// through the open sky, a roof, the opening or the glass.
class SunThroughRoofs : public SunLight {
 protected:
  void SetUp() override {
    SunLight::SetUp();
    floor_ = floorAt(0, 40);
    solSurface *opening = roofWithWindow(3, 2, 1);
    solSurface *pane = roofWithWindow(3, 2, 1, glass("glass", 0.8f), 10);
    ASSERT_EQ(solSurfaceSetWindow(opening, 1, 1), 1);
    ASSERT_EQ(solSurfaceSetWindow(pane, 1, 0), 1);
    prepareScene();
    sun_ = preparedSun();
  }

  solSurface *floor_ = nullptr;
  light *sun_ = nullptr;
};

TEST_F(SunThroughRoofs, OpeningsPassTheSunAndGlassFiltersIt) {
  // A ray toward the sun from (x, y, 0) meets the roofs at y - 1.732.
  const vec3 openSky{0, -3, 0}, underRoof{0, 3, 0}, throughOpening{0, 1.7320508f, 0},
      throughGlass{10, 1.7320508f, 0}, underGlassRoof{10, 3, 0};
  struct Case {
    const char *name;
    int exterior;
    int mode;       // visibility mode
    int noShadows;
    vec3 point;
    float part;     // of the sun on the floor
  } cases[] = {
      {"outside: open sky", 1, 0, 0, openSky, 1},
      {"outside: under a roof", 1, 0, 0, underRoof, 0},
      {"outside: through the opening", 1, 0, 0, throughOpening, 1},
      {"outside: through the glass", 1, 0, 0, throughGlass, 0.8f},
      {"inside: through the opening", 0, 0, 0, throughOpening, 1},
      {"inside: through the glass", 0, 0, 0, throughGlass, 0.8f},
      {"inside: open sky is not through a window", 0, 0, 0, openSky, 0},
      {"inside: under a roof", 0, 0, 0, underRoof, 0},
      {"inside: under the glass roof", 0, 0, 0, underGlassRoof, 0},
      {"outside, no shadows: under a roof", 1, 0, 1, underRoof, 1},
      {"outside, mode 2: under a roof", 1, 2, 0, underRoof, 1},
      {"inside, no shadows: through the glass untinted", 0, 0, 1, throughGlass, 1},
      {"inside, no shadows: still only through a window", 0, 0, 1, underRoof, 0},
      {"inside, mode 2: still only through a window", 0, 2, 0, openSky, 0},
      {"inside, mode 1: through the glass", 0, 1, 0, throughGlass, 0.8f},
  };
  const color onFloor = scaled(fullSun(), std::sqrt(3.0f) / 2);
  for (const Case &c : cases) {
    natLightSetExterior(c.exterior);
    solSetVisibilityMode(c.mode);
    const color expected = scaled(onFloor, c.part);
    for (int soft : {1, 0}) {
      sunLightSetSoftShadows(soft);
      const Lit point = litAtPoint(sun_, c.point, floor_, c.noShadows);
      EXPECT_EQ(point.lit, c.part > 0) << c.name << (soft ? ", soft" : ", sharp");
      EXPECT_TRUE(sameColor(point.colour, expected, 2.0f)) << c.name << (soft ? ", soft" : "");
    }
    const Lit vertex = litAtVertex(sun_, c.point, floor_, c.noShadows);
    EXPECT_EQ(vertex.lit, c.part > 0) << c.name << ", vertex";
    EXPECT_TRUE(sameColor(vertex.colour, expected, 2.0f)) << c.name << ", vertex";
  }
}

// Inside, a model without any window lets no sun in, shadows or not.
TEST_F(SunLight, NoWindowNoSunInside) {
  solSurface *floor = floorAt(0, 8);
  prepareScene();
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  natLightSetExterior(0);
  for (int noShadows : {0, 1}) {
    EXPECT_EQ(litAtVertex(l, {0, 0, 0}, floor, noShadows).lit, 0) << noShadows;
    EXPECT_EQ(litAtPoint(l, {0, 0, 0}, floor, noShadows).lit, 0) << noShadows;
  }
  natLightSetExterior(1);
  EXPECT_EQ(litAtVertex(l, {0, 0, 0}, floor).lit, 1);
}

// Nine jittered rays fall one in each 40-degree sector around the sun: a
// wedge of 120 degrees with its tip on the central ray blocks three.
TEST_F(SunLight, SoftShadowsOfAWedgeBlockingThreeRaysOfNine) {
  placeSun(dayfix::kPi / 2, 0.0f, kDirectNormal);  // at the zenith: the sectors turn about z
  solSurface *floor = floorAt(0, 8);
  const float h = 100, r = 20;
  meshfix::listedPolygon({{0, 0, h}, {r, 0, h}, {-r / 2, r * std::sqrt(3.0f) / 2, h}});
  prepareScene();
  light *l = preparedSun();
  ASSERT_NE(l, nullptr);
  randomSeed(1);
  const color full = fullSun();
  for (int round = 0; round < 3; ++round) {
    const Lit soft = litAtPoint(l, {0, 0, 0}, floor);
    EXPECT_EQ(soft.lit, 1) << round;
    EXPECT_NEAR(soft.colour.g / full.g, 6.0f / 9.0f, 1e-5f) << round;
  }
  // Away from the wedge every ray gets through.
  const Lit clear = litAtPoint(l, {0, -2, 0}, floor);
  EXPECT_NEAR(clear.colour.g / full.g, 1.0f, 1e-5f);
}

// ---- File records ----

TEST_F(SunLight, RecordsWrittenReadAndWrittenAgain) {
  sunLight *s = sunLightAlloc();
  ASSERT_NE(s, nullptr);
  for (uint16_t flags : {uint16_t(0x0100), uint16_t(0x0F0B)}) {
    const std::string first = written(s, flags);
    ASSERT_EQ(first.size(), std::size_t(SUN_LIGHT_RECORD_SIZE));
    const auto *b = reinterpret_cast<const unsigned char *>(first.data());
    EXPECT_EQ(be::getU32(b), 0u);
    EXPECT_EQ(be::getU16(b + 4), flags);
    EXPECT_EQ(be::getU16(b + 6), 0u);
    FILE *f = streamOf(first + "Z");
    uint16_t read = 0;
    sunLight *back = sunLightRead(f, &read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::fgetc(f), 'Z');
    std::fclose(f);
    EXPECT_EQ(read, flags);
    EXPECT_EQ(written(back, read), first);
    sunLightClass.freeRecord(back);
  }
}

// Files before version 7 hold 28 bytes, the flags at 24; short records
// give null and take nothing from the pool.
TEST_F(SunLight, OlderAndShortRecords) {
  emitfix::Bytes old;
  old.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).u16(0x0300).zeros(2);
  struct Case {
    const char *name;
    int version;
    std::string bytes;
    bool read;
    uint16_t flags;
  } cases[] = {
      {"version 6: 28 bytes", 6, old.data, true, 0x0300},
      {"version 1: 28 bytes", 1, old.data, true, 0x0300},
      {"version 7: 8 bytes", 7, std::string("\0\0\0\0\x02\x00\0\0", 8), true, 0x0200},
      {"version 6 cut", 6, old.data.substr(0, 27), false, 0},
      {"version 11 cut", 11, std::string(7, '\0'), false, 0},
  };
  for (const Case &c : cases) {
    lightFileSetVersion(c.version);
    const unsigned before = sunLightMemSize();
    FILE *f = streamOf(c.read ? c.bytes + "Z" : c.bytes);
    uint16_t flags = 0xFFFF;
    sunLight *s = sunLightRead(f, &flags);
    EXPECT_EQ(s != nullptr, c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(flags, c.flags) << c.name;
      EXPECT_EQ(std::fgetc(f), 'Z') << c.name;
      lightFileSetVersion(LIGHT_FILE_VERSION);
      EXPECT_EQ(written(s, flags), std::string("\0\0\0\0", 4) + char(c.flags >> 8) + '\0' +
                                       std::string(2, '\0'))
          << c.name;
      sunLightClass.freeRecord(s);
    } else {
      EXPECT_EQ(sunLightMemSize(), before) << c.name;
    }
    std::fclose(f);
  }
}

}  // namespace
