// ShootingPatch: a patch's unshot energy shot as a light. Its slots, the
// receivers it cannot reach, the form factors it lights with, splitting of
// its emitter hierarchy, shadows under the visibility modes, and patch
// steps with their aborts.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emitter_fixtures.h"
#include "geomvec.h"
#include "measures.h"
#include "occltree.h"
#include "procparams.h"
#include "shoot_fixtures.h"
#include "shootstate.h"
#include "spatch.h"
#include "surflistedit.h"
#include "texelgrid.h"
#include "texorientstore.h"
#include "texture_fixtures.h"
#include "texturetable.h"
#include "told.h"
#include "vecops.h"
#include "workpool.h"

using qvgeom::add;
using qvgeom::cross;
using qvgeom::dot;
using qvgeom::length;
using qvgeom::scale;
using qvgeom::sub;

namespace {

// Aborts at the first poll while the n-th receiver of the shooting is current.
int stopAtReceiver = 0;
std::vector<solSurface *> receiversSeen;

int abortAtAnyReceiver(int) {
  solSurface *s = shootCurrentReceiver()->surface;
  if (receiversSeen.empty() || receiversSeen.back() != s) receiversSeen.push_back(s);
  if (stopAtReceiver && static_cast<int>(receiversSeen.size()) == stopAtReceiver) {
    stopAtReceiver = 0;
    return 1;
  }
  return 0;
}

}  // namespace

class ShootingPatchTest : public ShootTest {
 protected:
  void SetUp() override {
    ShootTest::SetUp();
    solSetVisibilityMode(0);
    spatchSetThreshold(10.0f);
    spatchSetSeparation(1.5f);
    spatchSetMinElementSize(0.01f);
    // No receiver refinement unless a test asks; the emitter offset is 0.01.
    receiverSetMaxElementSize(100.0f);
    receiverSetMinElementSize(100.0f);
    receiverSetContrastThreshold(0.6f);
    receiverSetBoundedSubdivision(0);
    receiverSetCumulativeSubdivision(0);
  }
  void TearDown() override {
    shootSetReceiver(nullptr);
    workPoolSetThreadCount(0);
    ShootTest::TearDown();
  }

  // A listed surface of n x n square patches on the plane z, facing down.
  solSurface *ceiling(float x0, float y0, float z, float side, int n = 1) {
    return shootfix::ceiling(x0, y0, z, side, n, grey);
  }

  static void setUnshot(solPatch *p, float value) {
    p->root->unshot = meshfix::grey(value);
    p->unshot = colorMagnitude(&p->root->unshot);
    surfListMarkEnergyDirty();
  }

  // The floor of a closed 2 m box, its five other sides meshed into
  // elements of 0.25 m and still unlit, the floor lit unevenly and ready to
  // shoot; what it gives up.
  float closedBox();

  // Steps shoot patches only; a pending light keeps the loop going.
  void patchesOnly() {
    addPointLight(1.0f, {100, 100, 100});
    radSetSourcesDone(1);
  }

  // The irradiance at a point of a ceiling from a unit square of radiosity
  // b on the floor below, by the closed form for parallel rectangles: the
  // receiver point sits the emitter offset (0.01) farther up, the emitter the
  // distance tolerance lower.
  static float fromUnitFloor(float b, const vec3 &p, float x0 = 0, float y0 = 0) {
    const double c = p.z + 0.01 + geomGetDistanceTol();
    return float(b * emitfix::rectFormFactor(x0 - p.x, x0 + 1 - p.x, y0 - p.y, y0 + 1 - p.y, c));
  }
};

TEST_F(ShootingPatchTest, SettingsKeepTheirRange) {
  spatchSetSeparation(-1.0f);
  EXPECT_EQ(spatchGetSeparation(), 0.0f);
  spatchSetSeparation(5.0f);
  EXPECT_EQ(spatchGetSeparation(), 5.0f);
  spatchSetThreshold(0.25f);
  EXPECT_EQ(spatchGetThreshold(), 0.25f);
}

TEST_F(ShootingPatchTest, SlotsDescribeThePatch) {
  solSurface *floor = grid(0, 0, 0, 2.0f, 1, 1);
  prepare();
  solPatch *patch = floor->patches;
  setUnshot(patch, 8.0f);
  light *l = spatchNew(floor, patch);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(lightTypeName(l), "ShootingPatch");
  EXPECT_EQ(lightIsSaved(l), 0);
  EXPECT_EQ(lightIsNatural(l), 0);
  EXPECT_EQ(lightIsOn(l), 1);
  EXPECT_EQ(l->flags & LIGHT_SAVED, 0);
  color c;
  lightGetColor(l, &c);
  EXPECT_TRUE(meshfix::sameColor(c, meshfix::grey(8.0f)));
  lightGetExitance(l, &c);
  EXPECT_TRUE(meshfix::sameColor(c, meshfix::grey(8.0f / (4.0f * 3.14159265f))));
  vec3 p, d;
  lightGetPosition(l, &p);
  EXPECT_TRUE(meshfix::sameVec(p, {1, 1, 0}));
  const vec3 from{1, 1, 5};
  lightDirectionFrom(l, &from, &d);
  EXPECT_TRUE(meshfix::sameVec(d, {0, 0, -1}));
  vec3 outline[LIGHT_MAX_OUTLINE];
  ASSERT_EQ(lightGetOutline(l, outline), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(meshfix::sameVec(outline[i], patch->root->corners[i]->position));
  const box3 below{{0, 0, -3}, {1, 1, -1}}, above{{0, 0, 1}, {1, 1, 3}};
  EXPECT_EQ(lightCullsBox(l, &below), 1);
  EXPECT_EQ(lightCullsBox(l, &above), 0);
  box3 grown;
  lightGrowBox(l, &above, &grown);
  EXPECT_LT(grown.min.z, 0.0f);
  EXPECT_FLOAT_EQ(grown.max.z, 3.0f);
  EXPECT_EQ(l->kind->boundForBox(l->record, &above, &c), 0);  // not prepared
  EXPECT_EQ(l->kind->irradianceAt, nullptr);
  // The copy stands for the same patch.
  light *copy = lightCopy(l);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<spatchSource *>(copy->record)->patch, patch);
  lightFree(copy);
  lightFree(l);
  EXPECT_EQ(spatchNew(nullptr, patch), nullptr);
  EXPECT_EQ(spatchNew(floor, nullptr), nullptr);
}

