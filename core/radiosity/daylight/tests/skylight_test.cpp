// SkyLight: the receiver frame, the operation table and the sky object's
// life, the power, the sky on a horizontal point against the photometry
// library, what blocks the sky and what does not, and the file records.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "byteorder.h"
#include "daylight_fixtures.h"
#include "light_fixtures.h"
#include "random.h"
#include "skylight.h"

namespace {

using dayfix::litAtPoint;
using dayfix::litAtVertex;
using dayfix::Lit;
using meshfix::sameColor;
using meshfix::sameVec;

// Every test starts from the natural light that the base fixture sets up, with the sun then moved
// to 60 degrees; tests that need another sky place the sun again themselves.
class SkyLight : public DaylightTest {
 protected:
  void SetUp() override {
    DaylightTest::SetUp();
    placeSun(dayfix::kPi / 3);
  }

  // A sky light, prepared unless asked otherwise; fails the test when none is made.
  static light *sky(bool prepared = true) {
    skyLight *s = skyLightAlloc();
    EXPECT_NE(s, nullptr);
    // The EXPECT checks report a failure but do not stop the helper, so it guards each step and
    // may still return null; callers must ASSERT the result before using it.
    light *l = s ? skyLightCreate(s) : nullptr;
    EXPECT_NE(l, nullptr);
    // Tests ask for an unprepared light to see the record before prepare, or to place the sun
    // first.
    if (l && prepared) {
      EXPECT_EQ(lightPrepare(l), 1);
    }
    return l;
  }

  static skyLight *recordOf(const light *l) { return static_cast<skyLight *>(l->record); }

  // Writes one record to a temporary file and returns its bytes. They are taken out before fclose,
  // which deletes the file. The layout does not depend on the light file version set for reading.
  static std::string written(const skyLight *s, uint16_t flags) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(skyLightWrite(f, s, flags), 1);
    std::string bytes = contentsOf(f);
    std::fclose(f);
    return bytes;
  }
};

float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// In each row the second tangent is the normal crossed with the first: for the floor, (0,0,1) x
// (0,1,0) = (-1,0,0). The last row passes axis 2 with a normal perpendicular to it and still
// expects the same frame as the wall facing +x with axis 0.
TEST(SkyLightFrame, TangentsOfANormalAboutAnAxis) {
  struct Case {
    const char *name;
    vec3 normal;
    int axis;
    vec3 tangent, second;
  } cases[] = {
      {"floor", {0, 0, 1}, 2, {0, 1, 0}, {-1, 0, 0}},
      {"wall facing +x", {1, 0, 0}, 0, {0, 0, 1}, {0, -1, 0}},
      {"wall facing -y", {0, -1, 0}, 1, {-1, 0, 0}, {0, 0, -1}},
      {"tilted roof", {0.6f, 0, 0.8f}, 2, {0, 1, 0}, {-0.8f, 0, 0.6f}},
      {"vertex normal across its surface's axis", {1, 0, 0}, 2, {0, 0, 1}, {0, -1, 0}},
  };
  for (const Case &c : cases) {
    vec3 frame[3];
    skyLightFrame(&c.normal, c.axis, frame);
    EXPECT_TRUE(sameVec(frame[0], c.tangent)) << c.name;
    EXPECT_TRUE(sameVec(frame[1], c.second)) << c.name;
    EXPECT_TRUE(sameVec(frame[2], c.normal)) << c.name;
    EXPECT_NEAR(dot(frame[0], frame[1]), 0, 1e-6) << c.name;
    EXPECT_NEAR(dot(frame[0], frame[2]), 0, 1e-6) << c.name;
    EXPECT_NEAR(dot(frame[1], frame[1]), 1, 1e-6) << c.name;
  }
}

