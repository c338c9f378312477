// Light records: the registry, creation and copies, the flag accessors, the
// dispatchers and the luminance scaling.
#include <cstring>
#include <vector>

#include "light_fixtures.h"
#include "qvnewprocess.h"
#include "qvmessage.h"

namespace {

std::vector<int> registered;
void registerFirst() { registered.push_back(0); }
void registerSecond() { registered.push_back(1); }

}  // namespace

// Both tests see the registry of a new process: kinds are registered once
// per process, and the first replaces rows of the kind table.
TEST(LightRegistry, RegistersEachBuiltKindOnceInRowOrder) {
  qvInNewProcess([] {
    lightKind first{}, second{};
    first.name = "SunLight";
    first.registerKind = registerFirst;
    second.name = "GLLight";
    second.registerKind = registerSecond;
    // Rows are taken in registration order, not in the order they were set.
    lightKindSet(LIGHT_KIND_GL, &second);
    lightKindSet(LIGHT_KIND_SUN, &first);
    // The second call must register nothing again; if it did, the vector would hold 0, 1, 0, 1.
    // The sun row comes before the GL row although the GL row was filled first.
    lightsInit();
    lightsInit();
    EXPECT_EQ(registered, (std::vector<int>{0, 1}));
    lightsFree();
  });
}

TEST(LightRegistry, RowsOutsideTheTableAreRefused) {
  lightKind row{};
  EXPECT_EQ(lightKindSet(-1, &row), 0);
  EXPECT_EQ(lightKindSet(LIGHT_KIND_COUNT, &row), 0);
  EXPECT_EQ(lightKindSet(LIGHT_KIND_SUN, nullptr), 0);
  EXPECT_EQ(lightKindGet(LIGHT_KIND_COUNT), nullptr);
  EXPECT_STREQ(lightKindGet(LIGHT_KIND_SPATCH)->name, "ShootingPatch");
}

TEST(LightRegistry, NoLightBeforeTheRegistryIsSetUp) {
  qvInNewProcess([] {
    testkind::install();
    testkind::registerKinds();
    TestRecord *r = testkind::newRecord();
    messageClearError();
    EXPECT_EQ(lightNew(r, &testkind::testClass), nullptr);
    EXPECT_TRUE(messageHasError());
    // A failed lightNew does not take over the record, so the test still owns it. No fixture runs
    // here, which is why the record pool is released by hand too.
    testkind::freeRecord(r);
    poolFreeAll(&testRecords);
  });
}

TEST_F(LightTest, SecondInitReleasesEveryLightAndKeepsTheKindTables) {
  const unsigned empty = lightsMemSize();
  // The 40 lights are left for lightsInit to release, so no pointer to them may be used after it.
  for (int i = 0; i < 40; ++i) {
    light *l = newTestLight(1.0f);
    lightSetName(l, "a name the registry must release");
    lightSetName2(l, "and a second one");
  }
  EXPECT_GT(lightsMemSize(), empty);
  lightsInit();
  EXPECT_EQ(lightsMemSize(), empty);
  EXPECT_STREQ(testkind::testClass.typeName(), "TestLight");
  light *l = newTestLight(2.0f);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(lightTypeName(l), "TestLight");
}

TEST_F(LightTest, NewLightFlagsComeFromTheKind) {
  // The expected flags combine the record's saved value with the class: saved 1 gives LIGHT_SAVED,
  // and the sun class adds LIGHT_SUN, while the sky class adds no flag of its own.
  struct Case {
    const char *name;
    const lightClass *kind;
    int saved;
    uint16_t flags;
  } cases[] = {
      {"saved", &testkind::testClass, 1, LIGHT_SAVED},
      {"not saved", &testkind::testClass, 0, 0},
      {"sun", &testkind::sunClass, 1, LIGHT_SAVED | LIGHT_SUN},
      {"sky", &testkind::skyClass, 1, LIGHT_SAVED},
  };
  for (const Case &c : cases) {
    TestRecord *r = testkind::newRecord();
    r->saved = c.saved;
    light *l = lightNew(r, c.kind);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->flags, c.flags) << c.name;
    EXPECT_EQ(l->name, nullptr) << c.name;
    EXPECT_EQ(l->layer, nullptr) << c.name;
    lightFree(l);
  }
  EXPECT_EQ(lightNew(nullptr, &testkind::testClass), nullptr);
}

