// Layer flag changes tell the ray caster which occluder trees went stale,
// and only when a flag really changed.
#include <string>

#include "layertable.h"
#include "modelapi.h"
#include "scene_fixtures.h"

namespace {
int byClassMarks = 0, allSurfacesMarks = 0;
}  // namespace

// Stands in for the ray caster's own: the program's definition takes the
// library's calls.
void occlMarkDirty(int byClass, int allSurfaces) {
  byClassMarks += byClass;
  allSurfacesMarks += allSurfaces;
}

namespace {

TEST_F(ModelTest, LayerFlagChangesMarkOnlyTheTreesTheyTouch) {
  struct Case {
    const char *name;
    uint16_t before;
    void (*change)(layer *);
    int byClass, allSurfaces;
  };
  const Case cases[] = {
      {"set on, already on", LAYER_ON, [](layer *l) { layerSetFlags(l, 1, LAYER_ON); }, 0, 0},
      {"clear on", LAYER_ON, [](layer *l) { layerSetFlags(l, 0, LAYER_ON); }, 1, 0},
      {"clear on, already off", 0, [](layer *l) { layerSetFlags(l, 0, LAYER_ON); }, 0, 0},
      {"set visible, already visible", LAYER_VISIBLE,
       [](layer *l) { layerSetFlags(l, 1, LAYER_VISIBLE); }, 0, 0},
      {"set visible", 0, [](layer *l) { layerSetFlags(l, 1, LAYER_VISIBLE); }, 0, 1},
      {"set both, one already set", LAYER_ON,
       [](layer *l) { layerSetFlags(l, 1, LAYER_ON | LAYER_VISIBLE); }, 0, 1},
      {"focus bit", 0, [](layer *l) { layerSetFlags(l, 1, LAYER_FOCUS); }, 0, 0},
      {"toggle on", LAYER_ON, [](layer *l) { layerToggleFlags(l, LAYER_ON); }, 1, 0},
      {"toggle both", 0, [](layer *l) { layerToggleFlags(l, LAYER_ON | LAYER_VISIBLE); }, 1, 1},
  };
  layer *l = modelAddLayer(&model_, "L");
  for (const Case &c : cases) {
    l->flags = c.before;
    byClassMarks = allSurfacesMarks = 0;
    c.change(l);
    EXPECT_EQ(byClassMarks, c.byClass) << c.name;
    EXPECT_EQ(allSurfacesMarks, c.allSurfaces) << c.name;
  }
}

}  // namespace
