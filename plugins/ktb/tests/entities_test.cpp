// Lines, points, circles, arcs, solids and traces; the entity coordinate
// system; polygon emission and colour attributes.
#include <cmath>

#include "attrtable.h"
#include "ktbfixture.h"

namespace {

// Adds one for a polygon that has exactly that many corners and also carries the POLYGON_NORMALS
// flag. The && yields a bool, so the flag's bit value never reaches the sum.
size_t countWithNormals(const std::vector<polygon *> &polygons, int vertices) {
  size_t n = 0;
  for (polygon *p : polygons)
    n += polygonVertexCount(p) == vertices && (p->flags & POLYGON_NORMALS);
  return n;
}

// Counts by corner number alone. A test that expects the same figure here and from
// countWithNormals thereby requires normals on each polygon of that size.
size_t countOf(const std::vector<polygon *> &polygons, int vertices) {
  size_t n = 0;
  for (polygon *p : polygons) n += polygonVertexCount(p) == vertices;
  return n;
}

}  // namespace

TEST_F(KtbTest, EntitiesWithoutSurfaceMakeNothing) {
  // With the cap on, a flat circle would be filled with triangles, as CircleShapes expects, so it
  // has to be off for the CIRCLE below to make nothing.
  table_->setCap(0);
  Drawing body;
  body.entity("LINE").pair(8, "0").point(10, 0, 0, 0).point(11, 1, 0, 0);
  body.entity("ARC").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(50, 0.0).pair(51, 90.0);
  body.entity("POINT").pair(8, "0").point(10, 1, 2, 3);
  body.entity("CIRCLE").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0);
  // This arc has a thickness but starts and ends at 90 degrees, so there is no sweep to raise a
  // band from.
  body.entity("ARC").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(50, 90.0).pair(51, 90.0)
      .pair(39, 1.0);
  table_->setBlockMode(4, nullptr);
  // A drawing that yields no geometry still counts as read: the result is 1, not a failure.
  ASSERT_EQ(read(entities(body)), 1);
  EXPECT_TRUE(topPolygons().empty());
  EXPECT_EQ(modelBlockCount(&model_), 0);
}

TEST_F(KtbTest, LineWithThicknessIsAQuadAlongTheExtrusion) {
  Drawing body;
  body.entity("LINE").pair(8, "0").point(10, 0, 0, 0).point(11, 3, 0, 0).pair(39, -2.0);
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  // The line is 3 long and is swept 2 along z, so the area is 3 x 2 = 6; the sign of the thickness
  // does not affect it.
  EXPECT_NEAR(polygonArea(polygons[0]), 6.0f, 1e-5);
  vec3 *v = polygonVertices(polygons[0]);
  // Takes the lowest of the four corners so that the check does not depend on which corner the
  // quad starts from. A value of -2 shows that a negative thickness goes down from the line.
  float minZ = std::fmin(std::fmin(v[0].z, v[1].z), std::fmin(v[2].z, v[3].z));
  EXPECT_FLOAT_EQ(minZ, -2.0f);
}

TEST_F(KtbTest, CircleShapes) {
  struct Case {
    int cap;
    double thickness;
    size_t quads, triangles;
  };
  // With 30 segments the side is 30 quads and each disc 30 triangles. A flat capped circle has one
  // disc (30), a thick capped one has two (60), and without the cap only the side is left.
  const Case cases[] = {{1, 0, 0, 30}, {0, 0, 0, 0}, {0, 2, 30, 0}, {1, 2, 30, 60}, {1, -2, 30, 60}};
  for (const Case &c : cases) {
    // Each case needs an empty model, otherwise the polygons of the cases before it would be
    // counted again. The old contents are freed before the structure is initialised anew.
    modelFree(&model_);
    modelInit(&model_);
    table_->setCap(c.cap);
    table_->setArcSegments(30);
    Drawing body;
    body.entity("CIRCLE").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(39, c.thickness);
    ASSERT_EQ(read(entities(body)), 1);
    auto polygons = topPolygons();
    EXPECT_EQ(countOf(polygons, 4), c.quads) << c.cap << " " << c.thickness;
    EXPECT_EQ(countWithNormals(polygons, 4), c.quads) << c.cap << " " << c.thickness;
    EXPECT_EQ(countOf(polygons, 3), c.triangles) << c.cap << " " << c.thickness;
    for (polygon *p : polygons) {
      vec3 *v = polygonVertices(p);
      for (int k = 0; k < polygonVertexCount(p); ++k) {
        // The whole shape lies on one side of the circle's plane, chosen by the sign of the
        // thickness; the small tolerance allows for float rounding at z = 0.
        if (c.thickness < 0) {
          EXPECT_LE(v[k].z, 1e-6f);
        } else {
          EXPECT_GE(v[k].z, -1e-6f);
        }
      }
    }
  }
}

