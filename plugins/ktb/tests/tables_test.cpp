// The HEADER and TABLES sections: the current layer, layers and their
// colour attributes, material maps, and the camera of the active viewport.
#include <cmath>

#include "attrtable.h"
#include "cmap.h"
#include "ktbfixture.h"
#include "view.h"

namespace {

// Checks what the HEADER and TABLES sections leave in the model: layers with their state and
// attributes, the current layer, attributes copied from a material map, and the view's camera.
// Most drawings are a tables or header section passed to withFace, which adds the entities a
// complete drawing needs; the tables come first, so layers exist when the face names one. Results
// are then looked up by name in model_, which loops reset before each read.
Drawing layersSection(const std::vector<std::tuple<std::string, int, int>> &layers) {
  Drawing d;
  // A table of another kind comes first, so the reader has to get past it to reach the layers.
  d.section("TABLES").pair(0, "TABLE").pair(2, "LTYPE").pair(0, "LTYPE").pair(2, "CONTINUOUS")
      .pair(0, "ENDTAB");
  d.pair(0, "TABLE").pair(2, "LAYER").pair(70, static_cast<int>(layers.size()));
  // The tuple holds name, colour, flags, while the entry writes the flags (70) before the colour
  // (62).
  for (const auto &[name, colour, flags] : layers)
    d.pair(0, "LAYER").pair(2, name).pair(70, flags).pair(62, colour).pair(6, "CONTINUOUS");
  d.pair(0, "ENDTAB").endsec();
  return d;
}

// Appends an ENTITIES section with one triangle and ends the drawing, since a file without that
// section does not read successfully. The drawing is taken by value, so the caller's stays as it
// was; its last section must already be closed.
Drawing withFace(Drawing d, const char *layer = "0") {
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, layer);
  return d.endsec().eof();
}

}  // namespace

TEST_F(KtbTest, LayerTableGivesLayersWithColourAttributes) {
  // A layer can be off in two ways: by a negative colour, where -3 still gives attribute "3", or
  // by flag 1 with an ordinary colour.
  Drawing d = layersSection({{"ON5", 5, 0}, {"ALSO5", 5, 0}, {"OFF3", -3, 0}, {"FROZEN5", 5, 1}});
  ASSERT_EQ(read(withFace(d)), 1);
  struct Case {
    const char *layer;
    const char *attr;
    bool on;
  };
  const Case cases[] = {{"ON5", "5", true}, {"ALSO5", "5", true}, {"OFF3", "3", false},
                        {"FROZEN5", "5", false}};
  for (const Case &c : cases) {
    layer *l = modelFindLayer(&model_, c.layer);
    ASSERT_NE(l, nullptr) << c.layer;
    ASSERT_NE(l->attr, nullptr) << c.layer;
    EXPECT_STREQ(l->attr->base.name, c.attr) << c.layer;
    // Either bit counts as on, so a layer that is off must have both cleared.
    EXPECT_EQ((l->flags & (LAYER_ON | LAYER_VISIBLE)) != 0, c.on) << c.layer;
  }
  // One attribute per colour.
  EXPECT_EQ(modelFindLayer(&model_, "ON5")->attr, modelFindLayer(&model_, "ALSO5")->attr);
}

