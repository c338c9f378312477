// Shooting: what a shot leaves in the vertex colours and the unshot energy,
// which receivers it reaches, one evaluation per vertex, the single-point
// query, and the texture load pass around a shot.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dirlight.h"
#include "hiddenvertex.h"
#include "lid.h"
#include "lightkind_fixtures.h"
#include "measures.h"
#include "pointlight.h"
#include "pool.h"
#include "refine.h"
#include "shoot_fixtures.h"
#include "shoot_private.h"
#include "solapi.h"
#include "surflistedit.h"
#include "textureload.h"
#include "workpool.h"

using shootfix::Leaf;

class Shoot : public ShootTest {
 protected:
  void SetUp() override {
    ShootTest::SetUp();
    receiverSetMaxElementSize(0.3f);  // 1, 0.5 split by size: every patch to depth 2
    receiverSetMinElementSize(0.2f);
    receiverSetContrastThreshold(0.6f);
    receiverSetBoundedSubdivision(0);
    receiverSetCumulativeSubdivision(0);
  }
};

TEST_F(Shoot, LightFlagsDecideWhereTheLightGoes) {
  struct Case {
    const char *name;
    uint16_t flags;
    bool coloursChange;
    bool unshotAdded;
  };
  const Case cases[] = {
      {"plain", 0, true, true},
      {"0x400 keeps the direct light out of the colours", LIGHT_NO_DIRECT, false, true},
      {"0x800 adds no unshot energy", LIGHT_NO_UNSHOT, true, false},
      {"both", LIGHT_NO_DIRECT | LIGHT_NO_UNSHOT, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    solSurface *s = grid(0, 0, 0, 1.0f, 2, 2);
    prepare();
    light *l = newPointLight(10.0f * 4.0f * 3.14159265f * 1e4f, {1, 1, 100});  // about 10
    lightSetFlags(l, c.flags);
    ASSERT_EQ(radShoot(l), 1);
    EXPECT_EQ(shootfix::brightest(s) > 9.0f, c.coloursChange);
    if (!c.coloursChange) {
      EXPECT_EQ(shootfix::brightest(s), 0.0f);
    }
    color net, gross;
    surfListColorSums(&net, &gross);
    // Reflectance 0.5 of about 10 over 4 units of area.
    if (c.unshotAdded)
      EXPECT_NEAR(net.g, 20.0f, 0.1f);
    else
      EXPECT_EQ(gross.g, 0.0f);
    // The mesh is refined all the same.
    EXPECT_EQ(shootfix::leavesOf(s).size(), 64u);
    lightFree(l);
  }
}

TEST_F(Shoot, UnshotEnergyIsWhatEachElementReflects) {
  solSurface *s = grid(0, 0, 0, 1.0f, 2, 1);
  prepare();
  light *l = newPointLight(50.0f, {0.3f, 0.4f, 1.5f});  // varies across the floor
  ASSERT_EQ(radShoot(l), 1);
  const float reflectance = grey->effectiveReflectance.g;
  for (solPatch *p = s->patches; p; p = p->next) {
    std::function<float(solElement *, float)> expected = [&](solElement *e, float area) {
      if (e->kind == ELEMENT_LEAF) {
        float sum = 0.0f;
        for (elementVertex *v : e->corners) sum += v->colour.g;
        return reflectance * sum / 4.0f * area;
      }
      float total = 0.0f;
      for (solElement *child : e->children) total += expected(child, area * 0.25f);
      return total;
    };
    float want = expected(p->root, p->area);
    EXPECT_NEAR(p->root->unshot.g, want, 1e-5f * want);
    EXPECT_FLOAT_EQ(p->unshot, colorMagnitude(&p->root->unshot));
    EXPECT_GT(want, 0.0f);
  }
  lightFree(l);
}

TEST_F(Shoot, OnlyReachableReceiversOnLayersThatAreOnReceiveLight) {
  // The light hangs at z = 10 between floors at z = 0 and a ceiling layer at z = 20.
  vec3 down{0, 0, -1};
  struct Case {
    const char *name;
    std::function<solSurface *()> make;
    bool lit;
  };
  const Case cases[] = {
      {"floor", [&] { return grid(0, 0, 0, 1, 1, 1); }, true},
      {"floor on a layer that is off", [&] { return grid(2, 0, 0, 1, 1, 1, nullptr, makeLayer("off", 0)); }, false},
      {"floor on a layer that is on", [&] { return grid(4, 0, 0, 1, 1, 1, nullptr, makeLayer("on", 1)); }, true},
      {"excluded floor",
       [&] {
         solSurface *s = grid(6, 0, 0, 1, 1, 1);
         s->flags |= SURF_EXCLUDED;
         return s;
       },
       false},
      {"plane facing away", [&] { return grid(0, 0, 20, 1, 1, 1); }, false},
      {"plane facing away, vertex normals facing the light",
       [&] { return grid(2, 0, 20, 1, 1, 1, nullptr, nullptr, &down); }, true},
  };
  std::vector<solSurface *> surfaces;
  for (const Case &c : cases) surfaces.push_back(c.make());
  prepare();
  light *l = newPointLight(1000.0f, {3, 0.5f, 10});
  ASSERT_EQ(radShoot(l), 1);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(shootfix::brightest(surfaces[i]) > 0.0f, cases[i].lit);
    color net, gross;
    surfUnshotSums(surfaces[i], &net, &gross);
    EXPECT_EQ(gross.g > 0.0f, cases[i].lit);
  }
  lightFree(l);
}

