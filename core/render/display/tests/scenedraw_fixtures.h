// Shared by the solution and model display tests: a solution database and a
// model (the engine's SolutionTest), an off-screen context of 64 x 64
// pixels, views that look at the scene, and pixel read-back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "displaysettings.h"
#include "elementdraw.h"
#include "modeldisplay.h"
#include "offscreen.h"
#include "solapi_fixtures.h"
#include "soldisplay.h"
#include "texture_fixtures.h"
#include "textureupload.h"
#include "view.h"
#include "viewmatrix.h"

namespace scenefix {

constexpr int kSize = 64;

struct Rgb {
  int r, g, b;
};

inline Rgb rgbOf(uint32_t word) {
  return {static_cast<int>(word & 0xff), static_cast<int>((word >> 8) & 0xff),
          static_cast<int>((word >> 16) & 0xff)};
}

inline bool near(Rgb a, Rgb b, int tolerance = 1) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Every pixel of the frame buffer, row by row from the bottom.
inline std::vector<Rgb> readPixels() {
  std::vector<unsigned char> bytes(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  std::vector<Rgb> pixels(kSize * kSize);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]};
  return pixels;
}

inline Rgb pixel(int x, int y) { return readPixels()[y * kSize + x]; }

inline bool isBlack(Rgb p) { return p.r == 0 && p.g == 0 && p.b == 0; }

// The packed display colours of every vertex of the surface's element trees.
inline void collectColours(const solElement *e, std::vector<uint32_t> *out) {
  if (!e) return;
  for (const elementVertex *v : e->corners)
    if (v && (v->displayFlags & VERTEX_DISPLAY_VALID)) out->push_back(v->displayColor);
  if (e->kind == ELEMENT_INNER)
    for (const solElement *child : e->children) collectColours(child, out);
}

// Gives every vertex of every patch tree of the surface the incident colour.
inline void lightElements(solElement *e, float value) {
  if (!e) return;
  for (elementVertex *v : e->corners)
    if (v) v->colour = {value, value, value};
  if (e->kind == ELEMENT_INNER)
    for (solElement *child : e->children) lightElements(child, value);
}

}  // namespace scenefix

// The engine's solution and model, with a current 64 x 64 context whose
// buffer is cleared to black, a view and the shaded mode.
class SceneDrawTest : public SolutionTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(gl_.current());
    SolutionTest::SetUp();
    glViewport(0, 0, scenefix::kSize, scenefix::kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displaySetMode(DISPLAY_SHADED, INT_MAX, 1);
  }
  void TearDown() override {
    textureSetReader(nullptr);
    SolutionTest::TearDown();
  }

  // A perspective view from the eye to the target, loaded into OpenGL.
  view look(vec3 eye, vec3 target) {
    view v;
    viewInit(&v, VIEW_PERSPECTIVE, 10.0f);
    viewLookAt(&v, &eye, &target);
    viewSetClip(&v, 0.05f, 50.0f);
    viewLoadProjection(&v);
    return v;
  }

  // The pixel a world point projects to under the view.
  static void project(const view &v, vec3 p, int *x, int *y) {
    mat4 clip;
    viewClipMatrix(&v, &clip);
    vec4 in{p.x, p.y, p.z, 1.0f}, out;
    geomVec4Transform(&out, &in, &clip);
    *x = static_cast<int>((out.x / out.w + 1.0f) * 0.5f * scenefix::kSize);
    *y = static_cast<int>((out.y / out.w + 1.0f) * 0.5f * scenefix::kSize);
  }

  // A material of the colour (transmission t).
  attr *material(const char *name, color diffuse, float t = 0.0f) {
    attr *a = modelAddAttr(&model_, name);
    attrSetMaterial(a, &diffuse, 0.0f, t, 1.0f, 1.0f, 1.0f);
    return a;
  }

  // A texture of 2 x 2 texels, red on the left column and blue on the right,
  // in the model's table.
  texture *redBlueTexture() {
    texfix::FakeImage image;
    image.width = image.height = 2;
    image.texel = [](int x, int) { return x == 0 ? 0xff0000ffu : 0xffff0000u; };
    std::string path = dir_.file("redblue.rgb");
    texfix::fakeImages()[path] = image;
    textureSetReader(texfix::fakeReader);
    return textureNew(path.c_str(), &model_.textures, TEXTURE_FILTER_NEAREST,
                      TEXTURE_FILTER_NEAREST);
  }

  OffscreenContext gl_{scenefix::kSize, scenefix::kSize};
  texfix::TempDir dir_;
};
