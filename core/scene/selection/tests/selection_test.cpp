// Selecting, the selection list, the walks over it and the edits on them.
#include <cmath>

#include "attrtable.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "layertable.h"
#include "modelapi.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "selectby.h"
#include "selectedit.h"
#include "selection.h"

namespace {
namespace selection_test {

// x and y in -10..10 fill the screen; depth is -z / 10.
mat4 screenMatrix() {
  mat4 s;
  geomMat4Identity(&s);
  s.m[0] = 0.1f;
  s.m[5] = 0.1f;
  // With z negated, a higher z gets a lower depth: z = 2 lands at -0.2, nearer to the eye than z =
  // 0.
  s.m[10] = -0.1f;
  return s;
}

mat4 translation(float x, float y, float z) {
  mat4 t;
  geomMat4Identity(&t);
  geomMat4Translate(&t, x, y, z);
  return t;
}

// Adds a 2 by 2 square at z = 0, wound counterclockwise seen from +z, so its normal is +z. Vertex
// 0 is the corner (cx - 1, cy - 1), which the move test reads back. The polygon has to be finished
// after its four vertices are set. sub is the subdivision factor that the tolerance test compares.
entity *addSquare(model *m, block *b, float cx, float cy, attr *a = nullptr, float sub = 1.0f) {
  entity *e = modelAddPolygon(m, b, 4, 0, 0, sub, a, modelFindLayer(m, "0"));
  vec3 v[4] = {{cx - 1, cy - 1, 0}, {cx + 1, cy - 1, 0}, {cx + 1, cy + 1, 0}, {cx - 1, cy + 1, 0}};
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

// A null container places the instance at the top level of the model. The instance goes on layer
// "0", so a test that needs another layer assigns it afterwards.
entity *place(model *m, block *container, block *placed, const mat4 &matrix) {
  return modelAddInstance(m, container, placed, &matrix, nullptr, nullptr, modelFindLayer(m, "0"));
}

// The context has to point to an int, which the caller sets to zero before each walk it wants to
// count.
void countCall(entity *, void *context) { ++*static_cast<int *>(context); }

// Adding is idempotent, while removal is refused as long as the entity, or something inside it, is
// selected. The test drives the flags by hand to show that the list looks at them and not at how
// they were set.
TEST_F(ModelTest, ListKeepsOneLinkPerEntityAndRefusesSelectedRemovals) {
  entity *e = addSquare(&model_, nullptr, 0, 0);
  ASSERT_EQ(modelListAdd(&model_, e), 1);
  ASSERT_EQ(modelListAdd(&model_, e), 1);
  EXPECT_EQ(modelListCount(&model_), 1);
  e->flags |= ENTITY_SELECTED;
  EXPECT_EQ(modelListRemove(&model_, e), 0);
  EXPECT_EQ(modelListCount(&model_), 1);
  e->flags &= ~ENTITY_SELECTED;
  EXPECT_EQ(modelListRemove(&model_, e), 1);
  EXPECT_EQ(modelListCount(&model_), 0);
  EXPECT_FALSE(e->flags & ENTITY_LISTED);
  // The entity is already off the list, so there is nothing to remove and the result is 0.
  EXPECT_EQ(modelListRemove(&model_, e), 0);

  block *b = modelAddBlock(&model_, "B");
  entity *inner = addSquare(&model_, b, 0, 0);
  entity *inst = place(&model_, nullptr, b, translation(0, 0, 0));
  // With 1 as the last argument the contents of blocks are listed too: e, the instance and the
  // square inside its block make 3.
  ASSERT_EQ(modelListAll(&model_, 1), 1);
  EXPECT_EQ(modelListCount(&model_), 3);
  EXPECT_TRUE(inner->flags & ENTITY_LISTED);
  // A partly selected instance whose block holds a selected square has to stay listed, since it is
  // the way to that square.
  inst->flags |= ENTITY_PARTLY_SELECTED;
  inner->flags |= ENTITY_SELECTED;
  EXPECT_EQ(modelListRemove(&model_, inst), 0);
  modelClearSelectionAll(&model_);
  EXPECT_EQ(modelListCount(&model_), 0);
  EXPECT_EQ(inner->flags & (ENTITY_SELECTED | ENTITY_LISTED), 0);
}

// A match inside a block selects the polygon itself and marks the instance above it as partly
// selected. The instance does not become selected as a whole, whichever case runs.
TEST_F(ModelTest, SelectByAttrsAndByLayer) {
  attr *red = modelAddAttr(&model_, "Red");
  entity *plain = addSquare(&model_, nullptr, 0, 0);
  entity *painted = addSquare(&model_, nullptr, 3, 0, red);
  block *b = modelAddBlock(&model_, "B");
  entity *inner = addSquare(&model_, b, 0, 0, red);
  entity *inst = place(&model_, nullptr, b, translation(0, 5, 0));

  struct Case {
    const char *name;
    int count, mode;
    bool plain, painted, inner;
  };
  // The list is passed in all four cases. In the first two the count of 0 makes its content
  // irrelevant, and the mode decides between everything and nothing.
  attr *list[] = {red};
  const Case cases[] = {
      {"count 0, mode 0: everything", 0, 0, true, true, true},
      {"count 0, mode 1: nothing", 0, 1, false, false, false},
      {"red, mode 1", 1, 1, false, true, true},
      {"red, mode 0", 1, 0, false, true, true},
  };
  for (const Case &c : cases) {
    modelClearSelectionAll(&model_);
    ASSERT_EQ(modelSelectByAttrs(&model_, list, c.count, c.mode), 1) << c.name;
    EXPECT_EQ((plain->flags & ENTITY_SELECTED) != 0, c.plain) << c.name;
    EXPECT_EQ((painted->flags & ENTITY_SELECTED) != 0, c.painted) << c.name;
    EXPECT_EQ((inner->flags & ENTITY_SELECTED) != 0, c.inner) << c.name;
    EXPECT_EQ((inst->flags & ENTITY_PARTLY_SELECTED) != 0, c.inner) << c.name;
    EXPECT_FALSE(inst->flags & ENTITY_SELECTED) << c.name;
  }
  // A count of 1 without a list is refused with 0.
  EXPECT_EQ(modelSelectByAttrs(&model_, nullptr, 1, 0), 0);

  modelClearSelectionAll(&model_);
  layer *walls = modelAddLayer(&model_, "Walls");
  // Only the instance moves to the new layer. The square in the block stays on "0" and is matched
  // through the instance that shows it.
  inst->layer = walls;
  ASSERT_EQ(modelSelectByLayer(&model_, walls), 1);
  EXPECT_TRUE(inner->flags & ENTITY_SELECTED);  // layer "0" inherits the instance's
  EXPECT_TRUE(inst->flags & ENTITY_PARTLY_SELECTED);
  EXPECT_FALSE(plain->flags & ENTITY_SELECTED);
  // The list holds the top-level instance alone; the selected square inside the block gets no link
  // of its own.
  EXPECT_EQ(modelListCount(&model_), 1);
}

// Values within about 0.005 count as equal: 1.004 equals 1 and 1.006 does not. The strict
// comparisons need a difference beyond that, so 0.990 is less than 1 but 0.996 is not. A factor of
// 0 matches neither "less" nor "not equal" against 1, though it equals 0 and passes SELECT_ANY.
TEST_F(ModelTest, SubdivisionComparisonsUseTheirTolerance) {
  struct Case {
    float factor, value;
    int comparison;
    int expected;
  };
  const Case cases[] = {
      {1.004f, 1, SELECT_EQUAL, 1},        {1.006f, 1, SELECT_EQUAL, 0},
      {1.006f, 1, SELECT_NOT_EQUAL, 1},    {0.990f, 1, SELECT_LESS, 1},
      {0.996f, 1, SELECT_LESS, 0},         {0.0f, 1, SELECT_LESS, 0},
      {0.0f, 1, SELECT_NOT_EQUAL, 0},      {0.0f, 0, SELECT_EQUAL, 1},
      {1.010f, 1, SELECT_GREATER, 1},      {0.997f, 1, SELECT_LESS_EQUAL, 1},
      {1.003f, 1, SELECT_GREATER_EQUAL, 1}, {0.9f, 1, SELECT_GREATER_EQUAL, 0},
      {0.0f, 1, SELECT_ANY, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(selectCompareSubdivision(c.factor, c.value, c.comparison), c.expected)
        << c.factor << " vs " << c.value << " comparison " << c.comparison;

  // Through a region selection, and inverted when positive is 0.
  entity *near = addSquare(&model_, nullptr, 0, 0, nullptr, 1.004f);
  entity *off = addSquare(&model_, nullptr, 3, 0, nullptr, 1.006f);
  mat4 s = screenMatrix();
  // The region is the whole screen, so the filter alone decides which square is taken.
  vec2 min = {-1, -1}, max = {1, 1};
  selectionFilter filter = {0, nullptr, 1.0f, SELECT_EQUAL, 0, nullptr};
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 0, &filter, 1), 1);
  EXPECT_TRUE(near->flags & ENTITY_SELECTED);
  EXPECT_FALSE(off->flags & ENTITY_SELECTED);
  // Without this the first square would still be selected from the previous call, and the inverted
  // filter could not be told from an added selection.
  modelClearSelection(&model_);
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 0, &filter, 0), 1);
  EXPECT_FALSE(near->flags & ENTITY_SELECTED);
  EXPECT_TRUE(off->flags & ENTITY_SELECTED);
}

// On screen the squares cover these x ranges: inside -0.1 to 0.1, straddling 0.35 to 0.55,
// twoSided -0.4 to -0.2. The region ends at 0.5, so it cuts through the straddling one. The square
// in the block is shown at y 0.2 to 0.4 by its instance.
TEST_F(ModelTest, RegionSelectionFiltersFlagsAndRegionAndDeselects) {
  entity *inside = addSquare(&model_, nullptr, 0, 0);
  entity *straddling = addSquare(&model_, nullptr, 4.5f, 0);
  entity *twoSided = addSquare(&model_, nullptr, -3, 0);
  polygonSetTwoSided(twoSided->geometry.polygon, 1);
  block *b = modelAddBlock(&model_, "B");
  entity *inner = addSquare(&model_, b, 0, 0);
  entity *inst = place(&model_, nullptr, b, translation(0, 3, 0));
  mat4 s = screenMatrix();
  vec2 min = {-0.5f, -0.5f}, max = {0.5f, 0.5f};

  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 0, nullptr, 1), 1);
  EXPECT_TRUE(inside->flags & ENTITY_SELECTED);
  EXPECT_FALSE(straddling->flags & ENTITY_SELECTED);
  EXPECT_TRUE(inner->flags & ENTITY_SELECTED);
  EXPECT_TRUE(inst->flags & ENTITY_PARTLY_SELECTED);
  // The three links are inside, twoSided and the instance. The square in the block is reached
  // through the instance.
  EXPECT_EQ(modelListCount(&model_), 3);

  modelClearSelectionAll(&model_);
  // With 1 instead of 0, an entity that only crosses the region's edge is taken as well.
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 1, nullptr, 1), 1);
  EXPECT_TRUE(straddling->flags & ENTITY_SELECTED);

  modelClearSelectionAll(&model_);
  // The pair names a flag and the state wanted for it: POLYGON_TWO_SIDED must be clear.
  const selectionFlagTest oneSided[] = {{POLYGON_TWO_SIDED, 0}};
  selectionFilter filter = {1, oneSided, 0, SELECT_ANY, 0, nullptr};
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 0, &filter, 1), 1);
  EXPECT_TRUE(inside->flags & ENTITY_SELECTED);
  EXPECT_FALSE(twoSided->flags & ENTITY_SELECTED);

  // Deselect mode clears what matches and unlists what holds nothing more.
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &min, &max, 0, nullptr, 1), 1);
  EXPECT_EQ(modelListCount(&model_), 3);
  EXPECT_EQ(modelSetDeselectMode(1), 0);
  // This region reaches 0.15 upward and sideways, so it encloses the middle square. The one in the
  // block starts at y = 0.2 and the two-sided one ends at x = -0.2, and both keep their selection.
  vec2 lower = {-0.15f, -0.5f}, upper = {0.15f, 0.15f};
  ASSERT_EQ(modelSelectInRegion(&model_, &s, &lower, &upper, 0, nullptr, 1), 1);
  // The mode is set apart from the call it affects and takes no model, so it is put back here to
  // keep later selections from deselecting.
  modelSetDeselectMode(0);
  EXPECT_FALSE(inside->flags & ENTITY_SELECTED);
  EXPECT_FALSE(inside->flags & ENTITY_LISTED);
  EXPECT_TRUE(inner->flags & ENTITY_SELECTED);
  EXPECT_EQ(modelListCount(&model_), 2);
}

