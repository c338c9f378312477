// Ray set-up, secondary rays and the two ray-casting settings.
#include <cfloat>
#include <cmath>

#include "geommat.h"
#include "occl_fixtures.h"
#include "qvnewprocess.h"
#include "ray.h"
#include "registry.h"
#include "scratch_registry.h"

namespace {

// Checks the rays that the library builds from a direction, a segment or a projection matrix, the
// rays it derives from a parent ray at a hit, and the offset and collinearity settings. Expected
// positions and directions are compared through small vector helpers of the test's own. The ray
// offset is shared by the whole process, so a test whose numbers depend on it sets it before
// making a ray.
float length(const vec3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float distance(const vec3 &a, const vec3 &b) { return length(vec3{a.x - b.x, a.y - b.y, a.z - b.z}); }

TEST(RaySettings, OffsetIsNeverNegative) {
  struct Case {
    float given, stored;
  } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.005f, 0.005f}, {-0.0001f, 0.0f}};
  // A new process is needed to see the initial value, since other tests in this one change the
  // offset.
  qvInNewProcess([] { EXPECT_FLOAT_EQ(rayGetOffset(), 0.0005f); });  // the value at load
  const float before = rayGetOffset();
  // Negative offsets become zero and do not lose their sign, unlike the collinearity setting
  // below.
  for (const Case &c : cases) {
    raySetOffset(c.given);
    EXPECT_EQ(rayGetOffset(), c.stored) << c.given;
  }
  raySetOffset(before);
}

TEST(RaySettings, CollinearityComesFromTheMachineRegistryWhenSmaller) {
  ScratchRegistry registry;
  // This is the value's name exactly as it is looked up, spelling included. With another spelling
  // the "smaller" row would find nothing and stay at 1e-6.
  const char *key = "SOFTWARE\\Morvessa\\Helvantrix", *name = "CollinearityPrecission";
  struct Case {
    const char *name;
    int type;  // REGISTRY_NONE: no value
    const char *text;
    // The size of the number counts if it is above zero and below 1e-6; otherwise the default
    // stands. So -5e-7 gives 5e-7, while 0.001 and 0 give 1e-6. Only a plain string value is
    // accepted.
    double expected;
  } cases[] = {
      {"no value", REGISTRY_NONE, "", 1e-6},
      {"smaller", REGISTRY_STRING, "5e-7", 5e-7},
      {"negative: its size", REGISTRY_STRING, "-5e-7", 5e-7},
      {"larger", REGISTRY_STRING, "0.001", 1e-6},
      {"zero", REGISTRY_STRING, "0", 1e-6},
      {"the default itself", REGISTRY_STRING, "1e-6", 1e-6},
      {"not a number", REGISTRY_STRING, "fine", 1e-6},
      {"expandable string", REGISTRY_EXPAND_STRING, "5e-7", 1e-6},
      {"number", REGISTRY_NUMBER, "", 1e-6},
      {"then no value again", REGISTRY_NONE, "", 1e-6},
  };
  for (const Case &c : cases) {
    // Deleting first keeps the previous row's value from leaking into rows that write none.
    registryDeleteValue(REGISTRY_MACHINE, key, name);
    if (c.type == REGISTRY_STRING) registrySetString(REGISTRY_MACHINE, key, name, c.text);
    if (c.type == REGISTRY_EXPAND_STRING)
      registrySetExpandString(REGISTRY_MACHINE, key, name, c.text);
    if (c.type == REGISTRY_NUMBER) registrySetNumber(REGISTRY_MACHINE, key, name, 0);
    // Each read starts again from the default: after the negative row gave 5e-7, the larger row is
    // back at 1e-6.
    occlReadCollinearity();
    EXPECT_DOUBLE_EQ(occlGetCollinearity(), c.expected) << c.name;
  }
}

TEST(RaySetUp, InitMovesTheOriginByTheOffsetAndClearsTheCallerFields) {
  raySetOffset(0.5f);
  Scene scene;
  solSurface *left = scene.addSurface();
  ray r{};
  // The fields start with values unlike their defaults, so that cleared ones can be told from
  // those left alone.
  r.hit.distance = 7;
  r.depth = 3;
  r.frontFacesOnly = 1;
  r.tag = 9;
  r.travelled = 4;
  r.targetSurface = left;
  vec3 origin{1, 2, 3}, direction{0, 0, 2};
  rayInit(&r, &origin, &direction, 0, left);
  EXPECT_EQ(r.direction.z, 1.0f);
  // The direction is brought to unit length first, so the origin moves by exactly the offset: 3 +
  // 0.5 = 3.5.
  EXPECT_EQ(r.origin.z, 3.5f);
  EXPECT_EQ(r.far, FLT_MAX);
  EXPECT_EQ(r.surfaceLeft, left);
  EXPECT_EQ(r.targetSurface, nullptr);
  EXPECT_EQ(r.tag, 0u);
  EXPECT_EQ(r.travelled, 0.0f);
  // Left as they were.
  EXPECT_EQ(r.hit.distance, 7.0f);
  EXPECT_EQ(r.depth, 3);
  EXPECT_EQ(r.frontFacesOnly, 1);

  // A direction said to be unit is taken as it is.
  rayInit(&r, &origin, &direction, 1, nullptr);
  EXPECT_EQ(r.direction.z, 2.0f);
  // The offset is multiplied by the direction as given, so a length of 2 moves the origin by 1.
  // Callers must pass 1 only for directions that really are unit.
  EXPECT_EQ(r.origin.z, 4.0f);
}