TEST_F(KtbTest, ArcBands) {
  struct Case {
    double start, end;
    size_t quads;
  };
  // At 30 segments a turn each spans 12 degrees. From 350 to 10 the sweep passes through zero and
  // is 20 degrees, 1.67 segments, rounded up to 2; 90 degrees is 7.5, rounded up to 8. The full
  // turn is expected to give 31, one more than a circle's side.
  const Case cases[] = {{350, 10, 2}, {0, 360, 31}, {0, 90, 8}, {90, 90, 0}, {0, 1e30, 0}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setArcSegments(30);
    // The cap is on, yet the total below must equal the number of side quads: an arc gets no end
    // faces.
    table_->setCap(1);
    Drawing body;
    body.entity("ARC").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(50, c.start)
        .pair(51, c.end).pair(39, 1.0);
    ASSERT_EQ(read(entities(body)), 1);
    auto polygons = topPolygons();
    if (c.end == 1e30) {
      // A far-off angle gives a bounded band (at most two turns), not a hang.
      EXPECT_LE(polygons.size(), 61u);
      // Only the upper bound matters for this case, so the 0 in its table row is never compared.
      continue;
    }
    EXPECT_EQ(polygons.size(), c.quads) << c.start << ".." << c.end;
    EXPECT_EQ(countWithNormals(polygons, 4), c.quads) << c.start << ".." << c.end;
  }
}

TEST_F(KtbTest, SolidAndTraceCornerOrder) {
  // Corners listed around a rectangle, and in zig-zag order.
  const std::vector<std::vector<double>> around = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  // The same rectangle with its last two corners exchanged. Joined in this order the outline
  // crosses itself, and its cross terms 0, 2, -2 and 0 cancel.
  const std::vector<std::vector<double>> zigzag = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}};
  struct Case {
    const char *word;
    const std::vector<std::vector<double>> *corners;
    bool convex;
  };
  // Each word accepts one of the two orders: SOLID wants the corners around the outline, TRACE
  // wants them in zig-zag. Giving each the other's order must not produce the full rectangle.
  const Case cases[] = {{"SOLID", &around, true}, {"TRACE", &around, false},
                        {"SOLID", &zigzag, false}, {"TRACE", &zigzag, true}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity(c.word).pair(8, "0");
    for (int i = 0; i < 4; ++i)
      body.point(10 + i, (*c.corners)[i][0], (*c.corners)[i][1], (*c.corners)[i][2]);
    ASSERT_EQ(read(entities(body)), 1);
    auto polygons = topPolygons();
    // A convex rectangle keeps its full area; a crossed one's Newell area
    // is less (zero for this symmetric one, so it is dropped).
    bool full = polygons.size() == 1 && std::fabs(polygonArea(polygons[0]) - 2.0f) < 1e-4;
    EXPECT_EQ(full, c.convex) << c.word;
  }
}

TEST_F(KtbTest, ThreeCornerSolidAndTrace) {
  struct Case {
    const char *word;
    int vertices;
  };
  // Corner 13 is left out of both. SOLID is expected to become a triangle, while TRACE still comes
  // out with four vertices.
  for (const Case c : {Case{"SOLID", 3}, Case{"TRACE", 4}}) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity(c.word).pair(8, "0").point(10, 1, 1, 0).point(11, 3, 1, 0).point(12, 3, 3, 0);
    ASSERT_EQ(read(entities(body)), 1);
    auto polygons = topPolygons();
    // Stops the test here if there is no polygon, since the next line indexes the first one.
    ASSERT_EQ(polygons.size(), 1u) << c.word;
    EXPECT_EQ(polygonVertexCount(polygons[0]), c.vertices) << c.word;
  }
}