// The last argument chooses the kind of instance: 0 takes blocks without a lamp socket, 1 those
// with one. The light block holds no polygon at all, so its socket point has to be enough to place
// it in the region.
TEST_F(ModelTest, InstanceRegionSelectionPicksWholeInstancesByKind) {
  block *chair = modelAddBlock(&model_, "Chair");
  addSquare(&model_, chair, 0, 0);
  block *light = modelAddBlock(&model_, "Light");
  vec3 origin = {0, 0, 0};
  light->socket = lampSocketPoint(&model_, &origin, nullptr);
  entity *chairIn = place(&model_, nullptr, chair, translation(0, 0, 0));
  entity *chairOut = place(&model_, nullptr, chair, translation(8, 0, 0));
  entity *lightIn = place(&model_, nullptr, light, translation(1, 1, 0));
  // Lies exactly where the chair does, to show that a loose polygon in the region is left alone.
  entity *square = addSquare(&model_, nullptr, 0, 0);
  mat4 s = screenMatrix();
  vec2 min = {-0.5f, -0.5f}, max = {0.5f, 0.5f};
  ASSERT_EQ(modelSelectInstancesInRegion(&model_, &s, &min, &max, 0, 0), 1);
  EXPECT_TRUE(chairIn->flags & ENTITY_SELECTED);
  EXPECT_FALSE(chairOut->flags & ENTITY_SELECTED);
  EXPECT_FALSE(lightIn->flags & ENTITY_SELECTED);
  EXPECT_FALSE(square->flags & ENTITY_SELECTED);
  EXPECT_EQ(modelListCount(&model_), 1);
  // The selection adds to what is there, so the chair stays listed and the count goes from 1 to 2.
  ASSERT_EQ(modelSelectInstancesInRegion(&model_, &s, &min, &max, 0, 1), 1);
  EXPECT_TRUE(lightIn->flags & ENTITY_SELECTED);
  EXPECT_EQ(modelListCount(&model_), 2);
}

