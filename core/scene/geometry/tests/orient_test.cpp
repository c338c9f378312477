// Turning polygons toward points: through instances (the point carried into
// the block's frame, each block once per pass), by a block's focus point and
// by the focus points of the polygons' layers.
#include <cmath>
#include <string>

#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "layertable.h"
#include "modelapi.h"
#include "polygon.h"
#include "scene_fixtures.h"

namespace {

// A unit square in the plane z = 0 whose front faces +z (up) or -z.
entity *addSquare(model *m, block *b, bool up, layer *l = nullptr) {
  const vec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, nullptr, l ? l : modelFindLayer(m, "0"));
  // Facing up takes corners 0, 1, 2, 3. Facing down takes (4 - i) % 4, which is 0, 3, 2, 1: the
  // same square wound the other way, so its normal turns to -z.
  for (int i = 0; i < 4; ++i)
    modelSetPolygonVertex(e, i, &square[up ? i : (4 - i) % 4], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

// The squares lie flat in z, so the sign of the normal's z component is enough to tell the facing.
bool facesUp(entity *e) { return e->geometry.polygon->plane[2] > 0; }

mat4 translationZ(float z) {
  mat4 m;
  geomMat4Identity(&m);
  m.m[14] = z;
  return m;
}

// The point is taken through the inverse of the instance matrix and the block's base point, and
// the polygon is then judged in block coordinates. With a lift of 10 and base z of 3 the square
// stands at 7, so a point at 8 is in front and one at 5 behind.
TEST_F(ModelTest, InstanceOrientCarriesThePointIntoTheBlock) {
  // Half a turn about x sends z to -z, so a point at 5 in the parent lies at -5 in the block.
  mat4 upsideDown = translationZ(0);
  geomMat4RotX(&upsideDown, static_cast<float>(M_PI));
  struct Case {
    const char *name;
    vec3 basePoint;
    mat4 matrix;
    vec3 point;  // in the instance's parent
    int away;
    int flipped;
  };
  // The square lies at z = 0 in the block, at z = 10 - base.z in the parent.
  const Case cases[] = {
      {"point below the placed square", {0, 0, 0}, translationZ(10), {0, 0, 5}, 0, 1},
      {"point above the placed square", {0, 0, 0}, translationZ(10), {0, 0, 15}, 0, 0},
      {"base point lowers the square: above", {0, 0, 3}, translationZ(10), {0, 0, 8}, 0, 0},
      {"base point lowers the square: below", {0, 0, 3}, translationZ(10), {0, 0, 5}, 0, 1},
      {"away from a point above", {0, 0, 0}, translationZ(10), {0, 0, 15}, 1, 1},
      {"away from a point below", {0, 0, 0}, translationZ(10), {0, 0, 5}, 1, 0},
      {"upside down: a point above is below the block", {0, 0, 0}, upsideDown, {0, 0, 5}, 0, 1},
  };
  for (const Case &c : cases) {
    block *b = modelAddBlock(&model_, c.name);
    b->basePoint = c.basePoint;
    // A new block for each case, since orienting changes the block's own polygons and a shared one
    // would carry its facing over.
    entity *square = addSquare(&model_, b, true);
    entity *e = modelAddInstance(&model_, nullptr, b, &c.matrix, nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(instanceOrient(e->geometry.instance, &c.point, c.away, 0), c.flipped) << c.name;
    EXPECT_EQ(facesUp(square), !c.flipped) << c.name;
    EXPECT_FALSE(b->flags & BLOCK_VISITED) << c.name << ": the pass it opened is closed";
  }
}

TEST_F(ModelTest, InstanceOrientRefusesWhatItCannotOrient) {
  block *b = modelAddBlock(&model_, "B");
  entity *square = addSquare(&model_, b, true);
  mat4 flat = translationZ(0);
  // Element 10 is the z scale; at 0 the matrix is singular, and the point has no single place in
  // the block.
  flat.m[10] = 0;  // squashed to a plane: no inverse
  entity *squashed = modelAddInstance(&model_, nullptr, b, &flat, nullptr, nullptr, nullptr);
  vec3 below = {0, 0, -5};
  // The point is behind the square, so only the refusal keeps the square from being turned.
  EXPECT_EQ(instanceOrient(squashed->geometry.instance, &below, 0, 0), 0);
  EXPECT_TRUE(facesUp(square));
  // The early way out must also leave the visited bit clear, or a later pass would skip this
  // block.
  EXPECT_FALSE(b->flags & BLOCK_VISITED);

  block *empty = modelAddBlock(&model_, "Empty");
  entity *e = modelAddInstance(&model_, nullptr, empty, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(instanceOrient(e->geometry.instance, &below, 0, 0), 0);
}

TEST_F(ModelTest, InstanceOrientTurnsEachBlockOncePerPass) {
  block *b = modelAddBlock(&model_, "B");
  entity *square = addSquare(&model_, b, true);
  mat4 low = translationZ(0), high = translationZ(20);
  entity *first = modelAddInstance(&model_, nullptr, b, &low, nullptr, nullptr, nullptr);
  entity *second = modelAddInstance(&model_, nullptr, b, &high, nullptr, nullptr, nullptr);
  // In block coordinates the point is at 10 for the first placement and at -10 for the second, so
  // the two ask for opposite facings of the same square.
  vec3 point = {0, 0, 10};  // above the first placement, below the second

  // Between begin and end the visited bits stay set. The first placement reached decides the
  // facing, and without this the two would turn the shared square back and forth.
  instanceOrientPassBegin();
  EXPECT_EQ(instanceOrient(first->geometry.instance, &point, 0, 0), 0);
  EXPECT_TRUE(b->flags & BLOCK_VISITED);
  EXPECT_EQ(instanceOrient(second->geometry.instance, &point, 0, 0), 0);  // already visited
  EXPECT_TRUE(facesUp(square));
  instanceOrientPassEnd();
  EXPECT_FALSE(b->flags & BLOCK_VISITED);

  // Without an open pass each call is a pass of its own.
  EXPECT_EQ(instanceOrient(second->geometry.instance, &point, 0, 0), 1);
  EXPECT_FALSE(facesUp(square));
  // The call before turned the square for both placements, because they share one block; from the
  // first it is now the wrong way round and is turned back.
  EXPECT_EQ(instanceOrient(first->geometry.instance, &point, 0, 0), 1);
  EXPECT_TRUE(facesUp(square));
}

// A block with a focus point keeps its polygons' facing unless forced; the
// blocks placed in it are still oriented.
TEST_F(ModelTest, InstanceOrientKeepsFocusedBlocksUnlessForced) {
  // Either bit alone counts as a focus, so BLOCK_FOCUS_AWAY without BLOCK_FOCUS holds the facing
  // too.
  for (uint16_t focus : {BLOCK_FOCUS, BLOCK_FOCUS_AWAY}) {
    std::string name = focus == BLOCK_FOCUS ? "toward" : "away";
    block *inner = modelAddBlock(&model_, (name + " inner").c_str());
    entity *innerSquare = addSquare(&model_, inner, true);
    block *outer = modelAddBlock(&model_, (name + " outer").c_str());
    entity *outerSquare = addSquare(&model_, outer, true);
    ASSERT_NE(modelAddInstance(&model_, outer, inner, nullptr, nullptr, nullptr, nullptr), nullptr);
    outer->flags |= focus;
    entity *placed = modelAddInstance(&model_, nullptr, outer, nullptr, nullptr, nullptr, nullptr);
    vec3 below = {0, 0, -5};

    // The 1 stands for the inner square only; the outer one faces away from the point and is still
    // kept.
    EXPECT_EQ(instanceOrient(placed->geometry.instance, &below, 0, 0), 1) << name;
    EXPECT_TRUE(facesUp(outerSquare)) << name;
    EXPECT_FALSE(facesUp(innerSquare)) << name;

    vec3 above = {0, 0, 5};
    EXPECT_EQ(instanceOrient(placed->geometry.instance, &below, 0, 1), 1) << name;
    EXPECT_FALSE(facesUp(outerSquare)) << name;
    // Both squares face down before this call and both turn, yet the result is 1: it says that
    // something was turned, not how many polygons were.
    EXPECT_EQ(instanceOrient(placed->geometry.instance, &above, 0, 1), 1) << name;
    EXPECT_TRUE(facesUp(outerSquare)) << name;
    EXPECT_TRUE(facesUp(innerSquare)) << name;
  }
}

TEST_F(ModelTest, BlockFocusPointTurnsItsOwnPolygons) {
  block *inner = modelAddBlock(&model_, "Inner");
  // Starts facing down, so the first focus point, which lies above, would turn it if it reached
  // into placed blocks.
  entity *innerSquare = addSquare(&model_, inner, false);
  block *b = modelAddBlock(&model_, "B");
  entity *up = addSquare(&model_, b, true);
  entity *down = addSquare(&model_, b, false);
  ASSERT_NE(modelAddInstance(&model_, b, inner, nullptr, nullptr, nullptr, nullptr), nullptr);

  vec3 above = {0.5f, 0.5f, 5};
  blockSetFocusPoint(b, &above, 0);
  EXPECT_EQ(b->flags & (BLOCK_FOCUS | BLOCK_FOCUS_AWAY), BLOCK_FOCUS);
  EXPECT_FLOAT_EQ(b->focusPoint.z, 5.0f);
  EXPECT_TRUE(facesUp(up));
  EXPECT_TRUE(facesUp(down));
  EXPECT_FALSE(facesUp(innerSquare)) << "the blocks placed in it are left alone";

  blockSetFocusPoint(b, &above, 1);
  EXPECT_EQ(b->flags & (BLOCK_FOCUS | BLOCK_FOCUS_AWAY), BLOCK_FOCUS | BLOCK_FOCUS_AWAY)
      << "the other bit is not touched";
  // The same point with the away argument set: both squares must now show it their backs, so both
  // end up facing down.
  EXPECT_FALSE(facesUp(up));
  EXPECT_FALSE(facesUp(down));
  EXPECT_FALSE(facesUp(innerSquare));
}

TEST_F(ModelTest, BlockOrientByLayersFollowsEachLayersFocus) {
  vec3 above = {0.5f, 0.5f, 5};
  layer *toward = modelAddLayer(&model_, "Toward");
  layerSetFocusPoint(toward, &above, 0);
  layer *away = modelAddLayer(&model_, "Away");
  layerSetFocusPoint(away, &above, 1);
  // Has no focus point, so its polygons are to stay as they are in each case.
  layer *plain = modelAddLayer(&model_, "Plain");

  struct Case {
    const char *name;
    uint16_t blockFlags;
    bool turned;
  };
  const Case cases[] = {
      {"no focus of its own", 0, true},
      {"focus point of its own", BLOCK_FOCUS, false},
      {"focus point to face away from", BLOCK_FOCUS_AWAY, false},
  };
  for (const Case &c : cases) {
    block *b = modelAddBlock(&model_, c.name);
    b->flags = c.blockFlags;
    // The squares on the two focused layers start the wrong way round for their focus, so a turn
    // is visible and a skipped block shows as the starting facing.
    entity *towardSquare = addSquare(&model_, b, false, toward);
    entity *awaySquare = addSquare(&model_, b, true, away);
    entity *plainSquare = addSquare(&model_, b, false, plain);
    blockOrientByLayers(b);
    EXPECT_EQ(facesUp(towardSquare), c.turned) << c.name;
    // Away from a point above means facing down, hence the negation; left alone, this square still
    // faces up.
    EXPECT_EQ(facesUp(awaySquare), !c.turned) << c.name;
    EXPECT_FALSE(facesUp(plainSquare)) << c.name;
  }
}

}  // namespace
