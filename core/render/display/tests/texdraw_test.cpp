// The cuts of textured leaves, recorded through the element tables: which
// primitives a leaf with mid-edge vertices becomes, the coordinates each
// vertex gets, lit-texture surfaces and environment-mapped ones.
#include "texdraw.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scenedraw_fixtures.h"
#include "texsurface.h"
#include "vertex.h"

namespace {

// A primitive as the tables received it: kind, vertex names and coordinates.
struct Primitive {
  std::string kind;  // "t", "q", "tm", "qm"
  std::vector<std::string> names;
  std::vector<vec2> uv;
  int overlay;
};

std::vector<Primitive> recorded;
// Filled by SetUp for the corners and midpoints of the one leaf. A vertex not found here is
// reported as "M", which is how the middle vertex made while drawing shows up.
std::map<const elementVertex *, std::string> names;

void record(const char *kind, elementVertex **v, int n, const vec2 *texCoords) {
  // The overlay switch is read at the moment of the call, because drawSurfaceTextured clears it
  // again before it returns.
  Primitive p{kind, {}, {}, elemGetOverlaySwitch()};
  for (int i = 0; i < n; ++i) {
    auto found = names.find(v[i]);
    p.names.push_back(found != names.end() ? found->second : "M");
    // The pair (-1, -1) stands for a primitive that came without coordinates.
    p.uv.push_back(texCoords ? texCoords[i] : vec2{-1, -1});
  }
  recorded.push_back(p);
}

void recordTriangle(elementVertex *a, elementVertex *b, elementVertex *c, int, const vec2 *texCoords) {
  elementVertex *v[3] = {a, b, c};
  record("t", v, 3, texCoords);
}
void recordQuad(elementVertex *a, elementVertex *b, elementVertex *c, elementVertex *d, int,
                const vec2 *texCoords) {
  elementVertex *v[4] = {a, b, c, d};
  record("q", v, 4, texCoords);
}
void recordTriMesh(elementVertex **v, int n, const vec2 *texCoords) { record("tm", v, n, texCoords); }
void recordQuadMesh(elementVertex **v, int n, const vec2 *texCoords) { record("qm", v, n, texCoords); }

std::string describe(const std::vector<Primitive> &primitives) {
  std::string text;
  for (const Primitive &p : primitives) {
    // Each primitive ends with a space, the last one too, so the expected strings need that
    // trailing space.
    text += p.kind + "(";
    for (size_t i = 0; i < p.names.size(); ++i) text += (i ? " " : "") + p.names[i];
    text += ") ";
  }
  return text;
}

vec2 average(vec2 a, vec2 b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

// Replaces the element tables' shaded entries with recorders, so a test sees the primitives
// themselves instead of pixels. The scene is one square whose patch root is a single quad leaf.
// Its four midpoints are created up front but stay unattached until setMidpoints is called.
class TexDrawTest : public SceneDrawTest {
 public:
  void SetUp() override {
    SceneDrawTest::SetUp();
    addPolygon(solfix::square({0, 0, 0}, {0, -1, 0}, 1.0f));
    ASSERT_EQ(build(), 1);
    surface = solfix::surfaces().front();
    root = surface->patches->root;
    ASSERT_EQ(root->kind, ELEMENT_LEAF);
    for (int i = 0; i < 4; ++i) {
      names[root->corners[i]] = "c" + std::to_string(i);
      // Midpoint i lies on the edge from corner i to corner i + 1, so m3 lies between c3 and c0.
      mids[i] = vertexMidpoint(root->corners[i], root->corners[(i + 1) % 4]);
      names[mids[i]] = "m" + std::to_string(i);
    }
    const int entry = DISPLAY_SHADED & 15;
    // The entries are saved before they are replaced and TearDown puts them back, as the tables
    // outlive the test.
    saved = {elemGetTriangleEntry(entry), elemGetQuadEntry(entry), elemGetTriMeshEntry(entry),
             elemGetQuadMeshEntry(entry)};
    elemSetTriangleEntry(entry, recordTriangle);
    elemSetQuadEntry(entry, recordQuad);
    elemSetTriMeshEntry(entry, recordTriMesh);
    elemSetQuadMeshEntry(entry, recordQuadMesh);
    recorded.clear();
  }
  void TearDown() override {
    const int entry = DISPLAY_SHADED & 15;
    elemSetTriangleEntry(entry, saved.triangle);
    elemSetQuadEntry(entry, saved.quad);
    elemSetTriMeshEntry(entry, saved.triMesh);
    elemSetQuadMeshEntry(entry, saved.quadMesh);
    // The keys are vertex addresses of this test's scene and would mean nothing in the next one.
    names.clear();
    SceneDrawTest::TearDown();
  }

  void setMidpoints(int mask) {
    // Bit i of the mask attaches midpoint i and a clear bit detaches it. Mask 0x9 has bits 0 and
    // 3, so m0 and m3 are set, the two beside c0.
    for (int i = 0; i < 4; ++i) root->midEdge[i] = (mask >> i & 1) ? mids[i] : nullptr;
  }

  std::vector<Primitive> walk() {
    recorded.clear();
    // Calling the tree walk directly leaves out the pass and lit-texture handling of
    // drawSurfaceTextured. The root counts as depth 1.
    drawElementTreeTextured(root, 1, texOrientOfSurface(surface), &surface->normal.x,
                            surface->flags, surface->attr);
    return recorded;
  }

  struct Tables {
    elemTriangleFn triangle;
    elemQuadFn quad;
    elemMeshFn triMesh;
    elemMeshFn quadMesh;
  } saved{};
  solSurface *surface = nullptr;
  solElement *root = nullptr;
  elementVertex *mids[4] = {};
};

TEST_F(TexDrawTest, QuadLeavesAreCutByTheirMidpoints) {
  struct Case {
    int mask;
    const char *expected;
  };
  // One row or more for each way of cutting; the masks left out are rotations of these. For 0x3
  // the midpoints m0 and m1 enclose c1, so c1 is cut off as a triangle and the rest becomes a
  // five-vertex strip.
  const Case cases[] = {
      {0x0, "q(c0 c1 c2 c3) "},
      {0x1, "tm(c1 c2 m0 c3 c0) "},
      {0x4, "tm(c3 c0 m2 c1 c2) "},
      {0x3, "tm(c0 m0 c3 m1 c2) t(m0 c1 m1) "},
      {0x9, "tm(c3 m3 c2 m0 c1) t(m3 c0 m0) "},
      {0x5, "q(c0 m0 m2 c3) q(m0 c1 c2 m2) "},
      {0xa, "q(c1 m1 m3 c0) q(m1 c2 c3 m3) "},
      {0xb, "q(m1 c2 c3 m3) tm(c1 m1 m0 m3 c0) "},
      {0x7, "q(m2 c3 c0 m0) tm(c2 m2 m1 m0 c1) "},
      {0xf, "qm(c1 m1 m0 M c0 m3) qm(m1 c2 M m2 m3 c3) "},
  };
  for (const Case &c : cases) {
    setMidpoints(c.mask);
    EXPECT_EQ(describe(walk()), c.expected) << "mask " << c.mask;
  }
  setMidpoints(0xf);
  // All four midpoints are still attached here, so the plain quad shows that depth 0 makes the
  // leaf ignore them.
  displaySetMaxDepth(0);
  EXPECT_EQ(describe(walk()), "q(c0 c1 c2 c3) ") << "patch roots only";
}

TEST_F(TexDrawTest, MidpointsTakeTheAverageOfTheirEdgesCoordinates) {
  setMidpoints(0x0);
  // The uncut quad supplies the corner coordinates, in the order c0 to c3, from which the expected
  // midpoint values are built.
  std::vector<Primitive> whole = walk();
  ASSERT_EQ(whole.size(), 1u);
  std::map<std::string, vec2> uv;
  for (int i = 0; i < 4; ++i) uv["c" + std::to_string(i)] = whole[0].uv[i];
  for (int i = 0; i < 4; ++i)
    uv["m" + std::to_string(i)] =
        average(uv["c" + std::to_string(i)], uv["c" + std::to_string((i + 1) % 4)]);
  // Averaging m1 and m3 would give the same point, since both are the mean of the four corners.
  uv["M"] = average(uv["m0"], uv["m2"]);
  // If the corners shared one coordinate, every average would match and the test would prove
  // nothing.
  EXPECT_FALSE(uv["c0"].x == uv["c2"].x && uv["c0"].y == uv["c2"].y) << "the mapping spreads";

  setMidpoints(0xf);
  for (const Primitive &p : walk())
    for (size_t i = 0; i < p.names.size(); ++i) {
      EXPECT_FLOAT_EQ(p.uv[i].x, uv[p.names[i]].x) << p.names[i];
      EXPECT_FLOAT_EQ(p.uv[i].y, uv[p.names[i]].y) << p.names[i];
    }
}

TEST_F(TexDrawTest, LitTextureSurfaceDrawsPatchRootsAndKeepsTheDepth) {
  // With midpoints attached, an uncut quad can only come from the depth being lowered during the
  // draw.
  setMidpoints(0xf);
  surface->flags |= SURF_LIT_TEXTURE;
  displaySetMaxDepth(7);
  displaySetPass(0);
  drawSurfaceTextured(surface);
  EXPECT_EQ(describe(recorded), "q(c0 c1 c2 c3) ");
  EXPECT_EQ(displayGetMaxDepth(), 7);
  EXPECT_EQ(elemGetWhiteSwitch(), 0);
}

TEST_F(TexDrawTest, EnvironmentSurfaceIsPlainOutsideTheOverlayPasses) {
  vec3 v0{-1, 0, -1}, v1{1, 0, -1}, v2{-1, 0, 1};
  ASSERT_EQ(solSurfaceSetTextureOrientation(surface, &v0, &v1, &v2, TEXORIENT_ENVIRONMENT), 1);
  struct Case {
    int pass;
    int overlay;
  };
  // Passes 3 and 7 draw the texture itself with the overlay switch on; 0 and 5 take the plain
  // route under a white texel. Either way the surface gives exactly one primitive.
  for (Case c : {Case{0, 0}, Case{3, 1}, Case{5, 0}, Case{7, 1}}) {
    recorded.clear();
    displaySetPass(c.pass);
    drawSurfaceTextured(surface);
    ASSERT_EQ(recorded.size(), 1u) << "pass " << c.pass;
    EXPECT_EQ(recorded[0].overlay, c.overlay) << "pass " << c.pass;
    // Both states are checked after every pass because a leftover switch or enabled texturing
    // would leak into the next surface.
    EXPECT_EQ(elemGetOverlaySwitch(), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  }
}