TEST_F(Shoot, EveryVertexIsEvaluatedOncePerShot) {
  solSurface *s = grid(0, 0, 0, 1.0f, 3, 2);
  prepare();
  light *first = newPointLight(100.0f, {1.5f, 1, 3});
  ASSERT_EQ(radShoot(first), 1);
  const size_t vertices = shootfix::verticesOf(s).size();
  EXPECT_EQ(vertices, 13u * 9u);  // 12 x 8 elements
  EXPECT_EQ(recordOf(first)->evaluations, static_cast<int>(vertices));
  // A second light follows the subdivision the first one made.
  light *second = newPointLight(100.0f, {0, 0, 3});
  ASSERT_EQ(radShoot(second), 1);
  EXPECT_EQ(recordOf(second)->evaluations, static_cast<int>(vertices));
  // No reference outlives its surface.
  for (elementVertex *v : shootfix::verticesOf(s)) EXPECT_EQ(v->reference, nullptr);
  lightFree(first);
  lightFree(second);
}

TEST_F(Shoot, IrradianceAtAPoint) {
  solSurface *floor = grid(0, 0, 0, 1, 1, 1);
  solSurface *ceiling = grid(0, 0, 20, 1, 1, 1);
  prepare();
  light *l = newPointLight(4.0f * 3.14159265f * 25.0f, {0, 0, 5});  // 1 straight below at z = 0
  const vec3 below{0, 0, 0};
  const vec3 tilted{0.6f, 0, 0.8f};
  struct Case {
    const char *name;
    solSurface *surface;
    const vec3 *normal;
    uint16_t flags;
    int lit;
    float value;
  };
  const Case cases[] = {
      {"plane normal", floor, nullptr, 0, 1, 1.0f},
      {"given normal", floor, &tilted, 0, 1, 0.8f},
      {"deleted light", floor, nullptr, LIGHT_DELETED, 1, -1.0f},
      {"surface the light cannot reach", ceiling, nullptr, 0, 0, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lightSetFlags(l, c.flags);
    color colour{7, 7, 7};
    EXPECT_EQ(radLightIrradianceAt(l, c.surface, &below, c.normal, &colour) != 0, c.lit != 0);
    EXPECT_TRUE(meshfix::sameColor(colour, meshfix::grey(c.value), 1e-5f));
  }
  lightFree(l);
}

TEST_F(Shoot, ShotRunsInATextureLoadPassOfItsOwn) {
  grid(0, 0, 0, 1, 1, 1);
  prepare();
  struct Case {
    int onceBefore;
    int prepareResult;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "once " << c.onceBefore << ", prepare "
                                      << c.prepareResult);
    light *l = newPointLight(1.0f, {0.5f, 0.5f, 1});
    recordOf(l)->prepareResult = c.prepareResult;
    textureNewLoadPass(c.onceBefore);
    EXPECT_EQ(radShoot(l), c.prepareResult);
    EXPECT_EQ(recordOf(l)->onceAtPrepare, 1);
    EXPECT_EQ(textureGetLoadPassOnce(), c.onceBefore);
    lightFree(l);
  }
}

