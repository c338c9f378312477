// Triangulation of large outlines, where faces are cut along a constrained
// Delaunay plan (or by the ear cutter when the plan declines them): the
// faces tile the polygon exactly, turn counter-clockwise, avoid the holes,
// use every vertex and never overlap. Overlaps are found without comparing
// every pair of edges, so that the checks stay fast at tens of thousands of
// faces: counter-clockwise faces whose edges pair off, each with its
// reverse, until just the loops' edges are left cover the polygon once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "polygons.h"
#include "qvmessage.h"

namespace {

constexpr double kPi = std::numbers::pi;
using Loop = std::vector<Point2>;

double orient(const Point2 &a, const Point2 &b, const Point2 &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double signedArea(const Loop &loop) {
  double twice = 0;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
    twice += loop[j].x * loop[i].y - loop[i].x * loop[j].y;
  return twice / 2;
}

bool insideLoop(const Point2 &p, const Loop &loop) {
  bool inside = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const Point2 &a = loop[i], &b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

struct Box {
  double minX, minY, maxX, maxY;
};

Box boxOf(const Loop &points) {
  Box b = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point2 &p : points)
    b = {std::min(b.minX, p.x), std::min(b.minY, p.y), std::max(b.maxX, p.x),
         std::max(b.maxY, p.y)};
  return b;
}

// The xy polygon triangulated and checked; loops after the first are holes.
void checkLarge(const std::string &name, const std::vector<Loop> &loops) {
  SCOPED_TRACE(name);
  contour *k = closedContour(loops[0], 0);
  std::size_t vertices = loops[0].size();
  for (std::size_t i = 1; i < loops.size(); ++i) {
    geomContourAddHole(k, closedContour(loops[i], 100000 * int(i)));
    vertices += loops[i].size();
  }
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr) << messageGetLastError();
  std::vector<Face> faces = facesOf(t);

  double area = 0;
  std::set<int> ids;
  std::vector<Point2> centroids;
  int clockwise = 0, wrongSize = 0;
  for (const Face &f : faces) {
    if (f.count != 3 && f.count != 4) ++wrongSize;
    Loop corners;
    for (int i = 0; i < f.count; ++i) {
      corners.push_back({f.points[i][0], f.points[i][1]});
      ids.insert(f.ids[i]);
    }
    Point2 centroid = {0, 0};
    for (int i = 0; i < f.count; ++i) {
      const Point2 &a = corners[i], &b = corners[(i + 1) % f.count];
      if (orient(a, b, corners[(i + 2) % f.count]) <= 0) ++clockwise;
      centroid = {centroid.x + a.x / f.count, centroid.y + a.y / f.count};
    }
    centroids.push_back(centroid);
    area += signedArea(corners);
  }
  EXPECT_EQ(wrongSize, 0);
  EXPECT_EQ(clockwise, 0);
  double expected = std::abs(signedArea(loops[0]));
  for (std::size_t i = 1; i < loops.size(); ++i) expected -= std::abs(signedArea(loops[i]));
  EXPECT_NEAR(area, expected, 1e-4 * expected);
  EXPECT_EQ(ids.size(), vertices) << "every contour vertex is a face corner";

  // Edge pairing: ids from and to, one count per direction.
  std::map<std::pair<int, int>, int> unpaired;
  for (const Face &f : faces)
    for (int i = 0; i < f.count; ++i) {
      int from = f.ids[i], to = f.ids[(i + 1) % f.count];
      auto reverse = unpaired.find({to, from});
      if (reverse != unpaired.end() && --reverse->second == 0)
        unpaired.erase(reverse);
      else if (reverse == unpaired.end())
        ++unpaired[{from, to}];
    }
  std::map<std::pair<int, int>, int> loopEdges;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    // The polygon lies left of its loops: holes run clockwise.
    bool forward = (signedArea(loops[i]) > 0) == (i == 0);
    int first = i == 0 ? 0 : 100000 * int(i), n = int(loops[i].size());
    for (int j = 0; j < n; ++j) {
      int a = first + j, b = first + (j + 1) % n;
      ++loopEdges[forward ? std::make_pair(a, b) : std::make_pair(b, a)];
    }
  }
  EXPECT_TRUE(unpaired == loopEdges) << unpaired.size() << " unpaired face edges for "
                                     << loopEdges.size() << " loop edges";

  int covered = 0;
  for (std::size_t i = 1; i < loops.size(); ++i) {
    Box hole = boxOf(loops[i]);
    for (const Point2 &c : centroids)
      if (c.x >= hole.minX && c.x <= hole.maxX && c.y >= hole.minY && c.y <= hole.maxY &&
          insideLoop(c, loops[i]))
        ++covered;
  }
  EXPECT_EQ(covered, 0) << "faces over holes";
  geomTriFree(t);
  geomContourFree(k);
}

