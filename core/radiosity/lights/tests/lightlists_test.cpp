// The pending and shot lists: the brightest choice, marking shots,
// deletions and replacements, restart, the cached sums, counts, finds and
// window lights.
#include <string>
#include <vector>

#include "light_fixtures.h"
#include "natlight.h"

namespace {

std::vector<light *> pendingLights() {
  std::vector<light *> lights;
  pendingListRewind();
  while (light *l = pendingListNext()) lights.push_back(l);
  return lights;
}

std::vector<light *> shotLights() {
  std::vector<light *> lights;
  shotListRewind();
  while (light *l = shotListNext()) lights.push_back(l);
  return lights;
}

class LightListsTest : public LightTest {
 protected:
  void SetUp() override {
    LightTest::SetUp();
    layerTableInit(&layers_);
    on_ = layerTableAdd(&layers_, "On");
    off_ = layerTableAdd(&layers_, "Off");
    off_->flags = LAYER_VISIBLE;
  }
  void TearDown() override {
    LightTest::TearDown();
    layerTableFree(&layers_);
  }
  // A pending light of the given power.
  light *pendingLight(float power, uint16_t flags = 0, layer *lay = nullptr, int on = 1) {
    light *l = newTestLight(power);
    // The flags are set before the light is listed, because lightListsAdd looks at LIGHT_DELETED.
    // It returns the light that ends up listed, so getting l back means l was accepted.
    l->flags |= flags;
    l->layer = lay;
    recordOf(l)->on = on;
    EXPECT_EQ(lightListsAdd(l), l);
    return l;
  }
  light *shotLight(float power, int on = 1) {
    light *l = newTestLight(power);
    recordOf(l)->on = on;
    EXPECT_EQ(shotListAdd(l), 1);
    return l;
  }
  layerTable layers_;
  layer *on_;
  layer *off_;  // visible but not on
};

}  // namespace

TEST_F(LightListsTest, BrightestChoice) {
  enum { NONE, ON, OFF };
  struct Given {
    float power;
    bool deleted = false;
    int layer = NONE;
    int on = 1;
  };
  // The chosen value is an index into lights. Deletions rank before brightness, so {5} and a
  // deleted {1} give 1, but to go first a deletion still needs power and an on switch; only normal
  // lights also need a layer that is on.
  struct Case {
    const char *name;
    std::vector<Given> lights;
    int chosen;  // -1: none
  } cases[] = {
      {"strongest", {{1}, {3}, {2}}, 1},
      {"equal power: the one added first", {{1}, {2}, {2}}, 1},
      {"a deletion goes first", {{5}, {1, true}}, 1},
      {"a deletion of no power is not taken at once", {{0, true}, {1}}, 1},
      {"a deletion on a layer that is off still goes first", {{4}, {2, true, OFF}}, 1},
      {"a layer that is off is skipped however bright", {{9, false, OFF}, {1}}, 1},
      {"a layer that is on and no layer both count", {{1, false, ON}, {2}}, 1},
      {"lights that are off are skipped", {{9, false, NONE, 0}, {5, true, NONE, 0}, {1}}, 2},
      {"no power: no light", {{0}, {0, false, ON}}, -1},
      {"empty", {}, -1},
  };
  for (const Case &c : cases) {
    lightListsReset();
    std::vector<light *> made;
    for (const Given &s : c.lights)
      made.push_back(pendingLight(s.power, s.deleted ? LIGHT_DELETED : 0,
                                  s.layer == ON ? on_ : s.layer == OFF ? off_ : nullptr, s.on));
    light *expected = c.chosen < 0 ? nullptr : made[c.chosen];
    EXPECT_EQ(pendingListBrightest(), expected) << c.name;
    EXPECT_EQ(lightListsBrightest(), expected) << c.name;
    // The two calls before this only look, while this one removes the light, so the list is
    // shorter by one exactly when something was chosen.
    EXPECT_EQ(pendingListTakeBrightest(), expected) << c.name;
    EXPECT_EQ(pendingLights().size(), made.size() - (expected ? 1 : 0)) << c.name;
  }
}

