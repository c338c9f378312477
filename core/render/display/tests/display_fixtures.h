// Shared by the display tests: a surface list with its own attr and layer
// tables, small surfaces built by hand (with element trees split the way
// refinement splits them), and an off-screen context whose pixels are read back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "mesh.h"
#include "offscreen.h"
#include "qvmessage.h"
#include "solmesh.h"
#include "surflist.h"
#include "vertex.h"

namespace dispfix {

// Every listed surface.
inline std::vector<solSurface *> surfaces() {
  std::vector<solSurface *> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) out.push_back(s);
  return out;
}

// The number of listed surfaces whose colours are stale.
inline int staleCount() {
  int n = 0;
  for (solSurface *s : surfaces()) n += (s->flags & SURF_COLORS_STALE) ? 1 : 0;
  return n;
}

inline void clearStale() {
  for (solSurface *s : surfaces()) s->flags &= static_cast<uint16_t>(~SURF_COLORS_STALE);
}

// Splits a leaf into four children the way refinement does.
inline void splitLeaf(solElement *leaf) {
  elementVertex **c = leaf->corners;
  const int n = c[3] ? 4 : 3;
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

// The RGBA bytes of one pixel of the current read buffer.
inline uint32_t pixelAt(int x, int y) {
  unsigned char p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace dispfix

// A surface list with attr and layer tables of its own.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messageClearError();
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

  attr *material(const char *name, float reflectance, float transmittance = 0.0f) {
    attr *a = attrTableAdd(&attrs, name);
    color diffuse{reflectance, reflectance, reflectance};
    attrSetMaterial(a, &diffuse, 0.0f, transmittance, 1.0f, 1.0f, 1.0f);
    return a;
  }

  layer *makeLayer(const char *name, int shown) {
    layer *l = layerTableAdd(&layers, name);
    layerSetFlags(l, shown, LAYER_VISIBLE);
    layerSetFlags(l, 1, LAYER_ON);
    return l;
  }

  // A square from (x0, y0) of the given side at height z facing +z, one
  // patch, corners of the given incident colour.
  solSurface *square(float x0, float y0, float side, float z = 0.0f, attr *a = nullptr,
                     layer *l = nullptr, float light = 0.0f) {
    vec3 up{0, 0, 1};
    solSurface *s = surfCreate(&up, -z, a ? a : grey, l);
    vec3 p[4] = {{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z}};
    elementVertex *v[4];
    for (int k = 0; k < 4; k++) {
      v[k] = vertexNew(&p[k], nullptr, nullptr);
      v[k]->colour = {light, light, light};
    }
    patchCreate(s, v[0], v[1], v[2], v[3], 1.0f);
    surfListAdd(s);
    surfPrepareGeometry(s);
    return s;
  }

  attrTable attrs;
  layerTable layers;
  attr *grey = nullptr;
};