TEST(RaySetUp, SegmentsStopShortOfBothEnds) {
  raySetOffset(0.005f);
  struct Case {
    const char *name;
    vec3 b;
    int result;
    // Far is measured from the moved origin and leaves the offset free at both ends: 1 - 2 * 0.005
    // = 0.99, and 5 - 0.01 = 4.99. When nothing is left it is 0 and the call returns 0.
    float far;
  } cases[] = {
      {"1 apart", {1, 0, 0}, 1, 0.99f},
      {"0.01 apart: nothing left", {0.01f, 0, 0}, 0, 0.0f},
      {"less than twice the offset", {0, 0.009f, 0}, 0, 0.0f},
      {"diagonal", {3, 4, 0}, 1, 4.99f},
  };
  for (const Case &c : cases) {
    ray r{};
    vec3 a{0, 0, 0};
    EXPECT_EQ(raySegmentInit(&r, &a, &c.b, nullptr, nullptr), c.result) << c.name;
    EXPECT_NEAR(r.far, c.far, 1e-6) << c.name;
    // The origin is moved even when the segment turns out too short.
    EXPECT_NEAR(distance(r.origin, a), 0.005f, 1e-7) << c.name;
  }
  Scene scene;
  solSurface *from = scene.addSurface(), *to = scene.addSurface();
  ray r{};
  vec3 a{0, 0, 0}, b{0, 2, 0};
  raySegmentInit(&r, &a, &b, from, to);
  EXPECT_EQ(r.surfaceLeft, from);
  EXPECT_EQ(r.targetSurface, to);
  EXPECT_EQ(r.direction.y, 1.0f);
}

TEST(RaySetUp, PixelAndScreenRaysJoinTheImagesOfTwoDepths) {
  // A perspective-like matrix: depth feeds the divisor.
  mat4 m;
  geomMat4Identity(&m);
  m.m[0] = 2;
  m.m[5] = 3;
  m.m[11] = 0.5f;
  m.m[14] = 1;
  m.m[12] = 0.25f;
  struct Case {
    const char *name;
    bool pixel;
    // The two functions differ in the depth of the near point: -1 for a pixel, 0 for a screen
    // point.
    float nearDepth, farDepth;
  } cases[] = {{"pixel", true, -1, 1}, {"screen point", false, 0, 1}};
  for (const Case &c : cases) {
    ray r{};
    r.depth = 5;
    r.tag = 3;
    if (c.pixel)
      rayFromPixel(&r, &m, 0.3f, -0.2f);
    else
      rayFromScreenPoint(&r, &m, 0.3f, -0.2f);
    vec3 p, q;
    geomPointTransform(&p, 0.3f, -0.2f, c.nearDepth, &m);
    geomPointTransform(&q, 0.3f, -0.2f, c.farDepth, &m);
    vec3 d{q.x - p.x, q.y - p.y, q.z - p.z};
    float l = length(d);
    // These rays start on the near point itself. Even the initial offset of 0.0005 would exceed
    // this tolerance.
    EXPECT_NEAR(distance(r.origin, p), 0, 1e-6) << c.name;
    EXPECT_NEAR(r.direction.x, d.x / l, 1e-6) << c.name;
    EXPECT_NEAR(r.direction.y, d.y / l, 1e-6) << c.name;
    EXPECT_NEAR(r.direction.z, d.z / l, 1e-6) << c.name;
    EXPECT_EQ(r.far, FLT_MAX) << c.name;
    EXPECT_EQ(r.depth, 0) << c.name;
    EXPECT_EQ(r.tag, 0u) << c.name;
  }
}

