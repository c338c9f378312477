// The solution selection: the ring and its undo, adding all or by attr, the
// rectangle pick with its filter, the operations on the selected surfaces,
// deletion, bounds, colours, windows, and the solution API entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "elemeval.h"
#include "layertable.h"
#include "lightlists.h"
#include "measures.h"
#include "mesh_fixtures.h"
#include "procparams.h"
#include "solapi_fixtures.h"
#include "solsel.h"
#include "surflistedit.h"

using namespace solfix;

namespace {

// The box room; its surfaces by the side they stand on, with what the
// tests tell them apart by: a red floor, a ceiling that casts no shadow, a
// wall of finer resolution and a wall on a layer that is off.
class SelectionTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    red_ = modelAddAttr(&model_, "red");
    color diffuse{0.8f, 0.1f, 0.1f};
    attrSetMaterial(red_, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    addCube({0, 0, 0}, 4.0f);
    ASSERT_EQ(build(), 1);
    for (solSurface *s : surfaces()) {
      vec3 n = s->normal;
      std::string side = n.z > 0.5f    ? "floor"
                         : n.z < -0.5f ? "ceiling"
                         : n.x > 0.5f  ? "x0"
                         : n.x < -0.5f ? "x4"
                         : n.y > 0.5f  ? "y0"
                                       : "y4";
      byName_[side] = s;
      nameOf_[s] = side;
    }
    ASSERT_EQ(byName_.size(), 6u);
    off_ = modelAddLayer(&model_, "off");
    layerSetFlags(off_, 0, LAYER_ON);
    surfSetAttr(at("floor"), red_);
    solSurfaceSetNoShadow(at("ceiling"), 1);
    for (solPatch *p = at("y0")->patches; p; p = p->next) p->resolution = 2.0f;
    surfSetLayer(at("y4"), off_);
  }

  solSurface *at(const std::string &name) { return byName_.at(name); }

  // The selection as names, newest first; checks the ring's links both ways.
  std::string selected() {
    std::string out;
    solSelLink *head = solSelGet();
    EXPECT_EQ(solHasSelection(), head ? 1 : 0);
    for (solSelLink *link = head; link;) {
      EXPECT_EQ(link->next->previous, link);
      if (!out.empty()) out += ' ';
      out += link->item ? nameOf_.at(link->item) : std::string("-");
      link = link->next == head ? nullptr : link->next;
    }
    return out;
  }

  void select(const std::vector<std::string> &names) {
    solSelectNone();
    for (const std::string &n : names) ASSERT_EQ(solSelAdd(at(n)), 1);
  }

  attr *red_ = nullptr;
  layer *off_ = nullptr;
  std::map<std::string, solSurface *> byName_;
  std::map<const solSurface *, std::string> nameOf_;
};

}  // namespace

// Operations on floor (f), ceiling (c) and wall x0 (w): T toggle, A add,
// R remove, U undo, N none.
TEST_F(SelectionTest, RingAndUndo) {
  struct Case {
    const char *name;
    const char *ops;
    const char *expected;
  };
  const Case cases[] = {
      {"toggling twice leaves it as it was", "Tf Tf", ""},
      {"undo after a toggle removes it again", "Tf U", ""},
      {"a second undo does nothing", "Tf Tc U U", "floor"},
      {"undo after a removal does not bring it back", "Tf Tc Tf U", "ceiling"},
      {"newest first", "Af Ac Aw", "x0 ceiling floor"},
      {"removing the head moves it on", "Af Ac Aw Rw", "ceiling floor"},
      {"removing from the middle", "Af Ac Aw Rc", "x0 floor"},
      {"removing the last", "Af Rf", ""},
      {"none empties and forgets the addition", "Af Ac N U", ""},
      {"undo takes back only the last addition", "Af Ac U", "floor"},
  };
  std::map<char, solSurface *> surfaceOf{{'f', at("floor")}, {'c', at("ceiling")}, {'w', at("x0")}};
  for (const Case &c : cases) {
    solSelInit();
    std::istringstream ops(c.ops);
    for (std::string op; ops >> op;) {
      solSurface *s = op.size() > 1 ? surfaceOf.at(op[1]) : nullptr;
      switch (op[0]) {
        case 'T':
          ASSERT_EQ(solSelToggle(s), 1) << c.name;
          break;
        case 'A':
          ASSERT_EQ(solSelAdd(s), 1) << c.name;
          break;
        case 'R':
          ASSERT_EQ(solSelRemove(solSelFind(s)), 1) << c.name;
          break;
        case 'U':
          ASSERT_EQ(solSelectUndo(), 1) << c.name;
          break;
        case 'N':
          ASSERT_EQ(solSelectNone(), 1) << c.name;
          break;
      }
    }
    EXPECT_EQ(selected(), c.expected) << c.name;
  }
  EXPECT_EQ(solSelAdd(nullptr), 0);
  EXPECT_EQ(solSelRemove(nullptr), 0);
  surfacePoint none{};
  EXPECT_EQ(solSelectToggle(&none), 0);
  EXPECT_EQ(solSelectToggle(nullptr), 0);
  EXPECT_EQ(solSelSetRemoveMode(1), 0);
  EXPECT_EQ(solSelSetRemoveMode(0), 1);
}

