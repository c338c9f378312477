// Progressive refinement: termination, steps over lights, shooter
// descriptions and their refusal once stale, failed preparation, aborted
// shots that leave no light, negative shots, and the ambient term.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measures.h"
#include "shoot_fixtures.h"
#include "shootstate.h"
#include "solcurrent.h"
#include "surflistedit.h"

namespace {

// Aborts at the first poll made while the n-th receiver of the shooting is
// current (0: never) and records the receivers the polls saw.
struct AbortPlan {
  int stopAt = 0;
  std::vector<solSurface *> seen;
};
AbortPlan plan;

int abortAtReceiver(int) {
  solSurface *s = shootCurrentReceiver()->surface;
  if (plan.seen.empty() || plan.seen.back() != s) plan.seen.push_back(s);
  if (plan.stopAt && static_cast<int>(plan.seen.size()) == plan.stopAt) {
    plan.stopAt = 0;
    return 1;
  }
  return 0;
}

void abortAt(int receiver) {
  plan.stopAt = receiver;
  plan.seen.clear();
  radSetAbortCallback(abortAtReceiver);
}

}  // namespace

class Progressive : public ShootTest {
 public:
  void SetUp() override {
    ShootTest::SetUp();
    radSetIterationLimit(1000000);
    radSetStopFraction(0.0f);
    radSetIgnoreTermination(0);
    receiverSetBoundedSubdivision(0);
    receiverSetMaxElementSize(0.3f);  // 84 elements at least on each floor below
    receiverSetMinElementSize(0.2f);
    receiverSetContrastThreshold(0.6f);
    receiverSetCumulativeSubdivision(0);
  }

  // Four floors of 2 x 2 unit patches side by side.
  void floors(attr *a = nullptr) {
    for (int i = 0; i < 4; ++i) surfaces.push_back(grid(3.0f * i, 0, 0, 1.0f, 2, 2, a));
    prepare();
  }

  // The floors again, with no light and nothing shot: each case of a table starts here.
  void startOver() {
    surfListReset();
    lightListsReset();
    radReset();
    surfaces.clear();
    floors();
  }

  // A pending light above the floors giving about `level`.
  light *lamp(float level, float x = 5.5f) {
    return addPointLight(level * 4.0f * 3.14159265f * 900.0f, {x, 1, 30});
  }

  // Energy reset, every light pending again, iteration count 0.
  static void restart() {
    surfListResetEnergy(0);
    lightListsRestart();
    radReset();
  }

  std::vector<solSurface *> surfaces;
};

TEST_F(Progressive, TerminationSettingsAreKeptInRange) {
  struct Case {
    int limit;
    float fraction;
    int storedLimit;
    float storedFraction;
  };
  const Case cases[] = {
      {-5, -0.2f, 0, 0.0f}, {10, 1.5f, 10, 1.0f}, {2147483647, 0.25f, 2147483647, 0.25f},
      {0, std::nanf(""), 0, 0.0f},
  };
  for (const Case &c : cases) {
    solSetTermination(c.limit, c.fraction);
    int limit = -1;
    float fraction = -1.0f;
    solGetTermination(&limit, &fraction);
    EXPECT_EQ(limit, c.storedLimit);
    EXPECT_EQ(fraction, c.storedFraction);
    EXPECT_EQ(radGetIterationLimit(), c.storedLimit);
    EXPECT_EQ(radGetStopFraction(), c.storedFraction);
  }
}

