// Shared by the solution-mesh tests: fresh vertex, mesh and reference pools
// around each test, and small surfaces with patches built through the
// mesh API (with trees split the way refinement splits them); and a
// surface list with its own attr and layer tables, filled with squares.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "attrtable.h"
#include "engine_settings.h"
#include "geomtri.h"
#include "layertable.h"
#include "mesh.h"
#include "qvmessage.h"
#include "solmesh.h"
#include "surflist.h"
#include "surflistedit.h"
#include "vertex.h"

namespace meshfix {

inline color grey(float g) { return color{g, g, g}; }

inline ::testing::AssertionResult sameColor(const color &a, const color &b, float tolerance = 1e-5f) {
  if (std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
      std::fabs(a.b - b.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ") vs ("
                                       << b.r << ", " << b.g << ", " << b.b << ")";
}

inline ::testing::AssertionResult sameVec(const vec3 &a, const vec3 &b, float tolerance = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
      std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

// A surface of one patch over three or four corners, through the mesh API,
// appended to the surface list (begun by the caller); its plane comes from
// the corners, so their order decides which way it faces.
inline solSurface *listedPolygon(std::initializer_list<vec3> corners, attr *a = nullptr,
                                 uint16_t flags = 0) {
  const vec3 *p = corners.begin();
  vec3 normal;
  float offset = 0.0f;
  if (corners.size() == 3)
    geomTriPlane(&normal, &offset, &p[0], &p[1], &p[2]);
  else
    geomQuadPlane(&normal, &offset, &p[0], &p[1], &p[2], &p[3]);
  solSurface *s = surfCreate(&normal, offset, a, nullptr);
  elementVertex *v[4] = {};
  for (std::size_t i = 0; i < corners.size() && i < 4; ++i) v[i] = vertexNew(&p[i], nullptr, nullptr);
  patchCreate(s, v[0], v[1], v[2], v[3], 1.0f);
  s->flags = flags;
  surfListAdd(s);
  return s;
}

// Splits a leaf into four children the way refinement does: edge
// midpoints (and the centre of four corners) from the refinement pool,
// children (c0, m0, m2), (m0, c1, m1), (m2, m1, c2), (m1, m2, m0) on three
// corners and (c0, m0, centre, m3), (m0, c1, m1, centre), (centre, m1,
// c2, m2), (m3, centre, m2, c3) on four.
inline void splitLeaf(solElement *leaf) {
  elementVertex **c = leaf->corners;
  int n = c[3] ? 4 : 3;
  elementVertex *m[4] = {};
  for (int i = 0; i < n; ++i) m[i] = vertexMidpoint(c[i], c[(i + 1) % n]);
  solElement *children[4];
  if (n == 3) {
    children[0] = nodeCreate(c[0], m[0], m[2], nullptr);
    children[1] = nodeCreate(m[0], c[1], m[1], nullptr);
    children[2] = nodeCreate(m[2], m[1], c[2], nullptr);
    children[3] = nodeCreate(m[1], m[2], m[0], nullptr);
  } else {
    elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
    children[0] = nodeCreate(c[0], m[0], centre, m[3]);
    children[1] = nodeCreate(m[0], c[1], m[1], centre);
    children[2] = nodeCreate(centre, m[1], c[2], m[2]);
    children[3] = nodeCreate(m[3], centre, m[2], c[3]);
  }
  leaf->kind = ELEMENT_INNER;
  for (int i = 0; i < 4; ++i) leaf->children[i] = children[i];
}

class MeshTest : public ::testing::Test {
 protected:
  // The list's own set-up makes the pools, and empties the list, which a
  // test before may have left holding surfaces of pools freed since.
  void SetUp() override {
    messageClearError();
    surfListBegin(1);
  }
  void TearDown() override { surfListEnd(); }

  // A corner vertex (kind 0) with a grey colour.
  static elementVertex *corner(float x, float y, float z, float colour = 0.0f) {
    vec3 p{x, y, z};
    elementVertex *v = vertexNew(&p, nullptr, nullptr);
    v->colour = grey(colour);
    return v;
  }

  // A surface on the plane z = 0 facing +z (or another normal).
  static solSurface *surface(vec3 normal = {0, 0, 1}, attr *a = nullptr) {
    return surfCreate(&normal, 0.0f, a, nullptr);
  }

  // The unit square (0,0)-(1,1) on z = 0 as one patch, corners greyed.
  static solPatch *unitSquare(solSurface *s, float c0 = 0, float c1 = 0, float c2 = 0,
                              float c3 = 0) {
    return patchCreate(s, corner(0, 0, 0, c0), corner(1, 0, 0, c1), corner(1, 1, 0, c2),
                       corner(0, 1, 0, c3), 1.0f);
  }

  // The right triangle (0,0), (1,0), (0,1) on z = 0.
  static solPatch *unitTriangle(solSurface *s, float c0 = 0, float c1 = 0, float c2 = 0) {
    return patchCreate(s, corner(0, 0, 0, c0), corner(1, 0, 0, c1), corner(0, 1, 0, c2), nullptr,
                       1.0f);
  }

  static void split(solElement *leaf) { splitLeaf(leaf); }

  // Sets up the geometry of a surface as the surface list would.
  static solSurface *prepared(solSurface *s) {
    surfPrepareGeometry(s);
    return s;
  }
};

// A surface list (hidden layers in the hierarchy) with attr and layer
// tables of its own, released after the test.
class SurfListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineSettingsAtLoad();
    surfListBegin(1);
    attrTableInit(&attrs, "test");
    layerTableInit(&layers);
    grey = material("grey", 0.5f);
  }
  void TearDown() override {
    surfListEnd();
    layerTableFree(&layers);
    attrTableFree(&attrs);
  }

  // A grey material; see-through with a specular transmittance.
  attr *material(const char *name, float reflectance, float transmittance = 0.0f) {
    attr *a = attrTableAdd(&attrs, name);
    color diffuse{reflectance, reflectance, reflectance};
    attrSetMaterial(a, &diffuse, 0.0f, transmittance, 1.0f, 1.0f, 1.0f);
    return a;
  }

  layer *makeLayer(const char *name, int on) {
    layer *l = layerTableAdd(&layers, name);
    layerSetFlags(l, 1, LAYER_VISIBLE);
    layerSetFlags(l, on, LAYER_ON);
    return l;
  }

  // A floor square of side `size` at height z (x from x0, y from 0), facing
  // +z, with `patches` patches side by side along x; listed and its
  // geometry prepared.
  solSurface *square(float x0, float z, float size, int patches = 1, layer *l = nullptr,
                     attr *a = nullptr) {
    vec3 up{0, 0, 1};
    solSurface *s = surfCreate(&up, -z, a ? a : grey, l);
    for (int i = 0; i < patches; i++) {
      float x = x0 + i * size;
      vec3 p[4] = {{x, 0, z}, {x + size, 0, z}, {x + size, size, z}, {x, size, z}};
      elementVertex *v[4];
      for (int k = 0; k < 4; k++) v[k] = vertexNew(&p[k], nullptr, nullptr);
      patchCreate(s, v[0], v[1], v[2], v[3], 1.0f);
    }
    surfListAdd(s);
    surfPrepareGeometry(s);
    return s;
  }

  attrTable attrs;
  layerTable layers;
  attr *grey = nullptr;
};

}  // namespace meshfix
