// Polygon meshes, polyface meshes, 3D and 2D polylines, bulges and wide
// polylines.
#include <cmath>

#include "ktbfixture.h"

namespace {

float totalArea(const std::vector<polygon *> &polygons) {
  float total = 0;
  for (polygon *p : polygons) total += polygonArea(p);
  return total;
}

Drawing &vertex(Drawing &d, double x, double y, double z, int flags = 0) {
  d.entity("VERTEX").pair(8, "0").point(10, x, y, z);
  if (flags) d.pair(70, flags);
  return d;
}

Drawing square(int flags, double thickness, double size = 1) {
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(66, 1).pair(70, flags).pair(39, thickness);
  vertex(body, 0, 0, 0);
  vertex(body, size, 0, 0);
  vertex(body, size, size, 0);
  vertex(body, 0, size, 0);
  body.entity("SEQEND");
  return body;
}

}  // namespace

TEST_F(KtbTest, MeshClosures) {
  struct Case {
    int flags;
    size_t quads;
  };
  const Case cases[] = {{0x10, 2}, {0x11, 4}, {0x30, 3}, {0x31, 6}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, c.flags).pair(71, 2).pair(72, 3);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) vertex(body, j, i, (i + j) % 2 * 0.1, 64);
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1);
    EXPECT_EQ(topPolygons().size(), c.quads) << c.flags;
  }
}

TEST_F(KtbTest, IncompleteOrOversizedMeshesMakeNothing) {
  // Declared counts are not trusted: a huge mesh with four vertices builds
  // nothing and allocates only for the vertices that came.
  struct Case {
    int m, n;
  };
  for (const Case c : {Case{2, 3}, Case{32767, 32767}, Case{-2, -2}, Case{0, 4}}) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, 16).pair(71, c.m).pair(72, c.n);
    for (int k = 0; k < 4; ++k) vertex(body, k % 2, k / 2, 0, 64);
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1);
    EXPECT_TRUE(topPolygons().empty()) << c.m << "x" << c.n;
  }
}

TEST_F(KtbTest, SmoothMeshUsesOnlyItsSurfaceVertices) {
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 16).pair(71, 4).pair(72, 4).pair(75, 6);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) vertex(body, j, i, 0.1 * ((i * j) % 3), 16);
  for (int k = 0; k < 5; ++k) vertex(body, 100 + k, 100, 100, 64);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 9u);
  for (polygon *p : polygons) EXPECT_TRUE(p->flags & POLYGON_NORMALS);
}

TEST_F(KtbTest, PolyfaceFaces) {
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 64).pair(71, 4).pair(72, 3);
  vertex(body, 0, 0, 0, 192);
  vertex(body, 1, 0, 0, 192);
  vertex(body, 1, 1, 0, 192);
  vertex(body, 0, 1, 0, 192);
  vertex(body, 0, 0, 0, 0);  // no 0x80: dropped
  body.entity("VERTEX").pair(8, "0").pair(70, 128).pair(71, 1).pair(72, 2).pair(73, -3).pair(74, 0);
  body.entity("VERTEX").pair(8, "0").pair(70, 128).pair(71, 1).pair(72, 2).pair(73, 5);
  body.entity("VERTEX").pair(8, "0").pair(70, 128).pair(71, 1).pair(72, 2).pair(73, 3).pair(74, 4);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygonVertexCount(polygons[0]) + polygonVertexCount(polygons[1]), 7);
}

TEST_F(KtbTest, PlainTwoDimensionalPolylines) {
  struct Case {
    int flags, cap;
    double thickness;
    size_t polygons;
    float area;
  };
  const Case cases[] = {
      {1, 1, 0, 1, 1},   // a closed square with cap: its face
      {1, 1, 3, 6, 14},  // four walls, a top and a bottom
      {1, 0, 3, 4, 12},  // walls only
      {0, 1, 0, 0, 0},   // open without thickness: nothing
      {0, 0, 3, 3, 9},   // open with thickness: three walls
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setCap(c.cap);
    ASSERT_EQ(read(entities(square(c.flags, c.thickness))), 1);
    auto polygons = topPolygons();
    EXPECT_EQ(polygons.size(), c.polygons) << c.flags << " " << c.cap << " " << c.thickness;
    EXPECT_NEAR(totalArea(polygons), c.area, 1e-4) << c.flags << " " << c.cap << " " << c.thickness;
  }
}

TEST_F(KtbTest, ElevationAppliesToVerticesThatGiveTheirZ) {
  table_->setCap(1);
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 1).pair(38, 5.0);
  body.entity("VERTEX").pair(8, "0").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
  body.entity("VERTEX").pair(8, "0").pair(10, 1.0).pair(20, 0.0).pair(30, 0.0);
  body.entity("VERTEX").pair(8, "0").pair(10, 1.0).pair(20, 1.0).pair(30, 0.0);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_FLOAT_EQ(polygonVertices(polygons[0])[0].z, 5.0f);
}

