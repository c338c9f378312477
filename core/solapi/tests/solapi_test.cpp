// The solution API: results with no solution, the life cycle and loop,
// statistics and memory, tables and view, surfaces and points, lights,
// layer deletion and picking.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "analysisgrid.h"
#include "lid.h"
#include "measures.h"
#include "natlight.h"
#include "receiver.h"
#include "solapi_fixtures.h"
#include "textureload.h"
#include "tonemap.h"
#include "view.h"
#include "workpool.h"

using namespace solfix;

// Every entry that tests the valid flag returns its own result while no
// solution is loaded, and changes nothing.
TEST_F(SolutionTest, EntriesWithoutSolution) {
  // Value-initialised, so its surface and patch are null: each point query below gets a point that
  // lies on no surface.
  surfacePoint none{};
  color c[8];
  vec3 a, b;
  solStatistics stats;
  shooterInfo info{};
  info.set = 1;
  // The light is created before any mesh is built. The solShootLightDirect row needs a real light,
  // so that its 0 comes from the missing solution and not from a null argument.
  light *bulb = addBulb({1, 1, 1});
  ASSERT_NE(bulb, nullptr);
  struct Case {
    const char *entry;
    // The entries return int, float or double. Converting each result to double lets one table
    // hold them all, and the expected 0 and -1 are exact in each of these types. Calls that return
    // a pointer are mapped to 1 or 0 first.
    std::function<double()> call;
    double expected;
  };
  // The order of the rows matters. `info.set` starts at 1, solNextShooter has to run next, and the
  // row after it reads the field to see that the call cleared it. solIsValid comes last, so it
  // also shows that none of the calls before it made the solution valid.
  const Case cases[] = {
      {"solIterate", [] { return solIterate(); }, 0},
      {"solIterateAll", [] { return solIterateAll(); }, 0},
      {"solReset", [] { return solReset(); }, 0},
      {"solLightsShot", [] { return solLightsShot(); }, 0},
      {"solGetStatistics", [&] { return solGetStatistics(&stats); }, 0},
      {"solGetTotalArea", [] { return solGetTotalArea(); }, -1},
      {"solGetMaxLuminance", [] { return solGetMaxLuminance(); }, -1},
      {"solGetMaxIlluminance", [] { return solGetMaxIlluminance(); }, -1},
      {"solGetBounds", [&] { return solGetBounds(&a, &b); }, 0},
      {"solGetAmbientTerm", [&] { return solGetAmbientTerm(&c[0]); }, 0},
      {"solHasWindowLights", [] { return solHasWindowLights(0); }, 0},
      {"solShootLightDirect", [&] { return solShootLightDirect(bulb, 0); }, 0},
      {"solShoot", [&] { return solShoot(&info); }, 0},
      {"solNextShooter", [&] { return solNextShooter(&info) ? 1 : 0; }, 0},
      {"solNextShooter clears set", [&] { return info.set; }, 0},
      {"solPointGetColors", [&] { return solPointGetColors(&none, c); }, 0},
      {"solPointFractionAbove", [&] { return solPointFractionAbove(&none, 1.0f); }, 0},
      {"solPointReflectedFractionAbove", [&] { return solPointReflectedFractionAbove(&none, 1); }, 0},
      {"solPointSetResolution", [&] { return solPointSetResolution(&none, 2, 1, 0); }, 0},
      {"solPointGetWindowFlags", [&] { return solPointGetWindowFlags(&none, nullptr, nullptr); }, 0},
      {"solPointGetSurfaceFlags",
       [&] { return solPointGetSurfaceFlags(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       0},
      {"solPointSetAttr", [&] { return solPointSetAttr(&none, grey_); }, 0},
      {"solPointGetAttr", [&] { return solPointGetAttr(&none) ? 1 : 0; }, 0},
      {"solPointGetLayer", [&] { return solPointGetLayer(&none) ? 1 : 0; }, 0},
      {"solSurfaceNearestVertex", [&] { return solSurfaceNearestVertex(&none, &a); }, 0},
      {"solIsValid", [] { return solIsValid(); }, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.entry;
  EXPECT_EQ(solLightIsShot(bulb), 0);
  EXPECT_EQ(solGetIterationCount(), 0);
}

// With a ratio limit of 0 the step limit of 5 is what ends the run. Afterwards the solution is no
// longer valid, so further steps and a reset are refused, but the iteration count can still be
// read and stays at 5.
TEST_F(SolutionTest, IterateAllEndsTheSolution) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  addBulb({2, 2, 2});
  solSetTermination(5, 0.0f);
  EXPECT_EQ(solIterateAll(), 1);
  EXPECT_EQ(solIsValid(), 0);
  EXPECT_EQ(solIterate(), 0);
  EXPECT_EQ(solGetIterationCount(), 5);
  EXPECT_EQ(solReset(), 0);
}

TEST_F(SolutionTest, ResetRestartsOnTheSameMesh) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  light *bulb = addBulb({2, 2, 2});
  ASSERT_EQ(solIterate(), 1);
  EXPECT_EQ(solLightsShot(), 1);
  EXPECT_EQ(solLightIsShot(bulb), 1);
  // Puts the load pass into the state 1 first, so that the 0 read after solReset is a change the
  // reset made and not the value from before.
  textureNewLoadPass(1);
  EXPECT_EQ(solReset(), 1);
  EXPECT_EQ(textureGetLoadPassOnce(), 0);
  EXPECT_EQ(solGetIterationCount(), 0);
  EXPECT_EQ(solLightsShot(), 0);
  // The reset puts the bulb's whole power back to unshot, hence a ratio of 1, while the six
  // surfaces of the mesh stay as they were built.
  EXPECT_FLOAT_EQ(solUnshotRatio(), 1.0f);
  EXPECT_EQ(surfaces().size(), 6u);
}

// Enough surfaces that the display elements are counted in several runs,
// on one thread and on four: a face of a cube is one element.
TEST_F(SolutionTest, StatisticsCountEveryRunOfSurfacesOnAnyThreadCount) {
  // The cubes are 4 m wide and start 10 m apart, so they never touch. 100 cubes of 6 faces give
  // the 600 surfaces expected below.
  for (int k = 0; k < 100; ++k) addCube({10.0f * k, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  for (int threads : {1, 4}) {
    workPoolSetThreadCount(threads);
    solStatistics s;
    ASSERT_EQ(solGetStatistics(&s), 1);
    EXPECT_EQ(s.surfaces, 600) << threads;
    EXPECT_EQ(s.displayElements, 600) << threads;
  }
  // Does not leave the pool at the 4 threads of the last pass, since the thread count is not part
  // of the fixture.
  workPoolSetThreadCount(0);
}

// The count is kept between calls: after whole steps, a step broken off
// (its splits stay) and a reset, it is still what a walk
// over every surface finds.
TEST_F(SolutionTest, KeptDisplayCountFollowsEveryChangeOfTheTrees) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  addBulb({1, 1, 3});
  addBulb({3, 2, 1}, 50.0f);
  // The faces are 4 m wide, so a limit of 1 m makes the first light split them. Without splits the
  // kept count could stay at 6 and the test would prove nothing, which is why the walked count is
  // checked to be above 6.
  receiverSetMaxElementSize(1.0f);
  receiverSetMinElementSize(0.05f);
  // The reference value: it visits every listed surface on each call and keeps nothing between
  // calls.
  auto walked = [] {
    int n = 0;
    for (const solSurface *s : surfaces()) n += surfDisplayElementCount(s);
    return n;
  };
  // The value under test. A failed call gives -1, which cannot be mistaken for a sum of element
  // counts.
  auto kept = [] {
    solStatistics s;
    return solGetStatistics(&s) ? s.displayElements : -1;
  };
  EXPECT_EQ(kept(), 6);
  ASSERT_EQ(solIterate(), 1);
  EXPECT_GT(walked(), 6);
  EXPECT_EQ(kept(), walked()) << "after a light";
  {
    // A failing ASSERT returns from the test body at once. The destructor removes the callback on
    // that path too, and on the normal path it does so at the end of this block, before the steps
    // below that have to run to their end.
    struct Uninstall {
      ~Uninstall() { solSetAbortCallback(nullptr); }
    } uninstall;
    // The callback asks to stop on its first call. A step broken off still returns 1 from
    // solIterate, so solWasAborted is what tells it from a whole step.
    solSetAbortCallback([](int) { return 1; });
    ASSERT_EQ(solIterate(), 1);
    ASSERT_EQ(solWasAborted(), 1);
    EXPECT_EQ(kept(), walked()) << "after a step broken off";
  }
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(solIterate(), 1);
    EXPECT_EQ(kept(), walked()) << "after step " << solGetIterationCount();
  }
  ASSERT_EQ(solReset(), 1);
  EXPECT_EQ(kept(), walked()) << "after a reset";
}

TEST_F(SolutionTest, UnshotRatioIsClampedAndZeroWithoutLights) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  // With no bulb in the room there is no power to divide by, and the ratio is defined as 0.
  EXPECT_EQ(solUnshotRatio(), 0.0f);
  addBulb({2, 2, 2}, 10.0f);
  EXPECT_FLOAT_EQ(solUnshotRatio(), 1.0f);
  // More unshot energy on a patch than the light has power.
  solPatch *p = surfaces()[0]->patches;
  p->root->unshot = {1000, 1000, 1000};
  // The line above writes into the element directly, past the solution API, so the change has to
  // be announced by hand before the ratio is asked for again.
  surfListMarkEnergyDirty();
  EXPECT_EQ(solUnshotRatio(), 1.0f);
}

TEST_F(SolutionTest, StatisticsOfTheBoxRoom) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  solStatistics s;
  ASSERT_EQ(solGetStatistics(&s), 1);
  EXPECT_EQ(s.surfaces, 6);
  EXPECT_EQ(s.singlePatchSurfaces, 6);
  EXPECT_EQ(s.patches, 6);
  EXPECT_EQ(s.elementNodes, 6);
  EXPECT_EQ(s.displayElements, 6);
  EXPECT_EQ(s.vertices, 8 * 3);  // each face has its own four corners
  EXPECT_EQ(s.iterations, 0);
  EXPECT_EQ(s.unshotRatio, 0.0f);
  EXPECT_GT(solMemSize(), 0.0);
  // 2147483647 is 2^31 - 1, the largest signed 32-bit value. The estimate stops there when the
  // argument is tiny, and the larger argument below has to give a positive result under that cap.
  EXPECT_EQ(solMemEstimate(1e-6f), 2147483647.0);
  double coarse = solMemEstimate(100.0f);
  EXPECT_GT(coarse, 0.0);
  EXPECT_LT(coarse, 2147483647.0);
  EXPECT_NEAR(solGetTotalArea(), 96.0f, 1e-3f);
}