TEST_F(SelectionTest, AddAllAndByAttr) {
  // Twice, and over a surface selected before: each visible surface once.
  ASSERT_EQ(solSelAdd(at("x0")), 1);
  ASSERT_EQ(solSelectAll(), 1);
  ASSERT_EQ(solSelectAll(), 1);
  std::string all = selected();
  for (const char *name : {"floor", "ceiling", "x0", "x4", "y0"}) {
    size_t first = all.find(name);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(all.find(name, first + 1), std::string::npos) << name << " in " << all;
  }
  EXPECT_EQ(all.find("y4"), std::string::npos);
  // The additions cleared the undo record.
  ASSERT_EQ(solSelectUndo(), 1);
  EXPECT_EQ(selected(), all);

  attr *const reds[] = {red_};
  solSelectNone();
  surfSetAttr(at("x4"), red_);
  ASSERT_EQ(solSelectByAttr(reds, 1), 1);
  EXPECT_EQ(selected(), "floor x4");
  ASSERT_EQ(solSelectByAttr(reds, 0), 1);
  ASSERT_EQ(solSelectByAttr(nullptr, 1), 1);
  EXPECT_EQ(selected(), "floor x4");
}

// Seen from above, x' = (x - 2) / 4 and y' = (y - 2) / 4: the strip x' <=
// -0.3 holds the wall x0 whole and one side of the floor, the ceiling and
// the walls y0 and y4.
TEST_F(SelectionTest, RectanglePickWithFilters) {
  const solSelFlagTest noShadowSet{SURF_NO_SHADOW, 1}, noShadowClear{SURF_NO_SHADOW, 0};
  attr *const reds[] = {red_};
  struct Case {
    const char *name;
    bool strip;  // the left strip, else everything
    int allCorners;
    int sense;
    int flagTests;
    const solSelFlagTest *flagTest;
    int comparison;
    float value;
    bool redOnly;
    const char *expected;  // sorted names
  };
  const Case cases[] = {
      {"every corner in the strip", true, 0, 1, 0, nullptr, SEL_COMPARE_NONE, 0, false, "x0"},
      {"any corner in the strip", true, 1, 1, 0, nullptr, SEL_COMPARE_NONE, 0, false,
       "ceiling floor x0 y0"},
      {"the attr", false, 0, 1, 0, nullptr, SEL_COMPARE_NONE, 0, true, "floor"},
      {"the attr inverted", false, 0, 0, 0, nullptr, SEL_COMPARE_NONE, 0, true, "ceiling x0 x4 y0"},
      {"flag set", false, 0, 1, 1, &noShadowSet, SEL_COMPARE_NONE, 0, false, "ceiling"},
      {"flag not set", false, 0, 1, 1, &noShadowClear, SEL_COMPARE_NONE, 0, false,
       "floor x0 x4 y0"},
      {"flag set inverted", false, 0, 0, 1, &noShadowSet, SEL_COMPARE_NONE, 0, false,
       "floor x0 x4 y0"},
      {"resolution equal", false, 0, 1, 0, nullptr, SEL_COMPARE_EQUAL, 2.004f, false, "y0"},
      {"resolution not equal", false, 0, 1, 0, nullptr, SEL_COMPARE_NOT_EQUAL, 1.0f, false, "y0"},
      {"resolution less", false, 0, 1, 0, nullptr, SEL_COMPARE_LESS, 2.0f, false,
       "ceiling floor x0 x4"},
      {"resolution less within tolerance", false, 0, 1, 0, nullptr, SEL_COMPARE_LESS, 1.004f, false,
       ""},
      {"resolution greater", false, 0, 1, 0, nullptr, SEL_COMPARE_GREATER, 1.5f, false, "y0"},
      {"resolution less or equal", false, 0, 1, 0, nullptr, SEL_COMPARE_LESS_EQUAL, 1.0f, false,
       "ceiling floor x0 x4"},
      {"resolution greater or equal", false, 0, 1, 0, nullptr, SEL_COMPARE_GREATER_EQUAL, 1.0f,
       false, "ceiling floor x0 x4 y0"},
      {"resolution inverted", false, 0, 0, 0, nullptr, SEL_COMPARE_GREATER, 1.5f, false,
       "ceiling floor x0 x4"},
      {"strip and attr", true, 1, 1, 0, nullptr, SEL_COMPARE_NONE, 0, true, "floor"},
  };
  mat4 view = lookDown();
  for (const Case &c : cases) {
    solSelectNone();
    solSelFilter filter{c.flagTests, c.flagTest, c.value, c.comparison, c.redOnly ? 1 : 0, reds};
    vec2 low{-0.6f, -0.6f}, high{c.strip ? -0.3f : 0.6f, 0.6f};
    ASSERT_EQ(solSelectInRect(&view, &low, &high, c.allCorners, &filter, c.sense), 1) << c.name;
    std::vector<std::string> names;
    for (solSelLink *l = solSelGet(); l; l = l->next == solSelGet() ? nullptr : l->next)
      names.push_back(nameOf_.at(l->item));
    std::sort(names.begin(), names.end());
    std::string got;
    for (const std::string &n : names) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, c.expected) << c.name;
  }

  // No filter picks nothing; a rectangle beyond the depth range neither.
  solSelFilter any{0, nullptr, 0.0f, SEL_COMPARE_NONE, 0, nullptr};
  vec2 low{-1, -1}, high{1, 1};
  solSelectNone();
  ASSERT_EQ(solSelectInRect(&view, &low, &high, 1, nullptr, 1), 1);
  EXPECT_EQ(selected(), "");
  mat4 far = view;
  far.m[14] = 5.0f;
  ASSERT_EQ(solSelectInRect(&far, &low, &high, 1, &any, 1), 1);
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(solSelectInRect(&view, nullptr, &high, 1, &any, 1), 0);

  // Adding keeps what was selected once; remove mode takes the hits out and
  // ignores what was not selected.
  select({"floor", "x4"});
  vec2 stripHigh{-0.3f, 0.6f};
  ASSERT_EQ(solSelectInRect(&view, &low, &stripHigh, 1, &any, 1), 1);
  std::string added = selected();
  EXPECT_EQ(std::count(added.begin(), added.end(), ' '), 4) << added;
  EXPECT_EQ(added.substr(added.size() - 8), "x4 floor");
  select({"floor", "x4"});
  EXPECT_EQ(solSelSetRemoveMode(1), 0);
  ASSERT_EQ(solSelectInRect(&view, &low, &stripHigh, 1, &any, 1), 1);
  solSelSetRemoveMode(0);
  EXPECT_EQ(selected(), "x4");
}