TEST_F(LightTest, CopyOfAShotDeletedSunKeepsUserBitsAndDerivesStateAnew) {
  layerTable layers;
  layerTableInit(&layers);
  layer *walls = layerTableAdd(&layers, "Walls");
  light *sun = newTestLight(3.0f, {1, 2, 3}, &testkind::sunClass);
  lightSetName(sun, "Sun");
  lightSetName2(sun, "Daylight");
  sun->layer = walls;
  sun->work = 77;
  // The assignment drops LIGHT_SAVED from the source, yet the copy has it, because the copy asks
  // the kind again. LIGHT_DELETED and LIGHT_SHOT are not carried over; LIGHT_RAYTRACED and
  // LIGHT_NO_DIRECT are.
  sun->flags = LIGHT_SUN | LIGHT_DELETED | LIGHT_SHOT | LIGHT_RAYTRACED | LIGHT_NO_DIRECT;

  light *copy = lightCopy(sun);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->flags, LIGHT_SAVED | LIGHT_SUN | LIGHT_RAYTRACED | LIGHT_NO_DIRECT);
  EXPECT_STREQ(copy->name, "Sun");
  EXPECT_STREQ(copy->name2, "Daylight");
  // The copy owns its name and its record, so changing or freeing one light leaves the other
  // alone; the layer is shared by pointer.
  EXPECT_NE(copy->name, sun->name);
  EXPECT_EQ(copy->layer, walls);
  EXPECT_EQ(copy->work, 77u);
  EXPECT_NE(copy->record, sun->record);
  EXPECT_EQ(recordOf(copy)->position.y, 2.0f);
  layerTableFree(&layers);
}

TEST_F(LightTest, NamesAreOwnedCopies) {
  light *l = newTestLight(1.0f);
  char name[] = "Lamp";
  lightSetName(l, name);
  name[0] = 'X';
  EXPECT_STREQ(l->name, "Lamp");
  // The argument points at the string being replaced, so the setter must not release the old name
  // before it has copied the new one.
  lightSetName(l, l->name);  // its own name again
  EXPECT_STREQ(l->name, "Lamp");
  lightSetName(l, nullptr);
  EXPECT_EQ(l->name, nullptr);
}

TEST_F(LightTest, FlagAccessors) {
  // Setter 100 turns 5 into its own bit, while 200, 400 and 800 are inverted: nonzero clears the
  // bit. For example, 3 given to setter 400 turns 0x0C00 into 0x0800, and the bits that belong to
  // other setters stay as they were.
  struct Case {
    const char *name;
    void (*set)(light *, int);
    int value;
    uint16_t before, after;
  } cases[] = {
      {"100 on", lightSetFlag100, 5, 0, 0x100},
      {"100 off", lightSetFlag100, 0, 0x1F0F, 0x1E0F},
      {"200 casts shadows", lightStoreFlag200, 1, 0x0200, 0},
      {"200 no shadows", lightStoreFlag200, 0, 0, 0x0200},
      {"400 direct in", lightStoreFlag400, 3, 0x0C00, 0x0800},
      {"400 direct out", lightStoreFlag400, 0, 0, 0x0400},
      {"800 adds unshot", lightStoreFlag800, 1, 0x0808, 0x0008},
      {"800 adds none", lightStoreFlag800, 0, 0, 0x0800},
  };
  light *l = newTestLight(1.0f);
  for (const Case &c : cases) {
    lightSetFlags(l, c.before);
    c.set(l, c.value);
    uint16_t flags = 0;
    lightGetFlags(l, &flags);
    EXPECT_EQ(flags, c.after) << c.name;
  }
  lightSetFlags(l, 0x0100);
  // This getter returns the raw bit, 0x100, but the next two return 1 when their bit is clear,
  // matching the inverted setters.
  EXPECT_EQ(lightGetFlag100(l), 0x100);
  EXPECT_EQ(lightGetFlag200(l), 1);
  EXPECT_EQ(lightGetFlag400(l), 1);
  lightSetFlags(l, 0x0600);
  EXPECT_EQ(lightGetFlag100(l), 0);
  EXPECT_EQ(lightGetFlag200(l), 0);
  EXPECT_EQ(lightGetFlag400(l), 0);
}

