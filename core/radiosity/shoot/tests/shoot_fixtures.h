// Shared by the shooting tests: a solution of floor grids built through the
// mesh API (shared corners, neighbour links), the light registry with the
// stand-in kinds of light_fixtures.h, and walks that read back what a shot
// left in the mesh.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "light_fixtures.h"
#include "lightlists.h"
#include "mesh.h"
#include "mesh_fixtures.h"
#include "progressive.h"
#include "qvmessage.h"
#include "receiver.h"
#include "shoot.h"
#include "surflist.h"
#include "surflistedit.h"
#include "vertex.h"

namespace shootfix {

// A leaf with its depth below the patch root.
struct Leaf {
  solElement *element;
  int depth;
};

inline void collectLeaves(solElement *node, int depth, std::vector<Leaf> &out) {
  if (node->kind == ELEMENT_LEAF) {
    out.push_back({node, depth});
    return;
  }
  for (solElement *child : node->children) collectLeaves(child, depth + 1, out);
}

inline std::vector<Leaf> leavesOf(const solSurface *s) {
  std::vector<Leaf> out;
  for (solPatch *p = s->patches; p; p = p->next) collectLeaves(p->root, 0, out);
  return out;
}

// Every distinct vertex of the surface's trees: corners and mid-edge slots.
inline std::vector<elementVertex *> verticesOf(const solSurface *s) {
  std::set<elementVertex *> seen;
  std::vector<elementVertex *> out;
  auto add = [&](elementVertex *v) {
    if (v && seen.insert(v).second) out.push_back(v);
  };
  for (const Leaf &leaf : leavesOf(s)) {
    for (elementVertex *v : leaf.element->corners) add(v);
    for (elementVertex *v : leaf.element->midEdge) add(v);
  }
  return out;
}

// Every node of the surface's trees, roots first.
inline void collectNodes(solElement *node, std::vector<solElement *> &out) {
  out.push_back(node);
  if (node->kind == ELEMENT_INNER)
    for (solElement *child : node->children) collectNodes(child, out);
}

inline std::vector<solElement *> nodesOf(const solSurface *s) {
  std::vector<solElement *> out;
  for (solPatch *p = s->patches; p; p = p->next) collectNodes(p->root, out);
  return out;
}

inline float largest(const color &c) {
  return std::max({std::fabs(c.r), std::fabs(c.g), std::fabs(c.b)});
}

// What the mesh holds, in list and tree order: each leaf's depth and
// corners (position and colour) and each node's unshot colour. Two runs
// that refine and light the same way give the same numbers.
inline std::vector<float> meshState() {
  std::vector<float> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    for (const Leaf &leaf : leavesOf(s)) {
      out.push_back(float(leaf.depth));
      for (elementVertex *v : leaf.element->corners) {
        if (!v) continue;
        out.insert(out.end(), {v->position.x, v->position.y, v->position.z, v->colour.r,
                               v->colour.g, v->colour.b});
      }
    }
    for (solElement *node : nodesOf(s))
      out.insert(out.end(), {node->unshot.r, node->unshot.g, node->unshot.b});
  }
  return out;
}

inline ::testing::AssertionResult sameState(const std::vector<float> &a,
                                            const std::vector<float> &b, float tolerance) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes " << a.size() << " vs " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > tolerance * std::max(1.0f, std::fabs(b[i])))
      return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// For runs of one case on several thread counts: the mesh is kept from the
// first run in `first`, and each later run's must be the same to the bit.
inline void expectSameAsFirstRun(std::vector<float> &first) {
  std::vector<float> state = meshState();
  if (first.empty())
    first = std::move(state);
  else
    EXPECT_TRUE(sameState(state, first, 0.0f));
}

// The largest vertex colour component of a surface.
inline float brightest(const solSurface *s) {
  float most = 0.0f;
  for (elementVertex *v : verticesOf(s)) most = std::max(most, largest(v->colour));
  return most;
}