TEST_F(ShootingPatchTest, ReceiversItCannotReach) {
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  struct Case {
    const char *name;
    solSurface *receiver;
    int cannotReach;
  };
  vec3 left{-1, 0, 0};
  solSurface *wall = surfCreate(&left, 2.0f, grey, nullptr);  // x = 2 facing -x
  {
    vec3 p[4] = {{2, 0, -1}, {2, 0, 1}, {2, 1, 1}, {2, 1, -1}};
    patchCreate(wall, vertexNew(&p[0], nullptr, nullptr), vertexNew(&p[1], nullptr, nullptr),
                vertexNew(&p[2], nullptr, nullptr), vertexNew(&p[3], nullptr, nullptr), 1.0f);
    surfListAdd(wall);
  }
  const Case cases[] = {
      {"ceiling facing it", ceiling(0, 0, 1, 1), 0},
      {"wall beside it", wall, 0},
      {"same plane, same way", grid(2, 0, 0, 1.0f, 1, 1), 1},
      {"same plane, back to back", ceiling(2, 2, 0, 1), 1},
      {"wholly behind it", grid(0, 0, -2, 1.0f, 1, 1), 1},
      {"facing away above it", grid(0, 0, 1, 1.0f, 1, 1), 1},
  };
  prepare();
  light *l = spatchNew(floor, floor->patches);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lightCannotReach(l, c.receiver), c.cannotReach);
  }
  lightFree(l);
}

TEST_F(ShootingPatchTest, PatchStepLightsFacingSurfaceByItsFormFactor) {
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  solSurface *top = ceiling(-0.5f, 0, 1, 1.0f, 2);  // half over the floor, half beside it
  prepare();
  setUnshot(floor->patches, 2.0f);  // radiosity 2 over area 1
  light *lamp = addPointLight(1.0f, {100, 100, 100});
  radSetSourcesDone(1);
  shooterInfo info{};
  ASSERT_EQ(radNextShooter(&info), 1);
  EXPECT_EQ(info.shooter, nullptr);
  EXPECT_EQ(info.surface, floor);
  EXPECT_EQ(info.patch, floor->patches);
  ASSERT_EQ(radShootShooter(&info), 1);
  EXPECT_EQ(radGetIterationCount(), 1);
  EXPECT_EQ(pendingListHas(lamp), 1);  // lights are skipped, not shot
  EXPECT_EQ(floor->patches->unshot, 0.0f);
  EXPECT_EQ(shootfix::brightest(floor), 0.0f);
  for (elementVertex *v : shootfix::verticesOf(top)) {
    float want = fromUnitFloor(2.0f, v->position);
    EXPECT_NEAR(v->colour.g, want, 1e-3f * want + 1e-6f) << v->position.x << ", " << v->position.y;
  }
  EXPECT_GT(shootfix::brightest(top), 0.1f);
  color net, gross;
  surfUnshotSums(top, &net, &gross);
  EXPECT_GT(net.g, 0.0f);
  // Nothing left to shoot: the ceiling's unshot energy is next.
  ASSERT_EQ(radNextShooter(&info), 1);
  EXPECT_EQ(info.surface, top);
}

TEST_F(ShootingPatchTest, DiscFormFactorForFarReceivers) {
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  solSurface *top = ceiling(0, 0, 1, 1.0f);
  prepare();
  setUnshot(floor->patches, 1.0f);
  struct Case {
    const char *name;
    float separation;
    bool disc;
  };
  const Case cases[] = {{"separation 0: every receiver is far", 0.0f, true},
                        {"near receiver", 1.5f, false}};
  std::vector<float> values;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    spatchSetSeparation(c.separation);
    light *l = spatchNew(floor, floor->patches);
    ASSERT_EQ(lightPrepare(l), 1);
    shootSetReceiver(top);
    l->kind->receiverSetup(l->record, top, 0);
    shooterPair pair;
    shooterPairSet(&pair, l, top);
    const emitterPatch *root = &static_cast<spatchSource *>(l->record)->root->patch;
    for (elementVertex *v : shootfix::verticesOf(top)) {
      color got;
      ASSERT_EQ(l->kind->irradianceAtVertex(l->record, &pair, v, 0, &got), 1);
      float ff = c.disc ? emitterPatchFormFactor(root, &v->position, &top->normal)
                        : emitterPatchFormFactorExact(root, &v->position, &top->normal);
      EXPECT_NEAR(got.g, ff, 1e-6f);
      values.push_back(got.g);
    }
    lightFinish(l);
    lightFree(l);
  }
  // The two differ at this distance.
  EXPECT_GT(std::fabs(values[0] - values[4]), 0.01f);
}

TEST_F(ShootingPatchTest, VertexJustBehindTheShootingSurface) {
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  vec3 left{-1, 0, 0};
  solSurface *wall = surfCreate(&left, 1.5f, grey, nullptr);  // x = 1.5 facing -x
  vec3 p[4] = {{1.5f, 0, -1}, {1.5f, 0, 1}, {1.5f, 1, 1}, {1.5f, 1, -1}};
  patchCreate(wall, vertexNew(&p[0], nullptr, nullptr), vertexNew(&p[1], nullptr, nullptr),
              vertexNew(&p[2], nullptr, nullptr), vertexNew(&p[3], nullptr, nullptr), 1.0f);
  surfListAdd(wall);
  prepare();
  setUnshot(floor->patches, 1.0f);
  light *l = spatchNew(floor, floor->patches);
  ASSERT_EQ(lightPrepare(l), 1);
  shootSetReceiver(wall);
  l->kind->receiverSetup(l->record, wall, 0);
  shooterPair pair;
  shooterPairSet(&pair, l, wall);
  const float tol = geomGetDistanceTol();
  struct Case {
    float z;
    int lit;
  };
  const Case cases[] = {{0.2f, 1}, {-0.4f * tol, 1}, {-3.0f * tol, 0}, {-0.5f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z);
    elementVertex v{};
    v.position = {1.5f, 0.5f, c.z};
    color got{9, 9, 9};
    EXPECT_EQ(l->kind->irradianceAtVertex(l->record, &pair, &v, 0, &got), c.lit);
    EXPECT_EQ(got.g > 0.0f, c.lit == 1);
  }
  lightFinish(l);
  lightFree(l);
}