TEST_F(SolutionTest, SetTablesFillsMissingViewFactorsAndStartsALoadPass) {
  view v;
  ASSERT_EQ(viewInit(&v, VIEW_PERSPECTIVE, 10.0f), 1);
  // Zero stands for a missing factor: the two speeds come back as 1.5 and 1.0, while the size,
  // which is set, has to come through as 42.
  v.moveSpeed = 0.0f;
  v.rotateSpeed = 0.0f;
  v.size = 42.0f;
  textureNewLoadPass(1);
  solSetTables(&v, &model_.attrs, &model_.textures, &model_.layers, &model_.lamps);
  EXPECT_EQ(textureGetLoadPassOnce(), 0);
  EXPECT_EQ(solGetView()->moveSpeed, 1.5f);
  EXPECT_EQ(solGetView()->rotateSpeed, 1.0f);
  EXPECT_EQ(solGetView()->size, 42.0f);
  EXPECT_EQ(solGetAttrTable(), &model_.attrs);
  EXPECT_EQ(solGetTextureTable(), &model_.textures);
  EXPECT_EQ(solGetSourceTable(), &model_.lamps);
  EXPECT_EQ(solIsValid(), 0);
  // Back to the own tables.
  solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
  // Null tables bring back the solution API's own ones, recognised by the default attribute in
  // them. A null view is treated differently: the view given earlier stays, so the size is still
  // 42.
  EXPECT_NE(solGetAttrTable(), &model_.attrs);
  EXPECT_NE(attrTableFind(solGetAttrTable(), ".Default Attr"), nullptr);
  EXPECT_EQ(solGetView()->size, 42.0f);
}