// Each change reaches the selected surface on a visible layer and passes
// over the one on the layer that is off.
TEST_F(SelectionTest, ChangesOfTheSelectedSurfaces) {
  layer *other = modelAddLayer(&model_, "other");
  struct Case {
    const char *name;
    int (*apply)();
    uint16_t flag;  // the flag it sets, or 0 when checked below
    bool clears;
  };
  const Case cases[] = {
      {"no shadow", [] { return solSelectedSetNoShadow(1); }, SURF_NO_SHADOW, false},
      {"no shadow off", [] { return solSelectedSetNoShadow(0); }, SURF_NO_SHADOW, true},
      {"excluded", [] { return solSelectedSetExcluded(1); }, SURF_EXCLUDED, false},
      {"excluded off", [] { return solSelectedSetExcluded(0); }, SURF_EXCLUDED, true},
      {"no shoot", [] { return solSelectedSetNoShoot(1); }, SURF_NO_SHOOT, false},
      {"no shoot off", [] { return solSelectedSetNoShoot(0); }, SURF_NO_SHOOT, true},
      {"lit texture", [] { return solSelectedSetLitTexture(1); }, SURF_LIT_TEXTURE, false},
      {"lit texture off", [] { return solSelectedSetLitTexture(0); }, SURF_LIT_TEXTURE, true},
      {"window mark", [] { return solSelectedClearWindowMark(); }, SURF_SELECT_MARK, true},
  };
  select({"x0", "y4"});
  solSurface *shown = at("x0"), *hidden = at("y4");
  for (const Case &c : cases) {
    uint16_t flip = c.clears ? c.flag : 0;
    shown->flags = static_cast<uint16_t>((shown->flags & ~c.flag) | flip);
    hidden->flags = static_cast<uint16_t>((hidden->flags & ~c.flag) | flip);
    ASSERT_EQ(c.apply(), 1) << c.name;
    EXPECT_EQ(shown->flags & c.flag, c.clears ? 0 : c.flag) << c.name;
    EXPECT_EQ(hidden->flags & c.flag, flip) << c.name;
  }

  ASSERT_EQ(solSelectedSetResolution(3.0f, 1), 1);
  ASSERT_EQ(solSelectedSetResolution(2.0f, 0), 1);
  for (solPatch *p = shown->patches; p; p = p->next) EXPECT_EQ(p->resolution, 6.0f);
  for (solPatch *p = hidden->patches; p; p = p->next) EXPECT_EQ(p->resolution, 1.0f);

  ASSERT_EQ(solSelectedSetAttr(red_), 1);
  EXPECT_EQ(shown->attr, red_);
  EXPECT_EQ(hidden->attr, grey_);
  ASSERT_EQ(solSelectedSetLayer(other), 1);
  EXPECT_EQ(shown->layer, other);
  EXPECT_EQ(hidden->layer, off_);

  // Partial layers: a selected surface on a layer that is not visible,
  // whether its layer is on or not.
  EXPECT_EQ(solSelectedOnPartialLayer(), 0);
  layerSetFlags(off_, 0, LAYER_VISIBLE);
  EXPECT_EQ(solSelectedOnPartialLayer(), 1);
  select({"x0"});
  EXPECT_EQ(solSelectedOnPartialLayer(), 0);
  layerSetFlags(other, 0, LAYER_VISIBLE);
  EXPECT_EQ(solSelectedOnPartialLayer(), 1);
}