TEST_F(Shoot, GatherAddsToLeavesAndSumsInnerNodes) {
  // A root split once by a shot; then references set by hand carry the light.
  solSurface *s = grid(0, 0, 0, 2.0f, 1, 1);
  prepare();
  solElement *root = s->patches->root;
  receiverSetMaxElementSize(1.5f);
  light *l = newPointLight(1.0f, {1, 1, 1});
  lightSetFlags(l, LIGHT_NO_DIRECT);  // colours stay black: the refs alone count
  ASSERT_EQ(radShoot(l), 1);
  ASSERT_EQ(root->kind, ELEMENT_INNER);
  // Hand-set references and an earlier unshot colour on each child.
  color reflectance{0.5f, 0.25f, 1.0f};
  for (int k = 0; k < 4; ++k) root->children[k]->unshot = color{1, 1, 1};
  std::vector<elementVertex *> vertices = shootfix::verticesOf(s);
  for (size_t i = 0; i < vertices.size(); ++i) {
    vertexRef *ref = vertexRefAdd(vertices[i]);
    vertices[i]->reference = ref;
    ref->hasValue = 1;
    colorSetGray(&ref->colour, float(i));
  }
  radNodeGather(root, 4.0f, &reflectance);
  color sum{0, 0, 0};
  for (solElement *child : root->children) {
    float mean = 0.0f;
    for (elementVertex *v : child->corners) mean += v->reference->colour.g / 4.0f;
    color want{1 + 0.5f * mean, 1 + 0.25f * mean, 1 + mean};
    EXPECT_TRUE(meshfix::sameColor(child->unshot, want, 1e-5f));
    colorAdd(&sum, &sum, &child->unshot);
  }
  EXPECT_TRUE(meshfix::sameColor(root->unshot, sum, 1e-5f));
  vertexRefsClear();
  lightFree(l);
}

// A real PointLight over a floor half under a blocker: its shadow edge is
// followed by the refinement, and each vertex holds what the kind gives there.
class ShootRealKind : public KindTest {};

TEST_F(ShootRealKind, PointLightShadowEdgeIsRefinedAndLitAsTheKindSays) {
  receiverSetMaxElementSize(2.0f);
  receiverSetMinElementSize(0.05f);  // down to 0.0625
  receiverSetContrastThreshold(0.6f);
  solSurface *floor = shootfix::grid(0, 0, 0, 1.0f, 6, 1, grey);
  shootfix::grid(-1, -1, 1, 3.5f, 1, 1, grey);  // blocker up to x = 2.5 at z = 1
  prepare();
  lid distribution;
  lidInit(&distribution);
  lidMakeIsotropic(&distribution, 4.0f * 3.14159265f * 400.0f * 1000.0f);  // about 1000 below
  const vec3 position{3, 0.5f, 20};
  const color white{1, 1, 1};
  light *l = solCreatePointLight(0, &position, &white, &white, &distribution, nullptr, nullptr);
  lidFree(&distribution);
  ASSERT_NE(l, nullptr);
  radReset();
  ASSERT_EQ(radStep(), 1);
  EXPECT_TRUE(l->flags & LIGHT_SHOT);

  const float edge = 3.0f + 20.0f / 19.0f * (2.5f - 3.0f);  // the blocker's edge seen from the light
  for (const Leaf &leaf : shootfix::leavesOf(floor)) {
    float x0 = 99, x1 = -99;
    for (elementVertex *v : leaf.element->corners) {
      x0 = std::min(x0, v->position.x);
      x1 = std::max(x1, v->position.x);
    }
    if (x0 < edge && x1 > edge) {
      EXPECT_EQ(leaf.depth, 4) << "across the edge at " << x0;
    }
    if (x1 <= 1.0f || x0 >= 4.0f) {
      EXPECT_EQ(leaf.depth, 0) << "away from the edge at " << x0;
    }
  }
  int shadowed = 0, lit = 0;
  for (elementVertex *v : shootfix::verticesOf(floor)) {
    color there;
    radLightIrradianceAt(l, floor, &v->position, nullptr, &there);
    EXPECT_TRUE(meshfix::sameColor(v->colour, there, 1e-3f * std::max(1.0f, there.g)));
    if (v->position.x < edge - 1e-3f) {
      ++shadowed;
      EXPECT_EQ(v->colour.g, 0.0f);
    } else if (v->position.x > edge + 1e-3f) {
      ++lit;
      EXPECT_GT(v->colour.g, 500.0f);
    }
  }
  EXPECT_GT(shadowed, 0);
  EXPECT_GT(lit, 0);
}