// 300 lights on a layer go in batches of 128, 128 and 44; lights the
// iterator passes over (a deletion waiting for its negative shot, a light
// on another layer) are left listed, without the deleted layer.
TEST_F(SolutionTest, DeleteLayerTakesItsSurfacesAndLights) {
  layer *lamps = modelAddLayer(&model_, "lamps");
  addCube({0, 0, 0}, 4.0f);
  addPolygon(square({2, 2, 1}, {0, 0, 1}, 0.5f), nullptr, nullptr, lamps);
  ASSERT_EQ(build(), 1);
  ASSERT_EQ(surfaces().size(), 7u);
  // This light is added and shot before the others exist, so the one step below can only spend
  // itself on it. Only a light that has been shot turns into a pending deletion when it is
  // deleted; the 300 that follow stay unshot.
  light *shot = addBulb({2, 2, 3}, 50.0f, lamps);
  ASSERT_EQ(solIterate(), 1);
  ASSERT_EQ(solLightIsShot(shot), 1);
  ASSERT_EQ(solLightDelete(shot), 1);  // now a deletion on the pending list
  for (int i = 0; i < 300; ++i) ASSERT_NE(addBulb({1, 1, 1}, 1.0f, lamps), nullptr);
  light *other = addBulb({3, 3, 3}, 1.0f, walls_);
  EXPECT_EQ(solLayerInUse(lamps), 1);

  EXPECT_EQ(solDeleteLayer(lamps), 1);
  EXPECT_EQ(surfaces().size(), 6u);
  EXPECT_EQ(layerTableFind(&model_.layers, "lamps"), nullptr);
  int listed = 0;
  for (light *l : allLights()) {
    EXPECT_NE(l->layer, lamps);
    // The build puts a sun and a sky light in the lists as well. They are left out, so that the
    // count covers only the lights this test created.
    if (!lightIsNatural(l)) ++listed;
  }
  EXPECT_EQ(listed, 2);  // the deletion and the light on the walls
  EXPECT_EQ(solLightGetLayer(other), walls_);
  // The deletion is still listed after its layer is gone, so its layer pointer must be null;
  // otherwise it would point to a layer that no longer exists.
  EXPECT_EQ(solLightGetLayer(shot), nullptr);
  EXPECT_NE(shot->flags & LIGHT_DELETED, 0);
}

