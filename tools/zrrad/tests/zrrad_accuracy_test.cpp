// zrrad's solutions against analytic results, read back from the written
// file through the solution API.
#include "emitter_fixtures.h"
#include "measures.h"
#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// Direct light only ("-do") from an isotropic point light of intensity
// I = flux / 4 pi at height h over a large floor and nothing else: the
// irradiance at a floor point at distance d is I cos(theta) / d^2 =
// I h / d^3.
TEST_F(ZrradTest, DirectIrradianceOfAPointLightOverAFloor) {
  Room layout;
  layout.width = layout.depth = 20;
  layout.closed = false;
  layout.split = 4;
  layout.light = {10, 10, 2};
  layout.flux = 1000;
  std::string input = room("floor.zm", layout);
  ProgramRun run = runZrrad("-do " + input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("floor.zr")), 0);
  ASSERT_EQ(solLightsShot(), 1);
  EXPECT_EQ(solGetIterationCount(), 1);  // "-do" stops once the one light has shot

  const double intensity = layout.flux / (4 * kPi), h = layout.light.z;
  int checked = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) {
      std::vector<const elementVertex *> corners;
      leafCorners(p->root, corners);
      for (const elementVertex *v : corners) {
        const double dx = v->position.x - layout.light.x, dy = v->position.y - layout.light.y;
        if (dx * dx + dy * dy > 25.0) continue;
        const double d = std::sqrt(dx * dx + dy * dy + h * h);
        const double expected = intensity * h / (d * d * d);
        EXPECT_NEAR(v->colour.g, expected, 0.02 * expected)
            << "at (" << v->position.x << ", " << v->position.y << ")";
        ++checked;
      }
    }
  EXPECT_GT(checked, 8);
}

// A closed box of one reflectance rho: what is not left unshot is
// absorbed in the end. Each surface absorbs (1 - rho) of its incident
// power (each leaf's mean corner irradiance times its area); run to 1%
// unshot, the absorbed power is the emitted flux within 2%.
//
// The engine takes a receiver's power as the mean of its corner
// irradiances times its area, so it conserves energy only as far as its
// elements follow the light: with the defaults' 2 m elements on 2 m
// patches nothing is refined, the direct shot already misses 6% and the
// whole run about 13%. A defaults file given with "-df" refines the
// receivers to 0.25 m, as a user would for a room of this size.
TEST_F(ZrradTest, ClosedBoxAbsorbsTheEmittedPower) {
  Room layout;
  layout.reflectance = 0.5f;
  layout.light = {1.5f, 2.5f, 2.0f};
  std::string input = room("box.zm", layout);
  std::string defaults = fineDefaults("fine.df", 0.25f, 0.1f);
  ProgramRun run = runZrrad("-termp 99 -df " + defaults + " " + input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("box.zr")), 0);
  EXPECT_LE(solUnshotRatio(), 0.01f);

  double absorbed = 0, area = 0;
  int leaves = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    color incident;
    surfaceColorAreaSum(s, &incident);
    absorbed += (1.0 - s->attr->effectiveReflectance.g) * incident.g;
    area += surfArea(s);
    leaves += surfDisplayElementCount(s);
  }
  EXPECT_GT(leaves, 1000);  // the receivers were refined
  EXPECT_NEAR(area, 2 * (4 * 4 + 4 * 3 + 4 * 3), 1e-2);
  EXPECT_LE(absorbed, layout.flux);
  EXPECT_NEAR(absorbed, layout.flux, 0.02 * layout.flux);
}

// Direct light only ("-do") of a 0.6 m ceiling panel, flux F, at height
// 2.99 over a floor with a slab 1.2 x 0.8 m whose top is at 0.75 m; the
// slab's +x side stands at x = 2.6. From the floor point (2.75, 2, 0), a
// ray to the panel point (q, y, 2.99) passes the slab's top corner at
// height 0.75 at x = 2.75 - (2.75 - q) 0.75 / 2.99, so the slab hides the
// panel's part q < 2.75 - 0.15 x 2.99 / 0.75 = 2.152 and the point sees
// the rectangle [2.152, 2.3] x [1.7, 2.3] of it: its irradiance is the
// exitance F / 0.36 times that rectangle's form factor. The error is
// taken against the light just outside the shadow, the whole panel's.
TEST_F(ZrradTest, ShadowEdgePointOfACeilingPanel) {
  Room layout;
  layout.closed = false;
  layout.panel = true;
  layout.light = {2.0f, 2.0f, 2.99f};
  layout.flux = 7000;
  layout.tableLow = {1.4f, 1.6f, 0.71f};
  layout.tableHigh = {2.6f, 2.4f, 0.75f};
  std::string input = room("panel.zm", layout);
  std::string defaults = fineDefaults("fine.df", 0.125f, 0.03f);
  ProgramRun run = runZrrad("-do -df " + defaults + " " + input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("panel.zr")), 0);

  const vec3 at{2.75f, 2.0f, 0.0f};
  const elementVertex *nearest = nullptr;
  for (const elementVertex *v : allLeafCorners())
    if (std::fabs(v->position.x - at.x) < 1e-3f && std::fabs(v->position.y - at.y) < 1e-3f &&
        std::fabs(v->position.z - at.z) < 1e-3f)
      nearest = v;
  ASSERT_NE(nearest, nullptr) << "no vertex at the point";
  const double exitance = layout.flux / (0.6 * 0.6), c = 2.99;
  const double seen = exitance * emitfix::rectFormFactor(2.152 - 2.75, 2.3 - 2.75, -0.3, 0.3, c);
  const double outside = exitance * emitfix::rectFormFactor(1.7 - 2.75, 2.3 - 2.75, -0.3, 0.3, c);
  EXPECT_NEAR(nearest->colour.g, seen, 0.05 * outside) << "the whole panel gives " << outside;
}

// With no stop option the run goes on until what is left to shoot can no
// longer change a colour: a closed box, whose energy only decays, must then
// end cleanly with a solution of finite colours, not walk its unshot
// energy down into denormals where areas and powers underflow.
TEST_F(ZrradTest, ClosedBoxRunWithNoStopOptionEndsWithFiniteColours) {
  Room layout;
  layout.reflectance = 0.5f;
  std::string input = room("box.zm", layout);
  ProgramRun run = runZrrad(input);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("box.zr")), 0);
  EXPECT_LE(solUnshotRatio(), 1e-6f);
  EXPECT_GT(solGetIterationCount(), 24);  // every patch has shot at least once
  const std::vector<const elementVertex *> corners = allLeafCorners();
  EXPECT_GT(corners.size(), 24u);
  for (const elementVertex *v : corners) {
    const color &c = v->colour;
    ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
        << "at (" << v->position.x << ", " << v->position.y << ", " << v->position.z << ")";
    EXPECT_GT(c.g, 0.0f);
  }
}

}  // namespace
