/*
 * Walks small hand-built patches and checks which primitives come out: how many, over which
 * vertices and with which edge codes. TreeTest replaces the triangle and quad entries of wireframe
 * mode with functions that append to one global list, so a test sets the mode, draws and inspects
 * that list. The list grows with each draw, so loops clear it between cases. The closing tests
 * look at level-of-detail decisions and at real pixels instead.
 */
#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "display_fixtures.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"

namespace {

// What the tree walk hands to the tables, recorded through the entries of
// the wireframe mode.
struct Primitive {
  // Vertices in drawing order; their number, three or four, tells a triangle from a quad. The
  // pointers are borrowed and compared by identity, not by position.
  std::vector<elementVertex *> v;
  int code;
};
std::vector<Primitive> recorded;

void recordTriangle(elementVertex *a, elementVertex *b, elementVertex *c, int code, const vec2 *) {
  recorded.push_back({{a, b, c}, code});
}
void recordQuad(elementVertex *a, elementVertex *b, elementVertex *c, elementVertex *d, int code,
                const vec2 *) {
  recorded.push_back({{a, b, c, d}, code});
}

// The edges (i, i + 1) an edge code selects, as in the edge-code table.
const std::vector<int> kTriangleCodeEdges[] = {{0, 1, 2}, {2, 0}, {0, 1}, {1, 2}, {0}, {1}, {}};
const std::vector<int> kQuadCodeEdges[] = {{0, 1, 2, 3}, {3, 0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 0},
                                           {3, 0},       {0, 1},    {1, 2},    {2, 3},    {}};

using Segment = std::pair<elementVertex *, elementVertex *>;
// Ordering the ends by address makes a-b and b-a the same key, since two primitives may run along
// a shared edge in opposite directions.
Segment segment(elementVertex *a, elementVertex *b) { return a < b ? Segment{a, b} : Segment{b, a}; }

class TreeTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    displaySetMode(DISPLAY_WIREFRAME, 2147483647, 1);
    // The low four bits of the mode select the entry to replace.
    elemSetTriangleEntry(DISPLAY_WIREFRAME & 15, recordTriangle);
    elemSetQuadEntry(DISPLAY_WIREFRAME & 15, recordQuad);
    recorded.clear();
  }

  static elementVertex *vertex(float x, float y) {
    vec3 p{x, y, 0};
    return vertexNew(&p, nullptr, nullptr);
  }

  // A leaf over the unit square with midpoints on the edges of the mask.
  static solElement *leafWithMidpoints(int mask) {
    // Bit i stands for the edge from corner i to the next one: 0b1010 places midpoints at (1, 0.5)
    // and (0, 0.5).
    solElement *e = nodeCreate(vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1));
    const float mid[4][2] = {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
    for (int i = 0; i < 4; ++i)
      if (mask & (1 << i)) e->midEdge[i] = vertex(mid[i][0], mid[i][1]);
    return e;
  }

  // The unit square split once, child 0 split again, and the coarse
  // neighbours given the midpoints their finer neighbour put on their edges.
  solSurface *unevenSquare() {
    solSurface *s = square(0, 0, 1);
    solElement *root = s->patches->root;
    dispfix::splitLeaf(root);
    solElement *fine = root->children[0];
    dispfix::splitLeaf(fine);
    // The coarse neighbour gets the very vertex of the finer side, not a copy at the same place.
    // Comparing edges by pointer and moving the midpoint in the gap test both rely on this.
    root->children[1]->midEdge[3] = fine->children[1]->corners[2];
    root->children[3]->midEdge[0] = fine->children[2]->corners[3];
    return s;
  }
};

TEST_F(TreeTest, RootLeafAndDepthZeroGiveOnePrimitive) {
  solSurface *s = unevenSquare();
  // Depths 0 and 1 draw the square as one quad. At depth 2, children 0 and 2 are one quad each,
  // and children 1 and 3 fan into three triangles each because of their midpoint: 1 + 1 + 3 + 3 =
  // 8. Without a limit child 0 gives four quads instead of one, so 11.
  struct Case {
    int maxDepth;
    size_t primitives;
  } cases[] = {{0, 1}, {1, 1}, {2, 8}, {2147483647, 11}};
  for (const Case &c : cases) {
    recorded.clear();
    displaySetMode(DISPLAY_WIREFRAME, c.maxDepth, 1);
    drawSurfaceElements(s);
    EXPECT_EQ(recorded.size(), c.primitives) << "depth " << c.maxDepth;
    if (c.primitives == 1) {
      EXPECT_EQ(recorded[0].v.size(), 4u);
      EXPECT_EQ(recorded[0].code, 0);
    }
  }
}