TEST_F(SolutionTest, AttrAndLayerUse) {
  attr *red = modelAddAttr(&model_, "red");
  attr *blue = modelAddAttr(&model_, "blue");
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(solAttrInUse(grey_), 1);
  EXPECT_EQ(solAttrInUse(red), 0);
  // No surface uses blue, so only the layer's own attribute can make it count as in use.
  walls_->attr = blue;
  EXPECT_EQ(solAttrInUse(blue), 1);  // through the layer
  EXPECT_EQ(solReplaceAttr(grey_, red), 1);
  EXPECT_EQ(solAttrInUse(grey_), 0);
  for (solSurface *s : surfaces()) EXPECT_EQ(s->attr, red);
  // Replacing covers the layers as well as the surfaces: blue was held by the layer alone, and the
  // layer has red afterwards.
  solReplaceAttr(blue, red);
  EXPECT_EQ(walls_->attr, red);
  EXPECT_EQ(solLayerInUse(walls_), 1);
  // The fixture never adds layer "0"; the model has it from the start, and nothing in this test is
  // put on it.
  EXPECT_EQ(solLayerInUse(modelFindLayer(&model_, "0")), 0);
}

TEST_F(SolutionTest, PickRayHitsTheFloorAndMissesOnTheGroundPlane) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  // In this view the pixel (0, 0) lies over (2, 2), the middle of the room, and one unit of pixel
  // coordinate spans 4 m on the ground.
  mat4 view = lookDown();
  surfacePoint point;
  vec3 position;
  // Looking down from above the room, the ray meets the ceiling's back
  // first; with front faces only it goes through to the floor.
  ASSERT_EQ(solPickRay(&view, 0.0f, 0.0f, 1, &point, &position), 1);
  EXPECT_NEAR(position.z, 0.0f, 1e-4f);
  EXPECT_NEAR(position.x, 2.0f, 1e-4f);
  EXPECT_EQ(solPointIsValid(&point), 1);
  EXPECT_EQ(solPointGetAttr(&point), grey_);
  EXPECT_EQ(solPickPoint(&view, 0.0f, 0.0f, 1)->surface, point.surface);

  // Outside the room nothing is hit.
  point.surface = surfaces()[0];
  // Pixel 0.9 lies at 2 + 0.9 x 4 = 5.6 m, beyond the wall at 4 m. On a miss the position is still
  // filled in, with the point where the ray meets the plane z = 0, and the surface set just above
  // has to be cleared to null.
  EXPECT_EQ(solPickRay(&view, 0.9f, 0.9f, 1, &point, &position), 0);
  EXPECT_EQ(point.surface, nullptr);
  EXPECT_NEAR(position.x, 2.0f + 0.9f * 4.0f, 1e-3f);
  EXPECT_NEAR(position.y, 2.0f + 0.9f * 4.0f, 1e-3f);
  EXPECT_EQ(position.z, 0.0f);
  EXPECT_EQ(solPickPoint(&view, 0.9f, 0.9f, 1), nullptr);
}

