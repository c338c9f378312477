// Random polygon soups on random planes: grids of quadrilaterals and
// triangles (some cells cut in four, so their neighbours have T-junctions)
// and fans of triangles, every copy of a shared corner jittered well within
// the weld tolerance. Whatever the splits and merges, the emitted mesh must
// cover the input, wind counterclockwise, meet corner to corner and link
// its patches both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "meshbuild_fixtures.h"
#include "surflistedit.h"

using namespace mbfix;

namespace {

constexpr float kTolerance = 1e-3f;
constexpr float kJitter = kTolerance / 20;

struct Soup {
  Group group;
  std::vector<Poly> polygons;
  double area = 0;
};

class SoupMaker {
 public:
  explicit SoupMaker(unsigned seed) : rng_(seed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A random plane with a right-handed frame (u, v, normal) and a point on it.
  void plane(Soup &soup) {
    std::normal_distribution<float> gauss;
    vec3 n{gauss(rng_), gauss(rng_), gauss(rng_)};
    n = scale(n, 1.0f / length(n));
    vec3 helper = std::fabs(n.x) < 0.9f ? vec3{1, 0, 0} : vec3{0, 1, 0};
    u_ = cross(n, helper);
    u_ = scale(u_, 1.0f / length(u_));
    v_ = cross(n, u_);
    origin_ = {uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)};
    soup.group.normal = n;
    soup.group.d = -dot(n, origin_);
    soup.group.weldTol = kTolerance;
    const float minAreas[] = {0.05f, 0.5f, 1e6f};
    const float thresholds[] = {0.0f, 0.6f, 1.0f};
    soup.group.minArea = minAreas[integer(0, 2)];
    soup.group.quadThreshold = thresholds[integer(0, 2)];
  }

  // The plane point (x, y), moved a little in every direction.
  vec3 at(float x, float y) {
    vec3 p = add(origin_, add(scale(u_, x), scale(v_, y)));
    return add(p, {uniform(-kJitter, kJitter), uniform(-kJitter, kJitter),
                   uniform(-kJitter, kJitter)});
  }

  void emit(Soup &soup, std::vector<std::pair<float, float>> xy) {
    Poly p;
    for (auto [x, y] : xy) p.corners.push_back(at(x, y));
    const std::vector<vec3> &c = p.corners;
    soup.area += c.size() == 3 ? geomTriArea(&c[0], &c[1], &c[2])
                               : geomQuadArea(&c[0], &c[1], &c[2], &c[3], nullptr);
    soup.polygons.push_back(p);
  }

  // A cell as one quadrilateral or two triangles cut along either diagonal.
  void cell(Soup &soup, float x0, float y0, float x1, float y1) {
    switch (integer(0, 2)) {
      case 0: emit(soup, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); break;
      case 1:
        emit(soup, {{x0, y0}, {x1, y0}, {x1, y1}});
        emit(soup, {{x0, y0}, {x1, y1}, {x0, y1}});
        break;
      default:
        emit(soup, {{x0, y0}, {x1, y0}, {x0, y1}});
        emit(soup, {{x1, y0}, {x1, y1}, {x0, y1}});
    }
  }

  Soup grid() {
    Soup soup;
    plane(soup);
    int columns = integer(1, 5), rows = integer(1, 5);
    std::vector<float> xs{0}, ys{0};
    for (int i = 0; i < columns; i++) xs.push_back(xs.back() + uniform(1, 3));
    for (int j = 0; j < rows; j++) ys.push_back(ys.back() + uniform(1, 3));
    for (int i = 0; i < columns; i++)
      for (int j = 0; j < rows; j++) {
        float x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
        if (integer(0, 3) == 0) {
          float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
          cell(soup, x0, y0, xm, ym);
          cell(soup, xm, y0, x1, ym);
          cell(soup, x0, ym, xm, y1);
          cell(soup, xm, ym, x1, y1);
        } else {
          cell(soup, x0, y0, x1, y1);
        }
      }
    return soup;
  }

  Soup fan() {
    Soup soup;
    plane(soup);
    int spokes = integer(4, 14);
    bool closed = integer(0, 1) == 1;
    float span = closed ? 6.2831853f : uniform(1.0f, 5.5f);
    std::vector<std::pair<float, float>> ring;
    for (int i = 0; i < spokes; i++) {
      float angle = span * (i + 0.8f * uniform(0, 1)) / spokes;
      float radius = uniform(0.5f, 3.0f);
      ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    int triangles = closed ? spokes : spokes - 1;
    for (int i = 0; i < triangles; i++)
      emit(soup, {{0, 0}, ring[i], ring[(i + 1) % spokes]});
    return soup;
  }

 private:
  std::mt19937 rng_;
  vec3 origin_{}, u_{}, v_{};
};

class MeshBuildSoups : public MeshBuildTest {
 protected:
  void check(const Soup &soup, const std::string &name) {
    SCOPED_TRACE(name);
    surfListReset();
    Result r = build(soup.group, soup.polygons);
    ASSERT_FALSE(r.patches.empty());
    EXPECT_NEAR(r.totalArea() / soup.area, 1.0, 1e-4);
    EXPECT_EQ(r.badWindings(soup.group.normal), std::vector<std::string>{});
    EXPECT_EQ(r.oneWayLinks(), std::vector<std::string>{});
    EXPECT_EQ(r.tJunctions(kTolerance / 2), std::vector<std::string>{});
    // The pieces of a grid or a fan all hang together.
    EXPECT_EQ(r.surfaces.size(), 1u);
  }
};

TEST_F(MeshBuildSoups, GridsOfQuadsAndTriangles) {
  for (unsigned seed = 1; seed <= 60; seed++) {
    SoupMaker maker(seed);
    check(maker.grid(), "grid seed " + std::to_string(seed));
  }
}

TEST_F(MeshBuildSoups, FansOfTriangles) {
  for (unsigned seed = 1; seed <= 60; seed++) {
    SoupMaker maker(1000 + seed);
    check(maker.fan(), "fan seed " + std::to_string(seed));
  }
}

}  // namespace
