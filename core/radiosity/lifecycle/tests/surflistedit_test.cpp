// The surface list's one notification: each kind of change reaches the
// modules whose state it voids, and no others.
#include <gtest/gtest.h>

#include "occl_fixtures.h"
#include "shotcull.h"
#include "surflist.h"
#include "surflistedit.h"

namespace {

TEST(SurfListChanged, EachChangeVoidsWhatDependsOnIt) {
  struct Case {
    const char *name;
    unsigned changes;
    bool marksVoid;     // receiver culling's settled marks
    bool areaRead;      // the cached area sum is taken again
    bool treesRebuilt;  // the occluder trees by class
  } cases[] = {
      {"mesh", SURFLIST_MESH, true, false, false},
      {"energy", SURFLIST_ENERGY, false, false, false},
      {"members", SURFLIST_MEMBERS, true, true, true},
      {"layer", SURFLIST_LAYER, false, false, true},
      {"shadows", SURFLIST_SHADOWS, false, false, true},
      {"none", 0, false, false, false},
  };
  for (const Case &c : cases) {
    Scene scene;
    solSurface *pane = scene.addPolygon(squareAt(5, 0, 0, 2));
    pane->patches->area = 4.0f;
    ASSERT_EQ(occlBuildElements(), 1) << c.name;
    ASSERT_EQ(occlUpdate(), 1) << c.name;
    ASSERT_EQ(surfListTotalArea(), 4.0f) << c.name;
    shotCullMarkSettled(pane);
    ASSERT_EQ(shotCullSettled(pane), 1) << c.name;
    const uint32_t trees = occlTreesGeneration();

    pane->patches->area = 9.0f;  // seen only when the sums are read again
    surfListChanged(c.changes);
    ASSERT_EQ(occlUpdate(), 1) << c.name;
    EXPECT_EQ(shotCullSettled(pane), c.marksVoid ? 0 : 1) << c.name;
    EXPECT_EQ(surfListTotalArea(), c.areaRead ? 9.0f : 4.0f) << c.name;
    EXPECT_EQ(occlTreesGeneration() != trees, c.treesRebuilt) << c.name;
  }
}

}  // namespace