TEST_F(SkyLight, OperationTableAndTheSkyObject) {
  // Set before the light is made, because l->flags is compared right after creation with no
  // prepare in between.
  natLightSetSkyFlags(0x0500);
  light *l = sky(false);
  ASSERT_NE(l, nullptr);
  const lightClass *k = l->kind;
  EXPECT_STREQ(lightTypeName(l), "SkyLight");
  EXPECT_EQ(l->flags, LIGHT_SAVED | 0x0500);
  EXPECT_EQ(lightIsSaved(l), 1);
  EXPECT_EQ(lightIsNatural(l), 1);
  EXPECT_EQ(k->copy(nullptr), nullptr);
  void *copy = k->copy(l->record);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<skyLight *>(copy)->model, nullptr);
  // The copy is a record of its own and is freed apart from the light's.
  k->freeRecord(copy);

  // The sky object lives from prepare to finish; a second prepare replaces it.
  EXPECT_EQ(recordOf(l)->model, nullptr);
  ASSERT_EQ(lightPrepare(l), 1);
  EXPECT_NE(recordOf(l)->model, nullptr);
  EXPECT_TRUE(sameColor(recordOf(l)->skyColour, natLightGet()->skyColor));
  ASSERT_EQ(lightPrepare(l), 1);
  lightFinish(l);
  EXPECT_EQ(recordOf(l)->model, nullptr);
  ASSERT_EQ(lightPrepare(l), 1);  // freed with the light, prepared or not

  color c;
  lightGetExitance(l, &c);
  EXPECT_TRUE(sameColor(c, {0, 0, 0}));
  // The result is 0 and the colour black although the sky does light surfaces, so this colour must
  // not be taken as an upper limit. The sun's table returns 1 here with its real colour.
  EXPECT_EQ(k->boundForBox(l->record, nullptr, &c), 0);
  EXPECT_TRUE(sameColor(c, {0, 0, 0}));
  vec3 p;
  lightGetPosition(l, &p);
  // No component of a unit direction exceeds 1, so scaling by FLT_MAX stays finite and the product
  // can be compared exactly.
  EXPECT_EQ(p.z, natLightGet()->sunDirection.z * FLT_MAX);
  const vec3 anywhere{1, 2, 3};
  lightDirectionFrom(l, &anywhere, &p);
  EXPECT_TRUE(sameVec(p, natLightGet()->sunDirection));
  const box3 box{{-1, -1, -1}, {1, 1, 1}};
  box3 grown;
  lightGrowBox(l, &box, &grown);
  // The limits are half of FLT_MAX, so the box's extent, max minus min, still fits in a float.
  // Neighbouring floats at this size lie about 1e31 apart, hence the tolerance of 1e32.
  EXPECT_TRUE(sameVec(grown.min, {-1.7014117e38f, -1.7014117e38f, -1.7014117e38f}, 1e32f));
  EXPECT_TRUE(sameVec(grown.max, {1.7014117e38f, 1.7014117e38f, 1.7014117e38f}, 1e32f));
  solSurface *floor = floorAt(0, 2);
  EXPECT_EQ(lightCannotReach(l, floor), 0);
  EXPECT_EQ(lightCullsBox(l, &box), 0);
  vec3 points[LIGHT_MAX_OUTLINE];
  EXPECT_EQ(lightGetOutline(l, points), 0);

  // Only outside: inside, the sky comes in through the windows.
  struct Case {
    int on, exterior, expected;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  for (const Case &c : cases) {
    natLightSetOn(c.on);
    natLightSetExterior(c.exterior);
    EXPECT_EQ(lightIsOn(l), c.expected) << c.on << c.exterior;
  }
}

TEST_F(SkyLight, PowerIsTheSkyOnTheAreaItLights) {
  floorAt(0, 4);                   // 16
  solSurface *window = ceiling(3, 0, 2, 0, 1);  // 2
  ASSERT_EQ(solSurfaceSetWindow(window, 1, 0), 1);
  // Counting this surface would make the outside area 19 instead of 16 + 2 = 18.
  solSurface *excluded = floorAt(1, 1);
  excluded->flags |= SURF_EXCLUDED;
  prepareScene();
  // Left unprepared on purpose: the power has to come from the natural light at the time of the
  // call, not from a sky object.
  light *l = sky(false);
  ASSERT_NE(l, nullptr);
  struct Case {
    const char *name;
    int exterior;
    float altitude;
    float area;
  } cases[] = {
      {"outside: every visible surface", 1, dayfix::kPi / 3, 18},
      {"inside: the windows", 0, dayfix::kPi / 3, 2},
      {"a lower sun is taken up", 0, dayfix::kPi / 8, 2},
  };
  for (const Case &c : cases) {
    natLightSetExterior(c.exterior);
    // No prepare follows, so the last row passes only if lightGetColor reads the new sun itself.
    placeSun(c.altitude);
    color power;
    lightGetColor(l, &power);
    const float horizontal = natLightGet()->skyHorizontalIlluminance;
    // Areas count in full, without a cosine: outside, the expected power is 18 times the
    // horizontal illuminance.
    EXPECT_NEAR(dayfix::luminance(power), horizontal * c.area, 1e-4f * horizontal * c.area)
        << c.name;
  }
}