TEST_F(LightTest, DispatchersReachTheKindRecord) {
  light *l = newTestLight(2.0f, {0, 0, 5});
  TestRecord *r = recordOf(l);
  r->prepareResult = 7;
  l->work = 99;
  EXPECT_EQ(lightPrepare(l), 7);
  EXPECT_EQ(l->work, 0u);

  color c;
  lightGetColor(l, &c);
  EXPECT_EQ(c.g, 2.0f);
  lightGetExitance(l, &c);
  EXPECT_EQ(c.g, 1.0f);
  vec3 p, d;
  lightGetPosition(l, &p);
  EXPECT_EQ(p.z, 5.0f);
  vec3 from = {0, 0, 1};
  // The light is at z 5 and the point at z 1; the difference (0, 0, 4) comes back as z 1, so the
  // direction runs from the point to the light and has unit length.
  lightDirectionFrom(l, &from, &d);
  EXPECT_EQ(d.z, 1.0f);
  EXPECT_EQ(lightIsOn(l), 1);
  r->on = 0;
  EXPECT_EQ(lightIsOn(l), 0);
  EXPECT_EQ(lightIsSaved(l), 1);
  EXPECT_EQ(lightIsNatural(l), 0);

  r->outlineCount = 2;
  r->outline[1] = {4, 5, 6};
  vec3 outline[LIGHT_MAX_OUTLINE];
  EXPECT_EQ(lightGetOutline(l, outline), 2);
  EXPECT_EQ(outline[1].y, 5.0f);
}

TEST_F(LightTest, CannotReachSkipsTheKindForSurfacesWithNormals) {
  light *l = newTestLight(1.0f);  // the stand-in reaches no surface
  solSurface plain{}, smooth{};
  smooth.flags = SURF_NORMALS;
  EXPECT_EQ(lightCannotReach(l, &plain), 1);
  EXPECT_EQ(lightCannotReach(l, &smooth), 0);
}

TEST(ColorScaleToLuminance, ScalesToTheLuminanceAsked) {
  // The scale is value divided by the luminance of c alone, and the result is a times c times that
  // scale. In the filter row the luminance of c is 1, so the scale is 2 and {0.5, 1, 1} becomes
  // {1, 2, 2}. In the red row the luminance is 0.263. A black c gives black instead of a division
  // by zero.
  struct Case {
    const char *name;
    color a, c;
    float value;
    color expected;
  } cases[] = {
      {"grey to luminance 1", {1, 1, 1}, {2, 2, 2}, 1, {1, 1, 1}},
      {"filter times colour", {0.5f, 1, 1}, {1, 1, 1}, 2, {1, 2, 2}},
      {"red alone", {1, 1, 1}, {1, 0, 0}, 1, {1 / 0.263f, 0, 0}},
      {"black source", {1, 1, 1}, {0, 0, 0}, 1, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    color out = {9, 9, 9};
    colorScaleToLuminance(&out, &c.a, &c.c, c.value);
    EXPECT_NEAR(out.r, c.expected.r, 1e-5f) << c.name;
    EXPECT_NEAR(out.g, c.expected.g, 1e-5f) << c.name;
    EXPECT_NEAR(out.b, c.expected.b, 1e-5f) << c.name;
  }
}