TEST_F(Progressive, TerminationTest) {
  struct Case {
    const char *name;
    int lightOn;
    float unshot;  // on one patch
    int limit;
    int ignore;
    float fraction;
    int iterations;
    int done;
  };
  const Case cases[] = {
      {"a pending light", 1, 0.0f, 1000000, 0, 0.0f, 0, 0},
      {"every light off, unshot energy left", 0, 5.0f, 1000000, 0, 0.0f, 0, 1},
      {"every light off, termination ignored", 0, 5.0f, 1000000, 1, 0.0f, 0, 1},
      {"limit reached", 1, 0.0f, 3, 0, 0.0f, 3, 1},
      {"limit -5 stores 0", 1, 0.0f, -5, 0, 0.0f, 0, 1},
      {"limit 0, termination ignored", 1, 0.0f, 0, 1, 1.0f, 0, 0},
      {"fraction 1.5 stores 1: what is left is all there is", 1, 0.0f, 1000000, 0, 1.5f, 0, 1},
      {"fraction 1, unshot energy besides the light", 1, 5.0f, 1000000, 0, 1.0f, 0, 0},
      {"fraction just below 1", 1, 0.0f, 1000000, 0, 0.99f, 0, 0},
  };
  floors();
  solPatch *patch = surfaces[0]->patches;
  light *l = lamp(1.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    recordOf(l)->on = c.lightOn;
    lightListsRestart();  // the power sums follow the switch
    patch->root->unshot = meshfix::grey(c.unshot);
    patch->unshot = c.unshot;
    surfListMarkEnergyDirty();
    solSetTermination(c.limit, c.fraction);
    radSetIgnoreTermination(c.ignore);
    radSetIterationCount(c.iterations);
    EXPECT_EQ(radIsDone(), c.done);
    shooterInfo info{};
    EXPECT_EQ(radNextShooter(&info), c.done ? 0 : 1);
    EXPECT_EQ(info.set, c.done ? 0 : 1);
    if (c.done) {
      EXPECT_EQ(radStep(), 0);
    }
  }
  EXPECT_EQ(radNextShooter(nullptr), 0);
  EXPECT_EQ(recordOf(l)->prepares, 0);
}

TEST_F(Progressive, StepsShootTheBrightestLightFirstUntilNothingIsLeft) {
  floors(material("black", 0.0f));  // no unshot energy: lights only
  light *dim = lamp(1.0f, 1.0f);
  light *bright = lamp(3.0f, 10.0f);
  EXPECT_EQ(radStep(), 1);
  EXPECT_EQ(recordOf(bright)->prepares, 1);
  EXPECT_EQ(recordOf(dim)->prepares, 0);
  EXPECT_TRUE(bright->flags & LIGHT_SHOT);
  EXPECT_EQ(radGetIterationCount(), 1);
  EXPECT_EQ(radStep(), 1);
  EXPECT_TRUE(dim->flags & LIGHT_SHOT);
  EXPECT_EQ(radGetIterationCount(), 2);
  EXPECT_EQ(radNextIterationNumber(), 3);
  EXPECT_EQ(radStep(), 0);
  EXPECT_EQ(radGetIterationCount(), 2);
  EXPECT_EQ(radIsDone(), 1);
  for (solSurface *s : surfaces) EXPECT_GT(shootfix::brightest(s), 0.0f);
}

TEST_F(Progressive, ShooterDescriptionNamesWhatShoots) {
  floors(material("black", 0.0f));
  light *l = lamp(1.0f);
  shooterInfo info{};
  ASSERT_EQ(radNextShooter(&info), 1);
  EXPECT_EQ(info.set, 1);
  EXPECT_EQ(info.shooter, l);
  EXPECT_EQ(info.surface, nullptr);
  EXPECT_EQ(info.patch, nullptr);
  shooterInfo unset = info;
  unset.set = 0;
  EXPECT_EQ(radShootShooter(&unset), 0);
  EXPECT_EQ(radShootShooter(nullptr), 0);
  EXPECT_EQ(radShootShooter(&info), 1);
  EXPECT_TRUE(l->flags & LIGHT_SHOT);
  EXPECT_EQ(radGetIterationCount(), 1);

  // With the lights skipped and no patch holding energy, nothing can shoot.
  lightListsRestart();
  radSetSourcesDone(1);
  EXPECT_EQ(radNextShooter(&info), 0);
  EXPECT_EQ(info.set, 0);
  EXPECT_EQ(radStep(), 0);
  radClearShooter();
  EXPECT_EQ(radNextShooter(&info), 1);
  EXPECT_EQ(info.shooter, l);
}

