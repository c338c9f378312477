/*
 * Draws triangles, quads, strips and whole surfaces and checks them by pixels read back from an
 * offscreen GL context, by draw counters or by a text dump. A pixel test sets the display mode,
 * clears the picture through pixelProjection, draws and reads back. Mode, pass, opacity and colour
 * words are set through free functions and not on an object, so a test sets what it depends on
 * before it draws. For surfaces, elemBeginSurface prepares colour and texture state before
 * drawSurfaceElements draws the elements.
 */
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display_fixtures.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "procparams.h"
#include "texorient.h"
#include "texture.h"

namespace {

constexpr int kSize = 64;

// Pixel coordinates as world coordinates, lines hitting pixel centres.
void pixelProjection() {
  // One world unit becomes one pixel, and the clear wipes what the case before it drew. The
  // current colour ends up white, so a caller that wants another one sets it after this call.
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

// The half moves the vertex to the centre of its pixel: (10, 10) becomes (10.5, 10.5).
// VERTEX_DISPLAY_VALID marks displayColor as ready, so drawing takes the given colour instead of
// computing one.
elementVertex vertexAt(float x, float y, uint32_t display = 0xffffffffu) {
  elementVertex v{};
  v.position = {x + 0.5f, y + 0.5f, 0};
  v.displayColor = display;
  v.displayFlags = VERTEX_DISPLAY_VALID;
  return v;
}

// Whether anything is lit in the 3 x 3 pixels around (x, y).
bool litNear(int x, int y) {
  // The extra pixel on either side allows for the freedom GL has in placing a line. The mask
  // leaves out the alpha byte, so an opaque black pixel counts as unlit.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dispfix::pixelAt(x + dx, y + dy) & 0xffffffu) return true;
  return false;
}

// Gives the numbers of the lit edges in rising order, so edges 0 and 2 become "02" and a mismatch
// shows which edge is missing or extra. One digit per edge limits it to ten edges.
std::string litEdges(const int (*midpoints)[2], int edges) {
  std::string lit;
  for (int e = 0; e < edges; ++e)
    if (litNear(midpoints[e][0], midpoints[e][1])) lit += static_cast<char>('0' + e);
  return lit;
}

// An edge code picks the sides of an outline that are drawn, so that neighbouring primitives can
// leave out a side they share. Edge i runs from vertex i to the next, the last one back to vertex
// 0; triangle code 1 draws edges 2 and 0 and so lights "02".
TEST(ElementDraw, OutlineEdgeCodes) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  // The second argument is the depth limit, here the largest int and so no limit in practice. The
  // third is the decimation, where 1 lets each primitive through.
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
  // Codes 1 to 4 leave out one side, 5 to 8 keep two adjacent sides, and 9 keeps none.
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
  // (20, 30) is the midpoint of 1-2, an edge that the triangle strip above does draw.
  EXPECT_FALSE(litNear(20, 30)) << "no diagonal inside a quad";
}

// A triangle strip needs three vertices and a quad strip four. With one vertex too few, a call
// must neither draw nor count.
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
  // The counters add up over calls, so they start from zero here. Their order is triangles, quads,
  // triangle strips, quad strips.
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
  // Form 0 ends a vertex with its packed colour without alpha: 0xff030201 gives 3 x 65536 + 2 x
  // 256 + 1 = 197121. Form 1 puts three more numbers before the vertices and does not write the
  // packed colour. The comparison is exact, down to the two spaces before the strip's vertex
  // count.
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
    // open_memstream allocates the buffer behind text, which belongs to the caller and is freed at
    // the end of the loop.
    FILE *stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    displaySetDumpValues(c.values);
    elemSetDumpFile(stream);
    elemDrawTriangle(&v[0], &v[1], &v[2], 0);
    elemDrawTriMesh(strip, 3);
    // The dump file is taken away before the stream closes, so that no later draw writes to a
    // closed stream. The close must come before text is read, because it completes the string.
    elemSetDumpFile(nullptr);
    std::fclose(stream);
    EXPECT_EQ(std::string(text), c.expected) << "form " << c.values;
    std::free(text);
  }
}

