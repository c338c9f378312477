// The daylight entries of the lists: one sun and one sky per solution, the
// window lights of window surfaces (from the solution API and the mesh
// builder), and the light section of a solution file with daylight in it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daylight_fixtures.h"
#include "dirlight.h"
#include "light_fixtures.h"
#include "meshbuild.h"
#include "occlquery.h"
#include "polygon.h"
#include "ray.h"
#include "surflistedit.h"
#include "windowlight.h"

namespace {

// The bits an opening carries on top of SURF_WINDOW, which is left out so that the expected values
// below spell it separately. Only SURF_WINDOW2 goes when an opening turns back to glass; the other
// three stay on the surface.
constexpr uint16_t kOpening = SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW;

// Walks a list through its own rewind and next functions until next gives null. The walk uses the
// list's cursor, so it must not run inside another walk of the same list. The pointers are
// borrowed and list order is kept, which the tests compare.
std::vector<light *> listed(void (*rewind)(), light *(*next)()) {
  std::vector<light *> lights;
  rewind();
  while (light *l = next()) lights.push_back(l);
  return lights;
}
std::vector<light *> pending() { return listed(pendingListRewind, pendingListNext); }
std::vector<light *> shot() { return listed(shotListRewind, shotListNext); }

std::vector<std::string> kinds(const std::vector<light *> &lights) {
  std::vector<std::string> names;
  for (const light *l : lights) names.push_back(lightTypeName(l));
  return names;
}

using Names = std::vector<std::string>;

class DaylightLists : public DaylightTest {};

// ---- Sun and sky ----

TEST_F(DaylightLists, OneSunAndOneSky) {
  // The call returns the sky although it makes both lights; the sun has to be looked up with
  // lightListsFindSun.
  light *sky = lightListsEnsureSunSky();
  ASSERT_NE(sky, nullptr);
  EXPECT_STREQ(lightTypeName(sky), "SkyLight");
  EXPECT_EQ(kinds(pending()), (Names{"SunLight", "SkyLight"}));
  light *sun = lightListsFindSun();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->flags, LIGHT_SAVED | LIGHT_SUN | 0x0100);

  // Again: nothing new, the same sky; also once both have shot.
  EXPECT_EQ(lightListsEnsureSunSky(), sky);
  EXPECT_EQ(pending().size(), 2u);
  ASSERT_EQ(lightListsMarkShot(sun), 1);
  ASSERT_EQ(lightListsMarkShot(sky), 1);
  EXPECT_EQ(lightListsEnsureSunSky(), sky);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(kinds(shot()), (Names{"SunLight", "SkyLight"}));

  // A sun waiting for its negative shot is no sun: a new one comes.
  ASSERT_EQ(lightListsDelete(sun), 1);
  ASSERT_EQ(lightListsDelete(sky), 1);
  light *newSky = lightListsEnsureSunSky();
  ASSERT_NE(newSky, nullptr);
  EXPECT_NE(newSky, sky);
  // Both lights had shot, so deleting them put them back in the pending list for their negative
  // shot. They stand at 0 and 1, the new pair at 2 and 3, and the sun search must pass over index
  // 0 to find index 2.
  EXPECT_EQ(kinds(pending()), (Names{"SunLight", "SkyLight", "SunLight", "SkyLight"}));
  EXPECT_EQ(lightListsFindSun(), pending()[2]);
}

// ---- Window lights ----

TEST_F(DaylightLists, WindowLightsOfTheSolutionApi) {
  solSurface *s = ceiling(3, -1, 1, -1, 1);
  prepareScene();
  ASSERT_EQ(occlTreeWindow(), nullptr);
  // The steps build on each other: each starts from the flags the one before left, so their order
  // matters. With on set, value 1 asks for an opening and value 0 for glass. Switching off clears
  // SURF_WINDOW but leaves the three bits the opening step added.
  struct Step {
    const char *name;
    int on, value;
    int result;
    uint16_t flags;
    int windows;
  } steps[] = {
      {"on: a new window light", 1, 0, 1, SURF_WINDOW, 1},
      {"on again: the same light, now an opening", 1, 1, 1, SURF_WINDOW | kOpening, 1},
      {"glass again", 1, 0, 1, SURF_WINDOW | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW, 1},
      {"off: the light goes", 0, 0, 1, SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW, 0},
      {"off again: none to remove", 0, 0, 0, SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW, 0},
  };
  // Holds the light made by the first step. Later steps that still have a window must find this
  // same pointer, so a change between glass and opening may not replace the light.
  light *first = nullptr;
  for (const Step &step : steps) {
    EXPECT_EQ(solSurfaceSetWindow(s, step.on, step.value), step.result) << step.name;
    EXPECT_EQ(s->flags, step.flags) << step.name;
    EXPECT_EQ(lightListsCountWindows(0), step.windows) << step.name;
    light *w = lightListsFindWindow(s);
    if (!first) first = w;
    if (step.windows) {
      EXPECT_EQ(w, first) << step.name;
      EXPECT_EQ(w->flags & LIGHT_SHOT, 0) << step.name;  // pending
    }
    // The window tree follows.
    ASSERT_EQ(occlUpdate(), 1);
    // The ray goes straight up from the origin and meets the square at (0, 0, 3). With one surface
    // the window count is 0 or 1, so it also serves as the expected hit result. The tree has to be
    // updated first, or the ray would be tested against the previous step's windows.
    ray r{};
    const vec3 below{0, 0, 0}, up{0, 0, 1};
    rayInit(&r, &below, &up, 1, nullptr);
    EXPECT_EQ(rayHitsWindow(&r), step.windows) << step.name;
  }
  EXPECT_EQ(solSurfaceSetWindow(nullptr, 1, 0), 0);
}

