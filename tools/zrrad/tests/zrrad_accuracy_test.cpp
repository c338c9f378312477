// zrrad's solutions against analytic results, read back from the written
// file through the solution API.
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

}  // namespace