Loop starLoop(std::mt19937 &rng, Point2 centre, int n, double minRadius, double maxRadius) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Loop points;
  double start = unit(rng) * 2 * kPi;
  for (int i = 0; i < n; ++i) {
    double angle = start + (i + 0.1 + 0.8 * unit(rng)) * 2 * kPi / n;
    double radius = minRadius + (maxRadius - minRadius) * unit(rng);
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

Loop reversed(Loop loop) {
  std::reverse(loop.begin(), loop.end());
  return loop;
}

TEST(TriangulateLarge, StarOf20000VerticesWith200Holes) {
  std::mt19937 rng(2024);
  std::vector<Loop> loops = {starLoop(rng, {0, 0}, 20000, 0.6, 1.0)};
  // Holes of 12 vertices on a 15 x 15 grid of spacing 0.055 within the disc of
  // radius 0.5 that the outer loop leaves free; radii up to 0.02 keep them apart.
  std::uniform_real_distribution<double> jitter(-0.005, 0.005);
  for (int row = -7; row <= 7 && loops.size() <= 200; ++row)
    for (int col = -7; col <= 7 && loops.size() <= 200; ++col) {
      Point2 centre = {0.055 * col + jitter(rng), 0.055 * row + jitter(rng)};
      if (std::hypot(centre.x, centre.y) > 0.47) continue;
      loops.push_back(reversed(starLoop(rng, centre, 12, 0.008, 0.02)));
    }
  ASSERT_EQ(loops.size(), 201u);
  checkLarge("20000 vertices, 200 holes", loops);
}

// Outlines with many corners on one line, on one circle, in long corridors or
// far from the origin: the cases the plan declines or that rounding strains.
TEST(TriangulateLarge, AwkwardOutlines) {
  struct Case {
    const char *name;
    std::function<std::vector<Loop>()> make;
  } cases[] = {
      {"comb of 600 teeth",
       [] {
         // The bottom edge is 601 corners on one line; the teeth rise from it.
         Loop comb;
         for (int i = 0; i <= 600; ++i) comb.push_back({2.0 * i, 0});
         comb.push_back({1200, 10});
         for (int i = 599; i >= 1; --i)
           for (Point2 p : {Point2{2 * i + 1.5, 10}, {2 * i + 1.5, 2}, {2 * i + 0.5, 2},
                            {2 * i + 0.5, 10}})
             comb.push_back(p);
         comb.push_back({0, 10});
         return std::vector<Loop>{comb};
       }},
      {"square with 30 x 30 square holes",
       [] {
         // Every side of the outline has a corner at each unit; holes on the same grid.
         Loop outer;
         const int side = 120;
         for (int i = 0; i < side; ++i) outer.push_back({double(i), 0});
         for (int i = 0; i < side; ++i) outer.push_back({double(side), double(i)});
         for (int i = side; i > 0; --i) outer.push_back({double(i), double(side)});
         for (int i = side; i > 0; --i) outer.push_back({0, double(i)});
         std::vector<Loop> loops = {outer};
         for (int y = 0; y < 30; ++y)
           for (int x = 0; x < 30; ++x) {
             double x0 = 4 * x + 1, y0 = 4 * y + 1;
             loops.push_back({{x0, y0}, {x0, y0 + 2}, {x0 + 2, y0 + 2}, {x0 + 2, y0}});
           }
         return loops;
       }},
      {"regular 5000-gon",
       [] {
         Loop circle;
         for (int i = 0; i < 5000; ++i)
           circle.push_back({std::cos(2 * kPi * i / 5000), std::sin(2 * kPi * i / 5000)});
         return std::vector<Loop>{circle};
       }},
      {"spiral corridor of 20 turns",
       [] {
         Loop inner, outer;
         for (int i = 0; i <= 1200; ++i) {
           double angle = i * 2 * kPi / 60, radius = 1 + angle * 0.5;
           inner.push_back({radius * std::cos(angle), radius * std::sin(angle)});
           outer.push_back({(radius + 0.3) * std::cos(angle), (radius + 0.3) * std::sin(angle)});
         }
         Loop corridor = reversed(inner);
         corridor.insert(corridor.end(), outer.begin(), outer.end());
         if (signedArea(corridor) < 0) corridor = reversed(corridor);
         return std::vector<Loop>{corridor};
       }},
      {"star of 3000 far from the origin",
       [] {
         std::mt19937 rng(99);
         return std::vector<Loop>{starLoop(rng, {12345, -6789}, 3000, 30, 100)};
       }},
  };
  for (const Case &c : cases) checkLarge(c.name, c.make());
}

}  // namespace