TEST_F(Progressive, StaleDescriptionsAreRefused) {
  struct Case {
    const char *name;
    // Makes a description, then makes it stale.
    std::function<shooterInfo(Progressive &)> stale;
    const char *message;
  };
  const Case cases[] = {
      {"light deleted while pending",
       [](Progressive &t) {
         shooterInfo info{};
         EXPECT_EQ(radNextShooter(&info), 1);
         EXPECT_EQ(lightListsDelete(info.shooter), 1);
         t.lamp(0.5f);  // something is left to shoot
         return info;
       },
       "no longer waiting"},
      {"light shot since",
       [](Progressive &t) {
         shooterInfo info{};
         EXPECT_EQ(radNextShooter(&info), 1);
         t.lamp(0.5f);
         EXPECT_EQ(radStep(), 1);
         return info;
       },
       "no longer waiting"},
      {"surface deleted",
       [](Progressive &t) {
         shooterInfo info{1, nullptr, t.surfaces[1], t.surfaces[1]->patches, 0};
         surfListDelete(t.surfaces[1]);
         return info;
       },
       "no longer part"},
      {"surface removed",
       [](Progressive &t) {
         shooterInfo info{1, nullptr, t.surfaces[1], t.surfaces[1]->patches, 0};
         surfListRemove(t.surfaces[1]);
         return info;
       },
       "no longer part"},
      {"patch of another surface",
       [](Progressive &t) {
         return shooterInfo{1, nullptr, t.surfaces[1], t.surfaces[2]->patches, 0};
       },
       "no longer part"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    lamp(1.0f);
    shooterInfo info = c.stale(*this);
    std::vector<float> before = shootfix::meshState();
    int count = radGetIterationCount();
    messageClearError();
    EXPECT_EQ(radShootShooter(&info), 0);
    EXPECT_EQ(info.set, 0);
    EXPECT_NE(std::strstr(messageGetLastError(), c.message), nullptr) << messageGetLastError();
    EXPECT_EQ(radGetIterationCount(), count);
    EXPECT_TRUE(shootfix::sameState(shootfix::meshState(), before, 0.0f));
  }
}

TEST_F(Progressive, LightThatCannotBePreparedStaysPending) {
  floors();
  light *l = lamp(1.0f);
  lightSetName(l, "desk lamp");
  recordOf(l)->prepareResult = 0;
  messageClearError();
  EXPECT_EQ(radStep(), 0);
  EXPECT_NE(std::strstr(messageGetLastError(), "desk lamp"), nullptr) << messageGetLastError();
  EXPECT_FALSE(l->flags & LIGHT_SHOT);
  EXPECT_EQ(pendingListHas(l), 1);
  EXPECT_EQ(radGetIterationCount(), 0);
  EXPECT_EQ(recordOf(l)->finishes, 0);
  for (solSurface *s : surfaces) EXPECT_EQ(shootfix::brightest(s), 0.0f);

  shooterInfo info{};
  ASSERT_EQ(radNextShooter(&info), 1);
  EXPECT_EQ(radShootShooter(&info), 0);
  EXPECT_EQ(pendingListHas(l), 1);

  recordOf(l)->prepareResult = 1;
  EXPECT_EQ(radStep(), 1);
  EXPECT_TRUE(l->flags & LIGHT_SHOT);
}

namespace {

// The light the solution holds: every vertex colour and each patch's unshot
// energy, by vertex and patch, so that splits made since do not count.
struct LightState {
  std::map<const elementVertex *, color> colours;
  std::map<const solPatch *, color> unshot;
};

LightState lightState() {
  LightState state;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    for (elementVertex *v : shootfix::verticesOf(s)) state.colours[v] = v->colour;
    for (solPatch *p = s->patches; p; p = p->next) state.unshot[p] = p->root->unshot;
  }
  return state;
}

// The light of `before` is still there, bit for bit, and no vertex keeps a
// reference of the dropped shot.
::testing::AssertionResult sameLight(const LightState &before) {
  for (const auto &[v, c] : before.colours)
    if (std::memcmp(&v->colour, &c, sizeof c) != 0)
      return ::testing::AssertionFailure() << "a vertex at " << v->position.x << ", "
                                           << v->position.y << " changed";
  for (const auto &[p, c] : before.unshot)
    if (std::memcmp(&p->root->unshot, &c, sizeof c) != 0)
      return ::testing::AssertionFailure() << "a patch's unshot energy changed";
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (elementVertex *v : shootfix::verticesOf(s))
      if (v->reference) return ::testing::AssertionFailure() << "a vertex keeps a reference";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(Progressive, AnAbortedShotLeavesTheLightAsItWas) {
  // A first light lit the floors; the second is stopped on one of them.
  struct Case {
    const char *name;
    int stopAt;  // receiver
  };
  const Case cases[] = {{"on the first receiver", 1},
                        {"on the third", 3},
                        {"on the last", 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    receiverSetMinElementSize(0.05f);
    light *first = lamp(1000.0f);
    light *l = lamp(500.0f, 2.0f);
    recordOf(l)->cutNormal = {0, 1, 0};  // a sharp edge across every floor
    recordOf(l)->cutOffset = -0.7f;
    ASSERT_EQ(radStep(), 1);
    ASSERT_TRUE(first->flags & LIGHT_SHOT);
    const LightState before = lightState();
    color sumsBefore, sumsAfter;
    surfListColorSums(&sumsBefore, nullptr);

    abortAt(c.stopAt);
    EXPECT_EQ(radStep(), 1);
    EXPECT_EQ(radWasAborted(), 1);
    EXPECT_EQ(radGetIterationCount(), 1);
    EXPECT_EQ(pendingListHas(l), 1);
    EXPECT_EQ(plan.seen.size(), static_cast<size_t>(c.stopAt));
    EXPECT_TRUE(sameLight(before));
    surfListColorSums(&sumsAfter, nullptr);
    EXPECT_EQ(std::memcmp(&sumsBefore, &sumsAfter, sizeof sumsAfter), 0);

    // The retry shoots every receiver, the stopped shot's first included,
    // and ends as a shot that was never stopped.
    const std::vector<solSurface *> order = plan.seen;
    abortAt(0);
    EXPECT_EQ(radStep(), 1);
    EXPECT_EQ(radWasAborted(), 0);
    EXPECT_EQ(radGetIterationCount(), 2);
    EXPECT_TRUE(l->flags & LIGHT_SHOT);
    ASSERT_FALSE(plan.seen.empty());
    EXPECT_EQ(plan.seen[0], order[0]);
    std::vector<float> retried = shootfix::meshState();

    restart();
    radSetAbortCallback(nullptr);
    EXPECT_EQ(radStep(), 1);
    EXPECT_EQ(radStep(), 1);
    EXPECT_EQ(radGetIterationCount(), 2);
    EXPECT_TRUE(shootfix::sameState(retried, shootfix::meshState(), 1e-6f));
  }
}

TEST_F(Progressive, AnInterruptedShotIsShotAgainWholeAfterAnother) {
  // Splits by size only, so that every vertex is evaluated whatever the
  // order of the shots and the results can be compared.
  struct Case {
    const char *name;
    int otherStopsAt;  // 0: the other light shoots whole in between
  };
  const Case cases[] = {{"another light shoots whole in between", 0},
                        {"another light is interrupted too", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    light *first = lamp(2.0f, 2.0f);
    light *other = lamp(1.0f, 9.0f);

    abortAt(3);
    ASSERT_EQ(radStep(), 1);
    ASSERT_EQ(radWasAborted(), 1);
    abortAt(c.otherStopsAt);
    shooterInfo info{1, other, nullptr, nullptr, other->serial};
    ASSERT_EQ(radShootShooter(&info), 1);
    EXPECT_EQ(radWasAborted(), c.otherStopsAt ? 1 : 0);
    abortAt(0);
    // The brighter light shoots again first, then the other when it stopped.
    EXPECT_EQ(radStep(), 1);
    EXPECT_TRUE(first->flags & LIGHT_SHOT);
    if (c.otherStopsAt) {
      EXPECT_EQ(radStep(), 1);
    }
    EXPECT_TRUE(other->flags & LIGHT_SHOT);
    EXPECT_EQ(radGetIterationCount(), 2);
    std::vector<float> interrupted = shootfix::meshState();

    restart();
    radSetAbortCallback(nullptr);
    ASSERT_EQ(radStep(), 1);
    ASSERT_EQ(radStep(), 1);
    EXPECT_TRUE(shootfix::sameState(interrupted, shootfix::meshState(), 1e-5f));
  }
}

TEST_F(Progressive, DeletedLightTakesItsLightBack) {
  floors();
  receiverSetMinElementSize(0.05f);
  light *l = lamp(1000.0f);
  recordOf(l)->cutNormal = {0.6f, 0.8f, 0};
  recordOf(l)->cutOffset = -4.0f;
  ASSERT_EQ(radStep(), 1);
  float lit = 0.0f;
  for (solSurface *s : surfaces) lit = std::max(lit, shootfix::brightest(s));
  ASSERT_GT(lit, 100.0f);
  ASSERT_EQ(lightListsDelete(l), 1);
  EXPECT_TRUE(l->flags & LIGHT_DELETED);
  ASSERT_EQ(radStep(), 1);
  EXPECT_EQ(pendingListHas(l), 0);
  EXPECT_EQ(radGetIterationCount(), 2);
  for (solSurface *s : surfaces) {
    EXPECT_LT(shootfix::brightest(s), 1e-4f);
    for (solElement *node : shootfix::nodesOf(s)) EXPECT_LT(shootfix::largest(node->unshot), 1e-4f);
    for (solPatch *p = s->patches; p; p = p->next) EXPECT_LT(std::fabs(p->unshot), 1e-4f);
  }
  color net, gross;
  surfListColorSums(&net, &gross);
  EXPECT_LT(shootfix::largest(gross), 1e-4f);
}

TEST_F(Progressive, AmbientTermSpreadsWhatIsLeftOverTheArea) {
  // Reflectance 0.5: interreflection factor 2; four floors of area 4.
  floors();
  color term{9, 9, 9};
  radAmbientTerm(&term);
  EXPECT_TRUE(meshfix::sameColor(term, meshfix::grey(0.0f)));  // nothing pending, nothing unshot
  light *l = lamp(1.0f);
  color power;
  lightGetColor(l, &power);
  radAmbientTerm(&term);
  EXPECT_TRUE(meshfix::sameColor(term, meshfix::grey(power.g * 2.0f / 16.0f), 1e-3f));
  ASSERT_EQ(radStep(), 1);
  color unshot;
  surfListColorSums(&unshot, nullptr);
  ASSERT_GT(unshot.g, 0.0f);
  radAmbientTerm(&term);
  EXPECT_TRUE(meshfix::sameColor(term, meshfix::grey(unshot.g * 2.0f / 16.0f), 1e-5f));

  // No shooting surface on a layer that is on: no area, no term.
  surfListReset();
  grid(0, 0, 0, 1.0f, 2, 2, nullptr, makeLayer("off", 0));
  prepare();
  radAmbientTerm(&term);
  EXPECT_TRUE(meshfix::sameColor(term, meshfix::grey(0.0f)));
}