TEST_F(ShootingPatchTest, HierarchySplitsOnlyWhereTheRadiosityVaries) {
  // A floor patch split once; a near ceiling and a threshold that any
  // contribution exceeds.
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  solSurface *top = ceiling(0, 0, 0.5f, 1.0f);
  prepare();
  receiverSetMaxElementSize(0.6f);
  {
    light *splitter = newPointLight(1.0f, {0.5f, 0.5f, 5});
    lightSetFlags(splitter, LIGHT_NO_DIRECT | LIGHT_NO_UNSHOT);
    ASSERT_EQ(radShoot(splitter), 1);
    lightFree(splitter);
  }
  receiverSetMaxElementSize(100.0f);
  solElement *root = floor->patches->root;
  ASSERT_EQ(root->kind, ELEMENT_INNER);
  struct Case {
    const char *name;
    float children[4];  // unshot of the floor's four elements
    bool splits;
    float total;        // radiosity over the floor
    float threshold;    // 0: any contribution exceeds it
    float x, y;         // the receiver point on the ceiling's plane
    float tolerance;    // relative
  };
  const Case cases[] = {
      {"uniform: used whole whatever its form factor", {0.25f, 0.25f, 0.25f, 0.25f}, false, 1.0f,
       0.0f, 0.25f, 0.25f, 1e-3f},
      {"varied: split into its elements", {1.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, 0.0f, 0.25f, 0.25f,
       1e-3f},
      // Used whole, the sub-patch still lights the point with each element's
      // radiosity as the point sees it, not with their mean.
      {"varied, used whole", {1.0f, 0.0f, 0.0f, 0.0f}, false, 1.0f, FLT_MAX, 0.25f, 0.25f, 1e-3f},
      // From afar each element is weighed by its disc form factor: within
      // 2% here, where their mean would be 69% too bright.
      {"varied, used whole, seen from afar", {1.0f, 0.0f, 0.0f, 0.0f}, false, 1.0f, FLT_MAX, 2.5f,
       0.25f, 2e-2f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    spatchSetThreshold(c.threshold);
    color sum{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      root->children[k]->unshot = meshfix::grey(c.children[k]);
      colorAdd(&sum, &sum, &root->children[k]->unshot);
    }
    root->unshot = sum;
    light *l = spatchNew(floor, floor->patches);
    ASSERT_EQ(lightPrepare(l), 1);
    auto *source = static_cast<spatchSource *>(l->record);
    const bool varied = c.children[0] != c.children[1];
    EXPECT_NEAR(source->root->range, varied ? 4.0f : 0.0f, 1e-5f);
    shootSetReceiver(top);
    l->kind->receiverSetup(l->record, top, 0);
    shooterPair pair;
    shooterPairSet(&pair, l, top);
    elementVertex v{};
    v.position = {c.x, c.y, 0.5f};
    color got;
    // Without shadow rays every sub-patch is fully visible at once.
    ASSERT_EQ(l->kind->irradianceAtVertex(l->record, &pair, &v, 1, &got), 1);
    EXPECT_EQ(source->root->children[0] != nullptr, c.splits);
    // Either way the light is the floor's radiosity over what the point sees of it.
    float want = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const float x0 = (k == 1 || k == 2) ? 0.5f : 0.0f, y0 = k >= 2 ? 0.5f : 0.0f;
      const double cz = 0.5 + 0.01 + geomGetDistanceTol();
      want += c.children[k] * 4.0f *
              float(emitfix::rectFormFactor(x0 - c.x, x0 + 0.5 - c.x, y0 - c.y, y0 + 0.5 - c.y, cz));
    }
    EXPECT_NEAR(got.g, want, c.tolerance * want);
    lightFinish(l);
    lightFree(l);
  }
}

namespace {

int deepestSubPatch(const spatchEmitter *e) {
  int deepest = 0;
  for (const spatchEmitter *child : e->children)
    if (child) deepest = std::max(deepest, 1 + deepestSubPatch(child));
  return deepest;
}

// QV_SPATCH_LIMITS=0 for the shots prepared while it lives.
class LimitsOff {
 public:
  LimitsOff() { setenv("QV_SPATCH_LIMITS", "0", 1); }
  ~LimitsOff() { unsetenv("QV_SPATCH_LIMITS"); }
};

// What one receiver point got from a shooting patch.
struct PointLit {
  color light;
  int deepest;          // levels of sub-patches below the patch
  uint32_t subPatches;  // slots the hierarchy took
};

}  // namespace

// The floor patch shot at one point of the surface above it.
static PointLit lightPoint(solSurface *floor, solSurface *top, const vec3 &at) {
  PointLit got{};
  light *l = spatchNew(floor, floor->patches);
  EXPECT_EQ(lightPrepare(l), 1);
  shootSetReceiver(top);
  l->kind->receiverSetup(l->record, top, 0);
  shooterPair pair;
  shooterPairSet(&pair, l, top);
  elementVertex v{};
  v.position = at;
  EXPECT_EQ(l->kind->irradianceAtVertex(l->record, &pair, &v, 0, &got.light), 1);
  const spatchSource *s = static_cast<spatchSource *>(l->record);
  got.deepest = deepestSubPatch(s->root);
  got.subPatches = s->subPatches.slotsHeld;
  lightFinish(l);
  lightFree(l);
  return got;
}

// A patch split once by refinement, its first quarter alone lit.
static void litFirstQuarter(solSurface *floor, float side, float power) {
  receiverSetMaxElementSize(0.6f * side);
  light *splitter = newPointLight(1.0f, {0.5f * side, 0.5f * side, 5});
  lightSetFlags(splitter, LIGHT_NO_DIRECT | LIGHT_NO_UNSHOT);
  ASSERT_EQ(radShoot(splitter), 1);
  lightFree(splitter);
  receiverSetMaxElementSize(100.0f);
  solElement *root = floor->patches->root;
  ASSERT_EQ(root->kind, ELEMENT_INNER);
  for (int k = 0; k < 4; ++k) root->children[k]->unshot = meshfix::grey(k == 0 ? power : 0.0f);
  root->unshot = meshfix::grey(power);
}

// Splits the leaf holding (x, y) down `levels` times; each leaf made
// emits b or 1.5 b a unit area, alternately, and inner nodes hold their
// leaves' sum.
static void refineToward(solElement *e, float x, float y, int levels, float b, int *count) {
  if (levels > 0) {
    meshfix::splitLeaf(e);
    for (solElement *child : e->children) {
      const vec3 &lo = child->corners[0]->position, &hi = child->corners[2]->position;
      const bool holds = x >= lo.x && x < hi.x && y >= lo.y && y < hi.y;
      refineToward(child, x, y, holds ? levels - 1 : 0, b, count);
    }
    e->unshot = meshfix::grey(0.0f);
    for (solElement *child : e->children) colorAdd(&e->unshot, &e->unshot, &child->unshot);
    return;
  }
  const vec3 &lo = e->corners[0]->position, &hi = e->corners[2]->position;
  const float area = (hi.x - lo.x) * (hi.y - lo.y);
  e->unshot = meshfix::grey(area * b * ((*count)++ % 2 ? 1.5f : 1.0f));
}

// What the leaves below the element give a point `height` above the
// floor, each by the closed form for a rectangle.
static double leavesSeen(const solElement *e, const vec3 &at, double height) {
  if (e->kind == ELEMENT_INNER) {
    double sum = 0.0;
    for (const solElement *child : e->children) sum += leavesSeen(child, at, height);
    return sum;
  }
  const vec3 &lo = e->corners[0]->position, &hi = e->corners[2]->position;
  const double area = double(hi.x - lo.x) * (hi.y - lo.y);
  return e->unshot.g / area *
         emitfix::rectFormFactor(lo.x - at.x, hi.x - at.x, lo.y - at.y, hi.y - at.y, height);
}

// The smallest size, not a count of levels, ends the splits of a large
// patch: 51.2 m halved seven times is 0.4 m, twice the smallest size, so
// the sub-patches a point above an unevenly lit part sees are split to the
// eighth level, with the limits as without them.
TEST_F(ShootingPatchTest, LargePatchSplitsAsDeepAsItsSmallestSizeAllows) {
  solSurface *floor = grid(0, 0, 0, 51.2f, 1, 1);
  solSurface *top = ceiling(10, 10, 0.5f, 1.0f);
  prepare();
  const vec3 at{10.3f, 10.3f, 0.5f};
  int leaves = 0;
  refineToward(floor->patches->root, at.x, at.y, 10, 100.0f, &leaves);
  spatchSetMinElementSize(0.2f);
  spatchSetThreshold(1.0f);
  const PointLit limited = lightPoint(floor, top, at);
  PointLit free;
  {
    LimitsOff off;
    free = lightPoint(floor, top, at);
  }
  EXPECT_EQ(limited.deepest, 8);
  EXPECT_EQ(free.deepest, 8);
  EXPECT_EQ(limited.subPatches, free.subPatches);
  EXPECT_EQ(limited.light.r, free.light.r);
  EXPECT_EQ(limited.light.g, free.light.g);
  EXPECT_EQ(limited.light.b, free.light.b);
  // Each sub-patch used whole lights the point as the point sees its leaves.
  const double cz = 0.5 + 0.01 + geomGetDistanceTol();
  const float want = float(leavesSeen(floor->patches->root, at, cz));
  EXPECT_NEAR(free.light.g, want, 1e-3f * want);
}

// Splits every leaf below the element `levels` times; a leaf made at
// (x, y) emits b(x, y) a unit area, and inner nodes hold their leaves' sum.
static void litEvenlySplit(solElement *e, int levels, float (*b)(float, float)) {
  if (levels > 0) {
    meshfix::splitLeaf(e);
    e->unshot = meshfix::grey(0.0f);
    for (solElement *child : e->children) {
      litEvenlySplit(child, levels - 1, b);
      colorAdd(&e->unshot, &e->unshot, &child->unshot);
    }
    return;
  }
  const vec3 &lo = e->corners[0]->position, &hi = e->corners[2]->position;
  const float area = (hi.x - lo.x) * (hi.y - lo.y);
  e->unshot = meshfix::grey(area * b(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y)));
}