TEST_F(KtbTest, SolidWithThicknessIsABox) {
  Drawing body;
  body.entity("SOLID").pair(8, "0").point(10, 0, 0, 0).point(11, 1, 0, 0).point(12, 1, 1, 0)
      .point(13, 0, 1, 0).pair(39, 1.0);
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 6u);
  // A unit square raised by 1 has six faces of area 1. The sum catches a face that is present but
  // has the wrong shape, which the count alone would miss.
  float total = 0;
  for (polygon *p : polygons) total += polygonArea(p);
  EXPECT_NEAR(total, 6.0f, 1e-4);
}

TEST_F(KtbTest, ExtrusionDirections) {
  struct Case {
    double nx, ny, nz;
    double x;  // the centre's x in the drawing
    bool built;
  };
  // An extrusion pointing down reverses the entity's x axis, so a centre given at x = 1 lands at
  // -1 in the drawing. A zero vector gives no direction and nothing is built, so that row's x is
  // not compared.
  const Case cases[] = {{0, 0, -1, -1, true}, {0, 0, 1, 1, true}, {0, 0, 0, 0, false}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setCap(1);
    Drawing body;
    body.entity("CIRCLE").pair(8, "0").point(10, 1, 0, 0).pair(40, 0.5).pair(210, c.nx)
        .pair(220, c.ny).pair(230, c.nz);
    ASSERT_EQ(read(entities(body)), 1);
    auto polygons = topPolygons();
    EXPECT_EQ(!polygons.empty(), c.built) << c.nz;
    if (polygons.empty()) continue;
    // Every disc triangle has the centre as its first vertex.
    EXPECT_NEAR(polygonVertices(polygons[0])[0].x, c.x, 1e-5) << c.nz;
  }
}

TEST_F(KtbTest, ColourTextsAndAttributes) {
  Drawing body;
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", nullptr);
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", "0");
  // A negative colour must resolve to the same attribute as its positive value, here "3".
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", "-3");
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "0", "3");
  ASSERT_EQ(read(entities(body)), 1);
  std::vector<entity *> ring;
  forEachEntity(model_.entities, [&](entity *e) { ring.push_back(e); });
  ASSERT_EQ(ring.size(), 4u);
  // The ring holds the newest first.
  std::reverse(ring.begin(), ring.end());
  // Neither of the first two faces has an attribute, so the flag alone tells them apart: without a
  // colour text the face follows its layer, with "0" it does not.
  EXPECT_EQ(ring[0]->attr, nullptr);
  EXPECT_TRUE(ring[0]->flags & ENTITY_BYLAYER);
  EXPECT_EQ(ring[1]->attr, nullptr);
  EXPECT_FALSE(ring[1]->flags & ENTITY_BYLAYER);
  ASSERT_NE(ring[2]->attr, nullptr);
  EXPECT_STREQ(ring[2]->attr->base.name, "3");
  // Comparing pointers, not names, shows that both faces share a single attribute instead of each
  // getting its own.
  EXPECT_EQ(ring[2]->attr, ring[3]->attr);
}

TEST_F(KtbTest, SmallAndDegeneratePolygonsAreDropped) {
  // Triangles of area 1e-13 and 1e-12 (legs 1e-6 x 2e-7 and 2e-6), and a
  // triangle with a repeated vertex.
  Drawing body;
  face(body, {{0, 0, 0}, {1e-6, 0, 0}, {0, 2e-7, 0}});
  face(body, {{0, 0, 0}, {1e-6, 0, 0}, {0, 2e-6, 0}});
  // The first two corners coincide, leaving (0,0,0), (1,1,0) and (5,5,5), a triangle of area about
  // 3.5, far above the limit.
  body.entity("3DFACE").pair(8, "0").point(10, 0, 0, 0).point(11, 0, 0, 0).point(12, 1, 1, 0)
      .point(13, 5, 5, 5);
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  // The third face is a quad with one repeated corner: a triangle remains.
  ASSERT_EQ(polygons.size(), 2u);
  // The limit lies between the two small triangles: 1e-13 is dropped and 1e-12 is kept. The factor
  // 0.99 allows for float rounding of an area right at the limit.
  for (polygon *p : polygons) EXPECT_GE(polygonArea(p), 1e-12f * 0.99f);
}