// Two instances share one block, so a walk over polygons must call back once for the shared
// square, while a walk over selected entities counts both instances.
TEST_F(ModelTest, WalksReachSharedPolygonsOnceAndHonourHiddenLayers) {
  block *b = modelAddBlock(&model_, "B");
  entity *inner = addSquare(&model_, b, 0, 0);
  entity *a = place(&model_, nullptr, b, translation(0, 0, 0));
  entity *c = place(&model_, nullptr, b, translation(5, 0, 0));
  entity *top = addSquare(&model_, nullptr, -5, 0);
  for (entity *e : {a, c, top}) {
    e->flags |= ENTITY_SELECTED;
    ASSERT_EQ(modelListAdd(&model_, e), 1);
  }
  int calls = 0;
  // The two calls are for the shared square and the top-level one. ENTITY_VISITED stays set on the
  // square after the walk.
  modelApplyToPolygons(&model_, countCall, &calls);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(inner->flags & ENTITY_VISITED);
  calls = 0;
  modelApplyToSelected(&model_, countCall, &calls);
  EXPECT_EQ(calls, 3);

  layer *hidden = modelAddLayer(&model_, "Hidden");
  // The second argument names flags to set and the third flags to clear, so this hides the layer.
  layerSetFlags(hidden, 0, LAYER_VISIBLE);
  top->layer = hidden;
  // A hidden layer is enough for this check; the layer has not been locked.
  EXPECT_EQ(modelSelectionOnLockedLayer(&model_), 1);
  calls = 0;
  modelApplyToPolygons(&model_, countCall, &calls);
  EXPECT_EQ(calls, 1);
  // Pruning drops the square on the hidden layer from both the selection and the list, leaving the
  // two instances.
  modelPruneSelection(&model_);
  EXPECT_FALSE(top->flags & ENTITY_SELECTED);
  EXPECT_EQ(modelListCount(&model_), 2);
  EXPECT_EQ(modelSelectionOnLockedLayer(&model_), 0);
  EXPECT_EQ(modelSelectionInBlock(&model_, b), 0);
  // An instance selected as a whole does not count as a selection in its block, which is why the
  // check above gave 0. Here one instance becomes partly selected and the square inside it
  // selected. The cast is needed because the operators widen the flags to int.
  a->flags = static_cast<uint16_t>((a->flags & ~ENTITY_SELECTED) | ENTITY_PARTLY_SELECTED);
  inner->flags |= ENTITY_SELECTED;
  EXPECT_EQ(modelSelectionInBlock(&model_, b), 1);
}