// Deleting keeps the surfaces on the layer that is off, with their links
// in order, and clears the undo record.
TEST_F(SelectionTest, DeleteKeepsHiddenSurfaces) {
  solSurface *ceiling = at("ceiling");
  select({"y4", "floor", "ceiling", "x0"});
  surfSetLayer(ceiling, off_);
  ASSERT_EQ(solDeleteSelected(), 1);
  EXPECT_EQ(selected(), "ceiling y4");
  std::vector<solSurface *> left = surfaces();
  EXPECT_EQ(left.size(), 4u);
  for (const char *gone : {"floor", "x0"})
    EXPECT_EQ(std::count(left.begin(), left.end(), at(gone)), 0) << gone;
  ASSERT_EQ(solSelectUndo(), 1);
  EXPECT_EQ(selected(), "ceiling y4");
  EXPECT_EQ(solSelGet()->previous->next, solSelGet());

  // Every selected surface visible: the ring ends empty.
  surfSetLayer(ceiling, walls_);
  surfSetLayer(at("y4"), walls_);
  ASSERT_EQ(solDeleteSelected(), 1);
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(surfaces().size(), 2u);
}

TEST_F(SelectionTest, Bounds) {
  struct Case {
    const char *name;
    std::vector<std::string> selection;
    box3 expected;
  };
  const float big = FLT_MAX;
  const Case cases[] = {
      {"empty", {}, {{-1, -1, -1}, {1, 1, 1}}},
      {"only on a layer that is off", {"y4"}, {{big, big, big}, {-big, -big, -big}}},
      {"floor", {"floor", "y4"}, {{0, 0, 0}, {4, 4, 0}}},
      {"floor and wall", {"floor", "x0"}, {{0, 0, 0}, {4, 4, 4}}},
  };
  for (const Case &c : cases) {
    select(c.selection);
    box3 box;
    ASSERT_EQ(solGetSelectionBounds(&box), 1) << c.name;
    // Hierarchy boxes stand off the surfaces by the distance tolerance.
    const float *got = &box.min.x, *want = &c.expected.min.x;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 0.01f) << c.name << " " << i;
  }
  EXPECT_EQ(solGetSelectionBounds(nullptr), 0);
}

