// The hierarchy path and picking through instances.
#include <cmath>
#include <string>
#include <vector>

#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "modelapi.h"
#include "modelpath.h"
#include "modelpick.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "selection.h"

namespace {

// Looking down -z: x and y in -10..10 fill the screen, z = 10 is the near
// plane (depth -1) and z = -10 the far one.
mat4 screenMatrix() {
  mat4 s;
  geomMat4Identity(&s);
  s.m[0] = 0.1f;
  s.m[5] = 0.1f;
  s.m[10] = -0.1f;
  return s;
}

mat4 translation(float x, float y, float z) {
  mat4 t;
  geomMat4Identity(&t);
  geomMat4Translate(&t, x, y, z);
  return t;
}

// A unit square around (cx, cy) at height z, facing +z (or -z when flipped).
entity *addSquare(model *m, block *b, float cx, float cy, float z, bool facingDown = false) {
  entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, nullptr, modelFindLayer(m, "0"));
  vec3 v[4] = {{cx - 1, cy - 1, z}, {cx + 1, cy - 1, z}, {cx + 1, cy + 1, z}, {cx - 1, cy + 1, z}};
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, facingDown ? 3 - i : i, &v[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

entity *place(model *m, block *container, block *placed, const mat4 &matrix) {
  return modelAddInstance(m, container, placed, &matrix, nullptr, nullptr, modelFindLayer(m, "0"));
}

// A chain of `depth` blocks, each holding an instance of the next, the last
// a square; a top-level instance of the first. The square sits at path level `depth`.
entity *nestedChain(model *m, int depth) {
  std::vector<block *> blocks;
  for (int i = 0; i < depth; ++i) {
    const std::string name = std::string("B").append(std::to_string(i));
    blocks.push_back(modelAddBlock(m, name.c_str()));
  }
  addSquare(m, blocks.back(), 0, 0, 0);
  for (int i = depth - 2; i >= 0; --i) place(m, blocks[i], blocks[i + 1], translation(0, 0, 0));
  return place(m, nullptr, blocks[0], translation(0, 0, 0));
}

TEST_F(ModelTest, PickFindsThePolygonThroughNestedInstances) {
  block *inner = modelAddBlock(&model_, "Inner");
  entity *square = addSquare(&model_, inner, 0, 0, 0);
  block *outer = modelAddBlock(&model_, "Outer");
  entity *middle = place(&model_, outer, inner, translation(2, 0, 0));
  entity *top = place(&model_, nullptr, outer, translation(0, 3, 0));
  mat4 s = screenMatrix();
  vec3 hit;
  int front = -1;
  ASSERT_EQ(modelPickEntity(&model_, &s, 0.2f, 0.3f, 1, &hit, &front), 1);
  EXPECT_EQ(model_.pathLevel, 0);
  EXPECT_EQ(model_.path[0], top);
  EXPECT_EQ(model_.path[1], middle);
  EXPECT_EQ(model_.path[2], square);
  EXPECT_EQ(model_.path[3], nullptr);
  EXPECT_NEAR(hit.x, 2.0f, 1e-4);
  EXPECT_NEAR(hit.y, 3.0f, 1e-4);
  EXPECT_NEAR(hit.z, 0.0f, 1e-4);
  EXPECT_EQ(front, 1);
  mat4 toModel;
  model_.pathLevel = 2;
  ASSERT_EQ(modelPathMatrix(&model_, &toModel), 1);
  vec3 corner = {1, 1, 0}, mapped;
  geomPointTransformV(&mapped, &corner, &toModel);
  EXPECT_NEAR(mapped.x, 3.0f, 1e-5);
  EXPECT_NEAR(mapped.y, 4.0f, 1e-5);

  // A top-level square nearer to the eye wins, with nothing below it on the path.
  entity *cover = addSquare(&model_, nullptr, 2, 3, 1);
  ASSERT_EQ(modelPickEntity(&model_, &s, 0.2f, 0.3f, 1, &hit, &front), 1);
  EXPECT_EQ(model_.path[0], cover);
  EXPECT_EQ(model_.path[1], nullptr);
  EXPECT_NEAR(hit.z, 1.0f, 1e-4);

  // Missing everything leaves the path reset and the point at depth 0.
  EXPECT_EQ(modelPickEntity(&model_, &s, 0.9f, -0.9f, 1, &hit, &front), 0);
  EXPECT_EQ(model_.pathLevel, -1);
  EXPECT_EQ(model_.path[0], nullptr);
  EXPECT_NEAR(hit.x, 9.0f, 1e-4);
  EXPECT_EQ(hit.z, 0.0f);
}

TEST_F(ModelTest, PickHonoursHiddenLayersCullingAndSelectionSets) {
  mat4 s = screenMatrix();
  vec3 hit;
  int front = -1;
  entity *down = addSquare(&model_, nullptr, 0, 0, 0, true);
  EXPECT_EQ(modelPickEntity(&model_, &s, 0, 0, 1, &hit, &front), 0);
  ASSERT_EQ(modelPickEntity(&model_, &s, 0, 0, 0, &hit, &front), 1);
  EXPECT_EQ(model_.path[0], down);
  EXPECT_EQ(front, 0);

  layer *hidden = modelAddLayer(&model_, "Hidden");
  layerSetFlags(hidden, 0, LAYER_VISIBLE);
  entity *above = addSquare(&model_, nullptr, 0, 0, 2);
  above->layer = hidden;
  ASSERT_EQ(modelPickEntity(&model_, &s, 0, 0, 0, &hit, &front), 1);
  EXPECT_EQ(model_.path[0], down);

  // With a set pushed, only its entities are tried.
  entity *other = addSquare(&model_, nullptr, 5, 0, 1);
  other->flags |= ENTITY_SELECTED;
  ASSERT_EQ(modelPushSelectionSet(&model_), 1);
  EXPECT_EQ(modelPickEntity(&model_, &s, 0, 0, 0, &hit, &front), 0);
  ASSERT_EQ(modelPickEntity(&model_, &s, 0.5f, 0, 0, &hit, &front), 1);
  EXPECT_EQ(model_.path[0], other);
}

TEST_F(ModelTest, PickStopsAtTheLastPathLevel) {
  mat4 s = screenMatrix();
  vec3 hit;
  int front;
  // 31 instances and the square at level 31: the whole chain fits.
  entity *top = nestedChain(&model_, MODEL_PATH_DEPTH - 1);
  ASSERT_EQ(modelPickEntity(&model_, &s, 0, 0, 1, &hit, &front), 1);
  EXPECT_EQ(model_.path[0], top);
  ASSERT_NE(model_.path[MODEL_PATH_DEPTH - 1], nullptr);
  EXPECT_TRUE(model_.path[MODEL_PATH_DEPTH - 1]->flags & ENTITY_POLYGON);
  modelPathToDeepest(&model_);
  EXPECT_EQ(model_.pathLevel, MODEL_PATH_DEPTH - 1);
  mat4 m;
  EXPECT_EQ(modelPathMatrix(&model_, &m), 1);

  // Deeper than the path: nothing is reached and nothing past it is written.
  modelClear(&model_);
  modelPathReset(&model_);
  model_.path[0] = top = nestedChain(&model_, 40);
  model_.pathLevel = 0;
  modelPathSave(&model_);
  EXPECT_EQ(modelPickEntity(&model_, &s, 0, 0, 1, &hit, &front), 0);
  EXPECT_EQ(model_.pathLevel, -1);
  EXPECT_EQ(model_.savedPathLevel, 0);
  EXPECT_EQ(model_.savedPath[0], top);
  for (int k = 1; k < MODEL_PATH_DEPTH; ++k) EXPECT_EQ(model_.savedPath[k], nullptr) << k;
}

TEST_F(ModelTest, PathStepsAlongRingsAndLevels) {
  EXPECT_EQ(modelPathNext(&model_), 0);
  EXPECT_EQ(model_.pathLevel, 0);
  EXPECT_EQ(model_.path[0], nullptr);

  block *b = modelAddBlock(&model_, "B");
  entity *inBlock = addSquare(&model_, b, 0, 0, 0);
  entity *first = addSquare(&model_, nullptr, 0, 0, 0);
  entity *inst = place(&model_, nullptr, b, translation(0, 0, 0));
  // Ring order from the head: the instance, then the square.
  modelPathReset(&model_);
  model_.pathLevel = 0;
  model_.path[0] = first;
  ASSERT_EQ(modelPathNext(&model_), 1);
  EXPECT_EQ(model_.path[0], first);  // the only polygon comes back to itself
  // The ring is now second, inst, first: stepping skips the instance both ways.
  entity *second = addSquare(&model_, nullptr, 3, 0, 0);
  model_.path[0] = second;
  ASSERT_EQ(modelPathNext(&model_), 1);
  EXPECT_EQ(model_.path[0], first);
  EXPECT_TRUE(first->flags & ENTITY_SELECTED);
  ASSERT_EQ(modelPathPrev(&model_), 1);
  EXPECT_EQ(model_.path[0], second);

  // Down needs an instance below an instance.
  model_.path[0] = inst;
  model_.path[1] = inBlock;
  EXPECT_EQ(modelPathDown(&model_), 0);
  model_.pathLevel = 1;
  mat4 m;
  model_.path[0] = first;  // a polygon above the current level
  EXPECT_EQ(modelPathMatrix(&model_, &m), 0);

  // Up selects the parent whole and marks the child partly.
  model_.path[0] = inst;
  ASSERT_EQ(modelPathUp(&model_), 1);
  EXPECT_EQ(model_.pathLevel, 0);
  EXPECT_TRUE(inst->flags & ENTITY_SELECTED);
  EXPECT_TRUE(b->flags & BLOCK_WELD_WHOLE);
  EXPECT_EQ(modelPathUp(&model_), 0);
}

TEST_F(ModelTest, ToggleSelectionAtPathSelectsThenDeselects) {
  block *b = modelAddBlock(&model_, "B");
  entity *square = addSquare(&model_, b, 0, 0, 0);
  entity *inst = place(&model_, nullptr, b, translation(0, 0, 0));
  mat4 s = screenMatrix();
  vec3 hit;
  int front;
  ASSERT_EQ(modelPickEntity(&model_, &s, 0, 0, 1, &hit, &front), 1);
  EXPECT_EQ(modelToggleSelectionAtPath(&model_), 0);
  EXPECT_EQ(model_.pathLevel, 1);
  EXPECT_TRUE(inst->flags & ENTITY_PARTLY_SELECTED);
  EXPECT_TRUE(square->flags & ENTITY_SELECTED);
  ASSERT_EQ(modelListAdd(&model_, inst), 1);
  EXPECT_EQ(modelPathToSelected(&model_), 1);
  EXPECT_EQ(model_.pathLevel, 1);
  EXPECT_EQ(modelToggleSelectionAtPath(&model_), 1);
  EXPECT_FALSE(square->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED));
  EXPECT_FALSE(inst->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED));
  EXPECT_EQ(modelListCount(&model_), 0);
}