// The form factor from a point with unit normal n to a polygon, by the
// contour integral over its edges (Lambert's formula).
static double contourFormFactor(const std::vector<vec3> &corners, const vec3 &p, const vec3 &n) {
  double sum = 0.0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const vec3 &a = corners[i], &b = corners[(i + 1) % corners.size()];
    const double ra[3] = {a.x - p.x, a.y - p.y, a.z - p.z}, rb[3] = {b.x - p.x, b.y - p.y, b.z - p.z};
    const double c[3] = {ra[1] * rb[2] - ra[2] * rb[1], ra[2] * rb[0] - ra[0] * rb[2],
                         ra[0] * rb[1] - ra[1] * rb[0]};
    const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (lc == 0.0) continue;
    const double angle = std::atan2(lc, ra[0] * rb[0] + ra[1] * rb[1] + ra[2] * rb[2]);
    sum += angle * (c[0] * n.x + c[1] * n.y + c[2] * n.z) / lc;
  }
  return std::fabs(sum) / (2.0 * M_PI);
}

// What the leaves below the element give a point with normal n, each by
// its exact form factor; the emitter lies `below` under the element's plane.
static double leavesSeenFrom(const solElement *e, const vec3 &at, const vec3 &n, float below) {
  if (e->kind == ELEMENT_INNER) {
    double sum = 0.0;
    for (const solElement *child : e->children) sum += leavesSeenFrom(child, at, n, below);
    return sum;
  }
  std::vector<vec3> corners;
  for (elementVertex *v : e->corners) corners.push_back(sub(v->position, vec3{0, 0, below}));
  const vec3 &lo = e->corners[0]->position, &hi = e->corners[2]->position;
  const double area = double(hi.x - lo.x) * (hi.y - lo.y);
  return e->unshot.g / area * contourFormFactor(corners, at, n);
}

