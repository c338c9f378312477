#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display_fixtures.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "procparams.h"

namespace {

constexpr int kSize = 64;

// Pixel coordinates as world coordinates, lines hitting pixel centres.
void pixelProjection() {
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kSize, 0, kSize, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(255, 255, 255, 255);
}

elementVertex vertexAt(float x, float y, uint32_t display = 0xffffffffu) {
  elementVertex v{};
  v.position = {x + 0.5f, y + 0.5f, 0};
  v.displayColor = display;
  v.displayFlags = VERTEX_DISPLAY_VALID;
  return v;
}

// Whether anything is lit in the 3 x 3 pixels around (x, y).
bool litNear(int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dispfix::pixelAt(x + dx, y + dy) & 0xffffffu) return true;
  return false;
}

std::string litEdges(const int (*midpoints)[2], int edges) {
  std::string lit;
  for (int e = 0; e < edges; ++e)
    if (litNear(midpoints[e][0], midpoints[e][1])) lit += static_cast<char>('0' + e);
  return lit;
}

TEST(ElementDraw, OutlineEdgeCodes) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_WIREFRAME, 2147483647, 1);
  elementVertex t[3] = {vertexAt(10, 10), vertexAt(50, 10), vertexAt(10, 50)};
  const int triangleMid[3][2] = {{30, 10}, {30, 30}, {10, 30}};
  struct Case {
    int code;
    const char *edges;
  } triangleCases[] = {{0, "012"}, {1, "02"}, {2, "01"}, {3, "12"},
                       {4, "0"},   {5, "1"},  {6, ""},   {-1, ""}};
  for (const Case &c : triangleCases) {
    pixelProjection();
    elemDrawTriangle(&t[0], &t[1], &t[2], c.code);
    EXPECT_EQ(litEdges(triangleMid, 3), c.edges) << "triangle code " << c.code;
  }
  elementVertex q[4] = {vertexAt(10, 10), vertexAt(50, 10), vertexAt(50, 50), vertexAt(10, 50)};
  const int quadMid[4][2] = {{30, 10}, {50, 30}, {30, 50}, {10, 30}};
  Case quadCases[] = {{0, "0123"}, {1, "013"}, {2, "012"}, {3, "123"}, {4, "023"},
                      {5, "03"},   {6, "01"},  {7, "12"},  {8, "23"},  {9, ""}};
  for (const Case &c : quadCases) {
    pixelProjection();
    elemDrawQuad(&q[0], &q[1], &q[2], &q[3], c.code);
    EXPECT_EQ(litEdges(quadMid, 4), c.edges) << "quad code " << c.code;
  }
}

// A strip outline draws every edge of the strip's triangles once.
TEST(ElementDraw, MeshOutlinesCoverEveryEdge) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_WIREFRAME, 2147483647, 1);
  // Triangle strip 0 (10,10), 1 (10,50), 2 (30,10), 3 (30,50), 4 (50,10).
  elementVertex v[5] = {vertexAt(10, 10), vertexAt(10, 50), vertexAt(30, 10), vertexAt(30, 50),
                        vertexAt(50, 10)};
  elementVertex *strip[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
  pixelProjection();
  elemDrawTriMesh(strip, 5);
  // Edges 0-1, 0-2, 1-2, 1-3, 2-3, 2-4, 3-4 at their midpoints.
  const int mids[7][2] = {{10, 30}, {20, 10}, {20, 30}, {20, 50}, {30, 30}, {40, 10}, {40, 30}};
  EXPECT_EQ(litEdges(mids, 7), "0123456");

  // Quad strip 0 (10,10), 1 (10,50), 2 (30,10), 3 (30,50), 4 (50,10), 5 (50,50).
  elementVertex w[6] = {vertexAt(10, 10), vertexAt(10, 50), vertexAt(30, 10),
                        vertexAt(30, 50), vertexAt(50, 10), vertexAt(50, 50)};
  elementVertex *quads[6] = {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5]};
  pixelProjection();
  elemDrawQuadMesh(quads, 6);
  const int quadMids[7][2] = {{10, 30}, {20, 10}, {20, 50}, {30, 30}, {40, 10}, {40, 50}, {50, 30}};
  EXPECT_EQ(litEdges(quadMids, 7), "0123456");
  EXPECT_FALSE(litNear(20, 30)) << "no diagonal inside a quad";
}

