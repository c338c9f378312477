// Picking lights on the screen, rectangle selection and the name queries.
#include <cstdlib>
#include <string>
#include <vector>

#include "light_fixtures.h"

namespace {

// Ones on the diagonal and zeros elsewhere leave w at 1, so a light's screen x and y equal its
// world x and y, and the tests can give both in the same numbers.
mat4 identity() {
  mat4 m = {};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Fixture that adds one layer, on but not visible, to the base light set-up. Tests put lights on
// the pending or shot list through add and change their flags or layer afterwards.
class LightPickTest : public LightTest {
 protected:
  void SetUp() override {
    LightTest::SetUp();
    layerTableInit(&layers_);
    hidden_ = layerTableAdd(&layers_, "Hidden");
    hidden_->flags = LAYER_ON;  // on, not visible
  }
  // The base teardown runs first, so hidden_ still points at a live layer during it; some lights
  // hold that pointer in their layer field.
  void TearDown() override {
    LightTest::TearDown();
    layerTableFree(&layers_);
  }
  light *add(vec3 position, bool shot = false, const lightClass *kind = &testkind::testClass) {
    light *l = newTestLight(1.0f, position, kind);
    if (shot)
      shotListAdd(l);
    else
      pendingListAdd(l);
    return l;
  }
  layerTable layers_;
  layer *hidden_;
};

// Copies the result out and frees the array, so the caller must not use the pointer again. A null
// array with count 0 gives an empty vector.
std::vector<light *> taken(light **array, int count) {
  std::vector<light *> lights(array, array + (count > 0 ? count : 0));
  std::free(array);
  return lights;
}

// Overload for name arrays, which end in a null pointer rather than carrying a count. The strings
// are copied before the array is freed.
std::vector<std::string> taken(char **names) {
  std::vector<std::string> out;
  for (char **p = names; p && *p; ++p) out.push_back(*p);
  nameArrayFree(names);
  return out;
}

}  // namespace

TEST_F(LightPickTest, PickTakesTheNearestPickableLight) {
  light *origin = add({0, 0, 0});
  light *corner = add({1, 1, 0}, true);
  add({0.1f, 0, 0}, false, &testkind::skyClass);  // natural
  add({0, 0.05f, 0})->flags |= LIGHT_DELETED;
  add({0.2f, 0.2f, 0})->layer = hidden_;
  light *twin = add({1, 1, 5});  // the same screen point as the shot corner light
  mat4 view = identity();
  // The natural light is 0.1 away and the deleted one about 0.11, both nearer than the origin
  // light at about 0.14, so skipping them is what makes the origin win.
  EXPECT_EQ(lightListsPick(&view, 0.1f, 0.1f), origin);
  EXPECT_EQ(lightListsPick(&view, 0.9f, 0.8f), twin);  // pending before shot
  (void)corner;

  // The perspective divide applies: w = 2 halves every coordinate.
  view.m[15] = 2.0f;
  // Undivided, the origin would be nearer (about 0.67 against 0.74). Halving moves twin to (0.5,
  // 0.5), just 0.05 from the pick.
  EXPECT_EQ(lightListsPick(&view, 0.45f, 0.5f), twin);
}

TEST_F(LightPickTest, NothingToPick) {
  mat4 view = identity();
  EXPECT_EQ(lightListsPick(&view, 0, 0), nullptr);
  add({0, 0, 0}, false, &testkind::sunClass);
  EXPECT_EQ(lightListsPick(&view, 0, 0), nullptr);
}

TEST_F(LightPickTest, RectangleTakesWholeOrTouchingOutlines) {
  auto withOutline = [&](std::vector<vec3> points) {
    light *l = add({0, 0, 0});
    recordOf(l)->outlineCount = static_cast<int>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) recordOf(l)->outline[i] = points[i];
    return l;
  };
  // The last point lies on the limits x = 1, y = 1 and z = -1, so this light also checks that the
  // bounds are inclusive.
  light *inside = withOutline({{0.1f, 0.1f, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, -1}});
  light *across = withOutline({{0.5f, 0.5f, 0}, {2, 2, 0}});
  light *none = withOutline({});
  withOutline({{0.5f, 0.5f, 2}});                       // beyond the depth range
  withOutline({{0.5f, 0.5f, 0}})->layer = hidden_;      // not visible
  mat4 view = identity();
  light **lights = nullptr;
  int count = lightListsInRect(&view, 0, 1, 0, 1, 0, &lights);
  // With 0 as the last argument all outline points must be inside, which an empty outline meets
  // trivially. With 1 a single inside point is enough, and an empty outline has none.
  EXPECT_EQ(taken(lights, count), (std::vector<light *>{inside, none}));
  count = lightListsInRect(&view, 0, 1, 0, 1, 1, &lights);
  EXPECT_EQ(taken(lights, count), (std::vector<light *>{inside, across}));
  // lights still holds the pointer freed by taken, so the null check below shows that a call
  // without matches resets it.
  count = lightListsInRect(&view, 5, 6, 5, 6, 1, &lights);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lights, nullptr);
}