// A floor patch of 4096 leaves lit unevenly, used whole (a threshold no
// contribution reaches), lights points near it, far from it and beside it
// on receivers facing it and across it with each leaf's light as the point
// sees it: far parts of the element tree summed at once must not move it.
TEST_F(ShootingPatchTest, SubPatchUsedWholeLightsAsItsLeavesSeenOneByOne) {
  solSurface *floor = grid(0, 0, 0, 8.0f, 1, 1);
  const vec3 down{0, 0, -1}, north{0, -1, 0}, slant{0.6f, 0, -0.8f};
  struct Receiver {
    const char *name;
    vec3 normal;
    vec3 corner;  // the receiver is a square of 20 m a side about it
  };
  const Receiver receivers[] = {
      {"ceiling 1 m up", down, {4, 4, 1}},
      {"ceiling 6 cm up", down, {4, 4, 0.06f}},
      {"ceiling 6 m up", down, {4, 4, 6}},
      {"wall beyond the far edge", north, {4, 8.5f, 2}},
      {"slanted ceiling", slant, {-3, 4, 3}},
  };
  std::vector<solSurface *> surfaces;
  for (const Receiver &r : receivers) {
    vec3 a = std::fabs(r.normal.x) < 0.6f ? vec3{1, 0, 0} : vec3{0, 1, 0};
    vec3 u = cross(r.normal, a);
    u = scale(u, 1.0f / length(u));
    const vec3 v = cross(r.normal, u);
    solSurface *s = surfCreate(&r.normal, -dot(r.normal, r.corner), grey, nullptr);
    elementVertex *c[4];
    for (int k = 0; k < 4; ++k) {
      const float su = (k == 1 || k == 2) ? 10.0f : -10.0f, sv = k >= 2 ? 10.0f : -10.0f;
      const vec3 p = add(r.corner, add(scale(u, su), scale(v, sv)));
      c[k] = vertexNew(&p, nullptr, nullptr);
    }
    patchCreate(s, c[0], c[1], c[2], c[3], 1.0f);
    surfListAdd(s);
    surfaces.push_back(s);
  }
  prepare();
  litEvenlySplit(floor->patches->root, 6, [](float x, float y) {
    const float speckle = float((int(x * 8) * 7 + int(y * 8) * 13) % 5) * 0.2f;
    return 100.0f * (1.0f + 0.6f * std::sin(x) * std::cos(1.3f * y)) * (1.0f + 0.3f * speckle);
  });
  floor->patches->unshot = colorMagnitude(&floor->patches->root->unshot);
  spatchSetThreshold(FLT_MAX);
  struct Case {
    int receiver;
    vec3 at;
  };
  const Case cases[] = {
      {0, {4, 4, 1}},        {0, {0.3f, 7.9f, 1}}, {0, {-5, 3, 1}},     {1, {6.1f, 2.3f, 0.06f}},
      {1, {0.02f, 0.02f, 0.06f}}, {2, {4, 4, 6}}, {2, {20, -5, 6}},     {3, {4, 8.5f, 0.1f}},
      {3, {1, 8.5f, 2}},     {3, {7.9f, 8.5f, 5}}, {4, {-5, 4, 1.5f}},  {4, {0, 2, 5.25f}},
      {4, {3, 6, 7.5f}},
  };
  const float below = geomGetDistanceTol();
  for (const Case &c : cases) {
    const Receiver &r = receivers[c.receiver];
    SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(c.at.x) + ", " +
                 std::to_string(c.at.y) + ", " + std::to_string(c.at.z));
    light *l = spatchNew(floor, floor->patches);
    ASSERT_EQ(lightPrepare(l), 1);
    shootSetReceiver(surfaces[c.receiver]);
    l->kind->receiverSetup(l->record, surfaces[c.receiver], 1);
    shooterPair pair;
    shooterPairSet(&pair, l, surfaces[c.receiver]);
    elementVertex v{};
    v.position = c.at;
    color got;
    ASSERT_EQ(l->kind->irradianceAtVertex(l->record, &pair, &v, 1, &got), 1);
    EXPECT_EQ(static_cast<spatchSource *>(l->record)->root->children[0], nullptr);
    // The point sits the emitter offset (0.01) farther up.
    const float want =
        float(leavesSeenFrom(floor->patches->root, add(c.at, vec3{0, 0, 0.01f}), r.normal, below));
    EXPECT_NEAR(got.g, want, 2e-3f * want);
    lightFinish(l);
    lightFree(l);
  }
}

// With a smallest size and a threshold of 0 every lit sub-patch that a
// point sees in part would split without end: the point's walk stops
// splitting once it has spent what a point may, no deeper than the deepest
// level, and says so once; the point still gets what it sees of the patch.
// A finer visibility grid makes each piece dearer, not the pieces fewer.
TEST_F(ShootingPatchTest, SizeAndThresholdOfZeroSplitWithinAPointsCost) {
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
  solSurface *top = ceiling(0, 0, 0.5f, 1.0f);
  // Halfway up, hiding the floor where x < 0.25 from the point below.
  grid(-4.75f, -2.0f, 0.25f, 5.0f, 1, 1, material("black", 0.0f));
  prepare();
  ASSERT_EQ(occlUpdate(), 1);
  // Only the first quarter, [0, 0.5] x [0, 0.5], emits: 1 / 0.25 a unit area.
  litFirstQuarter(floor, 1.0f, 1.0f);
  spatchSetMinElementSize(0.0f);
  spatchSetThreshold(0.0f);
  const std::string told = messageFormat("qvmsg", 28101, int(SPATCH_POINT_PIECES));
  uint32_t pieces[2] = {0, 0};
  const int grids[] = {2, 8};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("grid " + std::to_string(grids[k]));
    ShootingPatch();  // the limits are told anew
    emitterSetGridSize(grids[k]);
    ToldMessages messages;
    const PointLit got = lightPoint(floor, top, {0.25f, 0.25f, 0.5f});
    lightPoint(floor, top, {0.25f, 0.3f, 0.5f});
    EXPECT_LE(got.deepest, int(SPATCH_DEEPEST_LEVEL));
    // A piece without shadow rays costs a form factor alone.
    const uint32_t g2 = uint32_t(grids[k] * grids[k]);
    EXPECT_LE(got.subPatches, uint32_t(SPATCH_POINT_PIECES) * (1 + g2) + 64);
    EXPECT_GE(got.subPatches, uint32_t(SPATCH_POINT_PIECES) / 2);
    pieces[k] = got.subPatches;
    ASSERT_EQ(messages.told.size(), 1u);
    EXPECT_EQ(messages.told[0].category, MSG_WARNING);
    EXPECT_EQ(messages.told[0].text, told);
    // The point sees the half of the quarter where x > 0.25.
    const double cz = 0.5 + 0.01 + geomGetDistanceTol();
    const float want = 4.0f * float(emitfix::rectFormFactor(0.0, 0.25, -0.25, 0.25, cz));
    EXPECT_NEAR(got.light.g, want, 2e-2f * want);
  }
  EXPECT_GT(pieces[1], pieces[0] / 2);
  emitterSetGridSize(2);
}

TEST_F(ShootingPatchTest, BlockerShadowsUnderTheVisibilityModes) {
  // A floor patch shoots at a ceiling above it; a blocker between them
  // hides it wholly when shadows are traced for shooting patches.
  struct Case {
    const char *name;
    int mode;
    bool blocker;
    bool shadowed;
  };
  const Case cases[] = {
      {"mode 0, no blocker", 0, false, false},
      {"mode 0, blocker", 0, true, true},
      {"mode 1 leaves shooting patches unoccluded", 1, true, false},
      {"mode 2 traces no shadow ray", 2, true, false},
  };
  std::vector<float> lit;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    lightListsReset();
    radReset();
    solSetVisibilityMode(c.mode);
    solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1);
    solSurface *top = ceiling(0, 0, 1, 1.0f);
    if (c.blocker) grid(-5, -5, 0.5f, 11.0f, 1, 1, material("black", 0.0f));
    prepare();
    setUnshot(floor->patches, 1.0f);
    patchesOnly();
    ASSERT_EQ(radStep(), 1);
    EXPECT_EQ(floor->patches->unshot, 0.0f);
    for (elementVertex *v : shootfix::verticesOf(top)) {
      float want = c.shadowed ? 0.0f : fromUnitFloor(1.0f, v->position);
      EXPECT_NEAR(v->colour.g, want, 1e-3f * want);
    }
    if (!c.shadowed) lit.push_back(shootfix::brightest(top));
  }
  ASSERT_EQ(lit.size(), 3u);
  EXPECT_GT(lit[0], 0.1f);
}