namespace {

// An empty model and no lights, to be shot on `threads` threads.
void startOver(int threads) {
  surfListReset();
  lightListsReset();
  workPoolSetThreadCount(threads);
}

}  // namespace

// Point and directional lights over floors partly under blockers, shot on
// one thread and on four: each receiver belongs to one thread from start to
// end, so the refinement and the colours are the same to the bit.
TEST_F(ShootRealKind, PointAndDirLightsLightTheSameOnOneAndFourThreads) {
  receiverSetMaxElementSize(2.0f);
  receiverSetMinElementSize(0.05f);
  receiverSetContrastThreshold(0.6f);
  const color white{1, 1, 1};
  struct Case {
    const char *name;
    std::function<light *()> make;
  };
  const Case cases[] = {
      {"PointLight",
       [&] {
         lid distribution;
         lidInit(&distribution);
         lidMakeIsotropic(&distribution, 4.0f * 3.14159265f * 400.0f * 1000.0f);
         const vec3 position{4, 3, 20};
         light *l =
             solCreatePointLight(0, &position, &white, &white, &distribution, nullptr, nullptr);
         lidFree(&distribution);
         return l;
       }},
      {"DirLight",
       [&] {
         const vec3 direction{0.3f, 0.2f, -1};
         return solCreateDirLight(0, &direction, &white, &white, 1000, nullptr);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> states[2];
    const int threadCounts[2] = {1, 4};
    for (int run = 0; run < 2; ++run) {
      startOver(threadCounts[run]);
      for (int i = 0; i < 8; ++i) shootfix::grid(2.2f * (i % 4), 2.2f * (i / 4), 0, 0.5f, 4, 4, grey);
      shootfix::grid(-1, -1, 1, 4.3f, 1, 1, grey);  // over part of the floors
      prepare();
      ASSERT_NE(c.make(), nullptr);
      radReset();
      ASSERT_EQ(radStep(), 1);
      states[run] = shootfix::meshState();
    }
    workPoolSetThreadCount(0);
    EXPECT_GT(*std::max_element(states[0].begin(), states[0].end()), 100.0f);
    EXPECT_TRUE(shootfix::sameState(states[1], states[0], 0.0f));
  }
}

namespace {

// A pending PointLight giving about 400000 / d^2 at distance d.
light *addLamp(vec3 position) {
  const color white{1, 1, 1};
  lid distribution;
  lidInit(&distribution);
  lidMakeIsotropic(&distribution, 4.0f * 3.14159265f * 400.0f * 1000.0f);
  light *l = solCreatePointLight(0, &position, &white, &white, &distribution, nullptr, nullptr);
  lidFree(&distribution);
  return l;
}

}  // namespace

// One receiver large enough to be lit level by level with its points spread
// over the threads: a first lamp splits it along a blocker's shadow, a
// second, elsewhere, splits other patches and carries its light into the
// first one's subdivisions by interpolation. The splits, colours and unshot
// energy are the same to the bit on one, two and four threads, whether the
// receiver has many patches or one deep tree (a wall drawn as one polygon).
TEST_F(ShootRealKind, LargeReceiverIsSplitAndInterpolatedTheSameOnAnyThreadCount) {
  receiverSetMaxElementSize(0.3f);  // every patch split by size
  receiverSetMinElementSize(0.02f);
  receiverSetContrastThreshold(0.4f);
  struct Floor {
    const char *name;
    float patchSize;
    int across;
  };
  const Floor floors[] = {{"256 patches", 0.5f, 16}, {"one patch", 8.0f, 1}};
  const int threadCounts[] = {1, 2, 4};
  for (const Floor &shape : floors) {
    std::vector<float> reference;
    for (int threads : threadCounts) {
      SCOPED_TRACE(std::string(shape.name) + ", threads " + std::to_string(threads));
      startOver(threads);
      solSurface *floor =
          shootfix::grid(0, 0, 0, shape.patchSize, shape.across, shape.across, grey);
      shootfix::grid(1.1f, 1.1f, 1, 2.0f, 1, 1, grey);  // a blocker
      prepare();
      radReset();
      ASSERT_NE(addLamp({2.5f, 2.5f, 4}), nullptr);
      ASSERT_EQ(radStep(), 1);
      const std::vector<Leaf> firstLeaves = shootfix::leavesOf(floor);
      std::map<const elementVertex *, float> firstLight;
      for (elementVertex *v : shootfix::verticesOf(floor)) firstLight[v] = v->colour.g;
      ASSERT_NE(addLamp({6.5f, 1.5f, 3}), nullptr);
      ASSERT_EQ(radStep(), 1);
      const std::vector<Leaf> leaves = shootfix::leavesOf(floor);
      // The shadow edge is followed below the split by size, and the second
      // lamp splits further.
      EXPECT_GT(std::max_element(leaves.begin(), leaves.end(),
                                 [](const Leaf &a, const Leaf &b) { return a.depth < b.depth; })
                    ->depth,
                2);
      EXPECT_GT(leaves.size(), firstLeaves.size());
      // The second lamp's shadow ends before x = 1.4: beyond it every vertex
      // gains light, those of the first lamp's subdivision by interpolation.
      for (const auto &[v, before] : firstLight) {
        if (v->position.x > 1.5f) {
          ASSERT_GT(v->colour.g, before) << v->position.x << " " << v->position.y;
        }
      }
      shootfix::expectSameAsFirstRun(reference);
    }
  }
  workPoolSetThreadCount(0);
}

// A shot that fills the mesh: forty floors of four patches and one of a
// hundred (lit with its points spread over the threads), split by size
// alone from 0.25 to 0.0625 (twenty nodes a patch, 5200 in all), under a
// budget of half of that. The room goes to the floors in the walk's
// order, as on one thread: each floor is split as without a budget or not
// at all, but for the one that reached the budget, and the mesh is the
// same to the bit on one, two and four threads.
TEST_F(ShootRealKind, AShotThatFillsTheMeshSplitsTheSameOnAnyThreadCount) {
  receiverSetMaxElementSize(0.1f);
  receiverSetMinElementSize(0.05f);
  receiverSetContrastThreshold(1.0f);
  struct Floor {
    solSurface *surface;
    int patches;
  };
  auto build = [&] {
    surfListReset();
    lightListsReset();
    std::vector<Floor> floors;
    for (int i = 0; i < 40; ++i)
      floors.push_back({shootfix::grid(1.0f * (i % 8), 1.0f * (i / 8), 0, 0.25f, 2, 2, grey), 4});
    floors.push_back({shootfix::grid(0, 6, 0, 0.25f, 10, 10, grey), 100});
    prepare();
    radReset();
    return floors;
  };
  constexpr int kWholeShot = (40 * 4 + 100) * 20;
  {
    unsetenv("QV_MESH_MEMORY");
    const std::vector<Floor> floors = build();
    double most = 0.0;
    for (const Floor &f : floors) most += refineMostNewNodes(f.surface, 1);
    EXPECT_EQ(most, kWholeShot);
    ASSERT_NE(addLamp({4, 4, 6}), nullptr);
    ASSERT_EQ(radStep(), 1);
    ASSERT_EQ(meshSubNodeCount(), kWholeShot);
    for (const Floor &f : floors) EXPECT_EQ(refineMostNewNodes(f.surface, 1), 0.0);
  }
  const int limit = kWholeShot / 2;  // never a whole number of floors
  std::vector<float> reference;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    workPoolSetThreadCount(threads);
    setenv("QV_MESH_MEMORY", std::to_string((limit + 0.5) * refineBytesPerElement() / 1048576.0).c_str(), 1);
    const std::vector<Floor> floors = build();
    ASSERT_NE(addLamp({4, 4, 6}), nullptr);
    ASSERT_EQ(radStep(), 1);
    unsetenv("QV_MESH_MEMORY");
    EXPECT_LE(meshSubNodeCount(), limit);
    EXPECT_GT(meshSubNodeCount(), limit - 4);
    int whole = 0, partly = 0;
    for (const Floor &f : floors) {
      const size_t leaves = shootfix::leavesOf(f.surface).size();
      if (leaves == size_t(f.patches) * 16)
        ++whole;
      else if (leaves != size_t(f.patches))
        ++partly;
    }
    EXPECT_GT(whole, 0);
    EXPECT_EQ(partly, 1);
    shootfix::expectSameAsFirstRun(reference);
  }
  workPoolSetThreadCount(0);
}

namespace {

// A floor of 256 patches beside eight floors of 16, split once by size:
// the floor holds more than a thread's share of any shot.
solSurface *floorAndEightSmallOnes(auto *grey) {
  receiverSetMaxElementSize(0.3f);
  receiverSetMinElementSize(0.02f);
  receiverSetContrastThreshold(0.4f);
  solSurface *floor = shootfix::grid(0, 0, 0, 0.5f, 16, 16, grey);
  for (int i = 0; i < 8; ++i) shootfix::grid(10 + 2.2f * (i % 4), 2.2f * (i / 4), 0, 0.5f, 4, 4, grey);
  return floor;
}

// The second step, with allocations at `point` failing as
// radFailAllocations says, is dropped whole: aborted, not counted, and the
// floor keeps the first step's light and no reference. The next, with
// memory back, is whole; how many of the floor's vertices it lit.
int dropShotThenShootWhole(int point, int64_t after, int64_t times, solSurface *floor,
                           const std::map<const elementVertex *, float> &firstLight) {
  radFailAllocations(point, after, times);
  const int dropped = radStep();
  radFailAllocations(0, -1, 0);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(radWasAborted(), 1);
  EXPECT_EQ(radGetIterationCount(), 1);
  for (elementVertex *v : shootfix::verticesOf(floor)) EXPECT_EQ(v->reference, nullptr);
  for (const auto &[v, before] : firstLight) EXPECT_EQ(v->colour.g, before);
  radSetMemoryRanOut(0);
  EXPECT_EQ(radStep(), 1);
  EXPECT_EQ(radWasAborted(), 0);
  EXPECT_EQ(radGetIterationCount(), 2);
  int lit = 0;
  for (const auto &[v, before] : firstLight) lit += v->colour.g > before;
  return lit;
}

// A directional light without shadow rays, whose points the shots of its
// kind take to cost `nanos` (0: not measured, as before a first shot).
light *addSun(vec3 direction, double nanos) {
  const color white{1, 1, 1};
  light *l = solCreateDirLight(0, &direction, &white, &white, 1000, nullptr);
  if (!l) return nullptr;
  l->flags |= LIGHT_NO_SHADOWS;
  shotSetPointCost(l->kind, nanos);
  return l;
}

}  // namespace

// The floor holding most of a shot: the first light lights it level by
// level with its points spread over the threads, and shares out its second
// pass, the gathering of its unshot energy and the applying of its light;
// the second, whose points cost too little for that, lights it whole on
// one thread, which makes its second pass too. Either way the colours and
// the unshot energy are the same to the bit on one, two and four threads,
// and every vertex of every receiver is left to be drawn again.
TEST_F(ShootRealKind, AFloorHoldingMostOfTheShotIsAppliedTheSameOnAnyThreadCount) {
  std::vector<float> reference;
  auto markDrawn = [] {
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      for (elementVertex *v : shootfix::verticesOf(s)) v->displayFlags |= VERTEX_DISPLAY_VALID;
  };
  auto expectAllToDraw = [] {
    int drawn = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      for (elementVertex *v : shootfix::verticesOf(s)) drawn += v->displayFlags & VERTEX_DISPLAY_VALID;
    EXPECT_EQ(drawn, 0);
  };
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    startOver(threads);
    floorAndEightSmallOnes(grey);
    prepare();
    radReset();
    ASSERT_NE(addSun({0.3f, 0.2f, -1}, 0), nullptr);
    markDrawn();
    ASSERT_EQ(radStep(), 1);
    expectAllToDraw();
    // The floor alone is spread, and only where there are threads to spread it over.
    EXPECT_EQ(shotSpreadReceivers(), threads > 1 ? 1 : 0);
    ASSERT_NE(addSun({-0.2f, 0.1f, -1}, 1), nullptr);
    markDrawn();
    ASSERT_EQ(radStep(), 1);
    expectAllToDraw();
    EXPECT_EQ(shotSpreadReceivers(), 0);
    std::vector<float> state = shootfix::meshState();
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      for (const solPatch *p = s->patches; p; p = p->next)
        state.insert(state.end(), {p->unshot, p->root->unshot.r, p->root->unshot.g, p->root->unshot.b});
    if (reference.empty())
      reference = std::move(state);
    else
      EXPECT_TRUE(shootfix::sameState(state, reference, 0.0f));
  }
  EXPECT_GT(*std::max_element(reference.begin(), reference.end()), 100.0f);
  workPoolSetThreadCount(0);
}