// The light that shot is the one marked, even when another became the
// brightest while it was shooting.
TEST_F(LightListsTest, MarkShotMovesTheLightThatShot) {
  light *first = pendingLight(2.0f);
  light *other = pendingLight(1.0f);
  light *shooter = pendingListBrightest();
  ASSERT_EQ(shooter, first);
  // Added after the choice, this light would win a new search. lightListsMarkShot therefore has to
  // go by the pointer it is given, and the 5.0 light must stay pending.
  light *brighter = pendingLight(5.0f);
  EXPECT_EQ(lightListsMarkShot(shooter), 1);
  EXPECT_EQ(shotLights(), std::vector<light *>{first});
  EXPECT_EQ(pendingLights(), (std::vector<light *>{other, brighter}));
  EXPECT_TRUE(first->flags & LIGHT_SHOT);

  EXPECT_EQ(lightListsMarkShot(first), 0);  // no longer pending
  EXPECT_EQ(lightListsMarkShot(nullptr), 0);

  // A deletion that shot is gone.
  lightListsDelete(first);
  // The light had already shot, so deleting it put it back on the pending list to be taken out of
  // the solution. Once that has shot, it is on neither list and must not be used again.
  EXPECT_TRUE(first->flags & LIGHT_DELETED);
  EXPECT_EQ(lightListsMarkShot(first), 1);
  EXPECT_TRUE(shotLights().empty());
  EXPECT_EQ(pendingLights(), (std::vector<light *>{other, brighter}));
}

TEST_F(LightListsTest, OneSunAndOneSky) {
  light *sun = newTestLight(1.0f, {}, &testkind::sunClass);
  light *sky = newTestLight(1.0f, {}, &testkind::skyClass);
  ASSERT_EQ(lightListsAdd(sun), sun);
  ASSERT_EQ(lightListsAdd(sky), sky);
  light *sun2 = newTestLight(2.0f, {}, &testkind::sunClass);
  light *sky2 = newTestLight(2.0f, {}, &testkind::skyClass);
  // When a sun is already listed, the new one is refused and the listed one returned. The caller
  // keeps the refused light, which is why sun2 can be changed and offered again and sky2 is freed
  // by hand.
  EXPECT_EQ(lightListsAdd(sun2), sun);
  EXPECT_EQ(lightListsAdd(sky2), sky);
  EXPECT_EQ(pendingLights(), (std::vector<light *>{sun, sky}));
  // A deleted sun is listed all the same.
  sun2->flags |= LIGHT_DELETED;
  EXPECT_EQ(lightListsAdd(sun2), sun2);
  lightFree(sky2);
  EXPECT_EQ(lightListsFindSun(), sun);
  EXPECT_EQ(lightListsFindSky(), sky);
}

TEST_F(LightListsTest, FindSunPrefersAPendingSunThatIsNotDeleted) {
  light *shotSun = newTestLight(1.0f, {}, &testkind::sunClass);
  shotListAdd(shotSun);
  light *deletedSun = newTestLight(1.0f, {}, &testkind::sunClass);
  deletedSun->flags |= LIGHT_DELETED;
  pendingListAdd(deletedSun);
  EXPECT_EQ(lightListsFindSun(), shotSun);
  EXPECT_EQ(lightListsFindSky(), nullptr);
}

TEST_F(LightListsTest, RestartMakesEveryLightPendingShotOnesFirst) {
  light *a = pendingLight(1.0f, LIGHT_NO_UNSHOT);
  pendingLight(1.0f, LIGHT_DELETED);
  light *b = pendingLight(2.0f);
  light *c = shotLight(3.0f);
  c->flags |= LIGHT_NO_UNSHOT;
  light *d = shotLight(4.0f);
  // Restart puts c and d from the shot list in front of a and b, drops the deletion and clears
  // LIGHT_SHOT and LIGHT_NO_UNSHOT, so that the lights shoot in full again.
  lightListsRestart();
  EXPECT_EQ(pendingLights(), (std::vector<light *>{c, d, a, b}));
  EXPECT_TRUE(shotLights().empty());
  for (light *l : pendingLights()) EXPECT_EQ(l->flags & (LIGHT_SHOT | LIGHT_NO_UNSHOT), 0);
}

TEST_F(LightListsTest, DeleteFreesPendingAndQueuesShotLights) {
  light *waiting = pendingLight(1.0f);
  light *done = shotLight(2.0f);
  // A light that has not shot has left nothing in the solution, so it is freed at once and waiting
  // must not be used after this line.
  EXPECT_EQ(lightListsDelete(waiting), 1);
  EXPECT_TRUE(pendingLights().empty());
  EXPECT_EQ(lightListsDelete(done), 1);
  EXPECT_EQ(pendingLights(), std::vector<light *>{done});
  EXPECT_EQ(done->flags & (LIGHT_DELETED | LIGHT_SHOT), LIGHT_DELETED);
  light *loose = newTestLight(1.0f);
  // A light on no list is not touched: the result is 0 and the caller still has to free it.
  EXPECT_EQ(lightListsDelete(loose), 0);
  lightFree(loose);
}