TEST_F(ShootingPatchTest, AbortedPatchKeepsItsEnergyAndGivesNone) {
  workPoolSetThreadCount(1);  // the receivers one after another, in the walk's order
  receiverSetMaxElementSize(0.3f);  // 84 elements on each ceiling: polls on every one
  receiverSetMinElementSize(0.2f);
  solSurface *floor = grid(0, 0, 0, 4.0f, 1, 1);
  std::vector<solSurface *> tops;
  for (int i = 0; i < 4; ++i) tops.push_back(ceiling(-4.0f + 3.0f * i, 0, 2, 1.0f, 2));
  prepare();
  setUnshot(floor->patches, 16.0f);
  patchesOnly();
  stopAtReceiver = 3;
  receiversSeen.clear();
  radSetAbortCallback(abortAtAnyReceiver);
  ASSERT_EQ(radStep(), 1);
  EXPECT_EQ(radWasAborted(), 1);
  EXPECT_EQ(radGetIterationCount(), 0);
  EXPECT_GT(floor->patches->unshot, 0.0f);
  ASSERT_EQ(receiversSeen.size(), 3u);
  const std::vector<solSurface *> order = receiversSeen;
  for (solSurface *top : tops) EXPECT_EQ(shootfix::brightest(top), 0.0f);

  receiversSeen.clear();
  ASSERT_EQ(radStep(), 1);
  EXPECT_EQ(radWasAborted(), 0);
  EXPECT_EQ(radGetIterationCount(), 1);
  EXPECT_EQ(floor->patches->unshot, 0.0f);
  ASSERT_FALSE(receiversSeen.empty());
  EXPECT_EQ(receiversSeen[0], order[0]);
  std::vector<float> resumed = shootfix::meshState();

  surfListResetEnergy(0);
  radReset();
  radSetSourcesDone(1);
  radSetAbortCallback(nullptr);
  setUnshot(floor->patches, 16.0f);
  ASSERT_EQ(radStep(), 1);
  EXPECT_TRUE(shootfix::sameState(resumed, shootfix::meshState(), 1e-6f));
}

// Aborts at the n-th poll, then at the n-th poll after that, and so on
// for a few aborts; polls come from several threads.
std::atomic<int> pollsLeft{0};
std::atomic<int> abortsLeft{0};
int pollsBetweenAborts = 0;

int abortEveryFewPolls(int) {
  if (abortsLeft <= 0 || --pollsLeft > 0) return 0;
  pollsLeft = pollsBetweenAborts;
  --abortsLeft;
  return 1;
}

TEST_F(ShootingPatchTest, ThreadsGiveEveryReceiverItsLightOnceThroughAborts) {
  // Patches split where the light varies; a shot stopped anywhere leaves
  // no light, and the shots that follow end as if it had never run, on one
  // thread as on four, bit for bit.
  struct Case {
    const char *name;
    int threads;
    int abortEvery;  // polls; 0: never
    int aborts;
  };
  const Case cases[] = {{"one thread", 1, 0, 0},
                        {"four threads", 4, 0, 0},
                        {"two threads", 2, 0, 0},
                        {"four threads, aborted often", 4, 8, 12},
                        {"four threads, aborted now and then", 4, 30, 4},
                        {"one thread, aborted", 1, 8, 12}};
  std::vector<float> reference;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    lightListsReset();
    radReset();
    workPoolSetThreadCount(c.threads);
    receiverSetMaxElementSize(0.5f);
    receiverSetMinElementSize(0.05f);
    receiverSetContrastThreshold(0.3f);
    solSurface *floor = grid(0, 0, 0, 2.0f, 2, 2);
    for (int i = 0; i < 9; ++i) ceiling(-4.0f + 2.5f * (i % 3), -4.0f + 2.5f * (i / 3), 1.5f, 1.0f, 2);
    grid(1.0f, 1.0f, 0.7f, 0.4f, 1, 1);  // a blocker casting a shadow up
    ceiling(-1.0f, -1.0f, 3.0f, 4.0f);    // one receiver large enough for every thread
    prepare();
    for (solPatch *p = floor->patches; p; p = p->next) setUnshot(p, 40.0f);
    patchesOnly();
    pollsBetweenAborts = c.abortEvery;
    pollsLeft = c.abortEvery;
    abortsLeft = c.aborts;
    radSetAbortCallback(c.abortEvery ? abortEveryFewPolls : nullptr);
    int aborts = 0;
    while (radGetIterationCount() < 4) {
      ASSERT_LE(aborts, c.aborts);
      ASSERT_EQ(radStep(), 1);
      if (radWasAborted()) {
        ++aborts;
        continue;
      }
      // The sums the termination test reads follow every whole step.
      color net, gross, scanNet{0, 0, 0}, scanGross{0, 0, 0};
      surfListColorSums(&net, &gross);
      for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
        for (solPatch *p = s->patches; p; p = p->next) {
          const color &c = p->root->unshot;
          scanNet = {scanNet.r + c.r, scanNet.g + c.g, scanNet.b + c.b};
          scanGross = {scanGross.r + std::fabs(c.r), scanGross.g + std::fabs(c.g),
                       scanGross.b + std::fabs(c.b)};
        }
      EXPECT_EQ(net.g, scanNet.g);
      EXPECT_EQ(gross.r, scanGross.r);
    }
    radSetAbortCallback(nullptr);
    if (c.abortEvery) {
      EXPECT_GT(aborts, 0);
    }
    shootfix::expectSameAsFirstRun(reference);
  }
}

// The shares a shot's polls read and the ones it tells; polls come from
// several threads, one at a time.
std::vector<float> sharesSeen, sharesTold;

int recordShare(int) {
  sharesSeen.push_back(radShotProgress());
  return 0;
}

void tellShare(float share) {
  sharesTold.push_back(share);
}

TEST_F(ShootingPatchTest, ALongShotTellsTheShareOfItsPointsDone) {
  // One large receiver, split down to 0.125 m by a first shot, its points
  // spread over four threads by the second: the share grows with the
  // points done, from near 0, and is 1 once the shot is whole.
  workPoolSetThreadCount(4);
  receiverSetMaxElementSize(0.125f);
  receiverSetMinElementSize(0.05f);
  receiverSetContrastThreshold(0.3f);
  solSurface *floor = grid(0, 0, 0, 2.0f, 2, 2);
  ceiling(-1.0f, -1.0f, 3.0f, 4.0f);
  grid(1.0f, 1.0f, 0.7f, 0.4f, 1, 1);
  prepare();
  for (solPatch *p = floor->patches; p; p = p->next) setUnshot(p, 40.0f);
  patchesOnly();
  ASSERT_EQ(radStep(), 1);
  EXPECT_EQ(radShotProgress(), 1.0f);
  for (solPatch *p = floor->patches; p; p = p->next) setUnshot(p, 40.0f);
  sharesSeen.clear();
  sharesTold.clear();
  radSetAbortCallback(recordShare);
  radSetShotProgressCallback(tellShare);
  ASSERT_EQ(radStep(), 1);
  radSetAbortCallback(nullptr);
  radSetShotProgressCallback(nullptr);
  EXPECT_EQ(radWasAborted(), 0);
  ASSERT_GT(sharesSeen.size(), 10u);
  EXPECT_LT(sharesSeen.front(), 0.1f);
  EXPECT_GT(sharesSeen.back(), 0.3f);
  EXPECT_TRUE(std::is_sorted(sharesSeen.begin(), sharesSeen.end()));
  for (float share : sharesTold) {
    EXPECT_GE(share, 0.0f);
    EXPECT_LT(share, 1.0f);
  }
  EXPECT_EQ(radShotProgress(), 1.0f);
}