TEST_F(DaylightLists, AddedWindowsArePendingOrShot) {
  solSurface *a = ceiling(3, -1, 1, -1, 1);
  solSurface *b = ceiling(3, 2, 4, -1, 1, glass("glass", 0.5f));
  prepareScene();
  color before;
  lightListsPendingPower(nullptr, &before);
  // The second argument chooses an opening, the third a light that counts as already shot: a
  // becomes a pending opening, b a shot glass window.
  light *pendingWindow = lightListsAddWindow(a, 1, 0);
  light *shotWindow = lightListsAddWindow(b, 0, 1);
  ASSERT_TRUE(pendingWindow && shotWindow);
  EXPECT_EQ(pending(), std::vector<light *>{pendingWindow});
  EXPECT_EQ(shot(), std::vector<light *>{shotWindow});
  EXPECT_EQ(shotWindow->flags & LIGHT_SHOT, LIGHT_SHOT);
  EXPECT_EQ(a->flags, SURF_WINDOW | kOpening);
  EXPECT_EQ(b->flags, SURF_WINDOW);
  // The sums take the new lights in.
  color after, total;
  lightListsPendingPower(nullptr, &after);
  lightListsTotalPower(nullptr, &total);
  // The pending sum grows by window a alone. The total also counts the shot window b, so it must
  // exceed the pending sum.
  EXPECT_GT(after.g, before.g);
  EXPECT_GT(total.g, after.g);
  EXPECT_EQ(lightListsAddWindow(nullptr, 0, 0), nullptr);
}

// The mesh builder makes window lights of the plane groups marked as windows.
TEST_F(DaylightLists, TheMeshBuilderEmitsWindows) {
  meshBuilderInitPools();
  // Polygon flags go in, surface flags come out. POLYGON_WINDOW2 alone is enough for SURF_WINDOW
  // and the opening bits, and adding POLYGON_WINDOW changes nothing.
  struct Case {
    const char *name;
    uint16_t polygonFlags;
    uint16_t surfaceFlags;
  } cases[] = {
      {"plain", 0, 0},
      {"window", POLYGON_WINDOW, SURF_WINDOW},
      {"opening", POLYGON_WINDOW2, SURF_WINDOW | kOpening},
      {"both", POLYGON_WINDOW | POLYGON_WINDOW2, SURF_WINDOW | kOpening},
  };
  const vec3 down{0, 0, -1};
  // The corners are wound to agree with the normal: the edges (0, 1, 0) and (1, 0, 0) have the
  // cross product (0, 0, -1).
  const vec3 square[4] = {{0, 0, 3}, {0, 1, 3}, {1, 1, 3}, {1, 0, 3}};
  for (const Case &c : cases) {
    // Both lists are emptied for each case, so that the first surface found below and the only
    // pending light can come from this case alone.
    surfListReset();
    lightListsReset();
    meshBuilder b{};
    meshSurface *first = meshBuilderBegin(&b, &down, 3, nullptr, nullptr, 0, nullptr, 1e-3f);
    ASSERT_NE(first, nullptr) << c.name;
    // The window mark sits on the plane group, not on the polygon, and is set before the group is
    // turned into a surface.
    first->flags = c.polygonFlags;
    meshBuilderAddPolygon(&b, first, 4, square, nullptr, nullptr, 1.0f);
    meshBuilderJoin(&b);
    meshBuilderFindSurfaces(&b);
    meshBuilderMergeRectangles(&b);
    meshBuilderEmit(&b);
    meshBuilderEnd(&b);
    solSurface *s = surfListNext(nullptr);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->flags, c.surfaceFlags) << c.name;
    light *w = lightListsFindWindow(s);
    EXPECT_EQ(w != nullptr, c.surfaceFlags != 0) << c.name;
    if (w) {
      EXPECT_EQ(pending(), std::vector<light *>{w}) << c.name;
    }
  }
  meshBuilderFreePools();
}

// ---- The light section of a solution file ----