// Bounds take in only the selected part of a partly selected instance, in model coordinates, and
// leave the model's own extents as they were.
TEST_F(ModelTest, SelectionBoundsAndMovesThroughInstances) {
  box3 box;
  modelSelectionBounds(&model_, &box);
  // With nothing selected the box comes back inverted, min above max, which is how a caller can
  // tell it is empty.
  EXPECT_EQ(box.min.x, 1.0f);
  EXPECT_EQ(box.max.x, -1.0f);

  block *b = modelAddBlock(&model_, "B");
  // The base point is subtracted before the instance matrix applies. The square from -1 to 1
  // therefore shows at x -2 to 0, and the matrix lifts its lower edge to y = 4. The unselected
  // square at x = 10 would stretch the box if it were counted.
  b->basePoint = {1, 0, 0};
  entity *inner = addSquare(&model_, b, 0, 0);
  addSquare(&model_, b, 10, 0);
  entity *inst = place(&model_, nullptr, b, translation(0, 5, 0));
  inst->flags |= ENTITY_PARTLY_SELECTED;
  inner->flags |= ENTITY_SELECTED;
  ASSERT_EQ(modelListAdd(&model_, inst), 1);
  vec3 savedMin = model_.minExtents;
  modelSelectionBounds(&model_, &box);
  EXPECT_FLOAT_EQ(box.min.x, -2.0f);
  EXPECT_FLOAT_EQ(box.max.x, 0.0f);
  EXPECT_FLOAT_EQ(box.min.y, 4.0f);
  EXPECT_EQ(model_.minExtents.x, savedMin.x);

  // The move is given in model coordinates and lands in the block's.
  mat4 turn;
  geomMat4Identity(&turn);
  // A quarter turn takes the block's x axis to the model's y axis. The move (0, 1, 0) must be
  // turned back to (1, 0, 0) in the block, so vertex 0 goes from (-1, -1) to (0, -1).
  geomMat4RotZ(&turn, static_cast<float>(M_PI / 2));
  inst->geometry.instance->matrix = turn;
  vec3 v = {0, 1, 0};
  modelMoveSelection(&model_, &v, 0);
  EXPECT_NEAR(polygonVertices(inner->geometry.polygon)[0].x, -1.0f + 1.0f, 1e-5);
  EXPECT_NEAR(polygonVertices(inner->geometry.polygon)[0].y, -1.0f, 1e-5);
}

