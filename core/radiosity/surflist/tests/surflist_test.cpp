// The surface list: the next shooting patch and its queue, removal and
// purge, material and layer changes, cached sums and whole-list measures.
#include <cmath>
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include "attrtable.h"
#include "geomvec.h"
#include "layertable.h"
#include "mesh.h"
#include "mesh_fixtures.h"
#include "progressive.h"
#include "surflist.h"
#include "surflistedit.h"
#include "surftree.h"
#include "vertex.h"

namespace {

// The tests pin down what callers of the surface list can observe: which patch shoots next, what
// removal does to links, and when cached sums are read afresh. They build small scenes with the
// fixture's square(), change flags, layers or light directly, and compare the outcome with numbers
// worked out by hand. A hierarchyEntry is filled by surfListPrepare, so tests that look at one
// prepare the list first. Code that writes patch fields directly has to keep the patch's scalar
// unshot in step with its root's colour.
class SurfList : public meshfix::SurfListTest {
 protected:
  // The scalar on the patch is derived from the root's colour, so both are written together;
  // changing the colour alone would leave a stale magnitude.
  static void setUnshot(solPatch *p, float value) {
    p->root->unshot = color{value, value, value};
    p->unshot = colorMagnitude(&p->root->unshot);
  }
};

TEST_F(SurfList, QueuedPatchShootsBeforeTheBrightest) {
  solSurface *a = square(0, 0, 1);
  solSurface *b = square(5, 0, 1);
  setUnshot(a->patches, 1.0f);
  setUnshot(b->patches, 9.0f);
  // Only a is queued although b holds nine times as much light, so the first answer can only come
  // from the queue.
  shooterQueuePush(a, a->patches);
  solSurface *s = nullptr;
  solPatch *p = nullptr;
  ASSERT_EQ(surfMaxUnshotPatch(&s, &p), 1);
  EXPECT_EQ(s, a);
  // The first call used up the queue entry, so this one falls back to the search and finds b with
  // 9.
  ASSERT_EQ(surfMaxUnshotPatch(&s, &p), 1);
  EXPECT_EQ(s, b);
}

TEST_F(SurfList, QueueKeepsSevenNewest) {
  solSurface *a = square(0, 0, 1, 8);
  solPatch *order[8];
  int n = 0;
  for (solPatch *p = a->patches; p; p = p->next) order[n++] = p;
  // Eight pushes go into a queue that keeps seven, so the push of order[7] drops the oldest entry,
  // order[0].
  for (int i = 0; i < 8; i++) shooterQueuePush(a, order[i]);
  EXPECT_EQ(shooterQueueHas(a, order[0]), 0);
  solSurface *s;
  solPatch *p;
  // Entries come back newest first, order[7] down to order[1], and the next pop reports an empty
  // queue with 0.
  for (int i = 7; i >= 1; i--) {
    ASSERT_EQ(shooterQueuePop(&s, &p), 1);
    EXPECT_EQ(p, order[i]) << "pop " << i;
  }
  EXPECT_EQ(shooterQueuePop(&s, &p), 0);
}

TEST_F(SurfList, EqualUnshotGoesToTheFirstInListOrder) {
  solSurface *a = square(0, 0, 1);
  solSurface *b = square(5, 0, 1);
  // Equal magnitudes leave only list order to decide, and a was added first.
  setUnshot(a->patches, 2.0f);
  setUnshot(b->patches, 2.0f);
  solSurface *s;
  solPatch *p;
  ASSERT_EQ(surfMaxUnshotPatch(&s, &p), 1);
  EXPECT_EQ(s, a);
}

TEST_F(SurfList, NegativeUnshotShootsOnlyThroughTheQueue) {
  solSurface *a = square(0, 0, 1);
  a->patches->root->unshot = color{-1, -1, -1};
  // The scalar is set by hand to -1, so the case does not depend on what colorMagnitude gives for
  // a negative colour.
  a->patches->unshot = -1.0f;
  solSurface *s;
  solPatch *p;
  EXPECT_EQ(surfMaxUnshotPatch(&s, &p), 0);
  // A queued patch is not held to the magnitude test: the patch the search has just refused is now
  // returned.
  shooterQueuePush(a, a->patches);
  EXPECT_EQ(surfMaxUnshotPatch(&s, &p), 1);
}

TEST_F(SurfList, SurfacesThatCannotShootAreSkipped) {
  // The field chosen is the result expected from the search and queued the one expected from
  // surfQueuePatches. They differ for a layer that is off, which stops the search but not the
  // queueing.
  struct Case {
    const char *name;
    uint16_t flags;
    int layerOn;
    int chosen;
    int queued;
  } cases[] = {
      {"plain", 0, 1, 1, 1},
      {"excluded", SURF_EXCLUDED, 1, 0, 0},
      {"one side", SURF_ONE_SIDED, 1, 0, 0},
      {"no shoot", SURF_NO_SHOOT, 1, 0, 0},
      {"layer off", 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    // Each row starts from a reset list, so the surface of the row before cannot be the one found.
    surfListReset();
    solSurface *a = square(0, 0, 1, 1, makeLayer(c.name, c.layerOn));
    a->flags = c.flags;
    setUnshot(a->patches, 1.0f);
    solSurface *s;
    solPatch *p;
    EXPECT_EQ(surfMaxUnshotPatch(&s, &p), c.chosen) << c.name;
    surfQueuePatches(a);
    EXPECT_EQ(shooterQueueHas(a, a->patches), c.queued) << c.name;
    // Rows with queued 1 leave an entry behind, and entries are taken ahead of the search, so the
    // queue is emptied before the next row.
    shooterQueueClear();
  }
}

TEST_F(SurfList, RemoveKeepsTheSurfaceUntilPurgeAndPurgeKeepsHiddenOnes) {
  layer *hidden = makeLayer("hidden", 0);
  layerSetFlags(hidden, 0, LAYER_VISIBLE);
  surfListEnd();
  surfListBegin(0);
  solSurface *a = square(0, 0, 1);
  solSurface *h = square(5, 0, 1, 1, hidden);
  solSurface *c = square(9, 0, 1);
  ASSERT_EQ(surfListPrepare(), 1);
  // A surface on an invisible layer gets no leaf when the list is prepared.
  EXPECT_EQ(h->hierarchyEntry, nullptr);
  EXPECT_NE(a->hierarchyEntry, nullptr);
  surfListRemove(a);
  // Removal drops the leaf at once but leaves a in the list, so a walk made before the purge still
  // meets it.
  EXPECT_EQ(surfListNext(nullptr), a);
  EXPECT_EQ(a->hierarchyEntry, nullptr);
  surfListPurge();
  // Both a and h have a null hierarchyEntry here, yet only a is purged: a missing leaf alone does
  // not mark a surface as removed.
  EXPECT_EQ(surfListNext(nullptr), h);
  EXPECT_EQ(surfListNext(h), c);
  EXPECT_EQ(surfListNext(c), nullptr);
  EXPECT_EQ(surfListSurfaceCount(), 2);
}

TEST_F(SurfList, DeleteUnlinksHeadMiddleAndTail) {
  solSurface *a = square(0, 0, 1);
  solSurface *b = square(5, 0, 1);
  solSurface *c = square(9, 0, 1);
  surfListDelete(b);
  EXPECT_EQ(surfListNext(a), c);
  surfListDelete(c);
  EXPECT_EQ(surfListNext(a), nullptr);
  // Adding after the tail was deleted checks that the end of the list moved back to a; otherwise d
  // would not be reachable from it.
  solSurface *d = square(12, 0, 1);
  EXPECT_EQ(surfListNext(a), d);
  surfListDelete(a);
  EXPECT_EQ(surfListNext(nullptr), d);
  EXPECT_EQ(surfListSurfaceCount(), 1);
}

TEST_F(SurfList, AttrChangeOnALayerThatIsOffChangesNothing) {
  layer *off = makeLayer("off", 0);
  solSurface *a = square(0, 0, 2, 1, off);
  // Light at the corners would turn a new reflectance into unshot light, so the zero below shows
  // that the change was not applied.
  for (int k = 0; k < 4; k++) a->patches->root->corners[k]->colour = color{1, 1, 1};
  surfSetAttr(a, material("white", 0.9f));
  EXPECT_EQ(a->attr, grey);
  EXPECT_EQ(a->patches->root->unshot.r, 0.0f);
}

TEST_F(SurfList, AttrChangeReReflectsAndQueuesAfterShooting) {
  solSurface *a = square(0, 0, 2);
  // The corner colours are the incident light that the change in reflectance is multiplied by; at
  // zero there would be nothing to shoot.
  for (int k = 0; k < 4; k++) a->patches->root->corners[k]->colour = color{1, 1, 1};
  attr *brighter = material("brighter", 0.75f);
  color net, gross;
  // Reading the sums now caches zeros, so the last check also shows that surfSetAttr made them be
  // computed again.
  surfListColorSums(&net, &gross);
  EXPECT_EQ(net.r, 0.0f);
  // The queue check below is made with a nonzero iteration count, that is, with shooting already
  // under way.
  radSetIterationCount(1);
  surfSetAttr(a, brighter);
  EXPECT_EQ(a->attr, brighter);
  // (0.75 - 0.5) x incident 1 x area 4
  EXPECT_NEAR(a->patches->root->unshot.r, 1.0f, 1e-5);
  EXPECT_EQ(shooterQueueHas(a, a->patches), 1);
  surfListColorSums(&net, &gross);
  EXPECT_NEAR(net.g, 1.0f, 1e-5);
}

TEST_F(SurfList, CachedSumsWaitForTheirMarksWhileTheAverageFollowsLayers) {
  layer *l = makeLayer("l", 1);
  square(0, 0, 1, 1, l, material("dark", 0.2f));
  square(5, 0, 1, 1, nullptr, material("light", 0.8f));
  EXPECT_FLOAT_EQ(surfListTotalArea(), 2.0f);
  color average;
  surfListColorAverage(&average);
  // Both squares have area 1, so the average is (0.2 + 0.8) / 2 = 0.5; with the dark one's layer
  // off, 0.8 remains.
  EXPECT_NEAR(average.r, 0.5f, 1e-6);
  layerSetFlags(l, 0, LAYER_ON);
  surfListColorAverage(&average);
  EXPECT_NEAR(average.r, 0.8f, 1e-6);
  EXPECT_FLOAT_EQ(surfListTotalArea(), 2.0f);  // no mark set by a layer switch
  square(9, 0, 1);
  EXPECT_FLOAT_EQ(surfListTotalArea(), 2.0f);  // the new one counts, the hidden one not
}

TEST_F(SurfList, NewListForgetsTheOldListsSums) {
  square(0, 0, 2);
  // This read caches 2 x 2 = 4, so the zero after the restart shows a dropped value and not one
  // that was never filled.
  EXPECT_FLOAT_EQ(surfListTotalArea(), 4.0f);
  color net, gross;
  surfListColorSums(&net, &gross);
  surfListEnd();
  surfListBegin(1);
  EXPECT_EQ(surfListTotalArea(), 0.0f);
  surfListColorSums(&net, &gross);
  EXPECT_EQ(net.r, 0.0f);
  EXPECT_EQ(gross.g, 0.0f);
}

TEST_F(SurfList, EstimateElements) {
  vec3 up{0, 0, 1};
  solSurface *s = surfCreate(&up, 0, grey, nullptr);
  // A right triangle with legs 5 and 4 has area 5 x 4 / 2 = 10; the null fourth vertex below makes
  // the patch a triangle.
  vec3 p[3] = {{0, 0, 0}, {5, 0, 0}, {0, 4, 0}};
  patchCreate(s, vertexNew(&p[0], nullptr, nullptr), vertexNew(&p[1], nullptr, nullptr),
              vertexNew(&p[2], nullptr, nullptr), nullptr, 1.0f);
  surfListAdd(s);
  surfPrepareGeometry(s);
  ASSERT_FLOAT_EQ(s->patches->area, 10.0f);
  EXPECT_EQ(surfListEstimateElements(2.0f), 3);
  EXPECT_EQ(surfListEstimateElements(0.0f), 3);  // the largest element size, 2
  // NaN fails every ordered comparison, yet it must give the same answer as a size of zero.
  EXPECT_EQ(surfListEstimateElements(NAN), 3);
  // A tiny size must end at a fixed count that still fits an int, not overflow it.
  EXPECT_EQ(surfListEstimateElements(1e-20f), 1879048191);
}

TEST_F(SurfList, SceneBoxSpansTheFirstPatchOfEachSurface) {
  vec3 lo, hi;
  // With no surface in the list the box is neither empty nor inverted but runs from -1 to 1.
  surfListSceneBox(1, &lo, &hi);
  EXPECT_EQ(lo.x, -1.0f);
  EXPECT_EQ(hi.z, 1.0f);
  square(0, 3, 1, 3);  // patches at x 0, 1, 2; the newest (x 2) is first
  surfListSceneBox(1, &lo, &hi);
  EXPECT_FLOAT_EQ(lo.x, 2.0f);
  EXPECT_FLOAT_EQ(hi.x, 3.0f);
  EXPECT_FLOAT_EQ(lo.z, 3.0f);
  // This square reaches x 11, so an answer of 3 can only be the remembered box.
  square(10, 0, 1);
  surfListSceneBox(0, &lo, &hi);
  EXPECT_FLOAT_EQ(hi.x, 3.0f);  // remembered until recomputed
}

// A surface noted as prepared by a reader keeps the noted box in the
// hierarchy, unless the distance tolerance has changed since; a surface
// without a note is prepared. A note serves one preparation.
TEST_F(SurfList, NotedPreparationStandsForTheGeometryPass) {
  solSurface *noted = square(0, 0, 1);
  solSurface *plain = square(5, 0, 1);
  // The marker is far larger than the unit square, so the leaf's box tells its source: -7 comes
  // from the note, -tolerance from the geometry pass.
  const box3 marker{{-7, -7, -7}, {7, 7, 7}};
  const float tolerance = geomGetDistanceTol();
  surfListNotePrepared(noted, &marker, tolerance);
  ASSERT_EQ(surfListPrepare(), 1);
  ASSERT_NE(noted->hierarchyEntry, nullptr);
  EXPECT_EQ(noted->hierarchyEntry->box.min.x, -7.0f);
  // The geometry pass widens the box by the distance tolerance, hence 5 - tolerance and not 5.
  EXPECT_EQ(plain->hierarchyEntry->box.min.x, 5.0f - tolerance);

  // This note carries twice the current tolerance, so it is refused and the surface is prepared
  // anew.
  surfListNotePrepared(noted, &marker, tolerance * 2);
  ASSERT_EQ(surfListPrepare(), 1);
  EXPECT_EQ(noted->hierarchyEntry->box.min.x, -tolerance);

  surfListNotePrepared(noted, &marker, tolerance);
  // The first call uses up the note; the second finds none and replaces the -7 with the computed
  // bound.
  ASSERT_EQ(surfListPrepare(), 1);
  ASSERT_EQ(surfListPrepare(), 1);
  EXPECT_EQ(noted->hierarchyEntry->box.min.x, -tolerance);
}

TEST_F(SurfList, ProjectedAndWindowArea) {
  solSurface *floor = square(0, 0, 2);
  solSurface *window = square(5, 0, 1);
  window->flags |= SURF_WINDOW;
  vec3 sky{0, 0, 1};
  // The direction equals the squares' normal, so areas count in full: 4 for the floor plus 1 for
  // the window. Passing 1 as the second argument leaves the window alone.
  EXPECT_FLOAT_EQ(surfListProjectedArea(&sky, 0), 5.0f);
  EXPECT_FLOAT_EQ(surfListProjectedArea(&sky, 1), 1.0f);
  EXPECT_FLOAT_EQ(surfListWindowArea(), 1.0f);
  floor->flags |= SURF_EXCLUDED;
  EXPECT_FLOAT_EQ(surfListProjectedArea(&sky, 0), 1.0f);
}

}  // namespace

// The unshot sums add the patches one by one in list order, skipping none
// that would change a bit: large and small values that round differently
// in another order, zeros of both signs, a denormal, patches that turn
// zero and back, and a surface on a layer that is off. The reference is a
// plain fold over the list.
TEST_F(SurfList, UnshotSumsAreTheFoldInListOrder) {
  layer *off = makeLayer("off", 0);
  solSurface *a = square(0, 0, 1, 4);
  solSurface *hidden = square(5, 0, 1, 2, off);
  solSurface *b = square(9, 0, 1, 5);
  auto fold = [&](color *net, color *gross) {
    *net = *gross = color{0, 0, 0};
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
      // The reference skips the surface on the layer that is off, so its light must never reach
      // the sums.
      if (s == hidden) continue;
      for (const solPatch *p = s->patches; p; p = p->next) {
        const color &c = p->root->unshot;
        *net = {net->r + c.r, net->g + c.g, net->b + c.b};
        *gross = {gross->r + std::fabs(c.r), gross->g + std::fabs(c.g), gross->b + std::fabs(c.b)};
      }
    }
  };
  // The channels differ in sign and scale, for example 2 gives (2, -1, 6), so swapped channels or
  // a missing absolute value would show.
  auto set = [](solPatch *p, float v) {
    p->root->unshot = color{v, -0.5f * v, 3.0f * v};
    p->unshot = colorMagnitude(&p->root->unshot);
  };
  // Comparing bytes is stricter than ==, which would accept 0 for -0.
  auto same = [](const color &x, const color &y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
  };
  // Floats near 1e8 lie 8 apart, so 1e8 + 1 stays 1e8 and adding -1e8 leaves 0; adding the 1 last
  // would leave 1. The eleven values match the 4 + 2 + 5 patches one for one.
  const float rounds[] = {1e8f, 1.0f, 0.0f, -1e8f, -0.0f, 3.5f, 1e-40f, 0.0f, 7.25e-3f, 0.0f, 0.0f};
  int k = 0;
  for (solSurface *s : {a, hidden, b})
    for (solPatch *p = s->patches; p; p = p->next) set(p, rounds[k++ % std::size(rounds)]);
  // The steps turn a's first patch to zero and later back to 1, write a zero over a zero, and put
  // 1e9 on the hidden surface, which must change nothing.
  struct Change {
    solSurface *surface;
    int patch;
    float value;
  } changes[] = {{a, 0, 0.0f}, {b, 2, 2.5e7f}, {a, 3, -0.0f}, {b, 4, 0.0f}, {a, 0, 1.0f},
                 {hidden, 1, 1e9f}, {b, 0, -3.0f}};
  color net, gross, expectedNet, expectedGross;
  // A first read before the changes lets later rounds test the update of sums already computed.
  surfListColorSums(&net, &gross);
  fold(&expectedNet, &expectedGross);
  EXPECT_TRUE(same(net, expectedNet) && same(gross, expectedGross)) << "at the start";
  for (const Change &change : changes) {
    solPatch *p = change.surface->patches;
    for (int i = 0; i < change.patch; ++i) p = p->next;
    set(p, change.value);
    // The patch fields were written directly, so the test itself must report the surface and mark
    // the sums before reading them.
    surfListNoteUnshot(change.surface);
    surfListMarkUnshotDirty();
    surfListColorSums(&net, &gross);
    fold(&expectedNet, &expectedGross);
    EXPECT_TRUE(same(net, expectedNet) && same(gross, expectedGross))
        << "after patch " << change.patch << " became " << change.value << ": " << net.r << " vs "
        << expectedNet.r;
  }
}
