// The next shooter is kept up to date as shots change the patches' unshot
// energy rather than found by looking at every patch each step: on a solve
// of the sample room and of a generated block of offices, every step must
// pick the patch a plain scan of the list picks, ties going to the first.
#include <string>

#include "layertable.h"
#include "progressive.h"
#include "solmesh.h"
#include "zrrad_fixtures.h"

namespace {

// Written apart from the library: the shooting surfaces in list order, the
// first patch of largest positive unshot value.
solPatch *scannedShooter(solSurface **owner) {
  constexpr uint16_t kCannotShoot = SURF_EXCLUDED | SURF_ONE_SIDED | SURF_NO_SHOOT;
  solPatch *best = nullptr;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (s->layer && !(s->layer->flags & LAYER_ON)) continue;
    if (s->flags & kCannotShoot) continue;
    for (solPatch *p = s->patches; p; p = p->next)
      if (!best || p->unshot > best->unshot) best = p, *owner = s;
  }
  return best && best->unshot > 0.0f ? best : nullptr;
}

}  // namespace

TEST_F(ZrradTest, EveryStepShootsThePatchAScanWouldChoose) {
  const zrradfix::SolveCase cases[] = {
      {"sample room", zrradfix::copySampleRoom(dir_), "room.zm", 120},
      {"offices", zrradfix::generateOffices(dir_, 4500), "large.zm", 120},
  };
  for (const zrradfix::SolveCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system((c.prepare + " > /dev/null 2>&1").c_str()), 0);
    const std::string start = file("start.zr");
    const zrradfix::ProgramRun run =
        zrradfix::runZrrad("-term 0 -o " + start + " " + file(c.model));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_GT(readBack(start), 0);
    int patchSteps = 0;
    for (int step = 0; step < c.steps; ++step) {
      shooterInfo info{};
      if (!radNextShooter(&info)) break;
      if (!info.shooter) {
        solSurface *surface = nullptr;
        solPatch *expected = scannedShooter(&surface);
        ASSERT_EQ(info.patch, expected) << "step " << step;
        ASSERT_EQ(info.surface, surface) << "step " << step;
        ++patchSteps;
      }
      ASSERT_EQ(radShootShooter(&info), 1) << "step " << step;
    }
    EXPECT_GT(patchSteps, c.steps / 2);
  }
}