// The sky object's irradiance on a horizontal point against the
// photometry library's integral and the horizontal illuminance.
TEST_F(SkyLight, AnOpenHorizontalPointGetsTheHorizontalIlluminance) {
  solSurface *floor = floorAt(0, 4);
  prepareScene();
  light *l = sky(false);
  ASSERT_NE(l, nullptr);
  const vec3 up{0, 0, 1};
  // Altitudes of 15, 45 and about 82 degrees, from a low sun to one near the zenith.
  for (float altitude : {dayfix::kPi / 12, dayfix::kPi / 4, dayfix::kPi / 2.2f}) {
    placeSun(altitude);
    // The sky object is built in prepare, so it must be rebuilt after each move of the sun;
    // otherwise the light would still give the previous sky.
    ASSERT_EQ(lightPrepare(l), 1);
    const float integral = skyIrradiance(natLightGet(), &up);
    const float horizontal = natLightGet()->skyHorizontalIlluminance;
    for (const Lit &r : {litAtPoint(l, {0, 0, 0}, floor), litAtVertex(l, {1, 1, 0}, floor)}) {
      EXPECT_EQ(r.lit, 1) << altitude;
      EXPECT_NEAR(dayfix::luminance(r.colour), integral, 0.02f * integral) << altitude;
      EXPECT_NEAR(dayfix::luminance(r.colour), horizontal, 0.02f * horizontal) << altitude;
    }
  }
}

// A floor point under a roof sees no sky, unless the sky casts no shadow,
// shadows are off or glass filters it.
TEST_F(SkyLight, WhatTheRoofLetsThrough) {
  solSurface *floor = floorAt(0, 4);
  // The edges are 50 away and only 0.1 up, so just the lowest 0.1 degree or so of sky stays
  // uncovered.
  ceiling(0.1f, -50, 50, -50, 50);
  ceiling(0.1f, 100, 200, -50, 50, glass("glass", 0.8f));
  prepareScene();
  light *l = sky();
  ASSERT_NE(l, nullptr);
  const vec3 up{0, 0, 1};
  // The reference comes from the light's own sky object, which exists only after prepare. Both
  // sides then use the same sky, which allows 1e-3 here where the photometry comparison needs 2
  // percent.
  const float open = skyIrradianceSamples(recordOf(l)->model, &up);
  struct Case {
    const char *name;
    vec3 point;
    uint16_t skyFlags;
    int mode, noShadows;
    float part;
  } cases[] = {
      {"under the roof", {0, 0, 0}, 0, 0, 0, 0},
      {"the sky casts no shadows", {0, 0, 0}, 0x0200, 0, 0, 1},
      {"mode 2", {0, 0, 0}, 0, 2, 0, 1},
      {"no shadows", {0, 0, 0}, 0, 0, 1, 1},
      {"under the glass", {150, 0, 0}, 0, 0, 0, 0.8f},
  };
  for (const Case &c : cases) {
    // Sky flags and visibility mode change after prepare and must take effect at the next lighting
    // call.
    natLightSetSkyFlags(c.skyFlags);
    solSetVisibilityMode(c.mode);
    for (const Lit &r : {litAtPoint(l, c.point, floor, c.noShadows),
                         litAtVertex(l, c.point, floor, c.noShadows)}) {
      EXPECT_EQ(r.lit, c.part > 0) << c.name;
      EXPECT_NEAR(dayfix::luminance(r.colour), c.part * open, 1e-3f * open) << c.name;
    }
  }
}

// A plane that gets no sky stays black without casting a ray (the sky
// visibility would draw a random angle).
TEST_F(SkyLight, NoSkyOnAPlaneFacingDownAndNoRayCast) {
  solSurface *underside = ceiling(1, -1, 1, -1, 1);
  prepareScene();
  light *l = sky();
  ASSERT_NE(l, nullptr);
  randomSeed(7);
  // The first number after seed 7. If lighting drew even one random number, the later randomNext
  // would return the second instead.
  const int first = randomNext();
  for (int slot : {13, 14}) {
    // Seeded again for each slot, since the check at the end of the pass uses up a number itself.
    randomSeed(7);
    const Lit r =
        slot == 13 ? litAtPoint(l, {0, 0, 1}, underside) : litAtVertex(l, {0, 0, 1}, underside);
    EXPECT_EQ(r.lit, 0) << slot;
    EXPECT_TRUE(sameColor(r.colour, {0, 0, 0})) << slot;
    EXPECT_EQ(randomNext(), first) << slot;
  }
}

