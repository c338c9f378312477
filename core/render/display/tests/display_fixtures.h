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
#include "mesh_fixtures.h"
#include "offscreen.h"
#include "qvmessage.h"
#include "solmesh.h"
#include "surflist.h"
#include "surflistedit.h"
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

using meshfix::splitLeaf;

// The RGBA bytes of one pixel of the current read buffer.
inline uint32_t pixelAt(int x, int y) {
  unsigned char p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace dispfix

// The radiosity tests' surface list with its own attr and layer tables.
class DisplayTest : public meshfix::SurfListTest {
 protected:
  void SetUp() override {
    messageClearError();
    SurfListTest::SetUp();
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
};