// Converted light keeps to channels from 1 to 255: black is raised to 1 and extreme light is held
// at 255.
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
  displaySetOpacity(0.5f);
  EXPECT_EQ(displayColorOfVertex(&black) >> 24, 128u);
  // No colour is not the same as black: null gives channels of 0 and full alpha, although the
  // opacity is still 0.5, while a real black is raised to 1.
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
  // The 7 is a marker that a new conversion would overwrite. It has to survive both routes, the
  // whole surface and the single vertex.
  displaySurfaceColors(s);
  displayVertexColor(corner);
  EXPECT_EQ(corner->displayColor, 7u);
}

// Mask mode sets white for a transmitting surface and black for an opaque one, at full alpha. A
// surface without attributes counts as opaque.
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
    // This colour matches no expected result, so the values read back must come from
    // elemBeginSurface.
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(elemBeginSurface(c.surface), 1);
    float rgba[4];
    glGetFloatv(GL_CURRENT_COLOR, rgba);
    EXPECT_EQ(rgba[0], c.grey);
    EXPECT_EQ(rgba[3], 1.0f);
  }
  EXPECT_EQ(elemBeginSurface(nullptr), 0);
}

// Pass 4 fills with a fixed middle grey. Pass 5 in hidden-line mode fills with the background word
// but takes alpha from the opacity, so the 255 in the word becomes 128.
TEST_F(DisplayTest, FillWordOfPassesFourAndFive) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  solSurface *s = square(10.5f, 10.5f, 40);
  displaySetPass(4);
  elemBeginSurface(s);
  // This makes the current colour white after elemBeginSurface, so the grey read back has to be
  // applied during the drawing itself.
  pixelProjection();
  glMatrixMode(GL_MODELVIEW);
  drawSurfaceElements(s);
  EXPECT_EQ(dispfix::pixelAt(30, 30), displayPackColor(128, 128, 128, 255));
  displaySetMode(DISPLAY_HIDDEN_LINE, 2147483647, 1);
  displaySetBackgroundWord(displayPackColor(10, 20, 30, 255));
  displaySetOpacity(0.5f);
  displaySetPass(5);
  elemBeginSurface(s);
  pixelProjection();
  drawSurfaceElements(s);
  EXPECT_EQ(dispfix::pixelAt(30, 30), displayPackColor(10, 20, 30, 128));
}

// One decimation count runs over quads and triangles together. With a step of 3, seven polygons
// let through two: the third quad and the second triangle.
TEST(ElementDraw, PolygonsPassTheDecimation) {
  displaySetMode(20, 2147483647, 3);
  elemSetDrawCounts(0, 0, 0, 0);
  elementVertex v[4] = {vertexAt(0, 0), vertexAt(1, 0), vertexAt(1, 1), vertexAt(0, 1)};
  elementVertex *quad[4] = {&v[0], &v[1], &v[2], &v[3]};
  // A null fourth vertex makes elemDrawPolygon take the array as a triangle.
  elementVertex *triangle[4] = {&v[0], &v[1], &v[2], nullptr};
  for (int i = 0; i < 4; ++i) elemDrawPolygon(quad);
  for (int i = 0; i < 3; ++i) elemDrawPolygon(triangle);
  uint32_t triangles, quads;
  elemGetDrawCounts(&triangles, &quads, nullptr, nullptr);
  EXPECT_EQ(quads, 1u);      // the third
  EXPECT_EQ(triangles, 1u);  // the sixth
}

}  // namespace