// What the shots measured of a light kind's points belongs to the solution
// they lit: a sun whose points cost next to nothing lights the floor whole
// on one thread, and in the next solution, where nothing is measured yet,
// the same sun spreads the floor over the threads.
TEST_F(ShootRealKind, TheNextSolutionMeasuresItsShotsAnew) {
  for (bool cheap : {true, false}) {
    SCOPED_TRACE(cheap ? "points measured cheap" : "the next solution");
    startOver(4);
    floorAndEightSmallOnes(grey);
    prepare();
    radReset();
    const vec3 direction{0.3f, 0.2f, -1};
    const color white{1, 1, 1};
    light *sun = solCreateDirLight(0, &direction, &white, &white, 1000, nullptr);
    ASSERT_NE(sun, nullptr);
    sun->flags |= LIGHT_NO_SHADOWS;
    if (cheap) shotSetPointCost(sun->kind, 1);
    ASSERT_EQ(radStep(), 1);
    EXPECT_EQ(shotSpreadReceivers(), cheap ? 0 : 1);
    // As a shot of cheap points leaves it, whatever this one measured.
    if (cheap) shotSetPointCost(sun->kind, 1);
  }
  workPoolSetThreadCount(0);
}

// Memory running out as the floor lit level by level has its second pass
// made ready to share out: the shot is dropped whole, as anywhere else in
// it, and the next one is whole.
TEST_F(ShootRealKind, AShotWhoseSecondPassCannotBeSharedOutIsDropped) {
  startOver(4);
  solSurface *floor = floorAndEightSmallOnes(grey);
  prepare();
  radReset();
  radSetMemoryRanOut(0);
  ASSERT_NE(addSun({0.3f, 0.2f, -1}, 1), nullptr);
  ASSERT_EQ(radStep(), 1);
  std::map<const elementVertex *, float> firstLight;
  for (elementVertex *v : shootfix::verticesOf(floor)) firstLight[v] = v->colour.g;
  ASSERT_NE(addSun({-0.2f, 0.1f, -1}, 0), nullptr);
  EXPECT_EQ(dropShotThenShootWhole(SHOT_FAIL_PIECES, 0, 1, floor, firstLight), int(firstLight.size()));
  workPoolSetThreadCount(0);
}