// A point behind the eye (W <= 0) is inside when X/W and Y/W are.
TEST_F(LightPickTest, RectangleBehindTheEye) {
  light *l = add({0, 0, 0});
  recordOf(l)->outlineCount = 1;
  // Dividing by w = -1 gives (0.5, 0.25, -0.5), inside the first rectangle. The undivided x and y
  // would fit the second one, which must find nothing.
  recordOf(l)->outline[0] = {-0.5f, -0.25f, 0.5f};
  mat4 view = identity();
  view.m[15] = -1.0f;
  light **lights = nullptr;
  int count = lightListsInRect(&view, 0, 1, 0, 1, 0, &lights);
  EXPECT_EQ(taken(lights, count), std::vector<light *>{l});
  count = lightListsInRect(&view, -1, 0, -1, 0, 0, &lights);
  EXPECT_EQ(count, 0);
}

TEST_F(LightPickTest, NamesAndFindByNames) {
  struct Given {
    const char *name, *name2;
    uint16_t flags;
    int on;
    bool shot;
  } given[] = {
      {"B", "upstairs", 0, 1, false},  {"A", nullptr, 0, 1, false},
      {"B", "downstairs", 0, 1, true}, {nullptr, "hall", 0, 1, false},
      {"Z", "gone", LIGHT_DELETED, 1, false}, {"Y", "dark", 0, 0, true},
      {"C", "upstairs", 0, 1, true},
  };
  std::vector<light *> made;
  for (const Given &s : given) {
    light *l = add({0, 0, 0}, s.shot);
    lightSetName(l, s.name);
    lightSetName2(l, s.name2);
    l->flags |= s.flags;
    recordOf(l)->on = s.on;
    made.push_back(l);
  }
  char **names = nullptr;
  // Duplicates collapse and the result is sorted. Deleted Z and switched-off Y are left out, and a
  // null name adds no entry.
  EXPECT_EQ(lightListsNames(&names), 3);
  EXPECT_EQ(taken(names), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(lightListsNames2(&names), 3);
  EXPECT_EQ(taken(names), (std::vector<std::string>{"downstairs", "hall", "upstairs"}));

  struct Case {
    const char *name, *name2;
    std::vector<light *> found;
  } cases[] = {
      {"B", nullptr, {made[0], made[2]}},
      {nullptr, "upstairs", {made[0], made[6]}},
      {"B", "upstairs", {made[0]}},
      {"Z", nullptr, {}},
      {"Y", "dark", {}},
      {nullptr, nullptr, {}},
  };
  // A null name places no condition, two given names must both match, and two nulls find nothing.
  // Matches come pending first, then shot.
  for (const Case &c : cases) {
    light **lights = nullptr;
    int count = lightListsFindByNames(c.name, c.name2, &lights);
    EXPECT_EQ(taken(lights, count), c.found) << (c.name ? c.name : "-") << " "
                                             << (c.name2 ? c.name2 : "-");
  }
}

TEST_F(LightPickTest, NoNamesGiveAnEmptyArray) {
  add({0, 0, 0});
  char **names = nullptr;
  EXPECT_EQ(lightListsNames(&names), 0);
  // Stops the test before names[0] is read through a null pointer. No names means an array holding
  // just its terminator.
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);
  nameArrayFree(names);
  nameArrayFree(nullptr);
}