TEST_F(ShootingPatchTest, LoopRunsLightsThenPatchesToTheStopFraction) {
  // A floor and a ceiling facing it, lit from between them.
  solSurface *floor = grid(0, 0, 0, 1.0f, 2, 2, material("white", 0.8f));
  solSurface *top = ceiling(0, 0, 1, 1.0f, 2);
  prepare();
  light *lamp = addPointLight(100.0f, {1, 1, 0.5f});
  solSetTermination(1000, 0.2f);
  int steps = 0;
  float before = 1e30f;
  while (radStep()) {
    ++steps;
    ASSERT_LT(steps, 1000);
    if (steps == 1) {
      EXPECT_TRUE(lamp->flags & LIGHT_SHOT);
    }
    color net, gross;
    surfListColorSums(&net, &gross);
    if (steps > 1) {
      EXPECT_LT(colorMagnitude(&gross), before) << "step " << steps;
    }
    before = colorMagnitude(&gross);
  }
  EXPECT_GT(steps, 2);
  EXPECT_EQ(radGetIterationCount(), steps);
  EXPECT_EQ(radIsDone(), 1);
  color total, totalGross, unshot, unshotGross;
  lightListsTotalPower(&total, &totalGross);
  surfListColorSums(&unshot, &unshotGross);
  EXPECT_LE(colorMagnitude(&unshotGross), 0.2f * colorMagnitude(&totalGross));
  EXPECT_GT(shootfix::brightest(floor), 0.0f);
  EXPECT_GT(shootfix::brightest(top), 0.0f);
}

namespace {

// Unshot colours of the inner nodes made the sums of their children's.
color sumUp(solElement *node) {
  if (node->kind == ELEMENT_INNER) {
    node->unshot = meshfix::grey(0.0f);
    for (solElement *child : node->children) {
      color part = sumUp(child);
      colorAdd(&node->unshot, &node->unshot, &part);
    }
  }
  return node->unshot;
}

}  // namespace

// The floor of a closed 4 m box, lit unevenly (brightest in the middle, as
// by a lamp 1 m above it) and meshed into 256 elements, about to shoot into
// the five other sides, each meshed into elements of 0.25 m and still
// unlit. The energy the floor's patch gives up.
float ShootingPatchTest::closedBox() {
  constexpr float side = 4.0f;
  receiverSetMaxElementSize(0.25f);
  receiverSetMinElementSize(0.1f);
  spatchSetSeparation(5.0f);
  spatchSetMinElementSize(0.2f);
  solSurface *floor = grid(0, 0, 0, side, 1, 1);
  ceiling(0, 0, side, side);
  const vec3 p[8] = {{0, 0, 0},    {side, 0, 0},    {side, side, 0},    {0, side, 0},
                     {0, 0, side}, {side, 0, side}, {side, side, side}, {0, side, side}};
  struct Side {
    vec3 normal;
    float offset;
    int corners[4];
  };
  const Side sides[] = {{{1, 0, 0}, 0, {0, 3, 7, 4}},
                        {{-1, 0, 0}, side, {1, 5, 6, 2}},
                        {{0, 1, 0}, 0, {0, 4, 5, 1}},
                        {{0, -1, 0}, side, {3, 2, 6, 7}}};
  for (const Side &wallSide : sides) {
    solSurface *wall = surfCreate(&wallSide.normal, wallSide.offset, grey, nullptr);
    elementVertex *v[4];
    for (int k = 0; k < 4; ++k) v[k] = vertexNew(&p[wallSide.corners[k]], nullptr, nullptr);
    patchCreate(wall, v[0], v[1], v[2], v[3], 1.0f);
    surfListAdd(wall);
  }
  EXPECT_EQ(surfListPrepare(), 1);
  {
    light *splitter = newPointLight(1.0f, {0.5f * side, 0.5f * side, 0.5f * side});
    lightSetFlags(splitter, LIGHT_NO_DIRECT | LIGHT_NO_UNSHOT);
    EXPECT_EQ(radShoot(splitter), 1);
    lightFree(splitter);
  }
  solPatch *patch = floor->patches;
  for (const shootfix::Leaf &leaf : shootfix::leavesOf(floor)) {
    float x = 0, y = 0;
    for (elementVertex *v : leaf.element->corners) {
      x += 0.25f * v->position.x;
      y += 0.25f * v->position.y;
    }
    const float dx = x - 0.5f * side, dy = y - 0.5f * side;
    const float d = std::sqrt(dx * dx + dy * dy + 1);
    const float area = side * side / float(1 << (2 * leaf.depth));
    leaf.element->unshot = meshfix::grey(0.5f * 80.0f / (d * d * d) * area);
  }
  sumUp(patch->root);
  patch->unshot = colorMagnitude(&patch->root->unshot);
  patchesOnly();
  return patch->root->unshot.g;
}

// The light the box's sides received, by their incident colour and area.
static float receivedLight() {
  float received = 0.0f;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    color incident;
    surfaceColorAreaSum(s, &incident);
    received += incident.g;
  }
  return received;
}

TEST_F(ShootingPatchTest, ClosedBoxReceivesWhatThePatchGivesUp) {
  // The floor of a closed 4 m box, lit unevenly (brightest in the middle,
  // as by a lamp 1 m above it) and meshed into 256 elements, shoots into
  // the five other sides. Whether the patch is used whole or split down its
  // element tree near the receivers, they get what it gives up, less the
  // little that the corner interpolation of their elements and the emitter
  // offset lose near the shared edges (some 0.6% here, the same every way
  // within 0.1%).
  struct Case {
    const char *name;
    float threshold;
  };
  const Case cases[] = {
      {"to its leaves everywhere", 0.0f},  // the reference
      {"whole everywhere", FLT_MAX},
      {"processing defaults", accuracyToThreshold(0.5f)},
      {"finer", 0.3f},
  };
  float reference = 0.0f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    lightListsReset();
    radReset();
    spatchSetThreshold(c.threshold);
    const float givenUp = closedBox();
    ASSERT_EQ(radStep(), 1);
    ASSERT_EQ(surfListNext(nullptr)->patches->unshot, 0.0f);
    const float fraction = receivedLight() / givenUp;
    if (reference == 0.0f) reference = fraction;
    EXPECT_NEAR(fraction, reference, 1e-3f * reference);
    EXPECT_GT(fraction, 0.99f);
    EXPECT_EQ(shootfix::leavesOf(surfListNext(nullptr)).size(), 256u);
  }
}

