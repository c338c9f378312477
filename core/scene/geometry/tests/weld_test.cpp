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

namespace {

// The normals a weld must give the vertices of one node, by the rule itself:
// the references newest first, the first unassigned one seeding a group that
// every other unassigned one within the angle of it joins.
std::vector<vec3> groupedNormals(const std::vector<vec3> &newestFirst, float cosLimit) {
  std::vector<vec3> out(newestFirst.size());
  std::vector<int> state(newestFirst.size(), 0);
  for (std::size_t seed = 0; seed < newestFirst.size(); ++seed) {
    if (state[seed]) continue;
    const vec3 &s = newestFirst[seed];
    vec3 sum = s;
    state[seed] = 1;
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
      const vec3 &n = newestFirst[i];
      if (state[i] || !(n.x * s.x + n.y * s.y + n.z * s.z > cosLimit)) continue;
      state[i] = 1;
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    geomVec3Normalize(&sum);
    for (std::size_t i = 0; i < newestFirst.size(); ++i)
      if (state[i] == 1) out[i] = sum, state[i] = 2;
  }
  return out;
}

}  // namespace

// Triangles meet at one corner (within the tolerance), each facing its own
// way: a turn about z and a tilt away from it. Their normals fall into
// groups whose makeup depends on which reference seeds them. Each fan is
// welded twice (the second weld reuses the first one's arrays) and once more
// after a much larger weld.
TEST_F(ModelTest, WeldGroupsFollowTheSeedOrder) {
  const float angle = 0.6f;
  struct Facing {
    float turn, tilt;
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Facing> cone;
  for (int k = 0; k < 12; ++k) cone.push_back({6.2831853f * unit(rng), 1.2f * unit(rng)});
  struct Case {
    const char *name;
    std::vector<Facing> facings;  // in weld order
  } cases[] = {
      {"twelve facings over a cone", cone},
      // The oldest is within the angle of both others, the newest is not: the
      // newest seeds, and the one tilted the other way is left alone.
      {"the newest seeds", {{0, 0}, {0, -0.5f}, {0, 0.5f}}},
  };
  std::vector<entity *> many;
  for (int k = 0; k < 30000; ++k)
    many.push_back(addTriangle(&model_, {float(k), 5, 0}, {float(k) + 1, 5, 0}, {float(k), 6, 0}));

  for (const Case &c : cases) {
    std::vector<entity *> fan;
    for (const Facing &f : c.facings) {
      vec3 corner = {0.002f * (unit(rng) - 0.5f), 0.002f * (unit(rng) - 0.5f), 0};
      vec3 across = {std::cos(f.turn), std::sin(f.turn), 0};
      vec3 up = {-std::sin(f.turn) * std::cos(f.tilt), std::cos(f.turn) * std::cos(f.tilt),
                 std::sin(f.tilt)};
      fan.push_back(addTriangle(&model_, corner,
                                {corner.x + across.x, corner.y + across.y, 0},
                                {corner.x + up.x, corner.y + up.y, up.z}));
    }
    std::vector<vec3> newestFirst;
    for (auto e = fan.rbegin(); e != fan.rend(); ++e) newestFirst.push_back(planeNormal(*e));
    std::vector<vec3> expected = groupedNormals(newestFirst, std::cos(angle));

    auto weldFan = [&](const char *run) {
      weldBegin(0.01f, angle);
      for (entity *e : fan) modelWeldEntity(&model_, e);
      weldEnd(0);
      for (std::size_t k = 0; k < fan.size(); ++k) {
        vec3 got = polygonNormals(fan[k]->geometry.polygon)[0];
        const vec3 &want = expected[fan.size() - 1 - k];
        EXPECT_NEAR(got.x, want.x, 1e-6) << c.name << ", " << run << ", triangle " << k;
        EXPECT_NEAR(got.y, want.y, 1e-6) << c.name << ", " << run << ", triangle " << k;
        EXPECT_NEAR(got.z, want.z, 1e-6) << c.name << ", " << run << ", triangle " << k;
      }
    };
    weldFan("first weld");
    weldFan("second weld");
    weldBegin(0.01f, angle);
    for (entity *e : many) modelWeldEntity(&model_, e);
    weldEnd(0);
    weldFan("after a larger weld");
  }
}