// A large receiver with a low plate over part of it, its corners under the
// plate hidden: the light beside the plate, looked at on the threads, fills
// them, and the colours are the same to the bit as one thread's walk gives.
TEST_F(ShootRealKind, HiddenCornersOfALargeReceiverAreFilledTheSameOnAnyThreadCount) {
  receiverSetMaxElementSize(0.5f);
  receiverSetMinElementSize(0.05f);
  receiverSetContrastThreshold(0.4f);
  std::vector<float> reference;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    startOver(threads);
    solSurface *floor = shootfix::grid(0, 0, 0, 4.0f, 2, 2, grey);
    shootfix::ceiling(2.3f, 2.6f, 0.01f, 1.3f, 1, grey);  // a plate just over the floor
    prepare();
    radReset();
    ASSERT_NE(addLamp({3.5f, 3.0f, 4}), nullptr);
    ASSERT_EQ(radStep(), 1);
    int filled = 0;
    for (elementVertex *v : shootfix::verticesOf(floor))
      filled += (v->displayFlags & VERTEX_BESIDE_TAKEN) ? 1 : 0;
    EXPECT_GT(filled, 4);
    shootfix::expectSameAsFirstRun(reference);
  }
  workPoolSetThreadCount(0);
}

TEST_F(ShootRealKind, ALargeReceiverShotThatRunsOutOfMemoryIsDropped) {
  // A reference failing anywhere in the second lamp's shot on four threads,
  // while the floor is evaluated or while its older subdivision is
  // interpolated, or every reference from one on, so that the threads run
  // out together: the shot is dropped whole, the floor keeps the first
  // lamp's light alone and no vertex keeps a reference; the next shot is
  // whole.
  receiverSetMaxElementSize(0.3f);
  receiverSetMinElementSize(0.02f);
  receiverSetContrastThreshold(0.4f);
  struct Case {
    int64_t after, times;  // radFailAllocations's
  } cases[] = {{0, 1}, {3000, 1}, {20000, 1}, {45000, 1}, {67000, 1}, {3000, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.after << ", " << c.times);
    surfListReset();
    lightListsReset();
    radSetMemoryRanOut(0);
    workPoolSetThreadCount(4);
    solSurface *floor = shootfix::grid(0, 0, 0, 0.5f, 16, 16, grey);
    shootfix::grid(1.1f, 1.1f, 1, 2.0f, 1, 1, grey);
    prepare();
    radReset();
    ASSERT_NE(addLamp({2.5f, 2.5f, 4}), nullptr);
    ASSERT_EQ(radStep(), 1);
    std::map<const elementVertex *, float> firstLight;
    for (elementVertex *v : shootfix::verticesOf(floor)) firstLight[v] = v->colour.g;
    ASSERT_NE(addLamp({6.5f, 1.5f, 3}), nullptr);
    EXPECT_GT(dropShotThenShootWhole(SHOT_FAIL_REFERENCE, c.after, c.times, floor, firstLight),
              int(firstLight.size()) / 2);
  }
  radSetMemoryRanOut(0);
  workPoolSetThreadCount(0);
}