TEST_F(ShootingPatchTest, MemoryRunningOutInAShotCostsThatShotAlone) {
  // The box's patch shoots with an allocation failing somewhere in its
  // shot: the step is not counted, nothing is lit, the patch keeps its
  // energy, and the step done again balances as one that never failed.
  struct Case {
    const char *name;
    int point;  // radFailAllocationAfter's
    int64_t after;
  };
  const Case cases[] = {
      {"nothing fails", 0, -1},  // the reference
      {"the first vertex reference", 1, 0},
      {"a vertex reference late in the shot", 1, 300},
      {"the hidden-vertex decisions of the third receiver", 2, 2},
  };
  float reference = 0.0f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surfListReset();
    lightListsReset();
    radReset();
    radSetMemoryRanOut(0);
    spatchSetThreshold(accuracyToThreshold(0.5f));
    const float givenUp = closedBox();
    solPatch *patch = nullptr;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      if (s->patches->unshot > 0.0f) patch = s->patches;
    ASSERT_NE(patch, nullptr);
    const color unshot = patch->root->unshot;
    if (c.after >= 0) {
      radFailAllocationAfter(c.point, c.after);
      ASSERT_EQ(radStep(), 1);
      radFailAllocationAfter(0, -1);
      EXPECT_EQ(radWasAborted(), 1);
      EXPECT_GE(radMemoryRanOut(), 1);
      EXPECT_EQ(radGetIterationCount(), 0);
      EXPECT_EQ(std::memcmp(&patch->root->unshot, &unshot, sizeof unshot), 0);
      EXPECT_EQ(receivedLight(), 0.0f);
      for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
        for (elementVertex *v : shootfix::verticesOf(s)) ASSERT_EQ(v->reference, nullptr);
      radSetMemoryRanOut(0);
    }
    ASSERT_EQ(radStep(), 1);
    EXPECT_EQ(radWasAborted(), 0);
    EXPECT_EQ(radGetIterationCount(), 1);
    const float fraction = receivedLight() / givenUp;
    if (reference == 0.0f) reference = fraction;
    EXPECT_NEAR(fraction, reference, 0.001f * reference);
  }
}

// A textured shooting patch: its material's texture colours what it
// re-emits, and a texture that fails to load is tried once per shot.
class TexturedPatchTest : public ShootingPatchTest {
 protected:
  void SetUp() override {
    ShootingPatchTest::SetUp();
    texOrientInit();
    textureTableInit(&textures);
    texfix::fakeImages().clear();
    texfix::fakeReads() = 0;
    textureSetReader(texfix::fakeReader);
    pathList *none = pathListCreate(nullptr);
    texturePathSet(none);
    pathListDestroy(none);
    paint.diffuse = meshfix::grey(0.5f);
    paint.effectiveReflectance = meshfix::grey(0.5f);
    paint.colorBleed = 1.0f;
    paint.reflectanceScale = 1.0f;
    paint.textureScale = 1.0f;
    paint.flags = ATTR_TEXTURE_ON | ATTR_TEXTURE_REPLACES;
  }
  void TearDown() override {
    textureSetReader(nullptr);
    textureTableFree(&textures);
    texOrientFree();
    ShootingPatchTest::TearDown();
  }
  // A texture of one texel, or one whose file cannot be read.
  texture *oneTexel(uint32_t texel, bool readable = true) {
    texfix::FakeImage image;
    image.texel = [texel](int, int) { return texel; };
    if (!readable) image.result = TEXTURE_READ_CANNOT_READ;
    std::string path = dir.file(readable ? "green.rgb" : "broken.rgb");
    texfix::fakeImages()[path] = image;
    return textureNew(path.c_str(), &textures, 0, 0);
  }

  texfix::TempDir dir;
  textureTable textures;
  attr paint{};
};

// A unit floor of a green texel shoots once to a ceiling 1 m above it;
// with textured emitters switched off (the processing parameter) it
// re-emits its light uncoloured, as an untextured patch would.
TEST_F(TexturedPatchTest, TextureColoursTheLightItReEmits) {
  paint.texture = oneTexel(TEXEL_PACK(0, 255, 0, 255));
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1, &paint);
  solSurface *top = ceiling(0, 0, 1, 1.0f);
  prepare();
  patchesOnly();
  for (int useTextures : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "textured emitters " << useTextures);
    solSetSpatchUseTextures(useTextures);
    for (elementVertex *v : shootfix::verticesOf(top)) v->colour = meshfix::grey(0.0f);
    setUnshot(floor->patches, 1.0f);
    ASSERT_EQ(radStep(), 1);
    EXPECT_GT(shootfix::brightest(top), 0.0f);
    for (elementVertex *v : shootfix::verticesOf(top)) {
      if (!useTextures) {
        EXPECT_EQ(v->colour.r, v->colour.g);
        EXPECT_EQ(v->colour.b, v->colour.g);
        continue;
      }
      // Incident 1 / 0.5 per unit area, re-emitted green.
      const float want = fromUnitFloor(2.0f, v->position);
      EXPECT_NEAR(v->colour.g, want, 1e-3f * want);
      EXPECT_EQ(v->colour.r, 0.0f);
      EXPECT_EQ(v->colour.b, 0.0f);
    }
  }
  solSetSpatchUseTextures(1);
}

TEST_F(TexturedPatchTest, UnreadableTextureIsTriedOncePerShot) {
  paint.texture = oneTexel(0, false);
  solSurface *floor = grid(0, 0, 0, 1.0f, 1, 1, &paint);
  solSurface *top = ceiling(0, 0, 0.3f, 1.0f);
  prepare();
  spatchSetThreshold(0.0f);  // every sub-patch is split down to 0.25: 21 lookups
  spatchSetMinElementSize(0.2f);
  patchesOnly();
  for (int shot = 1; shot <= 2; ++shot) {
    SCOPED_TRACE(::testing::Message() << "shot " << shot);
    setUnshot(floor->patches, 1.0f);
    ASSERT_EQ(radStep(), 1);
    EXPECT_EQ(texfix::fakeReads(), shot);
  }
  // Untextured light instead: radiosity 1, grey.
  EXPECT_GT(shootfix::brightest(top), 0.0f);
  for (elementVertex *v : shootfix::verticesOf(top)) EXPECT_EQ(v->colour.r, v->colour.g);
}