// A parent ray that hit a glass facing +z at distance 2 after travelling 3.
// (Its surface stays off the surface list: a test makes several.)
struct Parent {
  attr glassRecord{};
  // The pointers refer to members of the same object, so a copied Parent would still point into
  // the one it was copied from.
  attr *glass = &glassRecord;
  solSurface surfaceRecord{};
  solSurface *surface = &surfaceRecord;
  ray r{};
  Parent(vec3 direction) {
    glassRecord.refractionIndex = 1.0f;
    surfaceRecord.normal = vec3{0, 0, 1};
    surfaceRecord.attr = glass;
    r.direction = direction;
    r.hit.distance = 2;
    r.hit.position = vec3{0, 0, 0};
    r.hit.surface = surface;
    r.travelled = 3;
    r.tag = 77;
    r.depth = 4;
    r.far = 2;
  }
};

TEST(SecondaryRays, CarryTheParentsTagDepthAndDistance) {
  struct Case {
    const char *name;
    int kind;  // 0 reflect, 1 refract, 2 transmit
    vec3 expected;
  } cases[] = {
      {"reflect", 0, {0.6f, 0, 0.8f}},
      {"refract with index 1", 1, {0.6f, 0, -0.8f}},
      {"transmit", 2, {0.6f, 0, -0.8f}},
  };
  for (const Case &c : cases) {
    Parent parent(vec3{0.6f, 0, -0.8f});
    ray out{};
    // Set beforehand to show that secondary rays leave this field alone; a caller reusing a ray
    // must reset it.
    out.targetSurface = parent.surface;
    if (c.kind == 0) rayReflect(&out, &parent.r, nullptr);
    if (c.kind == 1) {
      EXPECT_EQ(rayRefract(&out, &parent.r, nullptr), 1) << c.name;
    }
    if (c.kind == 2) rayTransmit(&out, &parent.r);
    // With the normal along +z, reflection turns z from -0.8 to 0.8 and keeps x. Index 1 bends
    // nothing, so refraction agrees with plain transmission.
    EXPECT_NEAR(out.direction.x, c.expected.x, 1e-6) << c.name;
    EXPECT_NEAR(out.direction.z, c.expected.z, 1e-6) << c.name;
    EXPECT_EQ(out.depth, 5) << c.name;
    EXPECT_EQ(out.far, FLT_MAX) << c.name;
    // The parent's 3 travelled plus the 2 to its hit.
    EXPECT_EQ(out.travelled, 5.0f) << c.name;
    EXPECT_EQ(out.tag, 77u) << c.name;
    EXPECT_EQ(out.surfaceLeft, parent.surface) << c.name;
    EXPECT_EQ(out.targetSurface, parent.surface) << c.name;  // not set
  }
  // The output may be the input.
  Parent parent(vec3{0.6f, 0, -0.8f});
  // This works only if the parent's fields are read before the output overwrites them.
  rayReflect(&parent.r, &parent.r, nullptr);
  EXPECT_NEAR(parent.r.direction.z, 0.8f, 1e-6);
  EXPECT_EQ(parent.r.depth, 5);
}

TEST(SecondaryRays, RefractionBendsTowardTheNormalOnEntryAndReflectsTotallyOnExit) {
  struct Case {
    const char *name;
    vec3 direction;
    int result;
    bool towardNormal;
  } cases[] = {
      {"from the front", {0.6f, 0, -0.8f}, 1, true},
      {"head on from the front", {0, 0, -1}, 1, false},
      {"from the back, grazing", {0.95f, 0, std::sqrt(1 - 0.95f * 0.95f)}, 0, false},
      {"from the back, steep", {0.2f, 0, std::sqrt(1 - 0.04f)}, 1, false},
  };
  // With index 1.5, a sine of 0.6 from the front becomes 0.4. From the back 0.2 becomes 0.3, but
  // 0.95 would become 1.425, which no angle has, so the call returns 0.
  for (const Case &c : cases) {
    Parent parent(c.direction);
    parent.glass->refractionIndex = 1.5f;
    ray out{};
    EXPECT_EQ(rayRefract(&out, &parent.r, nullptr), c.result) << c.name;
    if (!c.result) continue;
    EXPECT_NEAR(length(out.direction), 1, 1e-6) << c.name;
    // The normal lies along z and the directions are unit, so the size of x is the sine of the
    // angle to the normal.
    float sinIn = std::fabs(c.direction.x), sinOut = std::fabs(out.direction.x);
    // Snell: sines in the ratio of the indices, whichever way the ray goes.
    float expected = c.direction.z < 0 ? sinIn / 1.5f : sinIn * 1.5f;
    EXPECT_NEAR(sinOut, expected, 1e-6) << c.name;
    // The head-on ray has sine 0 on both sides, so a strict comparison would fail for it.
    if (c.towardNormal) {
      EXPECT_LT(sinOut, sinIn) << c.name;
    }
    // A refracted ray carries on through the surface and does not turn back.
    EXPECT_EQ(out.direction.z < 0, c.direction.z < 0) << c.name;
  }
}

}  // namespace