TEST_F(KtbTest, EntitiesOfALibraryBlockAreReadAndDropped) {
  model library;
  modelInit(&library);
  // The library already holds a block of the name that the drawing defines below, which is what
  // makes the drawing's own contents unwanted.
  modelAddBlock(&library, "LUM");
  Drawing d;
  d.section("BLOCKS").entity("BLOCK").pair(8, "0").pair(2, "LUM").point(10, 0, 0, 0);
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.entity("CIRCLE").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(39, 1.0);
  // A polyline spans several records, so dropping it means consuming its vertices and SEQEND too.
  d.entity("POLYLINE").pair(70, 1).entity("VERTEX").point(10, 0, 0, 0)
      .entity("VERTEX").point(10, 1, 0, 0).entity("VERTEX").point(10, 1, 1, 0).entity("SEQEND");
  d.entity("ENDBLK").endsec().section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.endsec().eof();
  model *libraries[1] = {&library};
  ASSERT_EQ(read(d, nullptr, libraries, 1), 1);
  block *lum = findBlock("LUM");
  ASSERT_NE(lum, nullptr);
  EXPECT_EQ(lum->entities, nullptr);
  // The one polygon is the face in ENTITIES, which shows that reading resumed properly after the
  // dropped block.
  EXPECT_EQ(topPolygons().size(), 1u);
  modelFree(&library);
}

TEST_F(KtbTest, EntitiesOfThePaperSpaceSheetAreDropped) {
  struct Case {
    const char *name;
    Drawing entity;
  };
  Drawing faceOnSheet, circleOnSheet, insertOnSheet, polylineOnSheet;
  // Pair 67 with value 1 puts the entity on the paper-space sheet.
  faceOnSheet.entity("3DFACE").pair(67, 1).pair(8, "SHEET").point(10, 0, 0, 0).point(11, 9, 0, 0)
      .point(12, 9, 9, 0);
  circleOnSheet.entity("CIRCLE").pair(67, 1).pair(8, "SHEET").point(10, 0, 0, 0).pair(40, 1.0)
      .pair(39, 1.0);
  // STAMP is not defined in the drawing, so the block count below also shows that a dropped insert
  // creates no block for the name it refers to.
  insertOnSheet.entity("INSERT").pair(67, 1).pair(8, "SHEET").pair(2, "STAMP")
      .point(10, 0, 0, 0);
  polylineOnSheet.entity("POLYLINE").pair(67, 1).pair(8, "SHEET").pair(66, 1).pair(70, 1);
  // The vertices carry no 67 of their own; they have to be dropped along with the polyline they
  // belong to.
  for (const auto &p : {std::vector<double>{0, 0}, {1, 0}, {1, 1}})
    polylineOnSheet.entity("VERTEX").pair(8, "SHEET").point(10, p[0], p[1], 0);
  polylineOnSheet.entity("SEQEND");
  const Case cases[] = {{"3DFACE", faceOnSheet},
                        {"CIRCLE", circleOnSheet},
                        {"INSERT", insertOnSheet},
                        {"POLYLINE", polylineOnSheet}};
  // With the cap on, a circle that slipped through would add discs as well as its side.
  table_->setCap(1);
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    // A copy, because the case is const and the face below is appended to the drawing.
    Drawing body = c.entity;
    // A model-space face ("67" 0) after it is read as usual.
    face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).pair(67, 0);
    ASSERT_EQ(read(entities(body)), 1) << c.name;
    EXPECT_EQ(topPolygons().size(), 1u) << c.name;
    EXPECT_TRUE(instancesOf(model_.entities).empty()) << c.name;
    // Only dropped entities name this layer, so reading their pair 8 must not create it.
    EXPECT_EQ(modelFindLayer(&model_, "SHEET"), nullptr) << c.name;
    EXPECT_EQ(modelBlockCount(&model_), 0) << c.name;
  }
}