TEST_F(SolutionTest, PointQueriesAndResolution) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  addBulb({2, 2, 2}, 1000.0f);
  ASSERT_EQ(solIterate(), 1);
  mat4 view = lookDown();
  surfacePoint point;
  ASSERT_EQ(solPickRay(&view, 0.0f, 0.0f, 1, &point, nullptr), 1);

  color c[8];
  ASSERT_EQ(solPointGetColors(&point, c), 1);
  // Below a point light at 2 m the floor receives about 1000 / (4 pi 4).
  EXPECT_NEAR(c[0].g, 1000.0f / (4 * 3.14159265f * 4), 0.5f);
  // The eight colours are four pairs of incident light and the light reflected from it: at the
  // point, then the average, the darkest and the brightest. The factor 0.5 is the reflectance of
  // the grey material.
  for (int i = 0; i < 8; i += 2) EXPECT_NEAR(c[i + 1].g, 0.5f * c[i].g, 1e-3f) << i;
  EXPECT_LE(c[4].g, c[2].g);  // darkest <= average <= brightest
  EXPECT_LE(c[2].g, c[6].g);
  EXPECT_GT(solGetMaxIlluminance(), 0.0f);
  EXPECT_EQ(solPointFractionAbove(&point, 0.0f), 1.0f);
  EXPECT_EQ(solPointFractionAbove(&point, 1e9f), 0.0f);

  // With 1 as the third argument the value is set as it is; with 0 it multiplies the current one.
  // So 2 is stored, 2 x 3 gives 6 and 6 x 0.5 gives 3. The last argument does not alter these
  // results, and a value of 0 returns 0.
  EXPECT_FLOAT_EQ(solPointSetResolution(&point, 2.0f, 1, 0), 2.0f);
  EXPECT_FLOAT_EQ(solPointSetResolution(&point, 3.0f, 0, 0), 6.0f);
  EXPECT_FLOAT_EQ(solPointSetResolution(&point, 0.5f, 0, 1), 3.0f);
  EXPECT_EQ(solPointSetResolution(&point, 0.0f, 1, 1), 0.0f);

  // The vector is both input and output: it is overwritten with the nearest corner of the picked
  // floor, (0, 4, 0). The corner is copied and not computed, so exact comparison works.
  vec3 near{0.3f, 3.9f, 0.2f};
  ASSERT_EQ(solSurfaceNearestVertex(&point, &near), 1);
  EXPECT_EQ(near.x, 0.0f);
  EXPECT_EQ(near.y, 4.0f);
  EXPECT_EQ(near.z, 0.0f);
}

