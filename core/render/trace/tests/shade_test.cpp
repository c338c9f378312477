// Ray-traced shading end to end on a small solution made with the engine:
// a 4 x 4 floor with a raised tile, lit by one point light, seen from above.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "elemeval.h"
#include "fog.h"
#include "occlquery.h"
#include "procparams.h"
#include "qvmessage.h"
#include "qvrecordinghandler.h"
#include "ray.h"
#include "screengrid.h"
#include "shade.h"
#include "shadeterms.h"
#include "solapi_fixtures.h"
#include "tonemap.h"

using namespace solfix;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kImage = 16;

// Image x of a world x under lookDown on a kImage-wide image.
float imageOf(float world) { return 2 * world + 3.5f; }

void collectVertices(solElement *e, std::vector<elementVertex *> &out) {
  if (!e) return;
  for (elementVertex *v : e->corners)
    if (v) out.push_back(v);
  if (e->kind == ELEMENT_INNER)
    for (solElement *child : e->children) collectVertices(child, out);
}

std::vector<elementVertex *> allVertices() {
  std::vector<elementVertex *> out;
  for (solSurface *s : surfaces())
    for (solPatch *p = s->patches; p; p = p->next) collectVertices(p->root, out);
  return out;
}

std::vector<color> coloursOf(const std::vector<elementVertex *> &vertices) {
  std::vector<color> out;
  for (const elementVertex *v : vertices) out.push_back(v->colour);
  return out;
}

// A ray straight down onto the point (x, y) of the floor plane.
ray downAt(float x, float y) {
  ray r{};
  vec3 origin{x, y, 5}, down{0, 0, -1};
  rayInit(&r, &origin, &down, 1, nullptr);
  r.depth = 0;
  return r;
}

class ShadeTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    solSetDisplayAmbient(0.0f, 0);
    fogSetFunction(0);
    shadeSetMode(0);
    shadeSetBackground(nullptr);
    addPolygon(square({2, 2, 0}, {0, 0, 1}, 2));     // floor
    addPolygon(square({1, 1, 1}, {0, 0, 1}, 0.25f)); // raised tile
    ASSERT_EQ(build(), 1);
    bulb_ = addBulb({2, 2, 2}, 100.0f);
    ASSERT_NE(bulb_, nullptr);
    clip_ = lookDown();
  }
  void TearDown() override {
    screenGridFree();
    SolutionTest::TearDown();
  }

  // Shoots the bulb only.
  void shootBulb() {
    ASSERT_EQ(solIterate(), 1);
    ASSERT_TRUE(solLightIsShot(bulb_));
  }

  light *bulb_ = nullptr;
  mat4 clip_{};
};

TEST_F(ShadeTest, EntriesWithoutSolution) {
  solFree();
  ASSERT_EQ(solInit(1), 1);
  ASSERT_EQ(solIsValid(), 0);
  EXPECT_EQ(solRayHasShotLights(1, 1, 1), 0);
  EXPECT_EQ(solRayBegin(0, 1, 1, 1, 0, 0, 1), 0);
  EXPECT_EQ(solScreenGridBuild(kImage, kImage, &clip_, 0.0f, 1.0f), 0);
  EXPECT_EQ(solScreenGridFree(), 0);
  EXPECT_EQ(solRayEnd(), 0);
}

