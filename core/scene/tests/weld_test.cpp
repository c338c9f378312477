// Welding: which vertices meet, and the normals they get.
#include <cmath>
#include <random>
#include <vector>

#include "entity.h"
#include "geomvec.h"
#include "modelapi.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "weld.h"

namespace {

entity *addTriangle(model *m, const vec3 &a, const vec3 &b, const vec3 &c) {
  entity *e = modelAddPolygon(m, nullptr, 3, 0, 0, 1.0f, nullptr, modelFindLayer(m, "0"));
  const vec3 v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &v[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

vec3 planeNormal(entity *e) {
  polygon *p = e->geometry.polygon;
  return {p->plane[0], p->plane[1], p->plane[2]};
}

// A vertex within the tolerance of a node, on the far side of a boundary
// that an earlier node's split drew between them, still finds its twin.
TEST_F(ModelTest, WeldFindsTwinsAcrossPartitionBoundaries) {
  const vec3 a = {0, 0, 0}, b = {-1.2f, 0, 0}, v = {-0.95f, 0, 0.5f};
  // Each corner's triangle reaches far from the others and faces its own way.
  entity *ta = addTriangle(&model_, a, {0, 20, 0}, {0, 0, 20});
  entity *tb = addTriangle(&model_, b, {-1.2f, -20, 0}, {-21.2f, 0, 0});
  entity *tv = addTriangle(&model_, v, {-0.95f, 0, 30.5f}, {29.05f, 0, 0.5f});
  weldBegin(1.0f, -1.0f);
  for (entity *e : {ta, tb, tv}) modelWeldEntity(&model_, e);
  weldEnd(1);
  vec3 nb = planeNormal(tb), nv = planeNormal(tv);
  vec3 expected = {nb.x + nv.x, nb.y + nv.y, nb.z + nv.z};
  geomVec3Normalize(&expected);
  for (entity *e : {tb, tv}) {
    vec3 n = polygonNormals(e->geometry.polygon)[0];
    EXPECT_NEAR(n.x, expected.x, 1e-5);
    EXPECT_NEAR(n.y, expected.y, 1e-5);
    EXPECT_NEAR(n.z, expected.z, 1e-5);
  }
  // The first corner is alone within reach and keeps its plane normal.
  vec3 na = polygonNormals(ta->geometry.polygon)[0];
  EXPECT_NEAR(na.x, planeNormal(ta).x, 1e-6);
}

// A jittered height field of triangles: every copy of a grid point lies
// within the tolerance of the others and far from every other point, so the
// weld must give each copy the normalised sum of the planes around it.
TEST_F(ModelTest, WeldMatchesBruteForceOnAJitteredGrid) {
  const int n = 24;
  const float spacing = 1.0f, tolerance = 0.05f;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> height(-0.3f, 0.3f), jitter(-0.01f, 0.01f);
  std::vector<float> heights((n + 1) * (n + 1));
  for (float &h : heights) h = height(rng);
  auto point = [&](int i, int j) {
    return vec3{i * spacing + jitter(rng), j * spacing + jitter(rng), heights[j * (n + 1) + i]};
  };
  struct Corner {
    entity *e;
    int vertex, gridIndex;
  };
  std::vector<Corner> corners;
  std::vector<vec3> sums((n + 1) * (n + 1), vec3{0, 0, 0});
  auto add = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
    entity *e = addTriangle(&model_, point(i0, j0), point(i1, j1), point(i2, j2));
    vec3 pn = planeNormal(e);
    int grid[3] = {j0 * (n + 1) + i0, j1 * (n + 1) + i1, j2 * (n + 1) + i2};
    for (int k = 0; k < 3; ++k) {
      corners.push_back({e, k, grid[k]});
      vec3 &s = sums[grid[k]];
      s = {s.x + pn.x, s.y + pn.y, s.z + pn.z};
    }
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      add(i, j, i + 1, j, i + 1, j + 1);
      add(i, j, i + 1, j + 1, i, j + 1);
    }
  weldBegin(tolerance, -1.0f);
  for (const Corner &c : corners) {
    if (c.vertex == 0) modelWeldEntity(&model_, c.e);
  }
  weldEnd(0);
  int wrong = 0;
  for (const Corner &c : corners) {
    vec3 expected = sums[c.gridIndex];
    geomVec3Normalize(&expected);
    vec3 got = polygonNormals(c.e->geometry.polygon)[c.vertex];
    float dot = got.x * expected.x + got.y * expected.y + got.z * expected.z;
    if (dot < 0.99999f) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ModelTest, WeldSkipsSinglesAndWeldsExactPositionsWithZeroTolerance) {
  const vec3 o = {0, 0, 0};
  entity *floor = addTriangle(&model_, o, {1, 0, 0}, {0, 1, 0});
  entity *wall = addTriangle(&model_, o, {0, 0, 1}, {1, 0, 0});
  // Normals that no weld would write, to see what stays.
  for (entity *e : {floor, wall}) {
    polygon *p = e->geometry.polygon;
    polygonAddNormals(&model_, &p);
    e->geometry.polygon = p;
    for (int i = 0; i < 3; ++i) polygonNormals(p)[i] = {0.6f, 0.8f, 0};
  }
  weldBegin(0.0f, -1.0f);
  modelWeldEntity(&model_, floor);
  modelWeldEntity(&model_, wall);
  weldEnd(1);
  vec3 nf = planeNormal(floor), nw = planeNormal(wall);
  vec3 expected = {nf.x + nw.x, nf.y + nw.y, nf.z + nw.z};
  geomVec3Normalize(&expected);
  polygon *pf = floor->geometry.polygon;
  // Shared corners: the origin and (1, 0, 0), exactly equal.
  for (int i : {0, 1}) {
    EXPECT_NEAR(polygonNormals(pf)[i].y, expected.y, 1e-6);
    EXPECT_NEAR(polygonNormals(pf)[i].z, expected.z, 1e-6);
  }
  // The corner only the floor has keeps its normal.
  EXPECT_FLOAT_EQ(polygonNormals(pf)[2].x, 0.6f);
}

}  // namespace