TEST_F(LightListsTest, ShadowSwitchReplacesAShotLight) {
  light *waiting = pendingLight(1.0f);
  EXPECT_EQ(lightSetFlag200(waiting, 1), waiting);  // already casts shadows
  EXPECT_EQ(lightSetFlag200(waiting, 0), waiting);
  EXPECT_TRUE(waiting->flags & LIGHT_NO_SHADOWS);

  light *done = shotLight(2.0f);
  lightSetName(done, "Lamp");
  // A shot light cannot just change its flag, because its old shadows are in the solution. The old
  // record is queued as a deletion with its flag unchanged, so it takes out what it put in, and a
  // copy with the new flag is queued after it.
  light *copy = lightSetFlag200(done, 0);
  ASSERT_NE(copy, done);
  EXPECT_TRUE(copy->flags & LIGHT_NO_SHADOWS);
  EXPECT_STREQ(copy->name, "Lamp");
  EXPECT_EQ(pendingLights(), (std::vector<light *>{waiting, done, copy}));
  EXPECT_TRUE(done->flags & LIGHT_DELETED);
  EXPECT_FALSE(done->flags & LIGHT_NO_SHADOWS);
  EXPECT_TRUE(shotLights().empty());
}

TEST_F(LightListsTest, DirectLightSwitchOnShotLights) {
  // Out of the solution: a deleted copy takes the direct light back out.
  light *lamp = shotLight(2.0f);
  // The lamp stays on the shot list with LIGHT_NO_DIRECT set, while the queued copy is a deletion
  // without that bit. LIGHT_NO_UNSHOT on the copy limits the removal to the direct light.
  EXPECT_EQ(lightSetFlag400(lamp, 0), lamp);
  EXPECT_EQ(shotLights(), std::vector<light *>{lamp});
  EXPECT_TRUE(lamp->flags & LIGHT_NO_DIRECT);
  ASSERT_EQ(pendingLights().size(), 1u);
  light *negative = pendingLights()[0];
  EXPECT_EQ(negative->flags & (LIGHT_DELETED | LIGHT_NO_UNSHOT | LIGHT_NO_DIRECT),
            LIGHT_DELETED | LIGHT_NO_UNSHOT);
  lightListsMarkShot(negative);

  // Back in: a copy shoots the direct light only and replaces the old record.
  light *copy = lightSetFlag400(lamp, 1);
  ASSERT_NE(copy, lamp);
  EXPECT_TRUE(shotLights().empty());
  EXPECT_EQ(pendingLights(), std::vector<light *>{copy});
  EXPECT_EQ(copy->flags & (LIGHT_NO_UNSHOT | LIGHT_NO_DIRECT | LIGHT_DELETED), LIGHT_NO_UNSHOT);

  // A pending light just stores the value.
  EXPECT_EQ(lightSetFlag400(copy, 0), copy);
  EXPECT_TRUE(copy->flags & LIGHT_NO_DIRECT);
  EXPECT_EQ(pendingLights().size(), 1u);
}

TEST_F(LightListsTest, PowerSums) {
  // The powers are powers of two, so a sum tells which lights are in it. The pending sums skip the
  // 4 (no unshot) and the 8 (off), giving 1 - 2 net and 1 + 2 gross. The total sums add the 4 and
  // the shot 16, but not the 32, which is off.
  light *plain = pendingLight(1.0f);
  pendingLight(2.0f, LIGHT_DELETED);
  pendingLight(4.0f, LIGHT_NO_UNSHOT);
  pendingLight(8.0f, 0, nullptr, 0);
  shotLight(16.0f);
  shotLight(32.0f, 0);
  color net, gross;
  lightListsPendingPower(&net, &gross);
  EXPECT_EQ(net.g, 1.0f - 2.0f);
  EXPECT_EQ(gross.g, 3.0f);
  lightListsTotalPower(&net, &gross);
  EXPECT_EQ(net.g, 1.0f - 2.0f + 4.0f + 16.0f);
  EXPECT_EQ(gross.g, 1.0f + 2.0f + 4.0f + 16.0f);

  // The sums are cached until an edit or a natural-light change.
  colorSetGray(&recordOf(plain)->power, 101.0f);
  lightListsPendingPower(&net, nullptr);
  EXPECT_EQ(net.g, -1.0f);
  natLightSetOn(!natLightIsOn());
  lightListsPendingPower(&net, nullptr);
  lightListsTotalPower(nullptr, &gross);
  EXPECT_EQ(net.g, 99.0f);
  EXPECT_EQ(gross.g, 101.0f + 2.0f + 4.0f + 16.0f);
  pendingLight(1000.0f);
  lightListsPendingPower(&net, nullptr);
  EXPECT_EQ(net.g, 1099.0f);
}