// A listed surface of nx x ny square patches of the given side on the plane
// z, facing +z: corners shared between patches, each patch linked to its
// neighbours (edge 0 below, 1 right, 2 above, 3 left). With vertexNormal
// the vertices carry that normal and the surface SURF_NORMALS.
inline solSurface *grid(float x0, float y0, float z, float side, int nx, int ny, attr *a,
                        layer *l = nullptr, const vec3 *vertexNormal = nullptr) {
  vec3 up{0, 0, 1};
  solSurface *s = surfCreate(&up, -z, a, l);
  if (vertexNormal) s->flags |= SURF_NORMALS;
  std::vector<elementVertex *> corners((nx + 1) * (ny + 1));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      vec3 p{x0 + i * side, y0 + j * side, z};
      corners[j * (nx + 1) + i] = vertexNew(&p, vertexNormal, nullptr);
    }
  auto at = [&](int i, int j) { return corners[j * (nx + 1) + i]; };
  std::vector<solPatch *> patches(nx * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      patches[j * nx + i] =
          patchCreate(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), 1.0f);
  auto patchAt = [&](int i, int j) -> solPatch * {
    return i < 0 || j < 0 || i >= nx || j >= ny ? nullptr : patches[j * nx + i];
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      patchSetNeighbours(patchAt(i, j), patchAt(i, j - 1), patchAt(i + 1, j), patchAt(i, j + 1),
                         patchAt(i - 1, j));
  surfListAdd(s);
  return s;
}

// A listed surface of n x n square patches on the plane z, facing down.
inline solSurface *ceiling(float x0, float y0, float z, float side, int n, attr *a) {
  vec3 down{0, 0, -1};
  solSurface *s = surfCreate(&down, z, a, nullptr);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x = x0 + i * side, y = y0 + j * side;
      vec3 p[4] = {{x, y, z}, {x, y + side, z}, {x + side, y + side, z}, {x + side, y, z}};
      patchCreate(s, vertexNew(&p[0], nullptr, nullptr), vertexNew(&p[1], nullptr, nullptr),
                  vertexNew(&p[2], nullptr, nullptr), vertexNew(&p[3], nullptr, nullptr), 1.0f);
    }
  surfListAdd(s);
  return s;
}

}  // namespace shootfix

// A surface list with its attr and layer tables (SurfListTest), the light
// registry with the stand-in kinds of light_fixtures.h and empty lists, and
// the step driver's state at its defaults.
class ShootTest : public meshfix::SurfListTest {
 protected:
  void SetUp() override {
    SurfListTest::SetUp();
    testkind::install();
    lightsInit();
    lightListsInit();
    messageClearError();
    radReset();
    radSetAbortCallback(nullptr);
    runToTheEnd();
  }
  void TearDown() override {
    radSetAbortCallback(nullptr);
    runToTheEnd();  // for the tests after this one in the process, of any fixture
    radReset();
    lightListsFree();
    lightsFree();
    SurfListTest::TearDown();
  }

  // The loop's termination as at load: no step limit short of a million, no
  // stop fraction.
  static void runToTheEnd() {
    radSetIterationLimit(1000000);
    radSetStopFraction(0.0f);
    radSetIgnoreTermination(0);
  }

  // shootfix::grid, grey unless told.
  solSurface *grid(float x0, float y0, float z, float side, int nx, int ny, attr *a = nullptr,
                   layer *l = nullptr, const vec3 *vertexNormal = nullptr) {
    return shootfix::grid(x0, y0, z, side, nx, ny, a ? a : grey, l, vertexNormal);
  }

  // A listed surface of one right triangle (x0, y0), (x0 + side, y0), (x0, y0 + side) on z.
  solSurface *triangle(float x0, float y0, float z, float side) {
    vec3 up{0, 0, 1};
    solSurface *s = surfCreate(&up, -z, grey, nullptr);
    vec3 p[3] = {{x0, y0, z}, {x0 + side, y0, z}, {x0, y0 + side, z}};
    patchCreate(s, vertexNew(&p[0], nullptr, nullptr), vertexNew(&p[1], nullptr, nullptr),
                vertexNew(&p[2], nullptr, nullptr), nullptr, 1.0f);
    surfListAdd(s);
    return s;
  }

  // Geometry, hierarchy and intersection records, as before the first step.
  void prepare() { ASSERT_EQ(surfListPrepare(), 1); }

  // A pending PointTestLight.
  light *addPointLight(float power, vec3 position) {
    light *l = newPointLight(power, position);
    EXPECT_EQ(lightListsAdd(l), l);
    return l;
  }

};