// With vertex normals each vertex gets the sky of its own normal: what a
// plane of that normal gets.
TEST_F(SkyLight, AVertexNormalGetsTheSkyOfItsOwnPlane) {
  solSurface *curved = floorAt(0, 2);
  curved->flags |= SURF_NORMALS;
  // The edges (0.8, 0, -0.6) and (0, 1, 0) have the cross product (0.6, 0, 0.8), already of unit
  // length.
  solSurface *tilted =
      meshfix::listedPolygon({{0, 0, 0}, {0.8f, 0, -0.6f}, {0.8f, 1, -0.6f}, {0, 1, 0}});
  prepareScene();
  light *l = sky();
  ASSERT_NE(l, nullptr);
  const vec3 normal = tilted->normal;
  ASSERT_TRUE(sameVec(normal, {0.6f, 0, 0.8f}));
  // Shadows are off because the curved floor lies 0.3 above this point; only the normals may
  // decide the result.
  const Lit plane = litAtVertex(l, {0.4f, 0.5f, -0.3f}, tilted, 1);
  const Lit vertex = litAtVertex(l, {0, 0, 0}, curved, 1, &normal);
  ASSERT_EQ(plane.lit, 1);
  EXPECT_EQ(vertex.lit, 1);
  EXPECT_TRUE(sameColor(vertex.colour, plane.colour, 1e-3f));
  const Lit flat = litAtVertex(l, {0, 0, 0}, curved, 1);
  EXPECT_GT(flat.colour.g, plane.colour.g);  // more sky on the horizontal
}

// ---- File records ----

TEST_F(SkyLight, RecordsOfEveryVersion) {
  emitfix::Bytes old;
  // 2 + 238 bytes put the flags at offset 240, and 2 + 6 more make 248. The 0xABCD at the start
  // shows up in the result if the flags are read from the wrong place.
  old.u16(0xABCD).zeros(238).u16(0x0D0B).zeros(6);
  struct Case {
    const char *name;
    int version;
    std::string bytes;
    uint16_t current;  // the natural light's sky flags
    uint16_t flags;
  } cases[] = {
      {"newest", 11, std::string("\x0D\x0B", 2), 0x0200, 0x0A0B},
      {"version 7", 7, std::string("\x0D\x0B", 2), 0x0000, 0x080B},
      {"version 6: 248 bytes, the flags at 240", 6, old.data, 0x0200, 0x0A0B},
      {"version 1", 1, old.data, 0x0100, 0x090B},
  };
  ASSERT_EQ(old.data.size(), std::size_t(SKY_LIGHT_OLD_RECORD_SIZE));
  for (const Case &c : cases) {
    // Must precede the read, which merges these flags into the result: from 0x0D0B in the file the
    // bits 0x0500 are dropped, leaving 0x080B, and the current 0x0200 makes it 0x0A0B.
    natLightSetSkyFlags(c.current);
    lightFileSetVersion(c.version);
    FILE *f = streamOf(c.bytes + "Z");
    uint16_t flags = 0;
    skyLight *s = skyLightRead(f, &flags);
    ASSERT_NE(s, nullptr) << c.name;
    // The Z behind the record proves that the read takes exactly its own length, 2 bytes or 248.
    EXPECT_EQ(std::fgetc(f), 'Z') << c.name;
    std::fclose(f);
    EXPECT_EQ(s->model, nullptr) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    // Written while the old version is still set: the output is two bytes, high byte first, even
    // for version 6.
    const std::string again = written(s, flags);
    EXPECT_EQ(again, std::string(1, char(c.flags >> 8)) + char(c.flags & 0xFF)) << c.name;

    // Written, read and written again: the same bytes.
    lightFileSetVersion(LIGHT_FILE_VERSION);
    FILE *g = streamOf(again);
    uint16_t back = 0;
    skyLight *t = skyLightRead(g, &back);
    std::fclose(g);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(written(t, back), again) << c.name;
    skyLightClass.freeRecord(s);
    skyLightClass.freeRecord(t);
  }
  for (int version : {11, 6}) {
    lightFileSetVersion(version);
    // One byte short in each layout: 1 of 2, and 247 of 248.
    FILE *f = streamOf(version == 11 ? std::string(1, '\0') : old.data.substr(0, 247));
    uint16_t flags = 0;
    EXPECT_EQ(skyLightRead(f, &flags), nullptr) << version;
    std::fclose(f);
  }
}

}  // namespace