// A selection of one surface measures what a point on it reports for its
// surface; more surfaces are weighted by area, and excluded or non-shooting
// surfaces do not count.
TEST_F(SelectionTest, ColoursAndLogAverage) {
  ASSERT_NE(addBulb({1.0f, 1.5f, 3.0f}, 1000.0f), nullptr);
  ASSERT_EQ(solIterate(), 1);
  color none[6];
  ASSERT_EQ(solSelectedColors(none), 1);
  for (const color &c : none) EXPECT_EQ(colorMagnitude(&c), 0.0f);
  EXPECT_EQ(solSelLogAverage(), 0.0f);

  auto pointColours = [](solSurface *s, color out[6]) {
    surfacePoint p{};
    p.surface = s;
    p.patch = s->patches;
    color all[8];
    ASSERT_EQ(solPointGetColors(&p, all), 1);
    for (int i = 0; i < 6; ++i) out[i] = all[i + 2];
  };
  color floorColours[6], ceilingColours[6], got[6];
  pointColours(at("floor"), floorColours);
  pointColours(at("ceiling"), ceilingColours);

  select({"floor"});
  ASSERT_EQ(solSelectedColors(got), 1);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(meshfix::sameColor(got[i], floorColours[i], 1e-3f)) << i;
  EXPECT_NEAR(solSelLogAverage(), surfLogAverageLuminance(at("floor")), 1e-4f);

  // The ceiling half as large again: weights 1 and 1.5 by area.
  for (solPatch *p = at("ceiling")->patches; p; p = p->next) p->area *= 1.5f;
  at("x0")->flags |= SURF_EXCLUDED;
  at("x4")->flags |= SURF_NO_SHOOT;
  select({"floor", "ceiling", "x0", "x4"});
  ASSERT_EQ(solSelectedColors(got), 1);
  for (int i = 0; i < 6; ++i) {
    color want;
    colorScale(&want, &floorColours[i], 1.0f / 2.5f);
    colorAddScaled(&want, &want, &ceilingColours[i], 1.5f / 2.5f);
    EXPECT_TRUE(meshfix::sameColor(got[i], want, 1e-2f)) << i;
  }
  float floorArea, ceilingArea;
  float logs = surfLogLuminanceSum(at("floor"), &floorArea) +
               surfLogLuminanceSum(at("ceiling"), &ceilingArea);
  EXPECT_NEAR(solSelLogAverage(), std::exp(logs / (floorArea + ceilingArea)) - 1.0f, 1e-4f);
}