TEST_F(SolutionTest, SurfaceFlagSettersAndGetters) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  solSurface *s = surfaces()[0];
  struct Case {
    const char *name;
    int (*set)(solSurface *, int);
    uint16_t flag;
  };
  const Case cases[] = {
      {"no shadow", solSurfaceSetNoShadow, SURF_NO_SHADOW},
      {"excluded", solSurfaceSetExcluded, SURF_EXCLUDED},
      {"no shoot", solSurfaceSetNoShoot, SURF_NO_SHOOT},
      {"lit texture", solSurfaceSetLitTexture, SURF_LIT_TEXTURE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.set(nullptr, 1), 0) << c.name;
    EXPECT_EQ(c.set(s, 1), 1) << c.name;
    EXPECT_NE(s->flags & c.flag, 0) << c.name;
  }
  int out[9];
  float resolution = 0;
  // The resolution pointer sits between the third and the fourth flag, so out[3] is the argument
  // after it.
  ASSERT_EQ(solSurfaceGetFlags(s, &out[0], &out[1], &out[2], &resolution, &out[3], &out[4],
                               &out[5], &out[6], &out[7], &out[8]),
            1);
  // The four ones belong to the four flags set in the loop above; the other five have to be still
  // 0.
  EXPECT_EQ(std::vector<int>(out, out + 9), (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(resolution, 1.0f);
  for (const Case &c : cases) {
    c.set(s, 0);
    EXPECT_EQ(s->flags & c.flag, 0) << c.name;
  }
  int count = 0;
  EXPECT_EQ(solForEachSurface([](solSurface *) { return 1; }), 1);
  // The callback is a plain function pointer, so the lambda cannot capture a local counter, but it
  // can use a static one. A static keeps its value if the test is run again in the same process,
  // hence the separate assignment of 0.
  static int visits;
  visits = 0;
  // A callback that returns 0 ends the walk. The third call raises the counter to 3 and returns 0,
  // so three of the six surfaces are visited and the walk itself returns 0.
  EXPECT_EQ(solForEachSurface([](solSurface *) { return ++visits < 3 ? 1 : 0; }), 0);
  EXPECT_EQ(visits, 3);
  (void)count;
}

TEST_F(SolutionTest, LightNamesFlagsAndSearch) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  light *a = addBulb({1, 1, 1});
  light *b = addBulb({3, 3, 3});
  solLightSetName(a, "desk");
  solLightSetName2(a, "lamp");
  solLightSetName(b, "ceiling");
  EXPECT_STREQ(solLightGetName(a), "desk");
  EXPECT_STREQ(solLightTypeName(a), "PointLight");
  char **names = nullptr;
  // The caller receives the array and has to give it back with solFreeNames. The order is not that
  // of creation: "ceiling" was named last and comes first.
  ASSERT_EQ(solLightNames(&names), 2);
  EXPECT_STREQ(names[0], "ceiling");
  EXPECT_STREQ(names[1], "desk");
  solFreeNames(names);
  light **found = nullptr;
  ASSERT_EQ(solFindLights("desk", nullptr, &found), 1);
  EXPECT_EQ(found[0], a);
  // Frees only the array of pointers; the light it pointed to is still used below.
  solFreeArray(found);
  found = nullptr;
  EXPECT_EQ(solFindLights("nothing", nullptr, &found), 0);
  // When nothing matches, the output stays null and there is no array to free.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(solCountLightsOn(), 2);

  solLightSetFlag100(a, 1);
  EXPECT_EQ(solLightGetFlag100(a), 1);
  EXPECT_EQ(solLightSetFlag200(a, 0), a);  // pending: stored in place
  EXPECT_EQ(solLightGetFlag200(a), 0);
  EXPECT_EQ(solLightSetFlag400(a, 0), a);
  EXPECT_EQ(solLightGetFlag400(a), 0);
  color exitance;
  EXPECT_EQ(solLightGetExitance(a, &exitance), 1);
  EXPECT_EQ(solLightGetExitance(nullptr, &exitance), 0);
  EXPECT_EQ(solLightSetLayer(a, walls_), 1);
  EXPECT_EQ(solLightGetLayer(a), walls_);
  EXPECT_EQ(solLightGetLayer(nullptr), nullptr);
}

