// WindowLight: the window flags it sets, its operations and power, the root
// sub-patches of prepare, the receivers it cannot reach, skylight through an
// opening and through glass against the exact form factor, the window rule
// of its shadow rays, and when a sub-patch is split.
#include <cmath>

#include <gtest/gtest.h>

#include "arealight.h"
#include "daylight_fixtures.h"
#include "geomvec.h"
#include "light_fixtures.h"
#include "linearlight.h"
#include "mesh.h"
#include "vertex.h"
#include "windowlight.h"

namespace {
namespace windowlight_test {

using dayfix::litAtPoint;
using dayfix::litAtVertex;
using dayfix::Lit;
using meshfix::sameColor;
using meshfix::sameVec;

constexpr uint16_t kOpening = SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW;

class WindowLight : public DaylightTest {
 protected:
  void SetUp() override {
    DaylightTest::SetUp();
    placeSun(dayfix::kPi / 3);
  }

  // The window light of a surface, listed pending; fails the test when none is made.
  static light *windowOf(solSurface *s, int opening) {
    light *l = lightListsAddWindow(s, opening, 0);
    EXPECT_NE(l, nullptr);
    return l;
  }

  static windowLight *recordOf(const light *l) { return static_cast<windowLight *>(l->record); }

  // The skylight on a window's outer side, facing up.
  static color skyOnTop() {
    const vec3 up{0, 0, 1};
    color c;
    colorScale(&c, &natLightGet()->skyColor, skyIrradiance(natLightGet(), &up));
    return c;
  }