TEST_F(ShadeTest, MissGivesBackgroundAndWhiteTransmission) {
  const color sky{0.25f, 0.5f, 2.0f};
  solRaySetBackground(&sky);
  ASSERT_EQ(solRayBegin(0, 2, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(solScreenGridBuild(kImage, kImage, &clip_, 0.0f, 10.0f), 1);
  for (int mode : {0, 1}) {
    shadeSetMode(mode);
    color c{-1, -1, -1}, t{-1, -1, -1};
    int key = -1;
    EXPECT_EQ(solRayTracePixel(1.0f, 1.0f, 0.001f, &c, &t, &key), 0) << mode;
    EXPECT_EQ(key, 0) << mode;
    EXPECT_EQ(t.r, 1.0f);
    EXPECT_EQ(t.b, 1.0f);
    if (mode == 0) {
      EXPECT_EQ(c.b, 2.0f);  // radiometric, unfogged
    } else {
      float display[3];
      toneMapApply(solGetToneMap(), &sky, display);
      EXPECT_NEAR(c.r, std::fmin(display[0], 1.0f), 1e-6f);
      EXPECT_LE(c.b, 1.0f);  // clamped
    }
  }
  // A given ray away from everything.
  ray r = downAt(-3, -3);
  color c, t;
  int key = 7;
  EXPECT_EQ(solRayTraceRay(&r, &c, &t, &key), 0);
  EXPECT_EQ(r.hit.surface, nullptr);
  EXPECT_EQ(key, 0);
  solRaySetBackground(nullptr);
  shadeSetMode(0);
  EXPECT_EQ(solRayTraceRay(&r, &c, &t, &key), 0);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(solRayEnd(), 1);
}

TEST_F(ShadeTest, DisplayModeShowsTheFloorsSolutionColour) {
  shootBulb();
  shadeSetMode(1);
  ASSERT_EQ(solRayBegin(0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(solScreenGridBuild(kImage, kImage, &clip_, 0.0f, 10.0f), 1);
  const float world = 2.75f;
  color c, t;
  int key = 0;
  ASSERT_EQ(solRayTracePixel(imageOf(world), imageOf(world), 0.001f, &c, &t, &key), 1);
  EXPECT_EQ(t.g, 0.0f);  // opaque
  // The same point from a given ray, whose hit then tells the mesh's colour.
  ray r = downAt(world, world);
  color c2, t2;
  int key2 = 0;
  ASSERT_EQ(solRayTraceRay(&r, &c2, &t2, &key2), 1);
  EXPECT_NEAR(r.hit.position.x, world, 1e-4f);
  EXPECT_EQ(key, key2);
  color incident;
  ASSERT_EQ(elemPointColor(&r.hit, &incident), 1);
  ASSERT_GT(incident.g, 0.0f);
  color reflected;
  colorMultiplyDivide(&reflected, &incident, &grey_->diffuse, kPi);
  float display[3];
  toneMapApply(solGetToneMap(), &reflected, display);
  for (int i = 0; i < 3; ++i) {
    float expected = std::fmin(std::fmax(display[i], 0.0f), 1.0f);
    EXPECT_NEAR((&c.r)[i], expected, 2e-3f) << i;
    EXPECT_NEAR((&c2.r)[i], expected, 1e-5f) << i;
  }
  EXPECT_EQ(solRayEnd(), 1);
}

TEST_F(ShadeTest, SurfaceKeysTellSurfacesApart) {
  ASSERT_EQ(solRayBegin(0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(solScreenGridBuild(kImage, kImage, &clip_, 0.0f, 10.0f), 1);
  color c, t;
  int tile = 0, floorA = 0, floorB = 0;
  ASSERT_EQ(solRayTracePixel(imageOf(1.0f), imageOf(1.0f), 0.001f, &c, &t, &tile), 1);
  ASSERT_EQ(solRayTracePixel(imageOf(3.0f), imageOf(2.5f), 0.001f, &c, &t, &floorA), 1);
  ASSERT_EQ(solRayTracePixel(imageOf(2.0f), imageOf(3.5f), 0.001f, &c, &t, &floorB), 1);
  EXPECT_NE(tile, 0);
  EXPECT_NE(floorA, 0);
  EXPECT_NE(tile, floorA);
  EXPECT_EQ(floorA, floorB);
  EXPECT_LT(static_cast<unsigned>(tile), 1u << 20);
  EXPECT_EQ(solRayEnd(), 1);
}

TEST_F(ShadeTest, ShadingRunTakesShotLightsOutAndRestoresThem) {
  shootBulb();
  // Without 0x100 the light never takes part.
  EXPECT_EQ(solRayHasShotLights(1, 1, 1), 0);
  solLightSetFlag100(bulb_, 1);
  EXPECT_EQ(solRayHasShotLights(1, 0, 0), 1);
  EXPECT_EQ(solRayHasShotLights(0, 1, 0), 0);  // not a natural light
  EXPECT_EQ(solRayHasShotLights(0, 0, 0), 0);

  std::vector<elementVertex *> vertices = allVertices();
  std::vector<color> before = coloursOf(vertices);
  ASSERT_FALSE(vertices.empty());

  // The mesh's view of the floor point before the run, for comparison
  // with the direct light during it.
  ASSERT_EQ(solRayBegin(0, 0, 0, 0, 0, 0, 0), 1);
  ray r = downAt(2.75f, 2.75f);
  color meshLit, t;
  int key;
  ASSERT_EQ(solRayTraceRay(&r, &meshLit, &t, &key), 1);
  ASSERT_EQ(solRayEnd(), 1);
  for (size_t i = 0; i < vertices.size(); ++i)
    EXPECT_TRUE(colorEqual(&vertices[i]->colour, &before[i])) << "run without lights, " << i;

  ASSERT_EQ(solRayBegin(0, 1, 1, 0, 0, 0, 1), 1);
  float during = 0.0f, largest = 0.0f;
  for (size_t i = 0; i < vertices.size(); ++i) {
    during = std::fmax(during, std::fabs(vertices[i]->colour.g));
    largest = std::fmax(largest, before[i].g);
  }
  EXPECT_LT(during, 1e-4f * largest) << "the bulb's light is out of the mesh";
  // Its light comes back per point, exactly: an isotropic 100 lm bulb 2
  // above the floor lights the point with (100 / 4 pi) cos / d^2, which the
  // thin grey floor reflects by 0.5 / pi. The coarse mesh only comes near it.
  r = downAt(2.75f, 2.75f);
  color direct;
  ASSERT_EQ(solRayTraceRay(&r, &direct, &t, &key), 1);
  const float d = std::sqrt(0.75f * 0.75f * 2 + 4);
  const float exact = 0.5f / kPi * (100.0f / (4 * kPi)) * (2 / d) / (d * d);
  EXPECT_NEAR(direct.g, exact, 0.01f * exact);
  EXPECT_NEAR(meshLit.g, exact, 0.2f * exact);
  ASSERT_EQ(solRayEnd(), 1);

  for (size_t i = 0; i < vertices.size(); ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR((&vertices[i]->colour.r)[k], (&before[i].r)[k], 1e-4f * largest + 1e-6f)
          << "vertex " << i;
}

TEST_F(ShadeTest, NeverShotLightLightsDirectlyAndStaysOutOfTheMesh) {
  solLightSetFlag100(bulb_, 1);
  EXPECT_EQ(solRayHasShotLights(1, 0, 0), 0);
  std::vector<elementVertex *> vertices = allVertices();
  ASSERT_EQ(solRayBegin(0, 0, 1, 0, 0, 0, 1), 1);
  for (const elementVertex *v : vertices) EXPECT_EQ(v->colour.g, 0.0f);
  ray r = downAt(2.75f, 2.75f);
  color c, t;
  int key;
  ASSERT_EQ(solRayTraceRay(&r, &c, &t, &key), 1);
  EXPECT_GT(c.g, 0.0f);
  ASSERT_EQ(solRayEnd(), 1);
  for (const elementVertex *v : vertices) EXPECT_EQ(v->colour.g, 0.0f);  // nothing shot at the end
  EXPECT_FALSE(solLightIsShot(bulb_));
}

TEST_F(ShadeTest, SurfacePointSidesAndMiss) {
  shootBulb();
  shadeBegin(0, 0, 0, 0, 0, 0);
  ray r = downAt(2.75f, 2.75f);
  color c, t;
  ASSERT_EQ(shadeTraceRay(&r, 0, &c, &t), 1);
  color incident, transmission;
  EXPECT_EQ(shadeSurfacePoint(&r, &incident, &transmission), 1);
  EXPECT_GT(incident.g, 0.0f);
  EXPECT_EQ(transmission.g, 0.0f);

  // The floor from below: back-facing.
  ray up{};
  vec3 origin{2.75f, 2.75f, -5}, dir{0, 0, 1};
  rayInit(&up, &origin, &dir, 1, nullptr);
  ASSERT_EQ(shadeTraceRay(&up, 0, &c, &t), 1);
  EXPECT_EQ(shadeSurfacePoint(&up, &incident, &transmission), 0);
  EXPECT_EQ(incident.g, 0.0f);
  EXPECT_EQ(transmission.g, 0.0f);

  ray away = downAt(-3, -3);
  shadeTraceRay(&away, 0, &c, &t);
  EXPECT_EQ(shadeSurfacePoint(&away, &incident, &transmission), 0);
  EXPECT_EQ(incident.g, 0.0f);
  EXPECT_EQ(transmission.g, 1.0f);
  shadeEnd();
}

TEST_F(ShadeTest, DisplayAmbientStrengthZeroTurnsTheAmbientOff) {
  shootBulb();
  ray r = downAt(2.75f, 2.75f);
  color c[3], t;
  struct Case {
    float strength;
    int on;
  } cases[] = {{0.0f, 0}, {0.0f, 1}, {50.0f, 1}};
  for (int i = 0; i < 3; ++i) {
    solSetDisplayAmbient(cases[i].strength, cases[i].on);
    shadeBegin(0, 0, 0, 0, 0, 0);
    r = downAt(2.75f, 2.75f);
    shadeTraceRay(&r, 0, &c[i], &t);
    shadeEnd();
  }
  EXPECT_EQ(c[1].g, c[0].g);
  EXPECT_GT(c[2].g, c[0].g);  // the bulb's energy is not all shot yet
}

TEST_F(ShadeTest, LinearFog) {
  shootBulb();
  fogSetFunction(1);
  color white{1, 1, 1};
  fogSetColor(&white);
  ray r = downAt(2.75f, 2.75f);
  color plain, t;
  shadeBegin(0, 0, 0, 0, 0, 0);
  shadeFrameBegin(kImage, kImage, &clip_, 0.0f, 0.0f);  // far = near: never fogs
  shadeSetMode(1);
  shadeTraceRay(&r, 0, &plain, &t);
  fogSetFunction(0);
  shadeSetupAmbient();
  color unfogged;
  r = downAt(2.75f, 2.75f);
  shadeTraceRay(&r, 0, &unfogged, &t);
  EXPECT_EQ(plain.g, unfogged.g);
  fogSetFunction(1);
  shadeSetupAmbient();
  shadeFrameBegin(kImage, kImage, &clip_, 0.0f, 10.0f);
  color fogged;
  r = downAt(2.75f, 2.75f);
  shadeTraceRay(&r, 0, &fogged, &t);
  // Half way to the far plane (the ray starts 5 above the floor).
  EXPECT_NEAR(fogged.g, unfogged.g + (1.0f - unfogged.g) * 0.5f, 1e-3f);
  // At distance 0 nothing changes.
  color c = unfogged;
  shadeFogDisplay(&c, 0.0f);
  EXPECT_EQ(c.g, unfogged.g);
  shadeFrameEnd();
  shadeEnd();
}

// The fog colour is a display colour; the fog's light is what the tone map
// turns it back into. A colour at the brightest grey the tone map shows, or
// beyond, stands for no finite light: it is held one 8-bit step below that
// grey and told, once. Tone map at b = 50, c = 100 (interior):
// k = 5.5 x 10^(0.035 b - 5), o = 0.02 c, s = (o + 1) k, w = pi k; the
// brightest grey is s / w, and a display grey g stands for g o / (s - g w).
TEST_F(ShadeTest, AFogColourTooBrightToTurnBackIsHeldAndTold) {
  solSetDisplayBrightness(50.0f);
  solSetDisplayContrast(100.0f);
  shootBulb();
  QvRecordingHandler recorder;
  QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(recorder);
  const double k = 5.5 * std::pow(10.0, 0.035 * 50 - 5), o = 2.0, s = 3 * k, w = std::numbers::pi * k;
  const double brightest = s / w - 1.0 / 255;
  struct Case {
    const char *name;
    color fog;
    bool told;
  };
  // A colour is told once, until another is: the last case makes the
  // first told again when the test runs twice in one process.
  const Case cases[] = {
      {"a grey the tone map shows", {0.5f, 0.5f, 0.5f}, false},
      {"nearly white", {0.99f, 0.99f, 0.99f}, true},
      {"nearly white again", {0.99f, 0.99f, 0.99f}, false},
      {"a bright colour", {1.0f, 0.98f, 0.96f}, true},
  };
  fogSetFunction(1);
  for (const Case &c : cases) {
    recorder.told.str("");
    fogSetColor(&c.fog);
    shadeBegin(0, 0, 0, 0, 0, 0);
    shadeFrameBegin(kImage, kImage, &clip_, 0.0f, 10.0f);
    shadeSetMode(0);
    color fogged, unfogged, t;
    ray r = downAt(2.75f, 2.75f);
    shadeTraceRay(&r, 0, &fogged, &t);
    fogSetFunction(0);
    shadeSetupAmbient();
    r = downAt(2.75f, 2.75f);
    shadeTraceRay(&r, 0, &unfogged, &t);
    fogSetFunction(1);
    shadeFrameEnd();
    shadeEnd();
    // Half way to the far plane: the fog's light is 2 fogged - unfogged.
    const double light = 2.0 * fogged.g - unfogged.g;
    // The display colour the light stands for: the fog's, or held with its hue.
    const double luminance = 0.263 * c.fog.r + 0.655 * c.fog.g + 0.082 * c.fog.b;
    const double held = luminance > brightest ? brightest / luminance : 1.0;
    const double expected = c.fog.g * held * o / (s - luminance * held * w);
    EXPECT_TRUE(std::isfinite(light)) << c.name;
    EXPECT_NEAR(light, expected, 2e-3 * expected) << c.name;
    const std::string told = recorder.told.str();
    EXPECT_EQ(told.find("fog colour") != std::string::npos, c.told) << c.name << ": " << told;
  }
  QvFeedbackHandler::SetDefault(previous);
}

TEST_F(ShadeTest, ScreenGrid) {
  // Back faces: the floor seen from below under a flipped view.
  mat4 below = clip_;
  below.m[10] = 0.1f;   // z -> -z: rays go up
  below.m[0] = -0.25f;  // x mirrored, so the picture keeps its handedness
  below.m[12] = 0.5f;
  struct Case {
    const char *name;
    const mat4 *clip;
    int cull;
    int hits;
  } cases[] = {
      {"front, culled", &clip_, 1, 1},
      {"front, not culled", &clip_, 0, 1},
      {"back, culled", &below, 1, 0},
      {"back, not culled", &below, 0, 1},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(solRayBegin(c.cull, 0, 0, 0, 0, 0, 0), 1) << c.name;
    ASSERT_EQ(solScreenGridBuild(kImage, kImage, c.clip, 0.0f, 10.0f), 1) << c.name;
    color colour, t;
    int key;
    EXPECT_EQ(solRayTracePixel(8.0f, 8.0f, 0.001f, &colour, &t, &key), c.hits) << c.name;
    EXPECT_EQ(solScreenGridFree(), 1);
    EXPECT_EQ(solRayEnd(), 1);
  }
  // Points outside the image are clamped onto its edge.
  screenGridBuild(&clip_, kImage, kImage, 0);
  EXPECT_GE(screenGridSize(), 1);
  EXPECT_EQ(screenGridBoxCount(), 2);
  ray inside{}, outside{};
  EXPECT_EQ(screenGridFirstHit(3.5f, 8.0f, 0, &inside), 1);
  EXPECT_EQ(screenGridFirstHit(3.5f, 8.0f, 0, &outside), 1);
  EXPECT_EQ(screenGridFirstHit(-100.0f, 8.0f, 0, &outside), 0);  // edge -0.5: off the floor
  screenGridFree();
  screenGridFree();  // twice is safe
  EXPECT_EQ(screenGridFirstHit(8.0f, 8.0f, 0, &outside), 0);
}

}  // namespace

namespace {

// A mirror-like floor under a ceiling that faces it.
class MirrorTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    solSetDisplayAmbient(0.0f, 0);
    fogSetFunction(0);
    shadeSetBackground(nullptr);
    mirror_ = modelAddAttr(&model_, "mirror");
    color white{0.9f, 0.9f, 0.9f};
    attrSetMaterial(mirror_, &white, 1.0f, 0.0f, 1.5f, 1.0f, 1.0f);
    addPolygon(square({2, 2, 0}, {0, 0, 1}, 2), nullptr, mirror_);   // floor
    addPolygon(square({2, 2, 3}, {0, 0, -1}, 2), nullptr, grey_);    // ceiling
    ASSERT_EQ(build(), 1);
  }
  void TearDown() override {
    shadeSetMode(0);
    SolutionTest::TearDown();
  }

  // The key a ray from (x, y, z) along (0, 0, dz) leaves.
  int keyOf(float z, float dz, int *result = nullptr) {
    ray r{};
    vec3 origin{1.5f, 2.5f, z}, dir{0, 0, dz};
    rayInit(&r, &origin, &dir, 1, nullptr);
    color c, t;
    int key = 0;
    int hit = solRayTraceRay(&r, &c, &t, &key);
    if (result) *result = hit;
    return key;
  }

  attr *mirror_ = nullptr;
};

TEST_F(MirrorTest, KeyOfAMirrorPixelAddsTheSurfaceSeenInIt) {
  // Depth 0: each surface's own key.
  ASSERT_EQ(solRayBegin(0, 0, 0, 0, 0, 0, 0), 1);
  int floorKey = keyOf(2.5f, -1), ceilingKey = keyOf(0.5f, 1);
  ASSERT_EQ(solRayEnd(), 1);
  ASSERT_NE(floorKey, 0);
  ASSERT_NE(ceilingKey, 0);
  ASSERT_NE(floorKey, ceilingKey);
  ASSERT_EQ(solRayBegin(0, 1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(keyOf(2.5f, -1), floorKey + ceilingKey);
  ASSERT_EQ(solRayEnd(), 1);
}

TEST_F(MirrorTest, GlowingSurfaceReflectsNothingInDisplayMode) {
  shadeSetMode(1);
  ASSERT_EQ(solRayBegin(0, 1, 0, 0, 0, 0, 0), 1);
  int ceilingKey = keyOf(0.5f, 1);
  int mirrorKey = keyOf(2.5f, -1);
  ASSERT_NE(mirrorKey, ceilingKey);
  // In display mode a reflective floor still adds the key of the ceiling
  // (bounce depth 0 is below 4) ...
  color glow{1, 1, 1};
  attrSetGlow(mirror_, &glow, 100.0f);
  // ... but a glowing one traces no secondary ray at all.
  int glowing = keyOf(2.5f, -1);
  EXPECT_EQ(glowing, mirrorKey - ceilingKey);
  // From below, the floor shows its tone-mapped glow (clamped).
  ray r{};
  vec3 origin{1.5f, 2.5f, -1}, up{0, 0, 1};
  rayInit(&r, &origin, &up, 1, nullptr);
  color c, t;
  int key;
  ASSERT_EQ(solRayTraceRay(&r, &c, &t, &key), 1);
  EXPECT_EQ(key, glowing);
  EXPECT_GT(c.g, 0.0f);
  EXPECT_LE(c.g, 1.0f);
  ASSERT_EQ(solRayEnd(), 1);
}

}  // namespace

namespace {

using GridTest = SolutionTest;

TEST_F(GridTest, EmptySolutionGivesOneEmptyCell) {
  mat4 clip = lookDown();
  screenGridBuild(&clip, kImage, kImage, 0);
  EXPECT_EQ(screenGridSize(), 1);
  EXPECT_EQ(screenGridBoxCount(), 0);
  ray r{};
  EXPECT_EQ(screenGridFirstHit(8.0f, 8.0f, 0, &r), 0);
  EXPECT_EQ(r.hit.surface, nullptr);
  screenGridFree();
}

TEST_F(GridTest, DeepElementIsSplitIntoAHundredPiecesThatFindTheSameHits) {
  // A ramp rising from z = 0 to z = 4 over the view: deep in image space.
  addPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 4}, {0, 4, 4}});
  ASSERT_EQ(build(), 1);
  ASSERT_EQ(solRayBegin(0, 0, 0, 0, 0, 0, 0), 1);
  mat4 clip = lookDown();
  screenGridBuild(&clip, kImage, kImage, 0);
  EXPECT_EQ(screenGridBoxCount(), 100);
  for (float x : {4.0f, 6.5f, 9.0f, 11.0f}) {
    ray fromGrid{};
    ASSERT_EQ(screenGridFirstHit(x, x, 0, &fromGrid), 1) << x;
    ray direct{};
    vec3 origin{fromGrid.hit.position.x, fromGrid.hit.position.y, 10}, down{0, 0, -1};
    rayInit(&direct, &origin, &down, 1, nullptr);
    ASSERT_EQ(occlTreeFirstHit(&direct), 1) << x;
    EXPECT_NEAR(direct.hit.position.z, fromGrid.hit.position.z, 1e-3f) << x;
    EXPECT_NEAR(direct.hit.s, fromGrid.hit.s, 1e-3f) << x;
    EXPECT_NEAR(direct.hit.t, fromGrid.hit.t, 1e-3f) << x;
  }
  screenGridFree();
  EXPECT_EQ(solRayEnd(), 1);
}

TEST_F(GridTest, AbortBeforeTheFirstLightTakesNothingOut) {
  addPolygon(square({2, 2, 0}, {0, 0, 1}, 2));
  ASSERT_EQ(build(), 1);
  light *bulb = addBulb({2, 2, 2});
  solLightSetFlag100(bulb, 1);
  ASSERT_EQ(solIterate(), 1);
  std::vector<elementVertex *> vertices = allVertices();
  std::vector<color> before = coloursOf(vertices);
  solSetAbortCallback([](int) { return 1; });
  ASSERT_EQ(solRayBegin(0, 0, 1, 0, 0, 0, 1), 1);
  for (size_t i = 0; i < vertices.size(); ++i)
    EXPECT_TRUE(colorEqual(&vertices[i]->colour, &before[i])) << i;
  ASSERT_EQ(solRayEnd(), 1);
  solSetAbortCallback(nullptr);
  for (size_t i = 0; i < vertices.size(); ++i)
    EXPECT_TRUE(colorEqual(&vertices[i]->colour, &before[i])) << i;
}

}  // namespace