// The entity is converted in place: the pointer stays valid while its flags and geometry change
// from polygon to instance, and one count falls as the other rises.
TEST_F(ModelTest, ReplacingPolygonsByInstancesKeepsTheCounts) {
  block *marker = modelAddBlock(&model_, "Marker");
  addSquare(&model_, marker, 0, 0);
  entity *a = addSquare(&model_, nullptr, 4, 2);
  entity *kept = addSquare(&model_, nullptr, -4, 0);
  a->flags |= ENTITY_SELECTED;
  ASSERT_EQ(modelListAdd(&model_, a), 1);
  int polygons = model_.polygonCount, instances = model_.instanceCount;
  modelReplaceSelectionByInstances(&model_, marker, 1);
  EXPECT_EQ(model_.polygonCount, polygons - 1);
  EXPECT_EQ(model_.instanceCount, instances + 1);
  ASSERT_TRUE(a->flags & ENTITY_INSTANCE);
  EXPECT_FALSE(a->flags & ENTITY_POLYGON);
  // The flags tell which geometry the entity holds, so this is read only after ENTITY_INSTANCE has
  // been asserted.
  instance *i = a->geometry.instance;
  EXPECT_EQ(i->block, marker);
  // The matrix puts the marker at the centre of the replaced square, (4, 2).
  EXPECT_FLOAT_EQ(i->matrix.m[12], 4.0f);
  EXPECT_FLOAT_EQ(i->matrix.m[13], 2.0f);
  vec3 minusZ;
  geomDirTransformXYZ(&minusZ, 0, 0, -1, &i->matrix);
  EXPECT_NEAR(minusZ.z, 1.0f, 1e-5);  // along the square's normal
  EXPECT_TRUE(kept->flags & ENTITY_POLYGON);
}

