// The items: local and world matrices (motion, pivot, polygon size,
// parents, aiming), resolution of parent and target indices, Prepare of
// object file names, and IsSame with Hash.
#include <cmath>

#include "geommat.h"
#include "lwsfixture.h"

namespace {

vec3 place(const mat4 &m, vec3 p) {
  vec3 out;
  geomPointTransformV(&out, &p, &m);
  return out;
}

void expectNear(vec3 got, vec3 want, const char *what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

bool finite(const mat4 &m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

class ItemsTest : public ::testing::Test {
 protected:
  int read(const std::vector<std::string> &lines) {
    std::vector<std::string> all = {"LWSC", "1"};
    all.insert(all.end(), lines.begin(), lines.end());
    return scene_.Read(sceneText(all));
  }
  RecordingHandler handler_;
  TestScene scene_;
};

TEST_F(ItemsTest, LocalMatrix) {
  LWObject object;
  mat4 m, identity;
  object.LocalMatrix(&m);
  geomMat4Identity(&identity);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], identity.m[i]) << i;

  // Polygon size 2 doubles the object about its pivot, before it moves.
  object.pivot[0] = 1;
  object.pivot[1] = 1;
  object.polygonSize = 2;
  object.motion[0] = 10;
  object.LocalMatrix(&m);
  expectNear(place(m, {1, 1, 0}), {10, 0, 0}, "pivot");
  expectNear(place(m, {2, 1, 0}), {12, 0, 0}, "pivot + x");

  // Bank, then pitch, then heading: each turns what the one before left.
  struct Case {
    float heading, pitch, bank;
    vec3 from, to;
  };
  const Case turns[] = {
      {90, 0, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 90, 0, {0, 1, 0}, {0, 0, 1}},
      {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
      {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case &c : turns) {
    LWLight light;
    light.motion[3] = c.heading;
    light.motion[4] = c.pitch;
    light.motion[5] = c.bank;
    light.LocalMatrix(&m);
    vec3 d;
    geomDirTransform(&d, &c.from, &m);
    expectNear(d, c.to, "turn");
  }
}

TEST_F(ItemsTest, ParentIndices) {
  struct Case {
    const char *parent;
    int expected;  // position in the list, 0 for none
  };
  const Case cases[] = {{"0", 0}, {"-1", 0}, {"3", 0}, {"99", 0}, {"1", 1}, {"2", 2}};
  for (const Case &c : cases) {
    ASSERT_EQ(read({"LoadObject a.lwo", "AddLight", std::string("ParentObject ") + c.parent,
                    std::string("TargetObject ") + c.parent}),
              1);
    LWItem *want = c.expected ? scene_.item(static_cast<std::size_t>(c.expected - 1)) : nullptr;
    EXPECT_EQ(scene_.item(1)->parentItem, want) << c.parent;
    EXPECT_EQ(scene_.item(1)->targetItem, want) << c.parent;
  }
}

TEST_F(ItemsTest, ParentsPlaceChildren) {
  ASSERT_EQ(read({"LoadObject base.lwo", "ObjectMotion (unnamed)", "9 1", "1 0 0 0 0 0 2 2 2",
                  "0 0 0 0 0", "EndBehavior 1", "LoadObject top.lwo", "ParentObject 1",
                  "ObjectMotion (unnamed)", "9 1", "0 2 0 0 0 0 1 1 1", "0 0 0 0 0",
                  "EndBehavior 1"}),
            1);
  mat4 world;
  scene_.item(1)->WorldMatrix(&world);
  // The child's origin is moved by its own motion, then scaled and moved by the parent's.
  expectNear(place(world, {0, 0, 0}), {1, 4, 0}, "child origin");
  EXPECT_EQ(scene_.item(1)->parentItem, scene_.item(0));  // the link is restored
}

TEST_F(ItemsTest, ParentCycleGivesFiniteMatricesAndIsReported) {
  ASSERT_EQ(read({"LoadObject a.lwo", "ParentObject 2", "ObjectMotion (unnamed)", "9 1",
                  "1 0 0 0 0 0 1 1 1", "0 0 0 0 0", "EndBehavior 1", "LoadObject b.lwo",
                  "ParentObject 1", "LoadObject c.lwo", "ParentObject 3", "AddLight",
                  "ParentObject 1"}),
            1);
  for (std::size_t i = 0; i < scene_.items.size(); ++i) {
    mat4 world;
    scene_.item(i)->WorldMatrix(&world);
    EXPECT_TRUE(finite(world)) << i;
  }
  // a's parent b has a as parent: cut at a, which moves twice.
  mat4 world;
  scene_.item(0)->WorldMatrix(&world);
  expectNear(place(world, {0, 0, 0}), {2, 0, 0}, "a");
  // Two cycles (a-b, and c alone); the light only hangs from one.
  ASSERT_EQ(handler_.told.size(), 2u);
  EXPECT_EQ(handler_.told[0].category, MSG_WARNING);
  EXPECT_EQ(handler_.told[0].text, lwsText(20031, "a"));
  EXPECT_EQ(handler_.told[1].text, lwsText(20031, "c"));
}

TEST_F(ItemsTest, Aiming) {
  ASSERT_EQ(read({"LoadObject goal.lwo", "ObjectMotion (unnamed)", "9 1", "3 0 0 0 0 0 1 1 1",
                  "0 0 0 0 0", "EndBehavior 1", "AddLight", "TargetObject 1", "AddLight",
                  "TargetObject 3", "AddLight", "TargetObject 2"}),
            1);
  mat4 world;
  scene_.item(1)->WorldMatrix(&world);
  vec3 axis{0, 0, 1}, d;
  geomDirTransform(&d, &axis, &world);
  expectNear(d, {1, 0, 0}, "Z axis toward the target");
  expectNear(place(world, {0, 0, 0}), {0, 0, 0}, "position kept");

  // Aimed at a target at its own pivot: the unaimed matrix.
  mat4 local;
  scene_.item(2)->LocalMatrix(&local);
  scene_.item(2)->WorldMatrix(&world);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(world.m[i], local.m[i]) << i;
  EXPECT_EQ(scene_.item(2)->targetItem, scene_.item(2));
}

TEST_F(ItemsTest, LightsKeepScaleOnlyWhenSized) {
  for (int type = 0; type <= 4; ++type) {
    ASSERT_EQ(read({"AddLight", "LightType " + std::to_string(type), "LightMotion (unnamed)",
                    "9 1", "0 0 0 0 0 0 2 3 4", "0 0 0 0 0", "EndBehavior 1"}),
              1);
    const bool sized = type == 3 || type == 4;
    EXPECT_FLOAT_EQ(scene_.item(0)->motion[7], sized ? 3.0f : 1.0f) << type;
  }
}

TEST_F(ItemsTest, PrepareAndNames) {
  struct Case {
    const char *line;
    const char *name;
    const char *prepared;
  };
  const Case cases[] = {
      {"Objects\\Chair.lwo", "Chair", "C:\\content\\Objects\\Chair.lwo"},
      {"D:\\lib\\Lamp.lwo", "Lamp", "D:\\lib\\Lamp.lwo"},
      {"/abs/Desk.lwo", "Desk", "/abs/Desk.lwo"},
      {"\\net\\Shelf.v2.lwo", "Shelf.v2", "\\net\\Shelf.v2.lwo"},
      {"Floor", "Floor", "C:\\content\\Floor"},
  };
  scene_.m_options.contentDir = "C:\\content";
  for (const Case &c : cases) {
    ASSERT_EQ(read({std::string("LoadObject ") + c.line}), 1) << c.line;
    LWObject *object = scene_.object(0);
    EXPECT_EQ(object->name, c.name) << c.line;
    object->Prepare(scene_);
    EXPECT_EQ(object->fileName, c.prepared) << c.line;
    EXPECT_STREQ(object->SourceName(), c.prepared) << c.line;
  }
  LWObject empty;
  empty.Prepare(scene_);
  EXPECT_EQ(empty.fileName, "C:\\content\\");
}

TEST_F(ItemsTest, SameItemsHashAlike) {
  auto light = [](int type, float cone, float intensity = 1, const char *name = "L") {
    auto l = std::make_unique<LWLight>();
    l->name = name;
    l->lightType = type;
    l->coneAngle = cone;
    l->intensity = intensity;
    return l;
  };
  auto object = [](const char *file) {
    auto o = std::make_unique<LWObject>();
    o->fileName = file;
    return o;
  };
  struct Case {
    const char *name;
    std::unique_ptr<LWItem> a, b;
    bool same;
  };
  Case cases[] = {
      {"spots with other cones", light(2, 30), light(2, 40), false},
      {"points with other cones", light(1, 30), light(1, 40), true},
      {"other intensity", light(1, 0, 1.0f), light(1, 0, 1.1f), false},
      {"other light name", light(1, 0, 1, "A"), light(1, 0, 1, "a"), false},
      {"same file, other case", object("Obj\\Box.lwo"), object("obj\\BOX.LWO"), true},
      {"other file", object("a.lwo"), object("b.lwo"), false},
      {"object and null object", object("a"), std::make_unique<LWNullObject>(), false},
      {"null objects", std::make_unique<LWNullObject>(), std::make_unique<LWNullObject>(), true},
      {"bones", std::make_unique<LWBone>(), std::make_unique<LWBone>(), true},
      {"cameras", std::make_unique<LWCamera>(), std::make_unique<LWCamera>(), true},
      {"light and camera", light(1, 0), std::make_unique<LWCamera>(), false},
  };
  for (Case &c : cases) {
    EXPECT_EQ(c.a->IsSame(*c.b), c.same) << c.name;
    EXPECT_EQ(c.b->IsSame(*c.a), c.same) << c.name;
    if (c.same) {
      EXPECT_EQ(c.a->Hash(), c.b->Hash()) << c.name;
    }
  }
  LWLight colored;
  colored.color[0] = 0.0005f;
  EXPECT_TRUE(colored.IsSame(LWLight()));
  colored.color[0] = 0.002f;
  EXPECT_FALSE(colored.IsSame(LWLight()));
}

TEST_F(ItemsTest, UniqueName) {
  LWLight light;
  light.name = "Lamp";
  EXPECT_EQ(light.UniqueName(), "Lamp");
  light.duplicateNumber = 3;
  EXPECT_EQ(light.UniqueName(), "Lamp (3)");
}

}  // namespace

namespace {

TEST(ItemsChain, SharedAncestorsAreComputedOnce) {
  // Each light hangs from the one before and aims at it: without reuse the
  // matrices of the first lights would be computed 2^40 times.
  RecordingHandler handler;
  TestScene scene;
  std::vector<std::string> lines = {"LWSC", "1"};
  for (int i = 0; i < 40; ++i) {
    lines.push_back("AddLight");
    lines.push_back("LightMotion (unnamed)");
    lines.push_back("9 1");
    lines.push_back("0 0 1 0 0 0 1 1 1");
    lines.push_back("0 0 0 0 0");
    lines.push_back("EndBehavior 1");
    if (i > 0) {
      lines.push_back("ParentObject " + std::to_string(i));
      lines.push_back("TargetObject " + std::to_string(i));
    }
  }
  ASSERT_EQ(scene.Read(sceneText(lines)), 1);
  mat4 world;
  scene.item(39)->WorldMatrix(&world);
  vec3 origin{0, 0, 0}, at;
  geomPointTransformV(&at, &origin, &world);
  EXPECT_TRUE(std::isfinite(at.z));
  EXPECT_TRUE(handler.all().empty());
}

}  // namespace

namespace {

// Null objects each the parent of the next, every one moved by 1 along x.
std::vector<std::string> chainOfNulls(int count) {
  std::vector<std::string> lines = {"LWSC", "1"};
  for (int i = 0; i < count; ++i) {
    lines.push_back("AddNullObject N" + std::to_string(i));
    lines.push_back("ObjectMotion (unnamed)");
    lines.push_back("9 1");
    lines.push_back("1 0 0 0 0 0 1 1 1");
    lines.push_back("0 0 0 0 0");
    lines.push_back("EndBehavior 1");
    if (i > 0) lines.push_back("ParentObject " + std::to_string(i));
  }
  return lines;
}

// Long chains of parents: every item's matrix comes out (the last one moved
// once per item above it), in time linear in the chain and without one
// call frame per link.
TEST(ItemsChain, LongParentChainsPlaceEveryItem) {
  for (int count : {2000, 8000}) {
    SCOPED_TRACE(count);
    RecordingHandler handler;
    TestScene scene;
    ASSERT_EQ(scene.Read(sceneText(chainOfNulls(count))), 1);
    for (int i = 0; i < count; ++i) {
      mat4 world;
      scene.item(static_cast<std::size_t>(i))->WorldMatrix(&world);
      vec3 origin{0, 0, 0}, at;
      geomPointTransformV(&at, &origin, &world);
      if (i % 1000 == 0 || i == count - 1) {
        EXPECT_NEAR(at.x, i + 1, 1e-3f * (i + 1)) << i;
      }
    }
    EXPECT_TRUE(handler.all().empty());
  }
}

// A ring of parents, each item moving one unit along x: each item is cut
// where the ring comes back to it, so it moves once per item of the ring and
// once more for itself. Placed once for the whole ring, not item by item.
TEST(ItemsChain, LongParentRingsPlaceEveryItem) {
  for (int count : {1, 2, 3200}) {
    SCOPED_TRACE(count);
    RecordingHandler handler;
    TestScene scene;
    std::vector<std::string> lines = {"LWSC", "1"};
    for (int i = 0; i < count; ++i) {
      for (const char *line : {"AddNullObject N", "ObjectMotion (unnamed)", "9 1", "1 0 0 0 0 0 1 1 1",
                               "0 0 0 0 0", "EndBehavior 1"})
        lines.push_back(line);
      lines.push_back("ParentObject " + std::to_string(i == 0 ? count : i));
    }
    // An item hanging from the ring, not moved itself.
    lines.push_back("AddNullObject Hanging");
    lines.push_back("ParentObject " + std::to_string(count));
    ASSERT_EQ(scene.Read(sceneText(lines)), 1);
    for (int i = 0; i <= count; ++i) {
      mat4 world;
      scene.item(static_cast<std::size_t>(i))->WorldMatrix(&world);
      vec3 origin{0, 0, 0}, at;
      geomPointTransformV(&at, &origin, &world);
      if (i % 500 == 0 || i >= count - 1) {
        EXPECT_NEAR(at.x, count + 1.0f, 1e-3f * (count + 1)) << i;
      }
    }
    EXPECT_EQ(handler.told.size(), 1u);
  }
}

// A cycle where every item is both parent and target of the next: the
// definition's walk would branch twice per item; each matrix is finite.
TEST(ItemsChain, CyclesOfParentsAndTargetsEnd) {
  RecordingHandler handler;
  TestScene scene;
  const int count = 60;
  std::vector<std::string> lines = {"LWSC", "1"};
  for (int i = 0; i < count; ++i) {
    lines.push_back("AddLight");
    lines.push_back("LightMotion (unnamed)");
    lines.push_back("9 1");
    lines.push_back(std::to_string(i) + " 1 0 0 0 0 1 1 1");
    lines.push_back("0 0 0 0 0");
    lines.push_back("EndBehavior 1");
    lines.push_back("ParentObject " + std::to_string((i + 1) % count + 1));
    lines.push_back("TargetObject " + std::to_string((i + 1) % count + 1));
  }
  ASSERT_EQ(scene.Read(sceneText(lines)), 1);
  for (int i = 0; i < count; ++i) {
    mat4 world;
    scene.item(static_cast<std::size_t>(i))->WorldMatrix(&world);
    for (float v : world.m) EXPECT_TRUE(std::isfinite(v)) << i;
  }
}

}  // namespace