TEST_F(TreeTest, QuadLeafFans) {
  // The codes keep inner edges from being drawn twice. With mask 0b0011 and code 0 there are six
  // outer segments and three inner edges; the first three triangles draw these nine, so the fourth
  // gets code 6, no edge. With 0b1111 the four corner triangles cover everything and the inner
  // quad gets 9.
  struct Case {
    int mask, code;
    std::vector<int> sizes;  // vertices of each primitive
    std::vector<int> codes;
  } cases[] = {
      {0, 0, {4}, {0}},
      {0b0010, 1, {3, 3, 3}, {1, 3, 2}},  // turned to start corner 1: row of code 4
      {0b1010, 0, {4, 4}, {0, 2}},
      {0b0101, 3, {4, 4}, {3, 7}},
      {0b0011, 0, {3, 3, 3, 3}, {0, 0, 0, 6}},
      {0b0111, 0, {4, 3, 3, 3}, {0, 0, 0, 6}},
      {0b1111, 0, {3, 3, 3, 3, 4}, {0, 0, 0, 0, 9}},
  };
  for (const Case &c : cases) {
    recorded.clear();
    drawQuadLeaf(leafWithMidpoints(c.mask), c.code);
    ASSERT_EQ(recorded.size(), c.sizes.size()) << "mask " << c.mask;
    for (size_t i = 0; i < recorded.size(); ++i) {
      EXPECT_EQ(recorded[i].v.size(), static_cast<size_t>(c.sizes[i])) << "mask " << c.mask << " #" << i;
      EXPECT_EQ(recorded[i].code, c.codes[i]) << "mask " << c.mask << " #" << i;
    }
  }
}

TEST_F(TreeTest, OppositeMidpointsSplitAcross) {
  solElement *e = leafWithMidpoints(0b1010);
  drawQuadLeaf(e, 0);
  ASSERT_EQ(recorded.size(), 2u);
  elementVertex **c = e->corners, **m = e->midEdge;
  // The cut runs between m[1] and m[3]. The lower half draws it as its edge 1, so the upper half,
  // where it is edge 3, gets code 2, which leaves that edge out.
  EXPECT_EQ(recorded[0].v, (std::vector<elementVertex *>{c[1], m[1], m[3], c[0]}));
  EXPECT_EQ(recorded[1].v, (std::vector<elementVertex *>{m[1], c[2], c[3], m[3]}));
  recorded.clear();
  e = leafWithMidpoints(0b1111);
  drawQuadLeaf(e, 0);
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[4].v, (std::vector<elementVertex *>{e->midEdge[0], e->midEdge[1],
                                                          e->midEdge[2], e->midEdge[3]}));
}

// In the outline modes every edge of the drawn mesh is drawn exactly once,
// however unevenly the patch is refined.
TEST_F(TreeTest, OutlinesDrawEveryEdgeOnce) {
  solSurface *quadPatch = unevenSquare();
  vec3 up{0, 0, 1};
  solSurface *trianglePatch = surfCreate(&up, 0, grey, nullptr);
  patchCreate(trianglePatch, vertex(0, 0), vertex(1, 0), vertex(0, 1), nullptr, 1.0f);
  dispfix::splitLeaf(trianglePatch->patches->root);
  for (solSurface *s : {quadPatch, trianglePatch}) {
    recorded.clear();
    drawSurfaceElements(s);
    std::set<Segment> meshEdges;
    std::map<Segment, int> drawn;
    for (const Primitive &p : recorded) {
      const int n = static_cast<int>(p.v.size());
      // meshEdges collects the sides of the recorded primitives, and drawn counts the sides their
      // codes select. The second set is part of the first, so equal sizes mean that no edge is
      // missing.
      for (int i = 0; i < n; ++i) meshEdges.insert(segment(p.v[i], p.v[(i + 1) % n]));
      const auto &table = n == 3 ? kTriangleCodeEdges : kQuadCodeEdges;
      for (int e : table[p.code]) ++drawn[segment(p.v[e], p.v[(e + 1) % n])];
    }
    EXPECT_EQ(drawn.size(), meshEdges.size()) << (s == quadPatch ? "quad" : "triangle");
    for (const auto &[edge, times] : drawn) EXPECT_EQ(times, 1);
  }
  EXPECT_EQ(recorded.size(), 4u) << "the triangle's four children";
}