// A direct shot puts the light's energy in without moving it between the
// lists; a negative one takes it back out.
TEST_F(SolutionTest, DirectShotsAddAndRemoveLight) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  // The light of a point source varies strongly over a 4 m face. Elements of 0.5 m bring the
  // irradiance interpolated between their corners close enough to hold the 2% margin below.
  receiverSetMaxElementSize(0.5f);
  light *bulb = addBulb({2, 2, 2}, 1000.0f);
  // Sums the incident light over all surfaces. The cube is closed, so one shot of the bulb has to
  // land all of its 1000 lm on them, and the negative shot has to bring the sum back to 0.
  auto incident = [] {
    float sum = 0;
    for (solSurface *s : surfaces()) {
      color c;
      surfaceColorAreaSum(s, &c);
      sum += c.g;
    }
    return sum;
  };
  ASSERT_EQ(solShootLightDirect(bulb, 0), 1);
  EXPECT_NEAR(incident(), 1000.0f, 20.0f);
  EXPECT_EQ(solLightIsShot(bulb), 0);
  EXPECT_EQ(bulb->flags & LIGHT_DELETED, 0);
  ASSERT_EQ(solShootLightDirect(bulb, 1), 1);
  EXPECT_NEAR(incident(), 0.0f, 1e-2f);
  EXPECT_EQ(bulb->flags & LIGHT_DELETED, 0);
}

// No mesh is built here: the switches have to work on the settings alone, without a solution.
TEST_F(SolutionTest, SunAndSkyFlagsLiveInTheNaturalLightSettings) {
  struct Case {
    const char *name;
    void (*set)(int);
    int (*get)(void);
    uint16_t (*flags)(void);
    uint16_t bit;
    bool inverted;
  };
  const Case cases[] = {
      {"sun 0x100", solSunSetFlag100, solSunGetFlag100, natLightGetSunFlags, 0x100, false},
      {"sun 0x200", solSunSetFlag200, solSunGetFlag200, natLightGetSunFlags, 0x200, true},
      {"sun 0x400", solSunSetFlag400, solSunGetFlag400, natLightGetSunFlags, 0x400, true},
      {"sky 0x100", solSkySetFlag100, solSkyGetFlag100, natLightGetSkyFlags, 0x100, false},
      {"sky 0x200", solSkySetFlag200, solSkyGetFlag200, natLightGetSkyFlags, 0x200, true},
      {"sky 0x400", solSkySetFlag400, solSkyGetFlag400, natLightGetSkyFlags, 0x400, true},
  };
  for (const Case &c : cases)
    for (int on : {1, 0}) {
      c.set(on);
      EXPECT_EQ(c.get(), on) << c.name;
      bool bitSet = (c.flags() & c.bit) != 0;
      // The bits 0x200 and 0x400 are stored inverted, so a clear bit means on. Setting sun 0x200
      // to 1 makes the getter return 1 and leaves the bit clear; setting it to 0 sets the bit.
      // 0x100 is stored as it is.
      EXPECT_EQ(bitSet, c.inverted ? !on : on != 0) << c.name << " on " << on;
    }
}

TEST_F(SolutionTest, ToneMapFollowsTheNaturalLight) {
  toneMap *t = solGetToneMap();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(solGetToneMap(), t);
  EXPECT_EQ(toneMapGetNaturalLight(t), 0);
  solSetNaturalLightOn(1);
  solSetNaturalLightExterior(1);
  // The same tone map is handed out each time, and its settings change in place. It is fetched
  // again here before they are read.
  EXPECT_EQ(solGetToneMap(), t);
  EXPECT_EQ(toneMapGetNaturalLight(t), 1);
  EXPECT_EQ(toneMapGetExterior(t), 1);
  EXPECT_EQ(solIsNaturalLightOn(), 1);
}