TEST(ElementDraw, ShortMeshesDoNothing) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  elementVertex v[3] = {vertexAt(10, 10), vertexAt(10, 50), vertexAt(30, 10)};
  elementVertex *strip[3] = {&v[0], &v[1], &v[2]};
  for (int mode : {DISPLAY_WIREFRAME, DISPLAY_SHADED}) {
    displaySetMode(mode, 2147483647, 1);
    pixelProjection();
    elemDrawTriMesh(strip, 2);
    elemDrawQuadMesh(strip, 3);
    EXPECT_FALSE(litNear(12, 30)) << "mode " << mode;
  }
  displaySetMode(20, 2147483647, 1);  // text dump, counting
  elemSetDrawCounts(0, 0, 0, 0);
  elemDrawTriMesh(strip, 2);
  elemDrawQuadMesh(strip, 3);
  elemDrawTriMesh(strip, 3);
  uint32_t counts[4];
  elemGetDrawCounts(&counts[0], &counts[1], &counts[2], &counts[3]);
  EXPECT_EQ(counts[2], 1u);
  EXPECT_EQ(counts[3], 0u);
}

TEST(ElementDraw, ShadedFillUsesTheCachedColour) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  const uint32_t colour = displayPackColor(200, 100, 50, 255);
  elementVertex q[4] = {vertexAt(10, 10, colour), vertexAt(50, 10, colour),
                        vertexAt(50, 50, colour), vertexAt(10, 50, colour)};
  pixelProjection();
  elemDrawQuad(&q[0], &q[1], &q[2], &q[3], 0);
  EXPECT_EQ(dispfix::pixelAt(30, 30), colour);
  EXPECT_EQ(dispfix::pixelAt(5, 5), 0u);
}

// Text dump of one triangle and one strip in both forms.
TEST(ElementDraw, TextDump) {
  displaySetMode(20, 2147483647, 1);
  elementVertex v[3] = {vertexAt(0, 0, 0xff030201u), vertexAt(1, 0, 0xff000005u),
                        vertexAt(0, 1, 0xff010000u)};
  elementVertex *strip[3] = {&v[0], &v[1], &v[2]};
  struct Case {
    int values;
    const char *expected;
  } cases[] = {
      {0,
       "t 0.5 0.5 0 197121 1.5 0.5 0 5 0.5 1.5 0 65536\n"
       "tm 3\n0.5 0.5 0 197121\n1.5 0.5 0 5\n0.5 1.5 0 65536\n"},
      {1,
       "t 0 0 0 0.5 0.5 0 0 1.5 0.5 0 0 0.5 1.5 0 0\n"
       "tm 0 0 0  3\n0.5 0.5 0 0\n1.5 0.5 0 0\n0.5 1.5 0 0\n"},
  };
  for (const Case &c : cases) {
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    displaySetDumpValues(c.values);
    elemSetDumpFile(stream);
    elemDrawTriangle(&v[0], &v[1], &v[2], 0);
    elemDrawTriMesh(strip, 3);
    elemSetDumpFile(nullptr);
    std::fclose(stream);
    EXPECT_EQ(std::string(text), c.expected) << "form " << c.values;
    std::free(text);
  }
}

TEST_F(DisplayTest, ZeroLightGivesChannelsOfOne) {
  solSurface *s = square(0, 0, 1);
  // A contrast this high lets bright colours map above 1.
  solSetDisplayContrast(200.0f);
  displayUpdateToneMap();
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  elemSelectColorFunction();
  elemSetSurfaceColors(s);
  const color black{0, 0, 0}, blinding{1e12f, 1e12f, 1e12f};
  EXPECT_EQ(displayColorOfVertex(&black), displayPackColor(1, 1, 1, 255));
  EXPECT_EQ(displayColorOfVertex(&blinding), displayPackColor(255, 255, 255, 255));
  displayOpacity = 0.5f;
  EXPECT_EQ(displayColorOfVertex(&black) >> 24, 128u);
  EXPECT_EQ(displayPixelOfColor(nullptr), displayPackColor(0, 0, 0, 255));
  EXPECT_EQ(displayPixelOfColor(&black) & 0xffffffu, displayPackColor(1, 1, 1, 0));
}