namespace {

// Hands out the first `blocksLeft` pool blocks asked for, then none.
std::atomic<int> blocksLeft{0};
void *blocksThenNone(size_t bytes) { return blocksLeft.fetch_sub(1) > 0 ? malloc(bytes) : nullptr; }

}  // namespace

// Memory running out at any point of a step that splits a floor, the
// vertices of a split among them: the step says so (memory ran out, or the
// shot was dropped), never a coarser mesh with nothing told.
TEST_F(ShootRealKind, MemoryRunningOutAnywhereInASplittingStepIsTold) {
  receiverSetMaxElementSize(0.3f);
  receiverSetMinElementSize(0.02f);
  receiverSetContrastThreshold(0.4f);
  int shortOf = 0;
  for (int blocks = 0; blocks < 40; ++blocks) {
    SCOPED_TRACE(blocks);
    startOver(1);
    radSetMemoryRanOut(0);
    shootfix::grid(0, 0, 0, 0.5f, 8, 8, grey);
    shootfix::grid(1.1f, 1.1f, 1, 1.0f, 1, 1, grey);  // a blocker
    prepare();
    radReset();
    ASSERT_NE(addLamp({2.0f, 2.0f, 3}), nullptr);
    const unsigned long before = poolShortageCount();
    blocksLeft = blocks;
    poolSetBlockSource(blocksThenNone);
    radStep();
    poolSetBlockSource(nullptr);
    if (poolShortageCount() == before) break;  // the step had all it asked for
    ++shortOf;
    EXPECT_TRUE(radMemoryRanOut() || radWasAborted());
  }
  EXPECT_GT(shortOf, 3);
  radSetMemoryRanOut(0);
  workPoolSetThreadCount(0);
}
