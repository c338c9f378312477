// Shared by the solution API and set-up tests: a solution database and a
// model around each test, and the model geometry they mesh (boxes of
// quads, blocks with lamp sockets).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "attrtable.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "geomvec.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lid.h"
#include "lightlists.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "qvmessage.h"
#include "setup.h"
#include "solapi.h"
#include "surflist.h"

namespace solfix {

inline vec3 add(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 scale(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(vec3 a, vec3 b) {
  vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
  return std::sqrt(dot(d, d));
}

// The unit vector along axis 0, 1 or 2, with a sign.
inline vec3 axis(int a, float sign = 1.0f) {
  vec3 v{0, 0, 0};
  (&v.x)[a] = sign;
  return v;
}

// The four corners of a square of the given half side around the centre,
// counterclockwise seen from the side the normal points to.
inline std::vector<vec3> square(vec3 centre, vec3 normal, float half) {
  int a = std::fabs(normal.x) > 0.5f ? 0 : (std::fabs(normal.y) > 0.5f ? 1 : 2);
  vec3 u = axis((a + 1) % 3), v = cross(normal, u);
  return {add(centre, scale(add(u, v), -half)), add(centre, scale(add(u, scale(v, -1)), half)),
          add(centre, scale(add(u, v), half)), add(centre, scale(add(scale(u, -1), v), half))};
}

// The six inward faces of an axis-aligned cube: (centre, inward normal).
struct Face {
  vec3 centre;
  vec3 normal;
};
inline std::vector<Face> cubeFaces(vec3 low, float side) {
  std::vector<Face> faces;
  float half = side / 2;
  vec3 centre = add(low, {half, half, half});
  for (int a = 0; a < 3; ++a)
    for (float sign : {1.0f, -1.0f}) {
      vec3 n = axis(a, sign);
      faces.push_back({add(centre, scale(n, -half)), n});
    }
  return faces;
}

// Every listed surface.
inline std::vector<solSurface *> surfaces() {
  std::vector<solSurface *> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) out.push_back(s);
  return out;
}

// Every light of both lists.
inline std::vector<light *> allLights() {
  std::vector<light *> out;
  pendingListRewind();
  while (light *l = pendingListNext()) out.push_back(l);
  shotListRewind();
  while (light *l = shotListNext()) out.push_back(l);
  return out;
}

// A point light of the given flux, pending, on the layer.
inline light *addBulb(vec3 position, float flux = 100.0f, layer *onLayer = nullptr) {
  lid isotropic;
  lidInit(&isotropic);
  lidMakeIsotropic(&isotropic, flux);
  color white{1, 1, 1};
  light *l = solCreatePointLight(0, &position, &white, &white, &isotropic, nullptr, onLayer);
  lidFree(&isotropic);
  return l;
}

// A view matrix looking straight down at (2, 2) from above: x, y pixels in
// -1..1 map to the plane around the room's centre.
inline mat4 lookDown() {
  mat4 m;
  geomMat4Identity(&m);
  // Orthographic: world (x, y, z) -> ((x - 2) / 4, (y - 2) / 4, (z - 5) / 10).
  m.m[0] = 0.25f, m.m[5] = 0.25f, m.m[10] = -0.1f;
  m.m[12] = -0.5f, m.m[13] = -0.5f, m.m[14] = 0.5f;
  return m;
}

}  // namespace solfix

// A solution database (solInit) and an empty model with a grey material
// and a layer "walls".
class SolutionTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(solInit(1), 1);
    modelInit(&model_);
    grey_ = modelAddAttr(&model_, "grey");
    color diffuse{0.5f, 0.5f, 0.5f};
    attrSetMaterial(grey_, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    walls_ = modelAddLayer(&model_, "walls");
    messageClearError();
  }
  void TearDown() override {
    solFree();
    modelFree(&model_);
  }

  // A quadrilateral (or triangle) entity in the block (null: top level).
  entity *addPolygon(const std::vector<vec3> &corners, block *b = nullptr, attr *a = nullptr,
                     layer *l = nullptr) {
    entity *e = modelAddPolygon(&model_, b, static_cast<int>(corners.size()), 0, 0, 1.0f,
                                a ? a : grey_, l ? l : walls_);
    EXPECT_NE(e, nullptr);
    for (size_t i = 0; i < corners.size(); ++i)
      modelSetPolygonVertex(e, static_cast<int>(i), &corners[i], nullptr, nullptr);
    EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
    return e;
  }

  // The six inward quads of a cube, each split into nx x nx squares.
  void addCube(vec3 low, float side, block *b = nullptr, int nx = 1) {
    for (const solfix::Face &f : solfix::cubeFaces(low, side)) {
      vec3 u = solfix::axis(std::fabs(f.normal.x) > 0.5f ? 1 : (std::fabs(f.normal.y) > 0.5f ? 2 : 0));
      vec3 v = solfix::cross(f.normal, u);
      float step = side / nx;
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nx; ++j) {
          vec3 c = solfix::add(f.centre, solfix::add(solfix::scale(u, (i + 0.5f) * step - side / 2),
                                                     solfix::scale(v, (j + 0.5f) * step - side / 2)));
          addPolygon(solfix::square(c, f.normal, step / 2), b);
        }
    }
  }

  int build(progressFunc progress = nullptr, int steps = 100) {
    return meshBuildFromModel(&model_, 0.001f, 1.0f, progress, steps);
  }

  model model_{};
  attr *grey_ = nullptr;
  layer *walls_ = nullptr;
};