  static color scaled(const color &c, double s) {
    color out;
    colorScale(&out, &c, static_cast<float>(s));
    return out;
  }
};

// ---- Records ----

TEST_F(WindowLight, TheWindowSurfaceCarriesItsState) {
  solSurface *s = ceiling(3, -1, 1, -1, 1);
  s->flags = SURF_NORMALS;
  windowLight *w = windowLightCreate(s, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(s->flags, SURF_NORMALS | SURF_WINDOW);
  EXPECT_EQ(windowLightIsOf(w, s), 1);
  EXPECT_EQ(windowLightIsOf(w, nullptr), 0);
  struct Step {
    const char *name;
    void (*apply)(windowLight *);
    uint16_t flags;
  } steps[] = {
      {"opening", [](windowLight *r) { windowLightSetOpening(r, 1); },
       SURF_NORMALS | SURF_WINDOW | kOpening},
      {"shot", [](windowLight *r) { windowLightMarkShot(r, 1); },
       SURF_NORMALS | SURF_WINDOW | kOpening | SURF_WINDOW3},
      {"glass again keeps the rest", [](windowLight *r) { windowLightSetOpening(r, 0); },
       SURF_NORMALS | SURF_WINDOW | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW | SURF_WINDOW3},
      {"not shot", [](windowLight *r) { windowLightMarkShot(r, 0); },
       SURF_NORMALS | SURF_WINDOW | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW},
  };
  for (const Step &step : steps) {
    step.apply(w);
    EXPECT_EQ(s->flags, step.flags) << step.name;
  }

  solSurface *hole = ceiling(3, 2, 3, -1, 1);
  windowLight *opening = windowLightCreate(hole, 1);
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(hole->flags, SURF_WINDOW | kOpening);
  natLightSetSkyFlags(0x0300);
  light *l = windowLightNewLight(opening);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->flags, LIGHT_SAVED | 0x0300);
  EXPECT_STREQ(lightTypeName(l), "WindowLight");
  EXPECT_EQ(lightIsNatural(l), 1);
  EXPECT_EQ(windowLightCreate(nullptr, 0), nullptr);
  windowLightClass.freeRecord(w);
}

TEST_F(WindowLight, OperationsAndPower) {
  solSurface *pane = ceiling(3, 1, 3, -1, 0, glass("glass", 0.8f));  // 2 x 1, centre (2, -0.5, 3)
  solSurface *hole = ceiling(3, -3, -1, -1, 0);
  prepareScene();
  light *glassLight = windowOf(pane, 0);
  light *openingLight = windowOf(hole, 1);
  ASSERT_TRUE(glassLight && openingLight);
  const lightClass *k = glassLight->kind;

  vec3 p;
  lightGetPosition(glassLight, &p);
  EXPECT_TRUE(sameVec(p, {2, -0.5f, 3}));
  vec3 outline[LIGHT_MAX_OUTLINE];
  ASSERT_EQ(lightGetOutline(glassLight, outline), 1);
  EXPECT_TRUE(sameVec(outline[0], {2, -0.5f, 3}));
  const vec3 below{2, -0.5f, 0};
  lightDirectionFrom(glassLight, &below, &p);
  EXPECT_TRUE(sameVec(p, {0, 0, 1}));
  const box3 box{{-1, -1, -1}, {0, 0, 0}};
  box3 grown;
  lightGrowBox(glassLight, &box, &grown);
  EXPECT_TRUE(sameVec(grown.min, {-1, -1, -1}, 1e-3f));
  EXPECT_TRUE(sameVec(grown.max, {3, 0, 3}, 1e-3f));
  EXPECT_EQ(lightCullsBox(glassLight, &box), 0);
  EXPECT_EQ(lightIsOn(glassLight), 1);
  natLightSetOn(0);
  EXPECT_EQ(lightIsOn(glassLight), 0);
  natLightSetOn(1);

  // Power: the skylight on the outer side through the window's material,
  // over its area; the exitance spreads it over the area.
  struct Case {
    const char *name;
    light *l;
    float through;
  } cases[] = {{"glass of 0.8", glassLight, 0.8f}, {"opening", openingLight, 1.0f}};
  for (const Case &c : cases) {
    for (float altitude : {dayfix::kPi / 3, dayfix::kPi / 6}) {
      placeSun(altitude);
      color power, exitance;
      lightGetColor(c.l, &power);
      lightGetExitance(c.l, &exitance);
      const color expected = scaled(skyOnTop(), 2 * c.through);
      EXPECT_TRUE(sameColor(power, expected, 1e-3f * expected.g)) << c.name << altitude;
      EXPECT_TRUE(sameColor(exitance, scaled(expected, 1 / (2 * dayfix::kPi)), 1e-3f * expected.g))
          << c.name << altitude;
    }
  }

  // A copy is a window light of the same surface, an opening again for an opening.
  EXPECT_EQ(k->copy(nullptr), nullptr);
  auto *copy = static_cast<windowLight *>(k->copy(openingLight->record));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->surface, hole);
  EXPECT_EQ(hole->flags & kOpening, kOpening);
  k->freeRecord(copy);
}

// Prepare makes one root per window patch, moved a distance tolerance to
// the outer side, of the window sky colour through the material; finish
// drops them.
TEST_F(WindowLight, PrepareBuildsARootPerPatch) {
  solSurface *pane = ceiling(3, -1, 1, -1, 1, glass("glass", 0.5f));
  vec3 extra[3] = {{1, -1, 3}, {1, 1, 3}, {2, 0, 3}};  // a triangle beside it, facing down
  elementVertex *v[3];
  for (int i = 0; i < 3; ++i) v[i] = vertexNew(&extra[i], nullptr, nullptr);
  ASSERT_NE(patchCreate(pane, v[0], v[1], v[2], nullptr, 1.0f), nullptr);
  prepareScene();
  light *l = windowOf(pane, 0);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(lightPrepare(l), 1);
  const windowLight *w = recordOf(l);
  ASSERT_EQ(w->patchCount, 2);
  const color sky = skyOnTop();
  EXPECT_TRUE(sameColor(w->skyColour, sky, 1e-3f * sky.g));
  const float tol = geomGetDistanceTol();
  int i = 0;
  for (const solPatch *p = pane->patches; p; p = p->next, ++i) {
    const windowSubPatch *root = w->roots[i];
    ASSERT_NE(root, nullptr) << i;
    EXPECT_EQ(root->windowPatch, p) << i;
    EXPECT_EQ(root->parent, nullptr) << i;
    EXPECT_EQ(root->children[0], nullptr) << i;
    EXPECT_EQ(root->patch.cornerCount, p->root->corners[3] ? 4 : 3) << i;
    EXPECT_FLOAT_EQ(root->patch.area, p->area) << i;
    const vec3 &corner = p->root->corners[0]->position;
    EXPECT_TRUE(sameVec(root->patch.corners[0], {corner.x, corner.y, corner.z + tol})) << i;
    EXPECT_TRUE(sameColor(root->colour, scaled(sky, 0.5), 1e-3f * sky.g)) << i;
  }
  EXPECT_FLOAT_EQ(w->area, 5.0f);
  lightFinish(l);
  EXPECT_EQ(w->patchCount, 0);
  EXPECT_EQ(w->roots, nullptr);
}

// Receivers a window cannot reach, in a room under a roof at height 3
// with a window over the origin, facing down into the room.
TEST_F(WindowLight, SurfacesItCannotReach) {
  solSurface *window = roofWithWindow(3, 4, 1);
  struct Case {
    const char *name;
    std::initializer_list<vec3> corners;
    int cannot;
  } cases[] = {
      {"the floor", {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, 0},
      {"a wall facing into the room", {{-4, -4, 0}, {-4, 4, 0}, {-4, 4, 3}, {-4, -4, 3}}, 0},
      {"a roof above, facing up: the window is behind it",
       {{-4, -4, 5}, {4, -4, 5}, {4, 4, 5}, {-4, 4, 5}},
       1},
      {"a ceiling above, facing down: outside the room",
       {{-4, -4, 5}, {-4, 4, 5}, {4, 4, 5}, {4, -4, 5}},
       1},
      {"a ceiling in the room facing down, like the window",
       {{-4, -4, 2}, {-4, 4, 2}, {4, 4, 2}, {4, -4, 2}},
       1},
      {"the window's own plane, facing it", {{-4, -4, 3}, {4, -4, 3}, {4, 4, 3}, {-4, 4, 3}}, 1},
      // Within a distance tolerance of each other's planes: only the facing tells.
      {"just above the window, facing down like it",
       {{-4, -4, 3.0008f}, {-4, 4, 3.0008f}, {4, 4, 3.0008f}, {4, -4, 3.0008f}},
       1},
  };
  std::vector<solSurface *> receivers;
  for (const Case &c : cases) receivers.push_back(meshfix::listedPolygon(c.corners));
  prepareScene();
  light *l = windowOf(window, 1);
  ASSERT_NE(l, nullptr);
  for (std::size_t i = 0; i < receivers.size(); ++i)
    EXPECT_EQ(lightCannotReach(l, receivers[i]), cases[i].cannot) << cases[i].name;
}

// The solution API's source settings reach every area kind; windows split
// at four times the threshold, and the smallest size is an area for them.
TEST(WindowLightSettings, SourceSettingsOfTheSolutionApi) {
  solSetSourceSubdivisionThreshold(3);
  solSetSourceMinElementSize(0.5f);
  EXPECT_EQ(solGetSourceSubdivisionThreshold(), 3);
  EXPECT_EQ(linearLightGetSubdivisionThreshold(), 3);
  EXPECT_EQ(areaLightGetSubdivisionThreshold(), 3);
  EXPECT_EQ(windowLightGetSubdivisionThreshold(), 12);
  EXPECT_EQ(solGetSourceMinElementSize(), 0.5f);
  EXPECT_EQ(linearLightGetMinElementSize(), 0.5f);
  EXPECT_EQ(areaLightGetMinElementArea(), 0.25f);
  EXPECT_EQ(windowLightGetMinElementArea(), 0.25f);
}

// ---- Skylight into the room ----

// A room 8 x 8 under a roof at height 3, a window of 1 x 1 over the
// origin; a second room beside it with a pane of glass of 0.8.
class WindowRoom : public WindowLight {
 protected:
  void SetUp() override {
    WindowLight::SetUp();
    floor_ = floorAt(0, 40);
    hole_ = roofWithWindow(3, 4, 1);
    pane_ = roofWithWindow(3, 4, 1, glass("glass", 0.8f), 10);
  }

  light *prepared(solSurface *window, int opening) {
    light *l = windowOf(window, opening);
    if (!l) return nullptr;
    prepareScene();
    EXPECT_EQ(lightPrepare(l), 1);
    return l;
  }

  // The window's light on the floor below its centre: the exact form factor
  // of the unit square at height 3 (and a distance tolerance).
  static double exactBelow() {
    return emitfix::rectFormFactor(-0.5, 0.5, -0.5, 0.5, 3 + geomGetDistanceTol());
  }
  // The disc approximation that a far receiver uses.
  static double discBelow() {
    const double d = 3 + geomGetDistanceTol();
    return 1 / (dayfix::kPi * d * d + 1);
  }

  solSurface *floor_ = nullptr;
  solSurface *hole_ = nullptr;
  solSurface *pane_ = nullptr;
};

// Nothing hides the windows: with no run to settle (reuse 0) the roots are
// not split on the way, and the results are one polygon's form factors.
TEST_F(WindowRoom, OpeningAndGlassAgainstTheFormFactor) {
  emitterSetReuseRun(0);
  light *opening = prepared(hole_, 1);
  light *glassy = prepared(pane_, 0);
  ASSERT_TRUE(opening && glassy);
  const color sky = skyOnTop();
  struct Case {
    const char *name;
    light *l;
    vec3 point;
    float through;
  } cases[] = {
      {"opening", opening, {0, 0, 0}, 1.0f},
      {"glass of 0.8", glassy, {10, 0, 0}, 0.8f},
  };
  for (const Case &c : cases) {
    // A point query measures exactly; a vertex of the floor, far from the
    // window, takes the disc.
    const Lit point = litAtPoint(c.l, c.point, floor_);
    const Lit vertex = litAtVertex(c.l, c.point, floor_);
    ASSERT_EQ(point.lit, 1) << c.name;
    ASSERT_EQ(vertex.lit, 1) << c.name;
    const color exact = scaled(sky, exactBelow() * c.through);
    const color disc = scaled(sky, discBelow() * c.through);
    EXPECT_TRUE(sameColor(point.colour, exact, 5e-3f * exact.g)) << c.name;
    EXPECT_TRUE(sameColor(vertex.colour, disc, 5e-3f * disc.g)) << c.name;
    // Without shadow rays the same.
    EXPECT_TRUE(sameColor(litAtPoint(c.l, c.point, floor_, 1).colour, exact, 5e-3f * exact.g))
        << c.name;
  }
  // A receiver nearer than the separation allows is measured exactly.
  windowLightSetSeparation(5);
  const Lit near = litAtVertex(opening, {0, 0, 0}, floor_);
  EXPECT_TRUE(sameColor(near.colour, scaled(sky, exactBelow()), 5e-3f * sky.g * exactBelow()));
}

TEST_F(WindowRoom, WhereTheWindowDoesNotLight) {
  // A second opening halfway down over [-1, 1] x [-1, 1], between the floor
  // below the window and the window.
  solSurface *inner = ceiling(1.5f, -1, 1, -1, 1);
  solSurface *above = ceiling(4, -1, 1, -1, 1);  // outside the room, over the window
  ceiling(1.5f, 1.2f, 1.8f, -1, 1);              // an opaque board between (3, 0) and the window
  ASSERT_NE(windowOf(inner, 1), nullptr);
  light *l = prepared(hole_, 1);
  ASSERT_NE(l, nullptr);
  struct Case {
    const char *name;
    solSurface *receiver;
    vec3 point;
    int noShadows;
    bool lit;
  } cases[] = {
      {"beyond the other window", floor_, {0, 0, 0}, 0, false},
      {"beyond the other window, no shadows", floor_, {0, 0, 0}, 1, true},
      {"outside the room, over the window", above, {0, 0, 4}, 0, false},
      {"the board hides the window", floor_, {3, 0, 0}, 0, false},
      {"in the open part of the room", floor_, {-3, -3, 0}, 0, true},
  };
  for (const Case &c : cases) {
    const Lit r = litAtPoint(l, c.point, c.receiver, c.noShadows);
    EXPECT_EQ(r.lit, c.lit) << c.name;
    if (!c.lit) {
      EXPECT_TRUE(sameColor(r.colour, {0, 0, 0})) << c.name;
    }
  }
}

// A sub-patch is split only where the point sees it partly, its contribution
// is brighter than the threshold and it is larger than the smallest area.
TEST_F(WindowRoom, WhenASubPatchIsSplit) {
  ceiling(1.5f, 0, 1, 0, 1);  // hides the window's +x +y quarter from the origin
  light *l = prepared(hole_, 1);
  ASSERT_NE(l, nullptr);
  const double open = exactBelow() * dayfix::luminance(skyOnTop());
  struct Case {
    const char *name;
    int noShadows;
    int reuseRun;  // 1000: every result stays unsettled, down to the smallest area
    float threshold, minArea;
    bool split;
  } cases[] = {
      {"fully visible: never, whatever the threshold", 1, 2, 0, 0, false},
      {"partly visible, dimmer than the threshold", 0, 2, 1e9f, 0, false},
      {"partly visible, smaller than the smallest area", 0, 2, 0, 2, false},
      {"partly visible, brighter and larger", 0, 1000, 0, 0.01f, true},
  };
  for (const Case &c : cases) {
    emitterSetReuseRun(c.reuseRun);
    windowLightSetSubdivisionThreshold(c.threshold);
    windowLightSetMinElementArea(c.minArea);
    ASSERT_EQ(lightPrepare(l), 1);
    const Lit r = litAtPoint(l, {0, 0, 0}, floor_, c.noShadows);
    const windowSubPatch *root = recordOf(l)->roots[0];
    EXPECT_EQ(r.lit, 1) << c.name;
    EXPECT_EQ(root->children[0] != nullptr, c.split) << c.name;
    if (!root->children[0]) continue;
    for (const windowSubPatch *child : root->children) {
      EXPECT_EQ(child->parent, root) << c.name;
      EXPECT_EQ(child->windowPatch, root->windowPatch) << c.name;
      EXPECT_TRUE(sameColor(child->colour, root->colour)) << c.name;
    }
    // Split down to the hidden quarter's edges, three quarters get through.
    EXPECT_NEAR(dayfix::luminance(r.colour), 0.75 * open, 0.02 * open) << c.name;
  }
}

}  // namespace windowlight_test
}  // namespace