TEST_F(SelectionTest, Windows) {
  attr *glass = modelAddAttr(&model_, "glass");
  color clear{0.9f, 0.9f, 0.9f};
  attrSetMaterial(glass, &clear, 0.0f, 0.8f, 1.0f, 1.0f, 1.0f);
  int allTransmit = -1;
  ASSERT_EQ(solSelectedSetWindow(1, 0, &allTransmit), 1);
  EXPECT_EQ(allTransmit, 1);  // nothing selected

  select({"x0", "x4", "y4"});
  ASSERT_EQ(solSelectedSetWindow(1, 0, &allTransmit), 1);
  EXPECT_EQ(allTransmit, 0);
  EXPECT_NE(lightListsFindWindow(at("x0")), nullptr);
  EXPECT_NE(lightListsFindWindow(at("x4")), nullptr);
  EXPECT_EQ(lightListsFindWindow(at("y4")), nullptr);
  EXPECT_EQ(at("x0")->flags & SURF_WINDOW2, 0);

  // On again with the opening value: the same light, now an opening.
  light *window = lightListsFindWindow(at("x0"));
  surfSetAttr(at("x0"), glass);
  surfSetAttr(at("x4"), glass);
  ASSERT_EQ(solSelectedSetWindow(1, 1, &allTransmit), 1);
  EXPECT_EQ(allTransmit, 1);
  EXPECT_EQ(lightListsFindWindow(at("x0")), window);
  EXPECT_NE(at("x0")->flags & SURF_WINDOW2, 0);

  ASSERT_EQ(solSelectedSetWindow(0, 0, nullptr), 1);
  EXPECT_EQ(lightListsFindWindow(at("x0")), nullptr);
  EXPECT_EQ(at("x0")->flags & (SURF_WINDOW | SURF_WINDOW2), 0);
  // Nothing left to remove.
  EXPECT_EQ(solSelectedSetWindow(0, 0, nullptr), 0);
}

// Surfaces destroyed outside the selection leave it first; a new solution
// starts with an empty selection.
TEST_F(SelectionTest, SurfacesDeletedElsewhereLeaveTheSelection) {
  select({"floor", "x0", "ceiling"});
  ASSERT_EQ(solSelAdd(at("x0")), 1);  // the undo record names it
  ASSERT_EQ(solDeleteSurface(at("x0")), 1);
  EXPECT_EQ(selected(), "ceiling floor");
  ASSERT_EQ(solSelectUndo(), 1);
  EXPECT_EQ(selected(), "ceiling floor");

  layer *side = modelAddLayer(&model_, "side");
  surfSetLayer(at("floor"), side);
  solDeleteLayer(side);
  EXPECT_EQ(selected(), "ceiling");

  ASSERT_EQ(build(), 1);
  EXPECT_EQ(solHasSelection(), 0);
  EXPECT_GT(solMemSize(), 0.0);
}

TEST_F(SelectionTest, PickToggleAndMeshReset) {
  mat4 view = lookDown();
  EXPECT_EQ(solPickToggle(&view, 0.0f, 0.0f, 1), 1);
  EXPECT_EQ(selected(), "floor");
  EXPECT_EQ(solPickToggle(&view, 0.0f, 0.0f, 1), 1);
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(solPickToggle(&view, 0.9f, 0.9f, 1), 0);

  solSetReceiverMaxElementSize(0.5f);
  ASSERT_NE(addBulb({1.0f, 1.5f, 3.0f}, 1000.0f), nullptr);
  ASSERT_EQ(solIterate(), 1);
  auto refined = [](const solSurface *s) {
    for (const solPatch *p = s->patches; p; p = p->next)
      if (p->root->kind == ELEMENT_INNER) return true;
    return false;
  };
  ASSERT_TRUE(refined(at("floor")));
  ASSERT_TRUE(refined(at("x0")));
  surfSetLayer(at("x0"), off_);
  select({"floor", "x0"});
  ASSERT_EQ(solResetSelectedMesh(), 1);
  EXPECT_FALSE(refined(at("floor")));
  EXPECT_TRUE(refined(at("x0")));
  EXPECT_EQ(solHasSelection(), 0);
}