TEST_F(DaylightLists, DaylightInTheLightSection) {
  solSurface *glassWindow = ceiling(3, -1, 1, -1, 1);
  solSurface *openingWindow = ceiling(3, 2, 4, -1, 1);
  prepareScene();
  // Set before the sky is made, because skyLightCreate ORs in the natural light's flags at
  // creation.
  natLightSetSkyFlags(0x0200);
  ASSERT_NE(lightListsEnsureSunSky(), nullptr);
  ASSERT_EQ(lightListsMarkShot(lightListsFindSun()), 1);
  ASSERT_NE(lightListsAddWindow(glassWindow, 0, 0), nullptr);
  ASSERT_NE(lightListsAddWindow(openingWindow, 1, 1), nullptr);
  const vec3 direction{0, 0, -1};
  const color white{1, 1, 1};
  ASSERT_NE(solCreateDirLight(0, &direction, &white, &white, 100, nullptr), nullptr);

  FILE *f = std::tmpfile();
  ASSERT_EQ(lightListsWrite(f, 0, nullptr), 1);
  const std::string first = contentsOf(f);
  std::fclose(f);
  // Windows write no record: their shot state stays on their surfaces.
  const std::string none = "&*^$\n&*^$\n\xff\xff";
  // Each entry has r for pending or d for shot, then the kind letter and its record. The sky's
  // 0x0201 is 0x0200 with LIGHT_SAVED (1); the sun's 0x010b at offset 4 is 0x0100 with LIGHT_SAVED
  // (1), LIGHT_SUN (2) and LIGHT_SHOT (8). The DirLight's bytes are taken from the output itself,
  // so only their length and place are checked. Explicit lengths keep the zero bytes in the
  // strings.
  const std::string expected = none + "rk" + std::string("\x02\x01", 2) + none + "rd" +
                               first.substr(first.find("rd") + 2, DIR_LIGHT_RECORD_SIZE) + none +
                               "du" + std::string("\0\0\0\0\x01\x0b\0\0", 8) + ".";
  EXPECT_EQ(first, expected);
  EXPECT_EQ(glassWindow->flags & SURF_WINDOW3, 0);
  EXPECT_EQ(openingWindow->flags & SURF_WINDOW3, SURF_WINDOW3);

  // Read into empty lists and written again: the same bytes.
  lightListsReset();
  FILE *in = streamOf(first);
  ASSERT_EQ(lightListsRead(in, 0, nullptr), 1) << messageGetLastError();
  std::fclose(in);
  // The two window lights do not come back, as the section holds no record for them.
  EXPECT_EQ(kinds(pending()), (Names{"SkyLight", "DirLight"}));
  EXPECT_EQ(kinds(shot()), (Names{"SunLight"}));
  EXPECT_EQ(lightListsFindSun()->flags, LIGHT_SAVED | LIGHT_SUN | LIGHT_SHOT | 0x0100);
  EXPECT_EQ(lightListsFindSky()->flags, LIGHT_SAVED | 0x0200);
  FILE *again = std::tmpfile();
  ASSERT_EQ(lightListsWrite(again, 0, nullptr), 1);
  EXPECT_EQ(contentsOf(again), first);
  std::fclose(again);
}

// A light section of version 6, built byte by byte: daylight records of
// their old sizes and no names; read and written in the newest form.
TEST_F(DaylightLists, AnOldLightSection) {
  emitfix::Bytes sunRecord, skyRecord;
  // The sizes add up to the old records: 24 + 2 + 2 = 28 bytes with the flags at 24, and 2 + 238 +
  // 2 + 6 = 248 with the flags at 240. The 0x1234 stands at offset 0, where version 7 keeps the
  // sky's flags, so a reader using the wrong layout would pick it up.
  sunRecord.zeros(24).u16(0x0100).zeros(2);
  skyRecord.u16(0x1234).zeros(238).u16(0x0700).zeros(6);
  const std::string section = "ru" + sunRecord.data + "\ndk" + skyRecord.data + "\r\n.";
  natLightSetSkyFlags(0x0200);
  // The readers choose record size and flag offset by this version, so it must be set before the
  // read. It is global and is put back afterwards.
  lightFileSetVersion(6);
  // The extra Z shows that reading stops right after the closing dot and leaves the stream at the
  // next byte.
  FILE *in = streamOf(section + "Z");
  ASSERT_EQ(lightListsRead(in, 0, nullptr), 1) << messageGetLastError();
  EXPECT_EQ(std::fgetc(in), 'Z');
  std::fclose(in);
  lightFileSetVersion(LIGHT_FILE_VERSION);
  ASSERT_EQ(kinds(pending()), (Names{"SunLight"}));
  ASSERT_EQ(kinds(shot()), (Names{"SkyLight"}));
  // The sky's bits 0x0700 are the natural light's.
  EXPECT_EQ(shot()[0]->flags, LIGHT_SAVED | LIGHT_SHOT | 0x0200);
  FILE *out = std::tmpfile();
  ASSERT_EQ(lightListsWrite(out, 0, nullptr), 1);
  const std::string none = "&*^$\n&*^$\n\xff\xff";
  // The sun was stored with 0x0100 and comes out as 0x0103, since reading adds LIGHT_SAVED and
  // LIGHT_SUN. The sky's stored 0x0700 is dropped for the current 0x0200, and LIGHT_SAVED (1) and
  // LIGHT_SHOT (8) make it 0x0209.
  EXPECT_EQ(contentsOf(out), none + "ru" + std::string("\0\0\0\0\x01\x03\0\0", 8) + none + "dk" +
                                 std::string("\x02\x09", 2) + ".");
  std::fclose(out);
}

}  // namespace