TEST_F(KtbTest, TwoDimensionalPolylineTakesElevationFromItsPoint) {
  // Newer files give the elevation as the z of the POLYLINE's own point.
  struct Case {
    const char *name;
    int flags;
    double pointZ;
    double elevation;  // "38"; negative: not given
    float z;           // of the first vertex read
  };
  const Case cases[] = {
      {"2D, point z", 1, 4.0, -1, 4.0f},
      {"2D, 38 wins", 1, 4.0, 1.5, 1.5f},
      {"3D, point z ignored", 9, 4.0, -1, 0.0f},
  };
  table_->setCap(1);
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(66, 1).point(10, 0, 0, c.pointZ).pair(70, c.flags);
    if (c.elevation >= 0) body.pair(38, c.elevation);
    vertex(body, 0, 0, 0);
    vertex(body, 1, 0, 0);
    vertex(body, 1, 1, 0);
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1) << c.name;
    auto polygons = topPolygons();
    ASSERT_EQ(polygons.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(polygonVertices(polygons[0])[0].z, c.z) << c.name;
  }
}

TEST_F(KtbTest, BulgeArcsInOutlines) {
  // A closed polyline of two vertices 2 apart, both with bulge 1: a circle
  // of radius 1 made of two half arcs.
  table_->setCap(1);
  table_->setArcSegments(30);
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 1);
  body.entity("VERTEX").pair(8, "0").point(10, 0, 0, 0).pair(42, 1.0);
  body.entity("VERTEX").pair(8, "0").point(10, 2, 0, 0).pair(42, 1.0);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  float area = totalArea(topPolygons());
  EXPECT_NEAR(area, static_cast<float>(M_PI), 0.05f);
  EXPECT_LT(area, static_cast<float>(M_PI));
}

TEST_F(KtbTest, ThreeDimensionalPolylines) {
  struct Case {
    int flags;
    double liftedZ;
    size_t polygons;
  };
  const Case cases[] = {{9, 0, 1}, {8, 0, 0}, {9, 1, 0}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setCap(1);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, c.flags);
    vertex(body, 0, 0, 0, 32);
    vertex(body, 1, 0, 0, 32);
    vertex(body, 1, 1, c.liftedZ, 32);
    vertex(body, 0, 1, 0, 32);
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1);
    EXPECT_EQ(topPolygons().size(), c.polygons) << c.flags << " " << c.liftedZ;
  }
}

TEST_F(KtbTest, WidePolylines) {
  struct Case {
    const char *name;
    int flags;
    std::vector<std::vector<double>> vertices;  // x, y, start width, end width
    double thickness;
    float area;
  };
  const Case cases[] = {
      {"straight band", 0, {{0, 0, 2, 2}, {10, 0, 2, 2}}, 0, 20},
      {"tapering band", 0, {{0, 0, 2, 0}, {10, 0, 0, 0}}, 0, 10},
      {"right-angle corner", 0, {{0, 0, 2, 2}, {10, 0, 2, 2}, {10, 10, 0, 0}}, 0, 40},
      {"square ring", 1, {{0, 0, 2, 2}, {10, 0, 2, 2}, {10, 10, 2, 2}, {0, 10, 2, 2}}, 0, 80},
      {"ring with thickness", 1, {{0, 0, 2, 2}, {10, 0, 2, 2}, {10, 10, 2, 2}, {0, 10, 2, 2}}, 1,
       2 * 80 + 4 * 12 + 4 * 8},
      {"only the first end width", 0, {{0, 0, 0, 2}, {10, 0, 0, 0}}, 0, 10},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, c.flags).pair(39, c.thickness);
    for (const auto &v : c.vertices)
      body.entity("VERTEX").pair(8, "0").point(10, v[0], v[1], 0).pair(40, v[2]).pair(41, v[3]);
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1) << c.name;
    EXPECT_NEAR(totalArea(topPolygons()), c.area, 0.05f * c.area) << c.name;
  }
}

TEST_F(KtbTest, WidthBreaksCutPieces) {
  // Widths alternate between 0 and 1: the zero-width segments draw nothing
  // (no thickness), the wide ones draw their bands.
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 0);
  const double widths[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i)
    body.entity("VERTEX").pair(8, "0").point(10, 10.0 * i, 0, 0).pair(40, widths[i])
        .pair(41, widths[i]);
  body.entity("VERTEX").pair(8, "0").point(10, 40, 0, 0);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  EXPECT_NEAR(totalArea(topPolygons()), 20.0f, 0.5f);
}

TEST_F(KtbTest, WideHalfRingFromABulge) {
  table_->setArcSegments(30);
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 0);
  body.entity("VERTEX").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(41, 1.0).pair(42, 1.0);
  body.entity("VERTEX").pair(8, "0").point(10, 4, 0, 0);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  // Half a ring of radius 2 and width 1: pi * 2 * 1.
  EXPECT_NEAR(totalArea(topPolygons()), static_cast<float>(2 * M_PI), 0.15f);
}

