// Polygons, entities, instances and the model API over them.
#include <cctype>
#include <cmath>
#include <string>

#include "attrfile.h"
#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "modelapi.h"
#include "modelcopy.h"
#include "polygon.h"
#include "receiver.h"
#include "scene_fixtures.h"
#include "weld.h"

namespace {

// Builds small scenes in the fixture's model_ and checks what the calls leave in its counts,
// flags, lists and text. A polygon's usual path is modelAddPolygon, one modelSetPolygonVertex per
// corner, then modelFinishPolygon, which settles the plane, drops repeated corners and returns 0
// when too few are left. Rays, welding, areas and output are checked on finished polygons. Text
// tests write through written(), read back through streamOf() and compare. entityReadAscii hands
// its entity back through the caller's ring pointer, so those tests release the geometry
// themselves.
entity *addQuad(model *m, block *b, const vec3 (&v)[4], attr *a = nullptr) {
  entity *e = modelAddPolygon(m, b, 4, 0, 0, 1.0f, a, modelFindLayer(m, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

// Counter-clockwise seen from +z, so the finished plane faces +z. Its area is 1, which the face,
// area and ray checks below count on.
const vec3 kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST_F(ModelTest, FreshModel) {
  EXPECT_EQ(modelAttrCount(&model_), 1);
  EXPECT_EQ(modelLayerCount(&model_), 1);
  EXPECT_EQ(modelFindLayer(&model_, "0")->attr, modelFindAttr(&model_, ".Default Attr"));
  EXPECT_EQ(modelLampCount(&model_), 3);
  EXPECT_NE(modelFindLamp(&model_, ".LinearDefault"), nullptr);
  EXPECT_EQ(modelBlockCount(&model_), 0);
  EXPECT_EQ(model_.entities, nullptr);
  // An empty model has a box from -1 to 1 on these axes instead of an empty one, and
  // ExtentsAndFitView fits the view to it.
  EXPECT_FLOAT_EQ(model_.minExtents.x, -1.0f);
  EXPECT_FLOAT_EQ(model_.maxExtents.z, 1.0f);
  EXPECT_EQ(model_.pathLevel, -1);
  EXPECT_EQ(modelSelectionSetDepth(&model_), 0);
  ASSERT_NE(modelLidPaths(&model_), nullptr);
  EXPECT_EQ(pathListGetCount(modelLidPaths(&model_)), 0u);
  // Strictly greater than the struct, so the figure has to take in storage held outside it.
  EXPECT_GT(modelMemSize(&model_), static_cast<int32_t>(sizeof(model)));
}

TEST_F(ModelTest, AllocClampsTheVertexCount) {
  // The count is forced into 3 to 4 without an error: 2 becomes 3, and 5 further down becomes 4.
  polygon *p = polygonAlloc(&model_, 2, 0, 0);
  EXPECT_EQ(polygonVertexCount(p), 3);
  polygonFree(&model_, p);
  p = polygonAlloc(&model_, 5, 1, 1);
  EXPECT_EQ(polygonVertexCount(p), 4);
  // An exact compare: a fresh quad carries the two per-vertex data bits and nothing else, so no
  // POLYGON_TRIANGLE either.
  EXPECT_EQ(p->flags, POLYGON_NORMALS | POLYGON_UVS);
  polygonFree(&model_, p);
  EXPECT_EQ(model_.polygonCount, 0);
}

// Corners count as repeated when they are neighbours, and the last and first corners are
// neighbours too. Dropping one of four leaves a triangle that keeps the order of the rest, while
// dropping one of three leaves nothing to finish.
TEST_F(ModelTest, FinishDropsRepeatedVertices) {
  struct Case {
    const char *name;
    vec3 in[4];
    vec3 out[3];
  };
  const Case cases[] = {
      {"P2 repeats P1", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"P0 repeats P3", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case &c : cases) {
    entity *e = modelAddPolygon(&model_, nullptr, 4, 1, 0, 1.0f, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &c.in[i], nullptr, nullptr);
    // Taken after the add, so the polygon is already counted; a quad that becomes a triangle is
    // still one polygon and must not move the count.
    int before = model_.polygonCount;
    ASSERT_EQ(modelFinishPolygon(e, 1, 0), 1) << c.name;
    // Read after the finish, not before: polygonFinish takes the address of the polygon pointer
    // and so can put another polygon there.
    polygon *p = e->geometry.polygon;
    EXPECT_TRUE(p->flags & POLYGON_TRIANGLE) << c.name;
    EXPECT_EQ(model_.polygonCount, before) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(polygonVertices(p)[i].x, c.out[i].x) << c.name;
      EXPECT_FLOAT_EQ(polygonVertices(p)[i].y, c.out[i].y) << c.name;
      // No normals were passed with the corners, so the finish fills them in from the plane, which
      // faces +z for both cases.
      EXPECT_FLOAT_EQ(polygonNormals(p)[i].z, 1.0f) << c.name;
    }
  }
  // A triangle with a repeated corner has only two distinct ones left, so the finish reports 0.
  entity *t = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, nullptr);
  vec3 a = {0, 0, 0}, b = {1, 0, 0};
  modelSetPolygonVertex(t, 0, &a, nullptr, nullptr);
  modelSetPolygonVertex(t, 1, &b, nullptr, nullptr);
  modelSetPolygonVertex(t, 2, &b, nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(t, 0, 0), 0);
}

TEST_F(ModelTest, PlaneAndDominantAxis) {
  vec3 n;
  float d;
  // Three points on one line span no area and give no normal of their own; the result falls back
  // to +z rather than a division by a zero length.
  const vec3 line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  polygonComputePlane(3, line, &n, &d);
  EXPECT_FLOAT_EQ(n.z, 1.0f);
  struct Case {
    vec3 normal;
    int axis;
  };
  // The POLYGON_AXIS bits hold 0, 1 or 2 for x, y or z. Size counts without its sign, so -1 on z
  // gives 2, and where two axes tie the lower one is expected: x in the first case, y in the
  // second.
  const Case cases[] = {{{0.6f, 0.6f, 0.5f}, 0}, {{0.5f, 0.6f, 0.6f}, 1}, {{0, 0, -1}, 2}};
  for (const Case &c : cases) {
    // A triangle in the plane through the origin with that normal.
    vec3 u = std::fabs(c.normal.x) < 0.9f ? vec3{1, 0, 0} : vec3{0, 1, 0};
    // a is normal × u. u is switched to the y axis when the normal lies close to x, because a
    // cross product of near-parallel vectors would be almost zero.
    vec3 a = {c.normal.y * u.z - c.normal.z * u.y, c.normal.z * u.x - c.normal.x * u.z,
              c.normal.x * u.y - c.normal.y * u.x};
    // b is normal × a, so a × b points along the normal and the winding o, a, b faces the right
    // way. For (0, 0, -1): a = (0, -1, 0), b = (-1, 0, 0), and a × b = (0, 0, -1).
    vec3 b = {c.normal.y * a.z - c.normal.z * a.y, c.normal.z * a.x - c.normal.x * a.z,
              c.normal.x * a.y - c.normal.y * a.x};
    vec3 o = {0, 0, 0};
    polygon *p = polygonAlloc(&model_, 3, 0, 0);
    polygonSetVertex(p, 0, &o, nullptr, nullptr);
    polygonSetVertex(p, 1, &a, nullptr, nullptr);
    polygonSetVertex(p, 2, &b, nullptr, nullptr);
    ASSERT_EQ(polygonFinish(&p, 0, 0), 1);
    EXPECT_EQ(p->flags & POLYGON_AXIS, c.axis);
    polygonFree(&model_, p);
  }
}

// The fourth argument turns culling on: a ray that meets the back of a one-sided polygon then
// misses. The square faces +z, so the ray from below meets its back and the one from above its
// front.
TEST_F(ModelTest, RayTestsFollowCullingAndSides) {
  entity *e = addQuad(&model_, nullptr, kSquare);
  polygon *p = e->geometry.polygon;
  vec3 below = {0.5f, 0.5f, -1}, up = {0, 0, 1}, above = {0.5f, 0.5f, 1}, down = {0, 0, -1};
  vec3 hit;
  // Starts at a value that is neither side, so a 0 or 1 afterwards must have been written by the
  // hit.
  int front = -1;
  float t = 10;
  EXPECT_EQ(polygonIntersectRay(p, &below, &up, 1, &t, &hit, &front), 0);
  EXPECT_EQ(polygonIntersectRay(p, &below, &up, 0, &t, &hit, &front), 1);
  EXPECT_EQ(front, 0);
  // A hit writes its distance into t, so t is set back before each new ray to keep one result from
  // bearing on the next.
  t = 10;
  EXPECT_EQ(polygonIntersectRay(p, &above, &down, 1, &t, &hit, &front), 1);
  EXPECT_EQ(front, 1);
  EXPECT_FLOAT_EQ(t, 1.0f);
  // A two-sided polygon has no back to cull, so the ray refused at first now hits with culling
  // still on.
  polygonSetTwoSided(p, 1);
  t = 10;
  EXPECT_EQ(polygonIntersectRay(p, &below, &up, 1, &t, &hit, &front), 1);
  // This ray crosses the plane at (2, 2, 0), outside the unit square; meeting the plane alone is
  // not a hit.
  vec3 outside = {2, 2, 1};
  t = 10;
  EXPECT_EQ(polygonIntersectRay(p, &outside, &down, 0, &t, &hit, &front), 0);
}

TEST_F(ModelTest, FlagSettersAndAbsoluteTranslate) {
  entity *e = addQuad(&model_, nullptr, kSquare);
  polygon *p = e->geometry.polygon;
  polygonSetWindow(p, 1);
  polygonSetWindow2(p, 1);
  // The two window bits exclude each other: setting the second takes the first away.
  EXPECT_EQ(p->flags & (POLYGON_WINDOW | POLYGON_WINDOW2), POLYGON_WINDOW2);
  p->flags |= POLYGON_MARK;
  polygonClearMark(p, 1);
  EXPECT_FALSE(p->flags & POLYGON_MARK);
  vec3 to = {1, 2, 3};
  // With the last argument 1 the first corner lands on the given point and the others keep their
  // offsets from it.
  polygonTranslate(p, &to, 1);
  const vec3 expected[4] = {{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {1, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(polygonVertices(p)[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(polygonVertices(p)[i].y, expected[i].y);
  }
  // The plane must follow the corners: with normal (0, 0, 1) and the square now at z = 3, the
  // constant is -3. A stale 0 would make later ray tests meet the old position.
  EXPECT_FLOAT_EQ(p->plane[3], -3.0f);
}

// model_.entities points at the entity added last and next leads to older ones. The writer walks
// the ring in that same order, so the file also starts with the newest.
TEST_F(ModelTest, RingIsNewestFirstAndWrittenSo) {
  const char *names[] = {"A", "B", "C"};
  for (const char *name : names) addQuad(&model_, nullptr, kSquare, modelAddAttr(&model_, name));
  EXPECT_STREQ(model_.entities->attr->base.name, "C");
  EXPECT_STREQ(model_.entities->next->attr->base.name, "B");
  std::string text = written([&](FILE *f) {
    entityWriteListAscii(f, model_.entities, &model_.orientations, "", nullptr);
  });
  EXPECT_LT(text.find("Attr: C"), text.find("Attr: A"));
}

TEST_F(ModelTest, EntityTextForm) {
  entity *e = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, modelFindLayer(&model_, "0"));
  const vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  // These bits lie outside the mask 0xfb1f, so they live in memory only and must not reach the
  // file. What remains is 0x4 and the by-layer bit 0x10, which the null attr brought.
  e->flags |= 0x0460;
  std::string text = written([&](FILE *f) { entityWriteAscii(f, e, &model_.orientations, ""); });
  EXPECT_NE(text.find("\tFlags: 0x14\n"), std::string::npos) << text;  // 0x0474 & 0xfb1f
  EXPECT_NE(text.find("Attr: BYLAYER"), std::string::npos);

  const char *input =
      " Flags: 0x65\n\tLayer: _NIL\n\tAttr: _NIL\n\tPolygon:\n\t\tFlags: 0x6\n"
      "\t\tSub Factor: 1\n\t\tPnt1: 0 0 0\n\t\tPnt2: 1 0 0\n\t\tPnt3: 0 1 0\n"
      "\t\tPlane EQ: 0 0 1 0\n";
  FILE *f = streamOf(input);
  entity *ring = nullptr;
  ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << parseErrorText();
  std::fclose(f);
  // 0x65 & 0xfb1f is 0x05, and the instance bit 0x1 then goes because a Polygon section follows,
  // leaving 0x4.
  EXPECT_EQ(ring->flags, 0x4);  // the instance bit of the flags line does not make it an instance
  EXPECT_EQ(ring->layer, modelFindLayer(&model_, "0"));
  EXPECT_EQ(ring->attr, modelFindAttr(&model_, ".Default Attr"));
  EXPECT_EQ(ring->geometry.polygon->flags, 0x6);
  modelDeleteRing(&model_, nullptr, nullptr);
  entityFreeGeometry(&model_, ring);
}

// A polygon's sub factor becomes its patches' resolution, which refinement
// multiplies into every element size: values out of range are refused.
TEST_F(ModelTest, SubFactorsOutOfRangeAreRefused) {
  struct Case {
    const char *factor;
    int result;
  };
  // Both ends, 0 and 1000, are accepted. nan needs care in the reader: it compares false with
  // either bound, so a test for "below 0 or above 1000" alone would let it in.
  const Case cases[] = {{"1", 1}, {"0", 1}, {"1000", 1}, {"1001", 0}, {"4.8e24", 0},
                        {"-0.5", 0}, {"nan", 0}, {"inf", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.factor);
    std::string input = std::string(" Flags: 0x4\n\tLayer: 0\n\tAttr: _NIL\n\tPolygon:\n") +
                        "\t\tFlags: 0x6\n\t\tSub Factor: " + c.factor +
                        "\n\t\tPnt1: 0 0 0\n\t\tPnt2: 1 0 0\n\t\tPnt3: 0 1 0\n"
                        "\t\tPlane EQ: 0 0 1 0\n";
    // The error line and text outlive a read, so they are cleared before each case; otherwise an
    // earlier refusal could satisfy the checks below.
    parseErrorReset();
    FILE *f = streamOf(input);
    entity *ring = nullptr;
    EXPECT_EQ(entityReadAscii(f, &model_, &ring), c.result) << parseErrorText();
    std::fclose(f);
    if (!c.result) {
      // Counting from the Flags line as 1, the Sub Factor line is the sixth, so the error must
      // name the line of the bad value itself.
      EXPECT_EQ(parseErrorLine(), 6);
      std::string text = parseErrorText();
      // Lowered so that the check does not depend on the message's capitals. The cast matters
      // because tolower is undefined for negative char values.
      for (char &ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(text.find("sub factor"), std::string::npos) << text;
    }
    modelDeleteRing(&model_, nullptr, nullptr);
    // A refused read may or may not leave an entity behind, so it is freed only when there is one.
    if (ring) entityFreeGeometry(&model_, ring);
  }
}

// The layer and attr lines of an entity: names the model lacks fall back to
// layer "0" and ".Default Attr"; BYLAYER and BYBLOCK leave the entity without
// an attr, the BYLAYER bit coming from the flags.
TEST_F(ModelTest, EntityLayerAndAttrLinesResolve) {
  modelAddLayer(&model_, "Walls");
  modelAddAttr(&model_, "Plaster");
  struct Case {
    const char *layerLine, *attrLine, *flags;
    const char *layer, *attr;  // null attr: none
    bool byLayer;
  };
  // The flags column, not the word on the attr line, sets the by-layer bit: 0x14 contains 0x10 and
  // 0x4 does not. An empty name falls back just as _NIL and an unknown name do.
  const Case cases[] = {
      {"Walls", "Plaster", "0x4", "Walls", "Plaster", false},
      {"_NIL", "_NIL", "0x4", "0", ".Default Attr", false},
      {"", "", "0x4", "0", ".Default Attr", false},
      {"Missing", "Missing", "0x4", "0", ".Default Attr", false},
      {"Walls", "BYLAYER", "0x14", "Walls", nullptr, true},
      {"Walls", "BYBLOCK", "0x4", "Walls", nullptr, false},
  };
  for (const Case &c : cases) {
    std::string name = std::string(c.layerLine) + " / " + c.attrLine;
    std::string text = std::string(" Flags: ") + c.flags + "\n\tLayer: " + c.layerLine +
                       "\n\tAttr: " + c.attrLine +
                       "\n\tPolygon:\n\t\tFlags: 0x6\n\t\tSub Factor: 1\n\t\tPnt1: 0 0 0\n"
                       "\t\tPnt2: 1 0 0\n\t\tPnt3: 0 1 0\n\t\tPlane EQ: 0 0 1 0\n";
    FILE *f = streamOf(text);
    entity *ring = nullptr;
    ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << name << ": " << parseErrorText();
    std::fclose(f);
    EXPECT_EQ(ring->layer, modelFindLayer(&model_, c.layer)) << name;
    EXPECT_EQ(ring->attr, c.attr ? modelFindAttr(&model_, c.attr) : nullptr) << name;
    EXPECT_EQ((ring->flags & ENTITY_BYLAYER) != 0, c.byLayer) << name;
    entityFreeGeometry(&model_, ring);
  }
}

// Entities on layer "0" take the layer they are placed through, and by-layer entities take that
// layer's attr, or the inherited attr when the layer has none.
TEST_F(ModelTest, LayerAndAttrInEffect) {
  layer *l = modelAddLayer(&model_, "L");
  layer *bare = modelAddLayer(&model_, "Bare");
  // Cleared by hand to reach the fallback to the inherited attr.
  bare->attr = nullptr;
  attr *inherited = modelAddAttr(&model_, "Inherited");
  entity e{};
  e.layer = modelFindLayer(&model_, "0");
  EXPECT_EQ(entityLayerInEffect(&e, l), l);
  e.layer = bare;
  e.flags = ENTITY_BYLAYER;
  EXPECT_EQ(entityAttrInEffect(&e, bare, inherited), inherited);
  // e.layer is still bare here, yet the attr of l comes back: the function goes by the layer
  // passed in, so callers have to resolve entityLayerInEffect first.
  EXPECT_EQ(entityAttrInEffect(&e, l, inherited), l->attr);
}

TEST_F(ModelTest, RotateAxisIgnoresOtherLetters) {
  block *b = modelAddBlock(&model_, "B");
  mat4 m;
  geomMat4Identity(&m);
  // Elements 12 to 14 hold the translation, so the instance stands at x = 5.
  m.m[12] = 5;
  entity *e = modelAddInstance(&model_, nullptr, b, &m, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  // An angle other than zero, so that any rotation made for an unknown letter would show in the
  // matrix.
  entityRotateAxis(e, 1.0f, "q");
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(e->geometry.instance->matrix.m[i], m.m[i]);
  entityRotateAxis(e, static_cast<float>(M_PI / 2), "z");
  // The turn is about the instance's own origin, so the translation stays. Turned about the
  // parent's origin, (5, 0, 0) would move to (0, 5, 0). Element 0 becomes cos 90° = 0.
  EXPECT_NEAR(e->geometry.instance->matrix.m[12], 5.0f, 1e-5);
  EXPECT_NEAR(e->geometry.instance->matrix.m[0], 0.0f, 1e-6);
}

// addQuad without an attr makes a by-layer entity, which is what a null old attr matches. The bit
// has to go with the replacement, because it sends entityAttrInEffect to the layer.
TEST_F(ModelTest, ReplaceAttrWithNullOldReplacesByLayerEntities) {
  entity *e = addQuad(&model_, nullptr, kSquare);
  attr *to = modelAddAttr(&model_, "To");
  entityReplaceAttr(e, nullptr, to);
  EXPECT_EQ(e->attr, to);
  EXPECT_FALSE(e->flags & ENTITY_BYLAYER);
}

// A block never contains itself.
TEST_F(ModelTest, SelfContainingInstancesAreRefused) {
  block *a = modelAddBlock(&model_, "A");
  block *b = modelAddBlock(&model_, "B");
  EXPECT_EQ(modelAddInstance(&model_, a, a, nullptr, nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(modelAddInstance(&model_, a, b, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A already places B, so this would close the loop A, B, A and any walk through the blocks would
  // not end. The check must therefore look through nested blocks, not only at the block itself.
  EXPECT_EQ(modelAddInstance(&model_, b, a, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(b->referenceCount, 1);
}

TEST_F(ModelTest, CountsAreasAndElements) {
  block *b = modelAddBlock(&model_, "Three");
  for (int i = 0; i < 3; ++i) addQuad(&model_, b, kSquare);
  entity *two = addQuad(&model_, nullptr, kSquare);
  polygonSetTwoSided(two->geometry.polygon, 1);
  layer *l = modelAddLayer(&model_, "Inst");
  entity *inst = modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, l);
  ASSERT_NE(inst, nullptr);
  int faces = 0, instances = 0;
  EXPECT_EQ(modelCountFaces(&model_, &faces, &instances, 0), 1);
  // Three one-sided quads reached through the instance, plus two faces for the two-sided quad: 3 +
  // 2 = 5.
  EXPECT_EQ(faces, 5);
  // Clears LAYER_ON for the instance's layer, which hides the whole block from the count although
  // its quads lie on another layer; the 2 faces of the quad outside remain.
  layerSetFlags(l, 0, LAYER_ON);
  EXPECT_EQ(modelCountFaces(&model_, &faces, &instances, 0), 0);
  EXPECT_EQ(faces, 2);
  // One unit square counted on both sides gives 2; the instance on the switched-off layer adds
  // nothing.
  EXPECT_FLOAT_EQ(modelTotalArea(&model_), 2.0f);
  modelDeleteEntity(&model_, inst);

  modelDeleteEntity(&model_, two);
  // A 2 by 2 square has area 4, so at element size 1 it makes 4 elements, and 8 once both sides
  // count.
  const vec3 big[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  entity *square = addQuad(&model_, nullptr, big);
  EXPECT_EQ(modelEstimateElements(&model_, 1.0f), 4);
  polygonSetTwoSided(square->geometry.polygon, 1);
  EXPECT_EQ(modelEstimateElements(&model_, 1.0f), 8);

  // No size: the receiver's largest element size, which the library wires in
  // at load; with no source there is nothing to divide by.
  const float kept = receiverGetMaxElementSize();
  receiverSetMaxElementSize(1.0f);
  EXPECT_EQ(modelEstimateElements(&model_, 0.0f), 8);
  modelSetElementSizeSource(nullptr);
  EXPECT_EQ(modelEstimateElements(&model_, 0.0f), 0);
  // The source and the receiver's size are shared by the whole process, so both are restored for
  // whatever runs next.
  modelSetElementSizeSource(receiverGetMaxElementSize);
  receiverSetMaxElementSize(kept);
}

// Neither block holds an entity. The socket saves one; being placed does not save the other, whose
// instance is removed with it so that nothing points at a freed block.
TEST_F(ModelTest, PurgeKeepsSocketBlocks) {
  block *empty = modelAddBlock(&model_, "Empty");
  block *socket = modelAddBlock(&model_, "Socket");
  vec3 origin = {0, 0, 0};
  socket->socket = lampSocketPoint(&model_, &origin, nullptr);
  ASSERT_NE(modelAddInstance(&model_, nullptr, empty, nullptr, nullptr, nullptr, nullptr), nullptr);
  modelPurgeBlocks(&model_);
  EXPECT_EQ(modelFindBlock(&model_, "Empty"), nullptr);
  EXPECT_EQ(modelFindBlock(&model_, "Socket"), socket);
  EXPECT_EQ(model_.entities, nullptr);
  EXPECT_EQ(model_.instanceCount, 0);
}

TEST_F(ModelTest, ExtentsAndFitView) {
  // Fits an empty model, so the box is the default one from -1 to 1.
  modelFitView(&model_);
  EXPECT_FLOAT_EQ(model_.minExtents.x, -1.0f);
  EXPECT_NEAR(model_.view.center.x, 0.0f, 1e-6);
  // The eye stands at (0, -1 - 1.05 zoom, 0), looking along +y.
  EXPECT_NEAR(model_.view.distance, 1.0f + 1.05f * model_.view.zoom, 1e-5);
  // The half size 1 is fitted into a half angle of 30°: 1 / tan 30° is about 1.732, which puts the
  // distance at about 1 + 1.05 · 1.732 = 2.819.
  EXPECT_NEAR(model_.view.zoom, 1.0f / std::tan(static_cast<float>(M_PI) / 6), 1e-5);
  EXPECT_NEAR(model_.view.azimuth, 0.0f, 1e-4);
  EXPECT_NEAR(model_.view.inclination, 90.0f, 1e-4);
  layer *hidden = modelAddLayer(&model_, "Hidden");
  layerSetFlags(hidden, 0, LAYER_VISIBLE);
  entity *e = addQuad(&model_, nullptr, kSquare);
  e->layer = hidden;
  modelMeasureExtents(&model_);
  EXPECT_FLOAT_EQ(model_.maxExtents.x, 1.0f);
  // This is the line that shows the hidden quad was left out: counted, it would give a minimum x
  // of 0, whereas its maximum of 1 equals the default.
  EXPECT_FLOAT_EQ(model_.minExtents.x, -1.0f);
  const vec3 point[4] = {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}};
  // Never finished, since the finish would refuse four equal corners. It still counts in the
  // extents and gives them zero size, for which the fit puts in a larger box with its middle at 5.
  entity *dot = modelAddPolygon(&model_, nullptr, 4, 0, 0, 1.0f, nullptr, nullptr);
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(dot, i, &point[i], nullptr, nullptr);
  modelFitView(&model_);
  EXPECT_FLOAT_EQ(model_.maxExtents.x, 10.0f);
  EXPECT_NEAR(model_.view.center.y, 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(model_.view.size, 0.0f);  // the size measured, not the box put in its place
}

TEST_F(ModelTest, SelectionSetStack) {
  EXPECT_EQ(modelPushSelectionSet(&model_), 1);  // no entities: nothing pushed
  entity *e = addQuad(&model_, nullptr, kSquare);
  // With entities present but none selected the push returns 0, unlike the 1 for a model without
  // entities.
  EXPECT_EQ(modelPushSelectionSet(&model_), 0);
  e->flags |= ENTITY_SELECTED;
  EXPECT_EQ(modelPushSelectionSet(&model_), 1);
  EXPECT_EQ(modelPushSelectionSet(&model_), 1);
  EXPECT_EQ(modelPopSelectionSet(&model_), 1);
  EXPECT_EQ(modelSelectionSetDepth(&model_), 1);
  modelDeleteEntity(&model_, e);
  // Saved sets hold entity pointers, so deleting an entity must null its slot in the sets still on
  // the stack; otherwise a later pop would touch freed memory.
  EXPECT_EQ(modelTopSelectionSet(&model_)[0], nullptr);
  EXPECT_EQ(modelPopSelectionSet(&model_), 1);
  EXPECT_EQ(modelPopSelectionSet(&model_), 0);
}

TEST_F(ModelTest, ClearKeepsTables) {
  modelAddAttr(&model_, "Kept");
  // The quad sits inside a block, so the zero polygon count below shows that clearing releases
  // block contents as well as the model's own ring.
  addQuad(&model_, modelAddBlock(&model_, "Gone"), kSquare);
  modelClear(&model_);
  EXPECT_NE(modelFindAttr(&model_, "Kept"), nullptr);
  EXPECT_EQ(modelFindBlock(&model_, "Gone"), nullptr);
  EXPECT_EQ(model_.polygonCount, 0);
  EXPECT_NE(modelLidPaths(&model_), nullptr);
}

// Normals are gathered between weldBegin and weldEnd and are checked only after weldEnd. Floor and
// wall meet along the x axis, the floor facing +z and the wall +y.
TEST_F(ModelTest, WeldAveragesSharedVertices) {
  const vec3 floor[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const vec3 wall[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  struct Case {
    float angle;
    float expectedZ;
  };
  // A negative angle sets no limit, so the shared corner averages (0, 0, 1) and (0, 1, 0) to z =
  // √0.5, about 0.707. At 0.785, about 45°, the 90° between the two is too wide and the floor
  // keeps z = 1.
  const Case cases[] = {{-1.0f, std::sqrt(0.5f)}, {0.785f, 1.0f}};
  for (const Case &c : cases) {
    entity *a = addQuad(&model_, nullptr, floor);
    entity *b = addQuad(&model_, nullptr, wall);
    weldBegin(0.001f, c.angle);
    modelWeldEntity(&model_, a);
    modelWeldEntity(&model_, b);
    weldEnd(0);
    // The quads were made without normals, so welding has to add the storage for them.
    ASSERT_TRUE(a->geometry.polygon->flags & POLYGON_NORMALS);
    EXPECT_NEAR(polygonNormals(a->geometry.polygon)[0].z, c.expectedZ, 1e-5);
    // Corner 2 is (1, 1, 0), which the wall does not touch, so it keeps the floor's normal at
    // either angle.
    EXPECT_NEAR(polygonNormals(a->geometry.polygon)[2].z, 1.0f, 1e-6);
    modelDeleteEntity(&model_, a);
    modelDeleteEntity(&model_, b);
  }
}

}  // namespace

namespace {

TEST_F(ModelTest, PolygonTextWithNormalsAndCoordinatesRoundTrips) {
  entity *e = modelAddPolygon(&model_, nullptr, 3, 1, 1, 2.5f, nullptr, modelFindLayer(&model_, "0"));
  const vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    const float uvw[3] = {0.25f * i, 0.5f, 0};
    modelSetPolygonVertex(e, i, &v[i], nullptr, uvw);
  }
  ASSERT_EQ(modelFinishPolygon(e, 1, 0), 1);
  // Set after the finish so that a flag chosen by the caller makes the trip through the text too.
  polygonSetExcluded(e->geometry.polygon, 1);
  std::string first = written([&](FILE *f) { entityWriteAscii(f, e, &model_.orientations, ""); });
  // Cuts off what the writer puts before the entity's first line and keeps one character of white
  // space, the form the reader is given in the other tests.
  FILE *f = streamOf(first.substr(first.find("Flags:") - 1));
  entity *ring = nullptr;
  ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << parseErrorText();
  std::fclose(f);
  std::string second = written([&](FILE *out) { entityWriteAscii(out, ring, &model_.orientations, ""); });
  EXPECT_EQ(first, second);
  // Coordinates are stored as three floats per corner, so index 3 is the first one of corner 1:
  // 0.25 · 1.
  EXPECT_FLOAT_EQ(polygonUVs(ring->geometry.polygon)[3], 0.25f);
  entityFreeGeometry(&model_, ring);
}

// Version 3 files keep polygon properties in the entity and have no
// per-vertex data or instance flags.
TEST_F(ModelTest, OldEntitiesMoveTheirPolygonFlags) {
  modelSetFileVersion(3);
  const char *input =
      " Flags: 0x2104\n\tLayer: 0\n\tAttr: BYBLOCK\n\tPolygon:\n\t\tFlags: 0x4\n"
      "\t\tSub Factor: 1\n\t\tPnt1: 0 0 0\n\t\tPnt2: 1 0 0\n\t\tPnt3: 0 1 0\n"
      "\t\tPlane EQ: 0 0 1 0\n";
  FILE *f = streamOf(input);
  entity *ring = nullptr;
  ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << parseErrorText();
  std::fclose(f);
  // The polygon's own line says only 0x4; the remaining bits come from the entity's 0x2104.
  EXPECT_EQ(ring->geometry.polygon->flags, 0x2104);
  EXPECT_EQ(ring->flags, 0x2104);  // the entity keeps them too (mask 0xfb1f)
  EXPECT_EQ(ring->attr, nullptr);
  entityFreeGeometry(&model_, ring);

  f = streamOf(" Block: B\n\tMatrix: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
  // Only a place for the geometry. It lives on the stack, so the cleanup frees the instance it
  // holds and not the entity.
  entity holder{};
  ASSERT_EQ(instanceReadAscii(f, &model_, &holder), 1) << parseErrorText();
  std::fclose(f);
  EXPECT_EQ(holder.geometry.instance->flags, 0);
  // The model has no block B, and reading the instance alone does not object: the name is kept for
  // a later lookup.
  EXPECT_STREQ(holder.geometry.instance->blockName, "B");
  entityFreeGeometry(&model_, &holder);
}

// Copying the outer block has to bring along all it refers to: the placed inner block with its
// socket and lamp, the attr and the layer.
TEST_F(ModelTest, BlocksCopyAcrossModels) {
  // A second model outside the fixture, so this test must initialise it and free it itself.
  model source;
  modelInit(&source);
  block *inner = modelAddBlock(&source, "Inner");
  vec3 origin = {0, 0, 0};
  inner->socket = lampSocketPoint(&source, &origin, nullptr);
  lamp *l = modelAddLamp(&source, "Bulb", 1);
  ASSERT_NE(blockSetLamp(&source, inner, l, inner), nullptr);
  block *outer = modelAddBlock(&source, "Outer");
  layer *wood = modelAddLayer(&source, "Wood");
  entity *p = modelAddPolygon(&source, outer, 4, 0, 0, 1.0f, modelAddAttr(&source, "Oak"), wood);
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(p, i, &kSquare[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(p, 0, 0), 1);
  ASSERT_NE(modelAddInstance(&source, outer, inner, nullptr, nullptr, nullptr, nullptr), nullptr);

  block *copy = blockCopyToModel(&model_, outer, model_.currentLayer, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->flags & BLOCK_COPIED_IN);
  block *innerCopy = modelFindBlock(&model_, "Inner");
  ASSERT_NE(innerCopy, nullptr);
  EXPECT_NE(innerCopy->socket, nullptr);
  ASSERT_NE(innerCopy->lampInstances, nullptr);
  // The copy must point at the target's own lamp and block. Pointers into the source would dangle
  // once it is freed at the end.
  EXPECT_EQ(innerCopy->lampInstances->lamp, modelFindLamp(&model_, "Bulb"));
  EXPECT_EQ(innerCopy->lampInstances->owner, innerCopy);
  // One reference, from the instance inside the copied outer block; the source's count is not
  // carried over on top of it.
  EXPECT_EQ(innerCopy->referenceCount, 1);
  EXPECT_NE(modelFindAttr(&model_, "Oak"), nullptr);
  EXPECT_NE(modelFindLayer(&model_, "Wood"), nullptr);
  EXPECT_EQ(model_.polygonCount, 1);
  modelFree(&source);
}

}  // namespace

namespace {

TEST_F(ModelTest, TexturedAttrsAndMappedPolygonsTravelThroughFiles) {
  texture *t = textureTableFindOrAdd(&model_.textures, "wood.rgb");
  ASSERT_NE(t, nullptr);
  attr *a = modelAddAttr(&model_, "Wood");
  attrSetTexture(a, t);
  EXPECT_EQ(t->uses, 1);
  // Assigning a texture also switches it on, so both counters rise together.
  EXPECT_EQ(t->enabledUses, 1);

  std::string binary = written([&](FILE *f) { attrWriteTableBinary(f, &model_.attrs, &model_.textures); });
  FILE *f = streamOf(binary);
  attrTable back;
  ASSERT_EQ(attrReadTableBinary(f, &back, &model_.textures, 0), 1);
  std::fclose(f);
  // The same pointer, not merely the same file name: the reader looks textures up in the table it
  // is given instead of making a second entry.
  EXPECT_EQ(attrTableFind(&back, "Wood")->texture, t);
  // Released here because the text read below fills the same table variable again.
  attrTableFree(&back);

  std::string text = written([&](FILE *out) { attrWriteTableAscii(out, &model_.attrs, 1); });
  f = streamOf(text);
  ASSERT_EQ(attrReadTableAscii(f, &back, &model_.textures), 1) << parseErrorText();
  std::fclose(f);
  attr *b = attrTableFind(&back, "Wood");
  EXPECT_EQ(b->texture, t);
  EXPECT_TRUE(b->flags & ATTR_TEXTURE_ON);
  attrTableFree(&back);

  entity *e = modelAddPolygon(&model_, nullptr, 4, 0, 0, 1.0f, a, modelFindLayer(&model_, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &kSquare[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  vec3 o = {0, 0, 0}, u = {2, 0, 0}, v = {0, 2, 0};
  ASSERT_EQ(entitySetTextureOrientation(e, &model_.orientations, &o, &u, &v, 0), 1);
  std::string first = written([&](FILE *out) { entityWriteAscii(out, e, &model_.orientations, ""); });
  EXPECT_NE(first.find("Texture Orientation:"), std::string::npos);
  f = streamOf(first.substr(first.find("Flags:") - 1));
  entity *ring = nullptr;
  ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << parseErrorText();
  std::fclose(f);
  EXPECT_TRUE(entityIsTextureMapped(ring));
  // The orientation is kept in a hash under the polygon's address, not in the polygon, so reading
  // must add an entry for the new polygon; the one of the written polygon would not be found for
  // it.
  textureOrientation *read = texOrientHashFind(&model_.orientations, ring->geometry.polygon);
  ASSERT_NE(read, nullptr);
  EXPECT_FLOAT_EQ(read->v1.x, 2.0f);
  std::string second = written([&](FILE *out) { entityWriteAscii(out, ring, &model_.orientations, ""); });
  EXPECT_EQ(first, second);
  entityFreeGeometry(&model_, ring);
}

}  // namespace