// A plain TEST, since recognising a file needs neither a solution database nor a model.
TEST(SolutionFile, RecognisesTheMagicLine) {
  QvScratchDir scratch;
  std::string dir = scratch.path();
  std::string good = dir + "/solapi_good.sol", bad = dir + "/solapi_bad.sol";
  FILE *f = std::fopen(good.c_str(), "wb");
  std::fputs("Helvantrix Radiosity\n!\n", f);
  std::fclose(f);
  f = std::fopen(bad.c_str(), "wb");
  // The first word is the same as in the good file, so matching only the start of the line would
  // not be enough to tell them apart.
  std::fputs("Helvantrix Texture Table (V3)\n", f);
  std::fclose(f);
  // Starts from no error, because the two kinds of 0 differ: a readable file with another first
  // line is a plain no without an error, while a file that cannot be opened also leaves a message
  // with its path.
  messageClearError();
  EXPECT_EQ(solIsSolutionFile(good.c_str()), 1);
  EXPECT_EQ(solIsSolutionFile(bad.c_str()), 0);
  EXPECT_EQ(messageHasError(), 0);
  EXPECT_EQ(solIsSolutionFile((dir + "/solapi_missing/none.sol").c_str()), 0);
  EXPECT_EQ(messageHasError(), 1);
  EXPECT_NE(std::strstr(messageGetLastError(), "none.sol"), nullptr);
}

// With a solution the sun and sky switches reach the sun light and the
// natural lights that are not the sun.
TEST_F(SolutionTest, SunAndSkySwitchesReachTheirLights) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  light *sun = solLightFindSun(), *sky = solLightFindSky();
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(sky, nullptr);
  // The two switches get opposite values, then the reverse, so a switch that also reached the
  // other light would show.
  solSunSetFlag100(1);
  solSkySetFlag100(0);
  EXPECT_EQ(solLightGetFlag100(sun), 1);
  solSkySetFlag100(1);
  solSunSetFlag100(0);
  EXPECT_EQ(solLightGetFlag100(sun), 0);
  EXPECT_EQ(solLightGetFlag100(solLightFindSky()), 1);
  solSunSetFlag200(0);
  EXPECT_EQ(solLightGetFlag200(solLightFindSun()), 0);
  // Only the sun's 0x200 was switched off; the sky has to keep its value of 1.
  EXPECT_EQ(solLightGetFlag200(solLightFindSky()), 1);
}

TEST_F(SolutionTest, ShooterWindowSurfaceNamesTheWindow) {
  addCube({0, 0, 0}, 4.0f);
  ASSERT_EQ(build(), 1);
  solSurface *window = surfaces()[0];
  // Making the surface a window also gives it a light in the lists, which the lookup by surface
  // finds below.
  ASSERT_EQ(solSurfaceSetWindow(window, 1, 1), 1);
  EXPECT_EQ(solHasWindowLights(0), 1);
  shooterInfo info{};
  info.set = 1;
  info.shooter = lightListsFindWindow(window);
  ASSERT_NE(info.shooter, nullptr);
  EXPECT_EQ(solShooterWindowSurface(&info), window);
  // The sun is a natural light too but belongs to no window, so there is no surface to return.
  info.shooter = solLightFindSun();
  EXPECT_EQ(solShooterWindowSurface(&info), nullptr);
  EXPECT_EQ(solShooterWindowSurface(nullptr), nullptr);
  int flags[2];
  // The point is put together by hand from the window and its first patch, with no picking
  // involved.
  surfacePoint point{};
  point.surface = window;
  point.patch = window->patches;
  ASSERT_EQ(solPointGetWindowFlags(&point, &flags[0], &flags[1]), 1);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
}

TEST_F(SolutionTest, PathListsAndDefaultsFiles) {
  pathList *lids = solGetLidPathList();
  ASSERT_NE(lids, nullptr);
  pathList *given = pathListCreate("/tmp");
  // The setter takes over the contents and not the list itself: the caller destroys its own list
  // straight away, and the solution's list keeps its address and holds the one path.
  solSetLidPathList(given);
  pathListDestroy(given);
  EXPECT_EQ(solGetLidPathList(), lids);
  EXPECT_EQ(pathListGetCount(lids), 1u);
  QvScratchDir dir;
  std::string file = dir.file("solapi_defaults.txt");
  EXPECT_EQ(solWriteDefaultsFile(file.c_str()), 1);
  EXPECT_EQ(solReadDefaultsFile(file.c_str()), 1);
  EXPECT_EQ(solReadDefaultsFile(dir.file("solapi_none/none.txt").c_str()), 0);
  EXPECT_EQ(solRestoreDefaults(), 1);
}
