// Merging models, duplicating within one, edits of the entity at the path,
// and welding the selection.
#include <cmath>
#include <map>
#include <string>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "modelapi.h"
#include "modelcopy.h"
#include "modelduplicate.h"
#include "modelmerge.h"
#include "modelpath.h"
#include "modelpathedit.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "selection.h"
#include "table_walk.h"
#include "texturetable.h"
#include "weld.h"

namespace {

mat4 translation(float x, float y, float z) {
  mat4 t;
  geomMat4Identity(&t);
  geomMat4Translate(&t, x, y, z);
  return t;
}

// Without a layer argument the quad goes on layer "0". Normals and texture coordinates are left
// out, so tests that find normals on such a quad know they were added later.
entity *addQuad(model *m, block *b, const vec3 (&v)[4], attr *a = nullptr, layer *l = nullptr) {
  entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, a, l ? l : modelFindLayer(m, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

const vec3 kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

entity *place(model *m, block *container, block *placed, const mat4 &matrix) {
  return modelAddInstance(m, container, placed, &matrix, nullptr, nullptr, modelFindLayer(m, "0"));
}

// A summary of a model's top level: per entity kind, layer, attr and first vertex or block.
std::multimap<std::string, std::string> summary(model *m) {
  // Entries are keyed by text rather than by pointer or ring position, so two models compare equal
  // even if their entities are linked in a different order. A multimap keeps duplicates, so two
  // identical polygons still count as two.
  std::multimap<std::string, std::string> out;
  for (entity *e : entityRingOf(m->entities)) {
    std::string what;
    if (e->flags & ENTITY_POLYGON) {
      const vec3 &v = polygonVertices(e->geometry.polygon)[0];
      what = "polygon " + std::to_string(v.x) + "," + std::to_string(v.y) +
             ((e->geometry.polygon->flags & POLYGON_TEXTURE_MAPPED) ? " mapped" : "");
    } else {
      what = std::string("instance of ") + e->geometry.instance->block->base.name;
    }
    out.emplace(what, std::string(e->layer ? e->layer->base.name : "-") + "/" +
                          (e->attr ? e->attr->base.name : "BYLAYER"));
  }
  return out;
}

// The member pointer lets one counter serve record types that each declare their own flags field.
template <typename Record>
int copiedMarks(const namedTable &table, uint16_t Record::*flags) {
  int marked = 0;
  tableForEach<Record>(table, [&](Record *r) { marked += (r->*flags & RECORD_COPIED) ? 1 : 0; });
  return marked;
}

// The source holds a textured attribute, a layer using it, a lamp block, a plain block, two
// top-level polygons, one of them mapped, and two instances. Merging into the fixture's model must
// carry over the links between these records as well as the records themselves.
TEST_F(ModelTest, MergingIntoAnEmptyModelReproducesItAndLeavesNoMarks) {
  model source;
  modelInit(&source);
  attr *brick = modelAddAttr(&source, "Brick");
  texture *t = textureTableFindOrAdd(&source.textures, "brick.rgb");
  attrSetTexture(brick, t);
  layer *walls = modelAddLayer(&source, "Walls");
  walls->attr = brick;
  modelAddLamp(&source, "Spot", LAMP_POINT);
  block *lampBlock = modelAddBlock(&source, "Downlight");
  vec3 origin = {0, 0, 0};
  lampBlock->socket = lampSocketPoint(&source, &origin, nullptr);
  blockSetLamp(&source, lampBlock, modelFindLamp(&source, "Spot"), lampBlock);
  block *chair = modelAddBlock(&source, "Chair");
  addQuad(&source, chair, kSquare, brick);
  entity *mapped = addQuad(&source, nullptr, kSquare, nullptr, walls);
  vec3 a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
  entitySetTextureOrientation(mapped, &source.orientations, &a, &b, &c, 0x78);
  const vec3 moved[4] = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
  addQuad(&source, nullptr, moved, brick);
  place(&source, nullptr, chair, translation(2, 0, 0));
  place(&source, nullptr, lampBlock, translation(0, 0, 3));

  ASSERT_EQ(modelMergeEntities(&model_, &source, 0x4F), 1);
  EXPECT_EQ(modelAttrCount(&model_), modelAttrCount(&source));
  EXPECT_EQ(modelLayerCount(&model_), modelLayerCount(&source));
  EXPECT_EQ(modelLampCount(&model_), modelLampCount(&source));
  EXPECT_EQ(modelBlockCount(&model_), modelBlockCount(&source));
  EXPECT_EQ(textureTableCount(&model_.textures), textureTableCount(&source.textures));
  EXPECT_EQ(model_.polygonCount, source.polygonCount);
  EXPECT_EQ(model_.instanceCount, source.instanceCount);
  // Names, first vertices and the mapped flag are compared here; the checks below cover the links,
  // which names alone cannot prove.
  EXPECT_EQ(summary(&model_), summary(&source));
  attr *copiedBrick = modelFindAttr(&model_, "Brick");
  ASSERT_NE(copiedBrick, nullptr);
  ASSERT_NE(copiedBrick->texture, nullptr);
  // Comparing pointers shows that the attribute refers to the target's own texture record. A link
  // left pointing into the source could pass a name check and then dangle once the source is
  // freed.
  EXPECT_EQ(copiedBrick->texture, textureTableFind(&model_.textures, "brick.rgb"));
  EXPECT_EQ(modelFindLayer(&model_, "Walls")->attr, copiedBrick);
  block *copiedLamp = modelFindBlock(&model_, "Downlight");
  ASSERT_NE(copiedLamp->socket, nullptr);
  ASSERT_NE(copiedLamp->lampInstances, nullptr);
  // The lamp reached through the copied block must likewise be the target's record.
  EXPECT_EQ(copiedLamp->lampInstances->lamp, modelFindLamp(&model_, "Spot"));

  // A mark left behind would make a later merge take the record for one it had already copied, so
  // each table is scanned separately.
  EXPECT_EQ(copiedMarks<attr>(model_.attrs.core, &attr::flags), 0);
  EXPECT_EQ(copiedMarks<layer>(model_.layers.core, &layer::flags), 0);
  EXPECT_EQ(copiedMarks<lamp>(model_.lamps.core, &lamp::flags), 0);
  EXPECT_EQ(copiedMarks<block>(model_.blocks.core, &block::flags), 0);
  for (int i = 0; i < textureTableCount(&model_.textures); ++i)
    EXPECT_FALSE(textureTableGet(&model_.textures, i)->flags & RECORD_COPIED);
  EXPECT_EQ(modelGetCopySource(), nullptr);
  modelFree(&source);
}

// The result tells what happened: -2 when nothing is selected, -3 when the only top-level
// candidate is partly selected, -4 when something was copied but a partly selected instance was
// left out, and 0 when nothing was left out. The steps below bring the model through these states
// in turn.
TEST_F(ModelTest, DuplicateSelectedReportsWhatItLeftOut) {
  EXPECT_EQ(modelDuplicateSelected(&model_, nullptr), -2);
  block *b = modelAddBlock(&model_, "B");
  entity *inner = addQuad(&model_, b, kSquare);
  entity *inst = place(&model_, nullptr, b, translation(3, 0, 0));
  entity *square = addQuad(&model_, nullptr, kSquare);
  EXPECT_EQ(modelDuplicateSelected(&model_, nullptr), -2);
  // Selecting a polygon inside the block marks the instance only as partly selected, which is not
  // enough to duplicate it.
  inst->flags |= ENTITY_PARTLY_SELECTED;
  inner->flags |= ENTITY_SELECTED;
  EXPECT_EQ(modelDuplicateSelected(&model_, nullptr), -3);
  square->flags |= ENTITY_SELECTED;
  int polygons = model_.polygonCount, instances = model_.instanceCount;
  EXPECT_EQ(modelDuplicateSelected(&model_, nullptr), -4);
  // The square accounts for the one new polygon, while the unchanged instance count shows that the
  // partly selected instance was skipped.
  EXPECT_EQ(model_.polygonCount, polygons + 1);
  EXPECT_EQ(model_.instanceCount, instances);
  // A new top-level entity is expected at the head of the ring, which is how the copy is found
  // without a returned pointer.
  entity *copy = model_.entities;
  ASSERT_TRUE(copy->flags & ENTITY_POLYGON);
  EXPECT_NE(copy, square);
  EXPECT_FALSE(copy->flags & ENTITY_SELECTED);
  // With the partial mark gone, the square is the only top-level selection, so the call reports
  // full success. Passing a block sends the copy into that block instead of the top level.
  inst->flags &= ~ENTITY_PARTLY_SELECTED;
  EXPECT_EQ(modelDuplicateSelected(&model_, b), 0);
  EXPECT_TRUE(b->entities->flags & ENTITY_POLYGON);
  EXPECT_EQ(b->entities->owner, b);
}

// The first copy's name is the source name, a space and the suffix; later ones append a number
// starting at 2. With "N" and "S" this gives "N S", "N S2" and so on up to "N S99".
TEST_F(ModelTest, DuplicateBlockNamesCopiesUpToNinetyNine) {
  block *source = modelAddBlock(&model_, "N");
  source->basePoint = {1, 2, 3};
  addQuad(&model_, source, kSquare);
  vec3 origin = {0, 0, 0};
  source->socket = lampSocketPoint(&model_, &origin, nullptr);
  lamp *spot = modelAddLamp(&model_, "Spot", LAMP_POINT);
  blockSetLamp(&model_, source, spot, source);

  block *first = modelDuplicateBlock(&model_, "N", "S");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->base.name, "N S");
  EXPECT_EQ(first->basePoint.z, 3.0f);
  ASSERT_NE(first->entities, nullptr);
  // The geometry is duplicated, not shared, so editing one block cannot alter the other.
  EXPECT_NE(first->entities->geometry.polygon, source->entities->geometry.polygon);
  ASSERT_NE(first->socket, nullptr);
  ASSERT_NE(first->lampInstances, nullptr);
  // The copy also gets a lamp of its own, named after the new block. That is why both lamps end
  // with one reference each instead of the original ending with two.
  lamp *own = modelFindLamp(&model_, "N S");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(first->lampInstances->lamp, own);
  EXPECT_EQ(first->lampInstances->owner, first);
  EXPECT_EQ(own->referenceCount, 1);
  EXPECT_EQ(spot->referenceCount, 1);

  block *second = modelDuplicateBlock(&model_, "N", "S");
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->base.name, "N S2");
  // Two copies exist already, so these 97 bring the total to 99 and use up the last permitted
  // name. The next request must fail.
  for (int n = 3; n <= 99; ++n) ASSERT_NE(modelDuplicateBlock(&model_, "N", "S"), nullptr) << n;
  EXPECT_NE(modelFindBlock(&model_, "N S99"), nullptr);
  EXPECT_EQ(modelDuplicateBlock(&model_, "N", "S"), nullptr);
  // An unknown source name and a null suffix both give null.
  EXPECT_EQ(modelDuplicateBlock(&model_, "Missing", "S"), nullptr);
  EXPECT_EQ(modelDuplicateBlock(&model_, "N", nullptr), nullptr);
}

// Two instances share one block, and only the one at the path may be moved to a new block. The
// other instance must keep the shared block and its geometry.
TEST_F(ModelTest, MakeInstanceUniqueGivesThePathInstanceItsOwnBlock) {
  block *shared = modelAddBlock(&model_, "Shared");
  shared->basePoint = {1, 0, 0};
  addQuad(&model_, shared, kSquare);
  entity *a = place(&model_, nullptr, shared, translation(0, 0, 0));
  place(&model_, nullptr, shared, translation(5, 0, 0));
  model_.path[0] = a;
  model_.pathLevel = 0;
  // A name already in use is refused, even when it is the name of the instance's own block. The
  // next two checks show that the refusal changed nothing.
  EXPECT_EQ(modelMakeInstanceUnique(&model_, "Shared"), -2);
  EXPECT_EQ(modelBlockCount(&model_), 1);
  EXPECT_EQ(a->geometry.instance->block, shared);

  ASSERT_EQ(modelMakeInstanceUnique(&model_, "Mine"), 0);
  block *mine = modelFindBlock(&model_, "Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(a->geometry.instance->block, mine);
  // The shared block started with two references; one has moved to the new block, leaving one on
  // each.
  EXPECT_EQ(mine->referenceCount, 1);
  EXPECT_EQ(shared->referenceCount, 1);
  EXPECT_TRUE(mine->flags & BLOCK_WELD_WHOLE);
  EXPECT_EQ(mine->basePoint.x, 1.0f);
  ASSERT_NE(mine->entities, nullptr);
  EXPECT_NE(mine->entities->geometry.polygon, shared->entities->geometry.polygon);

  // The path now leads to a polygon, which has no block to make unique, so the result is -1.
  model_.path[0] = addQuad(&model_, nullptr, kSquare);
  EXPECT_EQ(modelMakeInstanceUnique(&model_, "Other"), -1);
}

TEST_F(ModelTest, MirroredCopiesKeepTheirFacing) {
  entity *e = modelAddPolygon(&model_, nullptr, 4, 1, 0, 1.0f, nullptr, modelFindLayer(&model_, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &kSquare[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 1, 0), 1);
  struct Case {
    const char *name;
    float sx, sz;
    float normalZ;
  };
  // The square lies in the plane z = 0 with its normal along +z. Mirroring in x or stretching it
  // leaves that normal alone, while mirroring in z turns it to -z. Both mirrored cases have a
  // negative determinant and so go through the flip.
  const Case cases[] = {{"mirrored in x", -1, 1, 1}, {"mirrored in z", 1, -1, -1}, {"scaled", 2, 1, 1}};
  for (const Case &c : cases) {
    mat4 m;
    geomMat4Identity(&m);
    m.m[0] = c.sx;
    m.m[10] = c.sz;
    entity *copy = modelAddTransformedPolygon(e, &model_, &m, nullptr, nullptr);
    ASSERT_NE(copy, nullptr) << c.name;
    polygon *p = copy->geometry.polygon;
    // The plane and the vertex normals are set by different steps, so both are checked; a flip
    // applied to only one of them would leave them opposed.
    EXPECT_NEAR(p->plane[2], c.normalZ, 1e-6) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(polygonNormals(p)[i].z, c.normalZ, 1e-6) << c.name;
    // The flip may reorder the vertices, so the test does not rely on which one comes second. Of
    // vertices 1 and 3 one has x = 0 and the other x = sx, so their squares add up to sx squared
    // in either order; for sx = 2 that is 4.
    EXPECT_NEAR(polygonVertices(p)[1].x * polygonVertices(p)[1].x +
                    polygonVertices(p)[3].x * polygonVertices(p)[3].x,
                c.sx * c.sx, 1e-6)
        << c.name;
  }
}

// The copies that leave the hierarchy appear where the originals did, also
// when blocks have base points.
TEST_F(ModelTest, PathCopiesAndExplodesLandWhereTheOriginalsAppear) {
  block *leaf = modelAddBlock(&model_, "Leaf");
  leaf->basePoint = {1, 0, 0};
  addQuad(&model_, leaf, kSquare);
  block *group = modelAddBlock(&model_, "Group");
  group->basePoint = {0, 2, 0};
  entity *square = addQuad(&model_, group, kSquare);
  entity *inner = place(&model_, group, leaf, translation(10, 0, 0));
  entity *top = place(&model_, nullptr, group, translation(0, 0, 5));

  // The square of Group appears at (0, -2, 5); Leaf's square at (9, -2, 5).
  model_.path[0] = top;
  // Slot 0 holds the top-level instance and slot 1 the part inside its block, with the level
  // naming the slot in use. The square's corner starts at the origin, loses Group's base point to
  // reach y = -2, then gains z = 5 from the instance.
  model_.path[1] = square;
  model_.pathLevel = 1;
  entity *copy = modelCopyPathEntityToTop(&model_);
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(polygonVertices(copy->geometry.polygon)[0].y, -2.0f);
  EXPECT_FLOAT_EQ(polygonVertices(copy->geometry.polygon)[0].z, 5.0f);

  model_.path[1] = inner;
  entity *lifted = modelCopyPathEntityToTop(&model_);
  ASSERT_NE(lifted, nullptr);
  mat4 placed;
  geomMat4Identity(&placed);
  // The identity serves as the parent frame and is then overwritten with the result. Leaf's corner
  // goes from x = 0 to -1 through its base point and to 9 through the translation by 10.
  instanceComposedMatrix(lifted->geometry.instance, &placed, &placed);
  vec3 corner = {0, 0, 0}, seen;
  geomPointTransformV(&seen, &corner, &placed);
  EXPECT_FLOAT_EQ(seen.x, 9.0f);
  EXPECT_FLOAT_EQ(seen.y, -2.0f);
  EXPECT_FLOAT_EQ(seen.z, 5.0f);

  // At level 0 the path names the instance of Group itself, which is what gets exploded.
  model_.pathLevel = 0;
  int before = model_.polygonCount;
  ASSERT_EQ(modelExplodePathInstance(&model_), 1);
  // Group holds one polygon and one instance, so exploding it adds exactly one polygon.
  EXPECT_EQ(model_.polygonCount, before + 1);
  entity *part = nullptr;
  // The instance lifted earlier also places Leaf at the top level, so it is excluded to find the
  // one made by exploding.
  for (entity *e : entityRingOf(model_.entities))
    if (e != lifted && (e->flags & ENTITY_INSTANCE) && e->geometry.instance->block == leaf) part = e;
  ASSERT_NE(part, nullptr);
  geomMat4Identity(&placed);
  instanceComposedMatrix(part->geometry.instance, &placed, &placed);
  geomPointTransformV(&seen, &corner, &placed);
  EXPECT_FLOAT_EQ(seen.x, 9.0f);
  EXPECT_FLOAT_EQ(seen.y, -2.0f);

  // Moving the instance puts its block's base point, through its own matrix, on the point.
  vec3 target = {7, 7, 7};
  // Exploding leaves the original instance in place, so the same path can be used for the move.
  ASSERT_EQ(modelMovePathInstanceTo(&model_, &target), 1);
  vec3 base = group->basePoint, landed;
  geomPointTransformV(&landed, &base, &top->geometry.instance->matrix);
  EXPECT_FLOAT_EQ(landed.x, 7.0f);
  EXPECT_FLOAT_EQ(landed.z, 7.0f);
}

// The floor faces +z and the wall +y, and they share the edge from (0,0,0) to (1,0,0). Along that
// edge the averaged normal is (0, 0.7071, 0.7071).
TEST_F(ModelTest, WeldSelectionAveragesTheSelectedQuads) {
  const vec3 floor[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const vec3 wall[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  entity *a = addQuad(&model_, nullptr, floor);
  entity *b = addQuad(&model_, nullptr, wall);
  for (entity *e : {a, b}) {
    // The quads are both flagged as selected and put on the model's list before welding.
    e->flags |= ENTITY_SELECTED;
    ASSERT_EQ(modelListAdd(&model_, e), 1);
  }
  modelWeldSelection(&model_, 0.001f, 0);
  polygon *p = a->geometry.polygon;
  ASSERT_TRUE(p->flags & POLYGON_NORMALS);
  EXPECT_NEAR(polygonNormals(p)[0].z, 0.7071f, 1e-4);
  // The absolute value accepts the wall facing either way along y.
  EXPECT_NEAR(std::fabs(polygonNormals(p)[0].y), 0.7071f, 1e-4);
  // Corner (1,1,0) belongs to the floor alone, so it keeps the floor's own normal.
  EXPECT_NEAR(polygonNormals(p)[2].z, 1.0f, 1e-6);
}

}  // namespace