TEST_F(TreeTest, DecimationCountsAcrossSurfaces) {
  std::vector<solSurface *> squares;
  for (int i = 0; i < 8; ++i) squares.push_back(square(static_cast<float>(i), 0, 1));
  // Each square is a single leaf, so a count that began anew with each surface would not reach 3.
  // Running on, it lets through the third and sixth squares, at x = 2 and x = 5.
  displaySetMode(DISPLAY_WIREFRAME, 2147483647, 3);
  for (solSurface *s : squares) drawSurfaceElements(s);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].v[0]->position.x, 2.0f);
  EXPECT_EQ(recorded[1].v[0]->position.x, 5.0f);
}

TEST_F(TreeTest, LevelOfDetailByDistance) {
  solSurface *s = square(-0.5f, -0.5f, 1);  // area 1, centred on the origin
  solElement *root = s->patches->root;
  drawSetPatchArea(1.0f);
  // The rows sit on both sides of the limits. The leaf is skipped beyond 4000 and the inner test
  // with 1 beyond 1000, while the inner test with 2 does not skip in these rows and starts to draw
  // nearer to the eye, at 0.5 instead of 0.6.
  struct Case {
    float distance;
    int leaf, inner1, inner2;
  } cases[] = {
      {0.25f, LOD_DESCEND, LOD_DESCEND, LOD_DESCEND},
      {0.5f, LOD_DESCEND, LOD_DESCEND, LOD_DRAW_HERE},
      {0.6f, LOD_DESCEND, LOD_DRAW_HERE, LOD_DRAW_HERE},
      {1000, LOD_DESCEND, LOD_DRAW_HERE, LOD_DRAW_HERE},
      {1001, LOD_DESCEND, LOD_SKIP, LOD_DRAW_HERE},
      {4000, LOD_DESCEND, LOD_SKIP, LOD_DRAW_HERE},
      {4001, LOD_SKIP, LOD_SKIP, LOD_DRAW_HERE},
  };
  for (const Case &c : cases) {
    vec3 eye{0, 0, c.distance};
    displaySetEye(&eye, 0, 1.0f);
    EXPECT_EQ(lodTestLeaf(root), c.leaf) << c.distance;
    EXPECT_EQ(lodTestInner(root, 1), c.inner1) << c.distance;
    EXPECT_EQ(lodTestInner(root, 2), c.inner2) << c.distance;
  }
  // With the level of detail on, a far patch is not drawn at all.
  vec3 far{0, 0, 5000};
  displaySetEye(&far, 0, 1.0f);
  displaySetDistanceLOD(1);
  drawSurfaceElements(s);
  EXPECT_TRUE(recorded.empty());
}

// A coarse element next to a finer one takes in the midpoint that the finer
// one placed on their common edge, so no gap opens even where the midpoint
// lies off the straight edge.
TEST_F(TreeTest, FansCloseTheGapToFinerNeighbours) {
  OffscreenContext gl(64, 64);
  ASSERT_TRUE(gl.current());
  solSurface *s = unevenSquare();
  solElement *root = s->patches->root;
  elementVertex *shared = root->children[1]->midEdge[3];  // at (0.5, 0.25)
  // Moving the shared vertex bends the finer side's edge as well. Without the fan this opens a
  // sliver between x = 0.45 and 0.5 near y = 0.25, and the centre of pixel (30, 16), about (0.477,
  // 0.258), lies in it.
  shared->position.x = 0.45f;
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  struct Case {
    bool withMidpoint;
    bool covered;
  } cases[] = {{true, true}, {false, false}};
  for (const Case &c : cases) {
    root->children[1]->midEdge[3] = c.withMidpoint ? shared : nullptr;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4ub(255, 255, 255, 255);
    // Mask mode still draws, whereas the wireframe entries record in this fixture.
    displaySetMode(DISPLAY_MASK, 2147483647, 1);
    drawSurfaceElements(s);
    EXPECT_EQ(dispfix::pixelAt(30, 16) != 0, c.covered) << "midpoint " << c.withMidpoint;
    // This pixel lies in child 2, which both cases draw, so an empty picture cannot pass for a
    // gap.
    EXPECT_NE(dispfix::pixelAt(40, 40), 0u);
  }
}

}  // namespace