TEST_F(ModelTest, OrientAndWindowEditsReachInsidePartlySelectedInstances) {
  block *b = modelAddBlock(&model_, "B");
  b->basePoint = {0, 0, 4};
  entity *inner = addSquare(&model_, b, 0, 0);  // faces +z at block z = 0
  entity *inst = place(&model_, nullptr, b, translation(0, 0, 0));
  inst->flags |= ENTITY_PARTLY_SELECTED;
  inner->flags |= ENTITY_SELECTED;
  ASSERT_EQ(modelListAdd(&model_, inst), 1);
  // In the model the square lies at z = -4; a point at z = -10 is behind it.
  vec3 below = {0, 0, -10};
  // Orienting turns the square to face the point, so the z part of its plane normal changes from
  // positive to negative.
  modelOrientSelection(&model_, &below, 0, 0);
  EXPECT_LT(inner->geometry.polygon->plane[2], 0.0f);

  attr *glass = modelAddAttr(&model_, "Glass");
  color clear = {1, 1, 1};
  // The transmittance of 0.9 is what sets this attr apart from the plain one assigned further
  // down.
  attrSetMaterial(glass, &clear, 0, 0.9f, 1.5f, 1, 1);
  entitySetAttr(inner, glass);
  // Starts at a value the call does not produce here, so the check on it shows that it was
  // written.
  int all = -1;
  EXPECT_EQ(modelSelectionSetWindow(&model_, 1, &all), 1);
  EXPECT_EQ(all, 1);
  EXPECT_TRUE(inner->geometry.polygon->flags & POLYGON_WINDOW);
  entitySetAttr(inner, modelAddAttr(&model_, "Opaque"));
  EXPECT_EQ(modelSelectionSetWindow(&model_, 0, &all), 0);
  EXPECT_FALSE(inner->geometry.polygon->flags & POLYGON_WINDOW);
}

}  // namespace selection_test
}  // namespace