TEST_F(KtbTest, LayerEntryWithoutNameAndCutTableMakeNoLayer) {
  Drawing d;
  // The first entry has a colour but no name. The second has a name, but the file ends before
  // another 0 group completes it.
  d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER")
      .pair(0, "LAYER").pair(62, 4).pair(70, 0)
      .pair(0, "LAYER").pair(2, "LAST").pair(62, 2);
  std::string path = dir_.write("cut.ktb", d.text());
  EXPECT_EQ(table_->readFile(&model_, path.c_str(), nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(modelFindLayer(&model_, "LAST"), nullptr);
  EXPECT_EQ(modelLayerCount(&model_), 1);  // layer "0" only
}

TEST_F(KtbTest, HeaderCurrentLayer) {
  struct Case {
    const char *named;
    const char *current;  // the model's current layer afterwards
  };
  // A current layer the model lacks is made with colour 7 and becomes
  // current; one the model has already changes nothing.
  for (const Case c : {Case{"PLAN", "PLAN"}, Case{"EXISTING", "0"}}) {
    modelFree(&model_);
    modelInit(&model_);
    // Added before the read with an attribute of its own, so the second case can show that the
    // header replaces neither that attribute nor the current layer.
    layer *existing = modelAddLayer(&model_, "EXISTING");
    attr *kept = modelAddAttr(&model_, "Kept");
    existing->attr = kept;
    Drawing d;
    // Another variable stands before $CLAYER, and its value must not be taken for the layer's
    // name.
    d.section("HEADER").pair(9, "$PLANREV").pair(1, "PR0412").pair(9, "$CLAYER").pair(8, c.named);
    d.endsec();
    ASSERT_EQ(read(withFace(d)), 1) << c.named;
    ASSERT_NE(model_.currentLayer, nullptr);
    EXPECT_STREQ(model_.currentLayer->base.name, c.current) << c.named;
    layer *named = modelFindLayer(&model_, c.named);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(named->attr, nullptr);
    // Only the second case finds the layer added above; in the first, PLAN was made by the read
    // and has colour 7.
    EXPECT_STREQ(named->attr->base.name, named == existing ? "Kept" : "7") << c.named;
  }
}

TEST_F(KtbTest, MaterialMapAttributeIsCopiedForItsColour) {
  cmap map;
  ASSERT_EQ(cmapInitDefault(&map), 1);
  model source;
  modelInit(&source);
  attr *brick = modelAddAttr(&source, "Brick");
  color red = {0.7f, 0.2f, 0.1f};
  attrSetMaterial(brick, &red, 0, 0, 1, 1, 1);
  // From here colour 5 stands for Brick, an attribute that belongs to another model.
  ASSERT_NE(cmapSetAttr(brick, 5, &map), nullptr);

  Drawing d = layersSection({{"L5", 5, 0}});
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "L5", "5");
  // A negative colour uses the map entry of its absolute value, so this face gets Brick too.
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "L5", "-5");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "L5", "3");
  d.endsec().eof();
  ASSERT_EQ(read(d, &map), 1);
  attr *copied = modelFindAttr(&model_, "Brick");
  ASSERT_NE(copied, nullptr);
  EXPECT_NEAR(copied->diffuse.r, 0.7f, 1e-6);
  // The same pointer, not just the same name: the layer and the two faces share one copy in
  // model_.
  EXPECT_EQ(modelFindLayer(&model_, "L5")->attr, copied);
  int brickEntities = 0, threeEntities = 0;
  forEachEntity(model_.entities, [&](entity *e) {
    brickEntities += e->attr == copied;
    threeEntities += e->attr && std::string(e->attr->base.name) == "3";
  });
  // Colours 5 and -5 give the two; colour 3 keeps an attribute named by its number.
  EXPECT_EQ(brickEntities, 2);
  EXPECT_EQ(threeEntities, 1);
  modelFree(&source);
  cmapFree(&map);
}

// The active viewport decides the camera; a saved view listed after it
// (perspective, another lens) changes nothing.
TEST_F(KtbTest, ActiveViewportCamera) {
  struct Case {
    const char *name;
    int mode;
    bool camera;
  };
  // The name matches in either case of letters, but the entry also needs a 71 value of 1 to set
  // the camera.
  const Case cases[] = {
      {"*ACTIVE", 1, true}, {"*Active", 1, true}, {"*ACTIVE", 0, false}, {"OTHER", 1, false}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing d;
    // The view point lies 10 units from a target at the origin, with a lens of 50.
    d.section("TABLES").pair(0, "TABLE").pair(2, "VPORT").pair(70, 2)
        .pair(0, "VPORT").pair(2, c.name)
        .pair(16, 0.0).pair(26, -10.0).pair(36, 0.0)
        .pair(17, 0.0).pair(27, 0.0).pair(37, 0.0)
        .pair(42, 50.0).pair(71, c.mode)
        .pair(0, "VPORT").pair(2, "SAVED")
        .pair(16, 4.0).pair(26, 0.0).pair(36, 3.0)
        .pair(42, 35.0).pair(71, 1)
        .pair(0, "ENDTAB").endsec();
    ASSERT_EQ(read(withFace(d)), 1) << c.name;
    view *v = modelGetView(&model_);
    if (c.camera) {
      // The lens length divided by 18: 50 / 18 = 2.7777778.
      EXPECT_NEAR(v->zoom, 2.7777778f, 1e-5) << c.name;
      EXPECT_NEAR(v->nearClip, 1.0f, 1e-4) << c.name;
      // The far plane reaches past the model: distance plus the extents' diagonal.
      EXPECT_GT(v->farClip, 10.0f) << c.name;
    } else {
      EXPECT_GT(std::fabs(v->zoom - 2.7777778f), 1e-3) << c.name;
      // 35 / 18 is the zoom the SAVED entry would give; it must not step in when the first entry
      // sets no camera.
      EXPECT_GT(std::fabs(v->zoom - 35.0f / 18), 1e-3) << c.name;
    }
  }
}