TEST_F(DisplayTest, SurfaceColoursAreCachedOnce) {
  solSurface *s = square(0, 0, 1, 0, nullptr, nullptr, 5.0f);
  displayUpdateToneMap();
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  elemSelectColorFunction();
  surfInvalidateColors(s, 0xfffe, 0);
  displaySurfaceColors(s);
  EXPECT_FALSE(s->flags & SURF_COLORS_STALE);
  elementVertex *corner = s->patches->root->corners[0];
  EXPECT_TRUE(corner->displayFlags & VERTEX_DISPLAY_VALID);
  EXPECT_EQ(corner->displayColor, displayColorOfVertex(&corner->colour));
  EXPECT_EQ(s->displayCount[0], 1);
  EXPECT_EQ(s->displayCount[1], 1);
  EXPECT_EQ(displayGetMode(), DISPLAY_SHADED) << "mode restored";
  // A valid colour is not recomputed.
  corner->displayColor = 7;
  displaySurfaceColors(s);
  displayVertexColor(corner);
  EXPECT_EQ(corner->displayColor, 7u);
}

TEST_F(DisplayTest, MaskModeColours) {
  OffscreenContext gl(4, 4);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_MASK, 2147483647, 1);
  attr *glass = material("glass", 0.5f, 0.5f);
  solSurface *plain = square(0, 0, 1), *clear = square(2, 0, 1, 0, glass);
  solSurface *none = square(4, 0, 1);
  none->attr = nullptr;
  struct Case {
    solSurface *surface;
    float grey;
  } cases[] = {{plain, 0}, {clear, 1}, {none, 0}};
  for (const Case &c : cases) {
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(elemBeginSurface(c.surface), 1);
    float rgba[4];
    glGetFloatv(GL_CURRENT_COLOR, rgba);
    EXPECT_EQ(rgba[0], c.grey);
    EXPECT_EQ(rgba[3], 1.0f);
  }
  EXPECT_EQ(elemBeginSurface(nullptr), 0);
}

TEST_F(DisplayTest, FillWordOfPassesFourAndFive) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  solSurface *s = square(10.5f, 10.5f, 40);
  displayPass = 4;
  elemBeginSurface(s);
  pixelProjection();
  glMatrixMode(GL_MODELVIEW);
  drawSurfaceElements(s);
  EXPECT_EQ(dispfix::pixelAt(30, 30), displayPackColor(128, 128, 128, 255));
  displaySetMode(DISPLAY_HIDDEN_LINE, 2147483647, 1);
  displayBackgroundWord = displayPackColor(10, 20, 30, 255);
  displayOpacity = 0.5f;
  displayPass = 5;
  elemBeginSurface(s);
  pixelProjection();
  drawSurfaceElements(s);
  EXPECT_EQ(dispfix::pixelAt(30, 30), displayPackColor(10, 20, 30, 128));
}

TEST(ElementDraw, PolygonsPassTheDecimation) {
  displaySetMode(20, 2147483647, 3);
  elemSetDrawCounts(0, 0, 0, 0);
  elementVertex v[4] = {vertexAt(0, 0), vertexAt(1, 0), vertexAt(1, 1), vertexAt(0, 1)};
  elementVertex *quad[4] = {&v[0], &v[1], &v[2], &v[3]};
  elementVertex *triangle[4] = {&v[0], &v[1], &v[2], nullptr};
  for (int i = 0; i < 4; ++i) elemDrawPolygon(quad);
  for (int i = 0; i < 3; ++i) elemDrawPolygon(triangle);
  uint32_t triangles, quads;
  elemGetDrawCounts(&triangles, &quads, nullptr, nullptr);
  EXPECT_EQ(quads, 1u);      // the third
  EXPECT_EQ(triangles, 1u);  // the sixth
}

}  // namespace