TEST_F(ModelTest, PickLampSocketTakesTheNearestOnScreen) {
  block *lampBlock = modelAddBlock(&model_, "Downlight");
  vec3 origin = {0, 0, 0};
  lampBlock->socket = lampSocketPoint(&model_, &origin, nullptr);
  lamp *own = modelAddLamp(&model_, "Downlight", LAMP_POINT);
  ASSERT_NE(blockSetLamp(&model_, lampBlock, own, lampBlock), nullptr);
  place(&model_, nullptr, lampBlock, translation(1, 1, 0));
  entity *far = place(&model_, nullptr, lampBlock, translation(5, 5, 0));
  mat4 s = screenMatrix();
  int level = -2;
  lampInstance *li = nullptr;
  ASSERT_EQ(modelPickLampSocket(&model_, &s, 0.48f, 0.5f, &level, &li), 1);
  EXPECT_EQ(model_.path[0], far);
  EXPECT_EQ(model_.pathLevel, 0);
  EXPECT_EQ(level, 0);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->lamp, own);

  // A socket block without a lamp of its own, lit from the instance above it.
  block *bare = modelAddBlock(&model_, "Bare");
  bare->socket = lampSocketPoint(&model_, &origin, nullptr);
  block *fixture = modelAddBlock(&model_, "Fixture");
  entity *inner = place(&model_, fixture, bare, translation(0, -1, 0));
  entity *outer = place(&model_, nullptr, fixture, translation(-6, -6, 0));
  lamp *given = modelAddLamp(&model_, "Given", LAMP_POINT);
  ASSERT_NE(instanceSetLamp(&model_, outer->geometry.instance, given, bare), nullptr);
  ASSERT_EQ(modelPickLampSocket(&model_, &s, -0.6f, -0.7f, &level, &li), 1);
  EXPECT_EQ(model_.path[0], outer);
  EXPECT_EQ(model_.path[1], inner);
  EXPECT_EQ(model_.pathLevel, 1);
  EXPECT_EQ(level, 0);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->lamp, given);

  modelClear(&model_);
  EXPECT_EQ(modelPickLampSocket(&model_, &s, 0, 0, &level, &li), 0);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(li, nullptr);
}

TEST_F(ModelTest, AimTurnsTheBlocksMinusZTowardTheTarget) {
  block *b = modelAddBlock(&model_, "Spot");
  b->basePoint = {1, 1, 1};
  entity *inst = place(&model_, nullptr, b, translation(2, 0, 0));
  model_.path[0] = inst;
  model_.pathLevel = 0;
  vec3 target = {2 + 3, 4, 0};
  ASSERT_EQ(modelAimPathInstance(&model_, &target), 1);
  vec3 minusZ;
  geomDirTransformXYZ(&minusZ, 0, 0, -1, &inst->geometry.instance->matrix);
  EXPECT_NEAR(minusZ.x, 0.6f, 1e-5);
  EXPECT_NEAR(minusZ.y, 0.8f, 1e-5);
  EXPECT_NEAR(minusZ.z, 0.0f, 1e-5);
  model_.path[0] = addSquare(&model_, nullptr, 0, 0, 0);
  EXPECT_EQ(modelAimPathInstance(&model_, &target), 0);
}

}  // namespace