namespace {

// What the shaded, shaded-with-mesh and hidden-line entries draw in each
// pass: the colour at the centre of a quad and on its outline.
TEST_F(DisplayTest, EntriesByPass) {
  OffscreenContext gl(kSize, kSize);
  ASSERT_TRUE(gl.current());
  solSurface *s = square(10.5f, 10.5f, 40, 0, nullptr, nullptr, 3000.0f);
  displayUpdateToneMap();
  // The sources have distinct colours: untouched pixels are 0, the current GL colour is blue, the
  // line word red and the background word green. A pixel thus tells where its colour came from.
  const uint32_t background = 0, glColour = displayPackColor(0, 0, 255, 255);
  const uint32_t line = displayPackColor(255, 0, 0, 255);
  displaySetLineColorWord(line);
  displaySetBackgroundWord(displayPackColor(0, 255, 0, 255));
  enum { SHADED_COLOUR = 1, FILL_WORD = 2 };
  struct Case {
    int mode, pass;
    uint32_t centre, edge;  // SHADED_COLOUR and FILL_WORD stand for the surface's
  } cases[] = {
      {DISPLAY_SHADED, 0, SHADED_COLOUR, SHADED_COLOUR},
      {DISPLAY_SHADED, 4, FILL_WORD, FILL_WORD},
      {DISPLAY_MESH, 0, SHADED_COLOUR, SHADED_COLOUR},
      {DISPLAY_MESH, 2, background, glColour},  // the display sets the line colour
      {DISPLAY_MESH, 5, SHADED_COLOUR, line},
      {DISPLAY_HIDDEN_LINE, 0, glColour, glColour},
      {DISPLAY_HIDDEN_LINE, 2, background, glColour},
      {DISPLAY_HIDDEN_LINE, 3, background, background},
      {DISPLAY_HIDDEN_LINE, 5, FILL_WORD, line},
      {DISPLAY_WIREFRAME, 0, background, glColour},
      {DISPLAY_COUNTING, 0, background, background},
  };
  for (const Case &c : cases) {
    displaySetMode(c.mode, 2147483647, 1);
    elemSelectColorFunction();
    // The case before left valid cached colours, which would be kept, so they are invalidated for
    // the new mode to compute its own.
    surfInvalidateColors(s, 0xfffe, 0);
    displaySurfaceColors(s);
    displaySetPass(c.pass);
    pixelProjection();
    // Must follow pixelProjection, which sets the current colour to white.
    glColor4ub(0, 0, 255, 255);
    elemBeginSurface(s);
    // Read after elemBeginSurface, because that call can renew the cached colours.
    const uint32_t shaded = s->patches->root->corners[0]->displayColor;
    const uint32_t fillWord = c.pass == 4 ? displayPackColor(128, 128, 128, 255)
                                          : displayPackColor(0, 255, 0, 255);
    auto expected = [&](uint32_t v) {
      return v == SHADED_COLOUR ? shaded : v == FILL_WORD ? fillWord : v;
    };
    drawSurfaceElements(s);
    const std::string name = "mode " + std::to_string(c.mode) + " pass " + std::to_string(c.pass);
    EXPECT_EQ(dispfix::pixelAt(30, 30), expected(c.centre)) << name;
    EXPECT_EQ(dispfix::pixelAt(30, 10), expected(c.edge)) << name;
  }
}

// In which passes a textured surface is drawn with its texture, by its
// texture's alpha, its transmission and its mapping.
TEST_F(DisplayTest, TexturedPasses) {
  OffscreenContext gl(4, 4);
  ASSERT_TRUE(gl.current());
  texture opaque{}, alpha{};
  opaque.flags = TEXTURE_RESIDENT;
  alpha.flags = TEXTURE_RESIDENT | TEXTURE_ALPHA;
  opaque.list = alpha.list = 1;
  textureOrientation planar{}, environment{};
  environment.flags = TEXORIENT_ENVIRONMENT;
  // "137" means textured in passes 1, 3 and 7 and plain in the other five. An alpha texture with
  // planar mapping is confined to some passes. A null orientation, environment mapping or
  // modulation brings back all eight, and the replace flag cancels the effect of modulation.
  struct Case {
    const char *name;
    texture *t;
    float transmission;
    textureOrientation *orientation;
    uint16_t extraFlags;
    int mode, textures;
    const char *passes;  // passes drawn textured
  } cases[] = {
      {"opaque texture", &opaque, 0, &planar, 0, DISPLAY_SHADED, 1, "01234567"},
      {"no orientation", &alpha, 0, nullptr, 0, DISPLAY_SHADED, 1, "01234567"},
      {"alpha, opaque surface", &alpha, 0, &planar, 0, DISPLAY_MESH, 1, "137"},
      {"alpha, clear surface", &alpha, 0.5f, &planar, 0, DISPLAY_SHADED, 1, "367"},
      {"alpha, environment", &alpha, 0, &environment, 0, DISPLAY_SHADED, 1, "01234567"},
      {"alpha, modulating", &alpha, 0, &planar, ATTR_TEXTURE_MODULATES, DISPLAY_SHADED, 1,
       "01234567"},
      {"alpha, replacing", &alpha, 0, &planar, ATTR_TEXTURE_MODULATES | ATTR_TEXTURE_REPLACES,
       DISPLAY_SHADED, 1, "137"},
      {"wireframe", &opaque, 0, &planar, 0, DISPLAY_WIREFRAME, 1, ""},
      {"textures off", &opaque, 0, &planar, 0, DISPLAY_SHADED, 0, ""},
  };
  for (const Case &c : cases) {
    attr *a = material(c.name, 0.5f, c.transmission);
    a->flags |= ATTR_TEXTURE_ON | c.extraFlags;
    a->texture = c.t;
    solSurface *s = square(0, 0, 1, 0, a, nullptr, 3.0f);
    s->orientation = c.orientation;
    displaySetMode(c.mode, 2147483647, 1);
    displaySetTextures(c.textures);
    std::string passes;
    for (int pass = 0; pass < 8; ++pass) {
      displaySetPass(pass);
      // Forgetting the texture and switching texturing off keeps the state of the previous pass
      // from passing for the result of this one.
      elemForgetBoundTexture();
      glDisable(GL_TEXTURE_2D);
      elemBeginSurface(s);
      if (elemSurfaceTextured()) passes += static_cast<char>('0' + pass);
      EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, elemSurfaceTextured() == 1) << c.name;
    }
    EXPECT_EQ(passes, c.passes) << c.name;
    // The textures and orientations are locals of this test, so the surface and the material let
    // go of them before they go out of scope.
    s->orientation = nullptr;
    a->texture = nullptr;
  }
}

