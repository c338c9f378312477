// The overlap finder: which polygons are cut by which planes, the pieces
// with their interpolated corners, and the statistics it prints.
#include "overlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "geomtri.h"

using setup::meshInitPolygon;

namespace {

constexpr float kEps = 0.001f;

class OverlapTest : public ::testing::Test {
 protected:
  void SetUp() override { overlapPolygonsBegin(); }
  void TearDown() override { overlapPolygonsEnd(); }

  // A working polygon over the corners, its plane and area from them, with
  // texture coordinates (x / 4, y / 4, 0) and the plane normal at every
  // corner; chained after the polygons made before.
  meshInitPolygon *polygon(const std::vector<vec3> &corners) {
    meshInitPolygon &p = polygons_.emplace_back();
    int n = static_cast<int>(corners.size());
    for (int i = 0; i < n; ++i) {
      p.positions[i] = corners[i];
      p.texCoords[i] = {corners[i].x / 4, corners[i].y / 4, 0};
    }
    const vec3 *v = p.positions;
    if (n == 3) {
      p.flags = setup::WORK_TRIANGLE;
      geomTriPlane(&p.normal, &p.d, &v[0], &v[1], &v[2]);
      p.area = geomTriArea(&v[0], &v[1], &v[2]);
    } else {
      geomQuadPlane(&p.normal, &p.d, &v[0], &v[1], &v[2], &v[3]);
      p.area = geomQuadArea(&v[0], &v[1], &v[2], &v[3], nullptr);
    }
    p.flags |= setup::WORK_NORMALS | setup::WORK_UVS;
    for (int i = 0; i < n; ++i) p.normals[i] = p.normal;
    p.subdivision = 1.0f;
    if (polygons_.size() > 1) polygons_[polygons_.size() - 2].next = &p;
    return &p;
  }

  // Drops the polygons and the pieces of an earlier run.
  void restart() {
    polygons_.clear();
    overlapPolygonsEnd();
    overlapPolygonsBegin();
  }

  meshInitPolygon *list() { return polygons_.empty() ? nullptr : &polygons_.front(); }

  // Runs the finder, keeping what it printed.
  std::vector<meshInitPolygon *> split(float eps = kEps) {
    ::testing::internal::CaptureStderr();
    meshInitPolygon *out = overlapSplitPolygons(list(), eps);
    printed_ = ::testing::internal::GetCapturedStderr();
    std::vector<meshInitPolygon *> pieces;
    for (meshInitPolygon *p = out; p; p = p->next) pieces.push_back(p);
    return pieces;
  }

  // The number printed after the label.
  long printedCount(const std::string &label) {
    size_t at = printed_.find(label + ":");
    if (at == std::string::npos) return -1;
    return std::stol(printed_.substr(printed_.find_first_not_of(":\t", at + label.size())));
  }

  std::deque<meshInitPolygon> polygons_;
  std::string printed_;
};

std::vector<vec3> square(float x0, float y0, float side) {
  return {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
}

// A wall on the plane x = at, from y 0 to 4 and z low to high.
std::vector<vec3> wallAtX(float at, float low, float high) {
  return {{at, 0, low}, {at, 4, low}, {at, 4, high}, {at, 0, high}};
}

}  // namespace

TEST_F(OverlapTest, WhatIsCutByWhat) {
  struct Case {
    const char *name;
    std::vector<std::vector<vec3>> polygons;
    std::vector<float> areas;  // of the pieces, sorted
    long splits;
  };
  const Case cases[] = {
      {"disjoint squares", {square(0, 0, 4), square(10, 0, 4)}, {16, 16}, 0},
      {"a wall standing on a floor halves the floor",
       {square(0, 0, 4), wallAtX(2, 0, 3)},
       {8, 8, 12},
       1},
      {"a wall through the floor with two corners each side",
       {square(0, 0, 4), wallAtX(2, -1, 1)},
       {8, 16},
       0},
      {"a wall on the floor's edge", {square(0, 0, 4), wallAtX(4, 0, 3)}, {12, 16}, 0},
      {"two walls cut the floor in three",
       {square(0, 0, 4), wallAtX(1, 0, 2), wallAtX(3, 0, 2)},
       {4, 4, 8, 8, 8},
       2},
      // The other piece would have five corners.
      {"a cut across a corner of a square",
       {square(0, 0, 4), {{1, 0, 0}, {0, 1, 0}, {0, 1, 2}, {1, 0, 2}}},
       {2 * std::sqrt(2.0f), 16},
       0},
      {"a cut through a triangle's corner",
       {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{4, 0, 0}, {0, 2, 0}, {0, 2, 2}, {4, 0, 2}}},
       {4, 4, 2 * std::sqrt(20.0f)},
       1},
  };
  for (const Case &c : cases) {
    restart();
    for (const std::vector<vec3> &corners : c.polygons) polygon(corners);
    std::vector<meshInitPolygon *> pieces = split();
    std::vector<float> areas;
    for (const meshInitPolygon *p : pieces) {
      areas.push_back(p->area);
      // Pieces keep their polygon's plane and turn the same way.
      const vec3 *v = p->positions;
      vec3 normal;
      int n = setup::vertexCount(p);
      if (n == 3)
        geomTriNormal(&normal, &v[0], &v[1], &v[2]);
      else
        geomQuadNormal(&normal, &v[0], &v[1], &v[2], &v[3]);
      EXPECT_GT(normal.x * p->normal.x + normal.y * p->normal.y + normal.z * p->normal.z, 0.999f)
          << c.name;
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(p->normal.x * v[i].x + p->normal.y * v[i].y + p->normal.z * v[i].z + p->d, 0,
                    1e-5f)
            << c.name;
    }
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), c.areas.size()) << c.name;
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], c.areas[i], 1e-4f) << c.name;
    EXPECT_EQ(printedCount("\tActual splits"), c.splits) << c.name;
    EXPECT_EQ(printedCount("\tOutput objects"), static_cast<long>(c.areas.size())) << c.name;
  }
}

