// Triangulation of random star-shaped polygons with and without holes: the
// faces tile the polygon exactly, turn counter-clockwise, avoid the holes and
// never cross.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "polygons.h"
#include "qvmessage.h"

namespace {

constexpr double kPiD = std::numbers::pi;

// A star polygon around centre: n vertices at increasing angles, radii in
// [minRadius, maxRadius], counter-clockwise.
std::vector<Point2> starPolygon(std::mt19937 &rng, Point2 centre, int n, double minRadius,
                                double maxRadius) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Point2> points;
  double start = unit(rng) * 2 * kPiD;
  for (int i = 0; i < n; ++i) {
    double angle = start + (i + 0.1 + 0.8 * unit(rng)) * 2 * kPiD / n;
    double radius = minRadius + (maxRadius - minRadius) * unit(rng);
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

double orient(const Point2 &a, const Point2 &b, const Point2 &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool properlyCross(const Point2 &p, const Point2 &q, const Point2 &r, const Point2 &s) {
  return orient(p, q, r) * orient(p, q, s) < 0 && orient(r, s, p) * orient(r, s, q) < 0;
}

bool insidePolygon(const Point2 &p, const std::vector<Point2> &polygon) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point2 &a = polygon[i], &b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// The six ways of laying the xy polygon into a coordinate plane, so that
// every projection case is met; the coordinates stay exact.
const Placement kPlacements[] = {
    {0, 1, 1, 1, 0},   {1, 0, 1, 1, 2},   {2, 1, 1, 1, -1},
    {1, 2, 1, 1, 0.5}, {0, 2, 1, 1, 3},   {2, 0, 1, 1, 0},
};

void checkPolygon(int index, const std::vector<Point2> &outer,
                  const std::vector<std::vector<Point2>> &holes) {
  SCOPED_TRACE("polygon " + std::to_string(index) + " with " + std::to_string(holes.size()) +
               " holes");
  const Placement &place = kPlacements[index % 6];
  contour *k = contourWithHoles(outer, holes, place);
  ASSERT_EQ(geomContourHoleCount(k), int(holes.size()));
  float contourArea = geomContourArea(k);
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr) << messageGetLastError();

  auto project = [&](const float *p) {
    vec3 v = {p[0], p[1], p[2]};
    vec2 uv;
    geomProjectPoint(t, &v, &uv);
    return Point2{uv.x, uv.y};
  };
  // The holes as the projection sees them.
  std::vector<std::vector<Point2>> projectedHoles;
  for (const auto &hole : holes) {
    std::vector<Point2> ring;
    for (const Point2 &p : hole) {
      vec3 v = place(p);
      float c[3] = {v.x, v.y, v.z};
      ring.push_back(project(c));
    }
    projectedHoles.push_back(ring);
  }

  std::vector<Face> faces = facesOf(t);
  double area = 0;
  std::set<int> ids;
  std::vector<std::pair<Point2, Point2>> edges;
  for (const Face &f : faces) {
    ASSERT_TRUE(f.count == 3 || f.count == 4);
    std::vector<Point2> corners;
    for (int i = 0; i < f.count; ++i) corners.push_back(project(f.points[i]));
    double twice = 0;
    Point2 centroid = {0, 0};
    for (int i = 0; i < f.count; ++i) {
      const Point2 &a = corners[i], &b = corners[(i + 1) % f.count];
      twice += a.x * b.y - b.x * a.y;
      EXPECT_GT(orient(a, b, corners[(i + 2) % f.count]), 0) << "face turns clockwise";
      centroid.x += a.x / f.count;
      centroid.y += a.y / f.count;
      edges.push_back({a, b});
      ids.insert(f.ids[i]);
    }
    area += twice / 2;
    for (const auto &hole : projectedHoles)
      EXPECT_FALSE(insidePolygon(centroid, hole)) << "a face covers a hole";
  }
  EXPECT_NEAR(area, contourArea, 1e-4 * contourArea);

  std::size_t vertices = outer.size();
  for (const auto &hole : holes) vertices += hole.size();
  EXPECT_EQ(ids.size(), vertices) << "every contour vertex is a face corner";

  int crossings = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j)
      if (properlyCross(edges[i].first, edges[i].second, edges[j].first, edges[j].second))
        ++crossings;
  EXPECT_EQ(crossings, 0);
  geomTriFree(t);
  geomContourFree(k);
}

TEST(TriangulateRandom, StarPolygons) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> sides(3, 40);
  for (int i = 0; i < 200; ++i) checkPolygon(i, starPolygon(rng, {0, 0}, sides(rng), 0.3, 1.0), {});
}

TEST(TriangulateRandom, StarPolygonsWithHoles) {
  std::mt19937 rng(4321);
  std::uniform_int_distribution<int> sides(8, 40), holeSides(3, 8), holeCount(1, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    // Radii of at least 0.6 keep the disc of radius 0.5 inside the outer loop;
    // the holes sit on a circle of radius 0.3 in it, apart from each other.
    std::vector<Point2> outer = starPolygon(rng, {0, 0}, sides(rng), 0.6, 1.0);
    int count = holeCount(rng);
    double turn = unit(rng) * 2 * kPiD;
    std::vector<std::vector<Point2>> holes;
    for (int h = 0; h < count; ++h) {
      double angle = turn + h * 2 * kPiD / 3 + 0.3 * (unit(rng) - 0.5);
      Point2 centre = {0.3 * std::cos(angle), 0.3 * std::sin(angle)};
      holes.push_back(starPolygon(rng, centre, holeSides(rng), 0.05, 0.12));
    }
    checkPolygon(i, outer, holes);
  }
}

// Holes whose contour order would bridge the far one first, straight through
// the near one.
TEST(TriangulateRandom, HolesBridgedInOrderNeverCrossEachOther) {
  std::vector<Point2> outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<Point2> tall = {{3, 2}, {5, 2}, {5, 8}, {3, 8}};
  std::vector<Point2> small = {{6, 4.5}, {7, 4.5}, {7, 5.5}, {6, 5.5}};
  checkPolygon(0, outer, {tall, small});
  checkPolygon(0, outer, {small, tall});
  std::vector<Point2> third = {{8, 1}, {9, 1}, {9, 9}, {8, 9}};
  checkPolygon(1, outer, {third, small, tall});
}

}  // namespace