// An alpha texture on an opaque surface is drawn plain in pass 0 and
// textured in pass 1: the cached colours follow.
TEST_F(DisplayTest, ColoursFollowTheTexturedSwitch) {
  OffscreenContext gl(4, 4);
  ASSERT_TRUE(gl.current());
  texture alpha{};
  alpha.flags = TEXTURE_RESIDENT | TEXTURE_ALPHA;
  alpha.list = 1;
  textureOrientation planar{};
  attr *a = material("decal", 0.5f);
  a->flags |= ATTR_TEXTURE_ON;
  a->texture = &alpha;
  // Bright enough to map above the darkest display value.
  solSurface *s = square(0, 0, 1, 0, a, nullptr, 3000.0f);
  s->orientation = &planar;
  displayUpdateToneMap();
  displaySetMode(DISPLAY_SHADED, 2147483647, 1);
  elemSelectColorFunction();
  displaySetTextures(1);
  elementVertex *corner = s->patches->root->corners[0];
  uint32_t colours[2];
  // Nothing is invalidated between the passes: elemBeginSurface itself has to notice that
  // texturing went from off to on and renew the cached colours.
  for (int pass = 0; pass < 2; ++pass) {
    displaySetPass(pass);
    elemBeginSurface(s);
    colours[pass] = corner->displayColor;
    EXPECT_EQ(colours[pass], displayColorOfVertex(&corner->colour)) << "pass " << pass;
  }
  EXPECT_NE(colours[0], colours[1]);
  s->orientation = nullptr;
  a->texture = nullptr;
}

TEST_F(DisplayTest, OnePixelOfAColour) {
  OffscreenContext gl(8, 8);
  ASSERT_TRUE(gl.current());
  displayUpdateToneMap();
  glViewport(0, 0, 8, 8);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 8, 0, 8, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const color grey{0.5f, 0.5f, 0.5f};
  displayDrawPixel(3, 4, &grey);
  displayDrawPixel(5, 5, nullptr);
  EXPECT_EQ(dispfix::pixelAt(3, 4), displayPixelOfColor(&grey));
  // A null colour leaves the pixel as cleared; opaque black would read 0xff000000.
  EXPECT_EQ(dispfix::pixelAt(5, 5), 0u);
}

}  // namespace