TEST_F(LightListsTest, CountsIteratorAndLayers) {
  light *a = pendingLight(1.0f, 0, on_);
  pendingLight(1.0f, LIGHT_DELETED);
  pendingLight(1.0f, 0, nullptr, 0);
  light *f = pendingLight(1.0f, 0, off_);
  light *e = shotLight(1.0f);
  shotLight(1.0f, 0);
  // Lights that are off and deletions are not counted, which leaves a, f and e. With argument 1, f
  // goes too, because its layer is not on although it carries LAYER_VISIBLE.
  EXPECT_EQ(lightListsCountOn(0), 3);
  EXPECT_EQ(lightListsCountOn(1), 2);
  for (int visibleOnly = 0; visibleOnly < 2; ++visibleOnly) {
    std::vector<light *> seen;
    lightIterReset();
    while (light *l = lightIterNext(visibleOnly)) seen.push_back(l);
    std::vector<light *> expected = {a, f, e};
    if (visibleOnly) expected = {a, e};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(lightIterNext(visibleOnly), nullptr);
  }
  EXPECT_EQ(lightListsUseLayer(off_), 1);
  EXPECT_EQ(lightListsUseLayer(layerTableFind(&layers_, "0")), 0);
}

TEST_F(LightListsTest, NaturalShotLights) {
  pendingLight(1.0f);
  shotLight(1.0f);
  EXPECT_EQ(lightListsNoNaturalShot(), 1);
  shotListAdd(newTestLight(1.0f, {}, &testkind::skyClass));
  EXPECT_EQ(lightListsNoNaturalShot(), 0);
}

// A second initialisation drops the listed records with the registry's
// pools: nothing is freed twice and nothing is left behind.
TEST_F(LightListsTest, InitAgainWhileLightsAreListed) {
  const unsigned empty = lightListsMemSize();
  light *a = pendingLight(1.0f);
  lightSetName(a, "Lamp");
  shotLight(2.0f);
  lightsInit();
  lightListsInit();
  EXPECT_TRUE(pendingLights().empty());
  EXPECT_TRUE(shotLights().empty());
  EXPECT_EQ(lightListsMemSize(), empty);
  light *b = pendingLight(3.0f);
  EXPECT_EQ(pendingListBrightest(), b);
}

TEST_F(LightListsTest, WindowLights) {
  solSurface glass{}, opening{};
  glass.flags = SURF_WINDOW | SURF_NO_SHADOW;
  opening.flags = SURF_WINDOW | SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW |
                  SURF_NORMALS;
  auto window = [&](solSurface *s, bool shot, uint16_t flags = 0, layer *lay = nullptr) {
    light *w = newTestLight(1.0f, {}, &testkind::windowClass);
    recordOf(w)->window = s;
    w->flags |= flags;
    w->layer = lay;
    if (shot)
      shotListAdd(w);
    else
      pendingListAdd(w);
    return w;
  };
  pendingLight(5.0f);
  window(&glass, false, LIGHT_DELETED);
  light *glassShot = window(&glass, true);
  light *openingPending = window(&opening, false, 0, off_);
  // The deleted window and the shot one are counted too; the ordinary light is not.
  EXPECT_EQ(lightListsCountWindows(0), 3);
  EXPECT_EQ(lightListsCountWindows(1), 2);
  EXPECT_EQ(lightListsFindWindow(&opening), openingPending);
  EXPECT_NE(lightListsFindWindow(&glass), glassShot);  // the pending one comes first

  // The glass has a window light on both lists, and both go in one call; the result 1 tells that
  // something was removed, not how many.
  EXPECT_EQ(lightListsRemoveWindows(&glass), 1);
  EXPECT_EQ(glass.flags, SURF_NO_SHADOW);
  EXPECT_EQ(lightListsFindWindow(&glass), nullptr);
  EXPECT_EQ(lightListsCountWindows(0), 1);
  EXPECT_EQ(lightListsRemoveWindows(&opening), 1);
  // This surface, which also had SURF_WINDOW2, loses SURF_NO_SHOOT, SURF_EXCLUDED and
  // SURF_NO_SHADOW as well, whereas the glass above kept its SURF_NO_SHADOW. SURF_NORMALS is not a
  // window flag and stays.
  EXPECT_EQ(opening.flags, SURF_NORMALS);
  EXPECT_EQ(lightListsRemoveWindows(&opening), 0);
  EXPECT_EQ(pendingLights().size(), 1u);
}