// The halves of the floor are quadrilaterals, the triangle's pieces share
// the corner the cut passes through, and corners made on an edge carry the
// normal and texture coordinates interpolated there.
TEST_F(OverlapTest, PiecesAndTheirCorners) {
  polygon(square(0, 0, 4));
  polygon(wallAtX(1, 0, 2));
  std::vector<meshInitPolygon *> pieces = split();
  ASSERT_EQ(pieces.size(), 3u);
  int floorPieces = 0;
  for (const meshInitPolygon *p : pieces) {
    if (p->normal.z < 0.5f) continue;
    ++floorPieces;
    EXPECT_EQ(setup::vertexCount(p), 4);
    EXPECT_EQ(p->flags & setup::WORK_TRIANGLE, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(p->texCoords[i].x, p->positions[i].x / 4, 1e-6f);
      EXPECT_NEAR(p->texCoords[i].y, p->positions[i].y / 4, 1e-6f);
      EXPECT_NEAR(p->normals[i].z, 1.0f, 1e-6f);
    }
  }
  EXPECT_EQ(floorPieces, 2);

  restart();
  polygon({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  polygon({{4, 0, 0}, {0, 2, 0}, {0, 2, 2}, {4, 0, 2}});
  pieces = split();
  int triangles = 0;
  for (const meshInitPolygon *p : pieces) {
    if (p->normal.z < 0.5f) continue;
    ++triangles;
    EXPECT_EQ(setup::vertexCount(p), 3);
    EXPECT_NE(p->flags & setup::WORK_TRIANGLE, 0);
    int atCorner = 0;
    for (int i = 0; i < 3; ++i) atCorner += p->positions[i].x == 4 && p->positions[i].y == 0;
    EXPECT_EQ(atCorner, 1);
  }
  EXPECT_EQ(triangles, 2);
}

// A wall standing on a floor: the run's report, line by line. The wall
// joins the floor's leaf, which moves down under a new inner root; the
// search from (root, root) visits every pair both ways and each leaf with
// itself.
TEST_F(OverlapTest, ReportOfARun) {
  meshInitPolygon *floor = polygon(square(0, 0, 4));
  meshInitPolygon *wall = polygon(wallAtX(2, 0, 2));
  meshInitPolygon floorBefore = *floor;
  std::vector<meshInitPolygon *> pieces = split();
  EXPECT_EQ(pieces.size(), 3u);
  EXPECT_EQ(printed_,
            "Building hierarchy\n"
            "linEps=0.001\n"
            "Extents=4 4 2\n"
            "Computing value discontinuities\n"
            "\tInput objects:\t\t2\n"
            "\tOutput objects:\t\t3\n"
            "\tHierarchy nodes:\t3\n"
            "\tOverlap tests:\t\t7\n"
            "\tActual overlaps:\t7\n"
            "\tSplit tests:\t\t5\n"
            "\tActual splits:\t\t1\n"
            "Destroying hierarchy\n");
  // The input is left as it was.
  EXPECT_EQ(floor->next, wall);
  EXPECT_EQ(wall->next, nullptr);
  EXPECT_EQ(std::memcmp(floor->positions, floorBefore.positions, sizeof floor->positions), 0);
  for (const meshInitPolygon *p : pieces) EXPECT_TRUE(p != floor && p != wall);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(overlapSplitPolygons(nullptr, kEps), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