namespace {

// Whether (x, y) lies inside the polygon's outline (even-odd, in x and y).
bool polygonCovers(polygon *p, double x, double y) {
  vec3 *v = polygonVertices(p);
  int n = polygonVertexCount(p);
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    if ((v[i].y > y) != (v[j].y > y) &&
        x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside;
}

struct Box {
  double x0, y0, x1, y1;
};

}  // namespace

// A zigzag whose last band crosses its first and whose four bands close a
// hole: the faces cover the union of the bands once, hole left open.
TEST_F(KtbTest, SelfOverlappingWideBandIsCoveredOnce) {
  Drawing body;
  body.entity("POLYLINE").pair(8, "0").pair(70, 0);
  const double path[][2] = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}};
  for (const auto &p : path)
    body.entity("VERTEX").pair(8, "0").point(10, p[0], p[1], 0).pair(40, 2.0).pair(41, 2.0);
  body.entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_FALSE(polygons.empty());
  // The bands with their square ends and mitred corners, as rectangles.
  const Box bands[] = {{0, -1, 11, 1}, {9, -1, 11, 11}, {4, 9, 11, 11}, {4, -5, 6, 11}};
  int covered = 0, overlapping = 0, outside = 0, missing = 0;
  // Sample points off every edge and diagonal of the faces.
  for (double y = -6 + 0.137; y < 12; y += 0.25)
    for (double x = -1 + 0.071; x < 12; x += 0.25) {
      bool inUnion = false;
      for (const Box &b : bands) inUnion = inUnion || (x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1);
      int faces = 0;
      for (polygon *p : polygons) faces += polygonCovers(p, x, y);
      if (faces > 1) ++overlapping;
      if (faces && !inUnion) ++outside;
      if (!faces && inUnion) ++missing;
      covered += faces == 1;
    }
  EXPECT_EQ(overlapping, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_GT(covered, 0);
  // The union: 22 + 24 + 14 + 32, less four overlaps of 4.
  EXPECT_NEAR(totalArea(polygons), 76.0f, 1e-3f);
}

// A long wide polyline folding back and forth over itself, its segments
// crossing many others: its outline is cut and cleaned quickly, or, past
// the work a band may take, given up (no surface) just as quickly.
// The split's bounds end these reads (a hang fails through the suite's
// timeout); how fast they end is for benchmarks to measure, not tests.
TEST_F(KtbTest, WideBandsWithManyCrossingsEndWithinTheirBounds) {
  struct Case {
    const char *name;
    int vertices;
    double bulge;
    bool surface;
  };
  const Case cases[] = {{"some crossings", 40, 0, true},
                        {"arcs crossing", 40, 0.4, true},
                        {"thousands of crossings", 300, 0, false},
                        {"arcs, thousands of crossings", 120, 0.4, false}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, 0);
    for (int i = 0; i < c.vertices; ++i) {
      double x = (i % 2) ? 100.0 : 0.0, y = (i * 37 % 101) * 0.5;
      body.entity("VERTEX").pair(8, "0").point(10, x, y, 0).pair(40, 0.3).pair(41, 0.3)
          .pair(42, c.bulge);
    }
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1) << c.name;
    EXPECT_EQ(!topPolygons().empty(), c.surface) << c.name;
  }
}

// Random self-crossing wide polylines, open and closed, straight and with
// arcs: where their bands overlap, their faces never do.
TEST_F(KtbTest, FacesOfSelfCrossingBandsNeverOverlap) {
  unsigned seed = 7;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000 / 100.0;
  };
  for (int n = 0; n < 24; ++n) {
    modelFree(&model_);
    modelInit(&model_);
    table_->setArcSegments(8 + n % 20);
    Drawing body;
    body.entity("POLYLINE").pair(8, "0").pair(70, n % 3 == 0 ? 1 : 0);
    for (int i = 0; i < 2 + n % 9; ++i) {
      double width = 0.2 + next() / 5, bulge = n % 4 == 1 ? next() / 10 - 0.5 : 0;
      body.entity("VERTEX").pair(8, "0").point(10, next(), next(), 0).pair(40, width)
          .pair(41, width).pair(42, bulge);
    }
    body.entity("SEQEND");
    ASSERT_EQ(read(entities(body)), 1) << n;
    auto polygons = topPolygons();
    int overlapping = 0;
    for (double y = -3.013; y < 13; y += 0.2)
      for (double x = -3.0071; x < 13; x += 0.2) {
        int faces = 0;
        for (polygon *p : polygons) faces += polygonCovers(p, x, y);
        overlapping += faces > 1;
      }
    EXPECT_EQ(overlapping, 0) << "case " << n;
  }
}
