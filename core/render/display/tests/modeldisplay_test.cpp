// The model display and the entity drawing, drawn off-screen and read back:
// coverage, back faces, layers, instances, transparency, textures, marked
// blocks; and the light icons and the highlight bracket.
#include <gtest/gtest.h>

#include "entity.h"
#include "entitydraw.h"
#include "geommat.h"
#include "lampsocket.h"
#include "lid.h"
#include "lighticons.h"
#include "procparams.h"
#include "scenedraw_fixtures.h"

using scenefix::Rgb;

namespace {

std::vector<vec3> modelFacingSquare(float x, float z, float half, float depth) {
  // The normal (0, -1, 0) points towards an eye on the negative y axis, where the tests put it at
  // y = -3. A smaller depth is therefore nearer to the eye: depth 0 is 3 units away and depth 1 is
  // 4.
  return solfix::square({x, depth, z}, {0, -1, 0}, half);
}

}  // namespace

TEST_F(SceneDrawTest, ModelPolygonCoversThePixelsItProjectsTo) {
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  addPolygon(modelFacingSquare(0, 0, 1.0f, 0.0f), nullptr, azure);
  view v = look({0, -3, 0}, {0, 0, 0});
  int x0, y0, x1, y1;
  project(v, {-1, 0, -1}, &x0, &y0);
  project(v, {1, 0, 1}, &x1, &y1);
  // Drawn unlit, the polygon shows the bare material colour: 0.2, 0.6 and 1.0 times 255 give (51,
  // 153, 255).
  displayDrawModel(&model_, &v, 0);

  int inside = 0, outside = 0, wrong = 0;
  std::vector<Rgb> pixels = scenefix::readPixels();
  for (int y = 0; y < scenefix::kSize; ++y)
    for (int x = 0; x < scenefix::kSize; ++x) {
      Rgb p = pixels[y * scenefix::kSize + x];
      // The projected corners are truncated to whole pixels, so a narrow strip along the outline
      // belongs to neither group. With x0 = 10 and x1 = 50, x is within from 11 to 48 and outside
      // up to 8 and from 51 on.
      bool within = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
      bool without = x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1;
      if (within) inside += scenefix::near(p, {51, 153, 255});
      if (within && !scenefix::near(p, {51, 153, 255})) ++wrong;
      if (without) outside += !scenefix::isBlack(p);
    }
  // A floor on the matching pixels keeps the test from passing when the square projects to next to
  // nothing and leaves no pixel to be wrong.
  EXPECT_GT(inside, 100);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(SceneDrawTest, BackFacesBySettingAndFlag) {
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  addPolygon(solfix::square({0, 0, 0}, {0, 1, 0}, 1.0f), nullptr, azure);  // faces away
  view v = look({0, -3, 0}, {0, 0, 0});
  struct Case {
    const char *name;
    int flag, drawMode;
    Rgb expected;
  };
  // The square shows its back, so the cases differ by the switches alone: with both at 0 it keeps
  // its own colour, draw mode 1 paints it green, and flag 1 leaves it out.
  const Case cases[] = {
      {"no test", 0, 0, {51, 153, 255}},
      {"back-face colour", 0, 1, {0, 255, 0}},
      {"culled", 1, 0, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    // Without clearing, the green of the second case would still be there in the third, which
    // expects black.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displaySetModelDrawMode(c.drawMode);
    displayDrawModel(&model_, &v, c.flag);
    EXPECT_TRUE(scenefix::near(scenefix::pixel(32, 32), c.expected)) << c.name;
  }
}

TEST_F(SceneDrawTest, HiddenLayerHidesAnInstanceWithItsBlock) {
  block *b = modelAddBlock(&model_, "chair");
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  layer *zero = modelFindLayer(&model_, "0");
  ASSERT_NE(zero, nullptr);
  addPolygon(modelFacingSquare(0, 0, 1.0f, 0.0f), b, azure, zero);  // takes the instance's layer
  mat4 identity;
  geomMat4Identity(&identity);
  layer *furniture = modelAddLayer(&model_, "furniture");
  // The polygon belongs to the block and not to the model itself, so it reaches the picture
  // through this instance alone.
  ASSERT_NE(modelAddInstance(&model_, nullptr, b, &identity, nullptr, nullptr, furniture), nullptr);
  view v = look({0, -3, 0}, {0, 0, 0});

  displayDrawModel(&model_, &v, 0);
  EXPECT_TRUE(scenefix::near(scenefix::pixel(32, 32), {51, 153, 255}));
  // Layer 0 stays visible while furniture is switched off, so the black centre comes from the
  // instance's layer and not from the polygon's own.
  furniture->flags &= ~LAYER_VISIBLE;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  displayDrawModel(&model_, &v, 0);
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(32, 32)));
}

TEST_F(SceneDrawTest, InstanceIsDrawnUnderItsMatrixFromItsBasePoint) {
  block *b = modelAddBlock(&model_, "tile");
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  addPolygon(modelFacingSquare(5.0f, 5.0f, 0.3f, 0.0f), b, azure);
  // The base point is the point of the block that lands on the instance's origin. The square's
  // centre (5, 0, 5) less the base point gives (0, 0, 0), and the shift by 1 in x puts it at (1,
  // 0, 0); with the base point left out it would be at (6, 0, 5).
  b->basePoint = {5.0f, 0.0f, 5.0f};
  mat4 move;
  geomMat4Identity(&move);
  geomMat4Translate(&move, 1.0f, 0.0f, 0.0f);
  ASSERT_NE(modelAddInstance(&model_, nullptr, b, &move, nullptr, nullptr, nullptr), nullptr);
  view v = look({0, -3, 0}, {0, 0, 0});
  int x, y;
  project(v, {1.0f, 0.0f, 0.0f}, &x, &y);
  displayDrawModel(&model_, &v, 1);  // back-face test through the carried matrix
  EXPECT_TRUE(scenefix::near(scenefix::pixel(x, y), {51, 153, 255}));
  // The moved square reaches from x = 0.7 to 1.3, so the pixel of the world origin has to stay
  // empty.
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(32, 32)));
}

TEST_F(SceneDrawTest, TransparentEntityIsDrawnAfterTheOpaqueOnes) {
  attr *red = material("red", {0.9f, 0.1f, 0.1f});
  attr *glass = material("glass", {0.2f, 0.9f, 0.2f}, 0.5f);
  // Adding the glass first is the unfavourable order: if it were drawn first and wrote its depth,
  // the wall behind it would fail the depth test and not show through.
  addPolygon(modelFacingSquare(0, 0, 0.5f, 0.0f), nullptr, glass);  // in front, listed first
  addPolygon(modelFacingSquare(0, 0, 1.5f, 1.0f), nullptr, red);
  view v = look({0, -3, 0}, {0, 0, 0});
  displayDrawModel(&model_, &v, 0);
  // The centre pixel looks through the glass at the wall. The one 18 rows below passes the smaller
  // glass and meets the bare wall, whose 0.9 and 0.1 times 255 give 230 and 26.
  Rgb centre = scenefix::pixel(32, 32), edge = scenefix::pixel(32, 14);
  EXPECT_TRUE(scenefix::near(edge, {230, 26, 26}));
  EXPECT_GT(centre.r, 0) << "the red wall shows through the glass";
  // An equal value would mean that the glass left the wall behind it untouched.
  EXPECT_LT(centre.r, edge.r);
  EXPECT_GT(centre.g, 0);
}

TEST_F(SceneDrawTest, TexturedModelPolygonShowsItsTexture) {
  attr *paper = material("paper", {1, 1, 1});
  texture *t = redBlueTexture();
  attrSetTexture(paper, t);
  addPolygon(modelFacingSquare(0, 0, 1.0f, 0.0f), nullptr, paper);
  // The texture has to be loaded before the draw to be seen; the second half of the test shows
  // what happens otherwise.
  ASSERT_EQ(textureLoadGL(&model_.textures, t, TEXTURE_RESIDENT), 1);
  view v = look({0, -3, 0}, {0, 0, 0});
  int x0, y0, x1, y1;
  // The four probes lie halfway between the centre and the corners, one in each quarter of the
  // square and well away from the border between the two texel columns.
  project(v, {-0.5f, 0, -0.5f}, &x0, &y0);
  project(v, {0.5f, 0, 0.5f}, &x1, &y1);
  displaySetTextures(1);
  displayDrawModel(&model_, &v, 0);
  int reds = 0, blues = 0;
  // The white material leaves the texel colours as they are. Counting two pixels of each colour
  // does not fix which side is red, so the test holds for either direction of the texture
  // coordinates.
  for (Rgb q : {scenefix::pixel(x0, y0), scenefix::pixel(x1, y0), scenefix::pixel(x0, y1),
                scenefix::pixel(x1, y1)}) {
    reds += scenefix::near(q, {255, 0, 0});
    blues += scenefix::near(q, {0, 0, 255});
  }
  EXPECT_EQ(reds, 2);
  EXPECT_EQ(blues, 2);

  // A texture without a display list is drawn untextured, in the material colour.
  textureUnloadGL(t);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  displayDrawModel(&model_, &v, 0);
  EXPECT_TRUE(scenefix::near(scenefix::pixel(x0, y0), {255, 255, 255}));
}

TEST_F(SceneDrawTest, SeeThroughAlphaTextureIsDrawnOnlyInItsOwnPass) {
  attr *glass = material("glass", {1, 1, 1}, 0.5f);
  texture *t = redBlueTexture();
  // The fake image gets its fourth channel before the texture is loaded, and the assertion on
  // TEXTURE_ALPHA confirms that it was noticed. The texels themselves have alpha 255, so the
  // transparency comes from the material's 0.5.
  texfix::fakeImages()[t->base.name].channels = 4;
  attrSetTexture(glass, t);
  glass->flags |= ATTR_TEXTURE_REPLACES;
  addPolygon(modelFacingSquare(0, 0, 1.0f, 0.0f), nullptr, glass);
  ASSERT_EQ(textureLoadGL(&model_.textures, t, TEXTURE_RESIDENT), 1);
  ASSERT_TRUE(t->flags & TEXTURE_ALPHA);
  view v = look({0, -3, 0}, {0, 0, 0});
  int x0, y0, x1, y1;
  // Both points lie at mid-height, one in each texel column.
  project(v, {-0.5f, 0, 0}, &x0, &y0);
  project(v, {0.5f, 0, 0}, &x1, &y1);
  displaySetTextures(1);
  displayDrawModel(&model_, &v, 0);
  // Half opaque over black, once: half the texel colours.
  Rgb left = scenefix::pixel(x0, y0), right = scenefix::pixel(x1, y1);
  // Sorting the two pixels by their red part makes the check independent of the side on which red
  // falls.
  Rgb red = left.r > right.r ? left : right, blue = left.r > right.r ? right : left;
  // Half of 255 is 127.5. If the polygon were blended twice, red would come to 0.5 x 255 + 0.5 x
  // 128, about 191, far beyond the tolerance of 2.
  EXPECT_TRUE(scenefix::near(red, {128, 0, 0}, 2)) << red.r;
  EXPECT_TRUE(scenefix::near(blue, {0, 0, 128}, 2)) << blue.b;
}

TEST_F(SceneDrawTest, ModelLightingFollowsTheDisplayBrightness) {
  attr *white = material("white", {1, 1, 1});
  addPolygon(modelFacingSquare(0, 0, 1.0f, 0.0f), nullptr, white);
  view v = look({0, -3, 0}, {0, 0, 0});
  displaySetModelLighting(1);
  solSetDisplayBrightness(85.0f);
  displayDrawModel(&model_, &v, 0);
  GLfloat diffuse[4];
  // The light's parameters stay in the OpenGL context after the draw, so they can be read here
  // even with lighting switched off again. A display brightness of 85 has to arrive as a diffuse
  // intensity of 0.8.
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The pixel is judged at a lower brightness, where white has room to come out below 255.
  solSetDisplayBrightness(50.0f);
  displayDrawModel(&model_, &v, 0);
  Rgb lit = scenefix::pixel(32, 32);
  // Drawing has to leave lighting off, or whatever is drawn next in this context would be lit as
  // well.
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_LT(lit.r, 255) << "lit, not the plain material colour";
  EXPECT_GT(lit.r, 100);
  displaySetMode(DISPLAY_WIREFRAME, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  displayDrawModel(&model_, &v, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(SceneDrawTest, OnlyTheTopSelectionSetIsDrawn) {
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  entity *left = addPolygon(modelFacingSquare(-0.6f, 0, 0.4f, 0.0f), nullptr, azure);
  addPolygon(modelFacingSquare(0.6f, 0, 0.4f, 0.0f), nullptr, azure);
  view v = look({0, -3, 0}, {0, 0, 0});
  int xLeft, xRight, y;
  project(v, {-0.6f, 0, 0}, &xLeft, &y);
  // Both points have the same height and distance, so this call writes the same y again.
  project(v, {0.6f, 0, 0}, &xRight, &y);
  left->flags |= ENTITY_SELECTED;
  // The set is made from the entities that carry the selection flag, so the flag has to be set
  // first. The right square stays in the model but outside the set, and must not appear.
  ASSERT_EQ(modelPushSelectionSet(&model_), 1);
  displayDrawModel(&model_, &v, 0);
  EXPECT_FALSE(scenefix::isBlack(scenefix::pixel(xLeft, y)));
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(xRight, y)));
  modelPopSelectionSet(&model_);
}

TEST_F(SceneDrawTest, MarkedBlocksAreCountedThroughNesting) {
  block *inner = modelAddBlock(&model_, "inner");
  block *outer = modelAddBlock(&model_, "outer");
  addPolygon(modelFacingSquare(0, 0, 0.2f, 0.0f), inner);
  mat4 identity;
  geomMat4Identity(&identity);
  // The inner block is placed once in the outer one and the outer one twice in the model, so the
  // inner polygon appears twice although its block has a single instance.
  ASSERT_NE(modelAddInstance(&model_, outer, inner, &identity, nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(modelAddInstance(&model_, nullptr, outer, &identity, nullptr, nullptr, nullptr),
            nullptr);
  ASSERT_NE(modelAddInstance(&model_, nullptr, outer, &identity, nullptr, nullptr, nullptr),
            nullptr);
  inner->flags |= BLOCK_MARKED;
  // highlightInstances takes no view, so what matters here is that look() loads its matrices into
  // OpenGL; the returned view is not needed.
  look({0, -3, 0}, {0, 0, 0});
  auto drawn = [] {
    int n = 0;
    for (Rgb p : scenefix::readPixels()) n += !scenefix::isBlack(p);
    return n;
  };
  // The last argument switches the drawing. The counting call comes first, while the buffer is
  // still black, so that a pixel it drew would be noticed.
  EXPECT_EQ(highlightInstances(&model_, 0, 0), 2);
  EXPECT_EQ(drawn(), 0) << "switch off: counted only";
  EXPECT_EQ(highlightInstances(&model_, 0, 1), 2);
  EXPECT_GT(drawn(), 0);
  outer->flags |= BLOCK_MARKED;
  // Now the outer block counts too: 2 outer instances plus the 2 inner ones inside them make 4. A
  // marked outer block does not end the descent into its contents.
  EXPECT_EQ(highlightInstances(&model_, 0, 0), 4);
}

TEST_F(SceneDrawTest, PointLightIconSitsAtTheLight) {
  // The light sits off the centre, so that the pixel checked below tests the icon's position and
  // not just that something is drawn.
  light *bulb = solfix::addBulb({0.5f, 0.0f, 0.5f});
  ASSERT_NE(bulb, nullptr);
  view v = look({0, -3, 0}, {0, 0, 0});
  int x, y;
  project(v, {0.5f, 0.0f, 0.5f}, &x, &y);
  displaySetIconSize(10.0f);
  lightIconDraw(bulb, 1, nullptr);
  EXPECT_TRUE(scenefix::near(scenefix::pixel(x, y), {255, 0, 0}));
  EXPECT_EQ(displayGetMode(), DISPLAY_SHADED) << "the bracket restores the mode";
}

TEST_F(SceneDrawTest, HighlightKeepsOffTheLegendInFalseColour) {
  displaySetMode(DISPLAY_FALSE_COLOR, INT_MAX, 1);
  glMatrixMode(GL_PROJECTION);
  // With both matrices at identity, the corners at -1 and 1 are the edges of the viewport. The
  // quad would cover all 64 x 64 pixels, so a pixel that stays black was cut off by the scissor
  // box.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  highlightBegin(1);
  EXPECT_EQ(displayGetMode(), DISPLAY_OUTLINE);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
  glEnd();
  // highlightEnd has to undo both changes, the outline mode and the scissor box, which would
  // otherwise clip later drawing.
  highlightEnd();
  EXPECT_EQ(displayGetMode(), DISPLAY_FALSE_COLOR);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  // Row 2 lies in the strip kept free at the bottom, row 40 above it.
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(32, 2)));
  EXPECT_TRUE(scenefix::near(scenefix::pixel(32, 40), {255, 0, 0}));
}

TEST_F(SceneDrawTest, HighlightColourByLevel) {
  struct Case {
    int level;
    Rgb colour;
  };
  // Levels 2, 3 and 4 are yellow, green and blue. Level 0 is red, and so are 5 and -1, which lie
  // beyond the levels with a colour of their own.
  const Case cases[] = {
      {0, {255, 0, 0}}, {2, {255, 255, 0}}, {3, {0, 255, 0}},
      {4, {0, 0, 255}}, {5, {255, 0, 0}},   {-1, {255, 0, 0}},
  };
  for (const Case &c : cases) {
    displaySetHighlightColor(c.level);
    highlightBegin(1);
    // The colour is read between the two calls, because highlightBegin makes it the current OpenGL
    // colour. Truncating it to whole numbers can lose 1, which near() allows for.
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    highlightEnd();
    Rgb got{static_cast<int>(current[0] * 255), static_cast<int>(current[1] * 255),
            static_cast<int>(current[2] * 255)};
    EXPECT_TRUE(scenefix::near(got, c.colour)) << "level " << c.level;
  }
  // A stored 7 is red; 7 itself would not be a level.
  displaySetHighlightColor(7);
  highlightBegin(0);
  EXPECT_EQ(displayGetMode(), 198) << "an outline mode that keeps the material colours";
  highlightEnd();
}

TEST_F(SceneDrawTest, HiddenLineBackFaceIsGreenAndTheNextPolygonTakesTheBackground) {
  addPolygon(modelFacingSquare(0.6f, 0, 0.4f, 0.0f));               // front, drawn second
  addPolygon(solfix::square({-0.6f, 0, 0}, {0, 1, 0}, 0.4f));  // back, drawn first
  // Hidden-line mode fills a front face with the background. Blue tells that fill apart from the
  // black of the cleared buffer and from the green of the back face, which must not carry over to
  // the polygon drawn after it.
  solSetDisplayBackground(0, 0, 255);
  displaySetMode(DISPLAY_HIDDEN_LINE, INT_MAX, 1);
  displaySetModelDrawMode(1);
  view v = look({0, -3, 0}, {0, 0, 0});
  int xBack, xFront, y;
  project(v, {-0.6f, 0, 0}, &xBack, &y);
  project(v, {0.6f, 0, 0}, &xFront, &y);
  displayDrawModel(&model_, &v, 0);
  EXPECT_TRUE(scenefix::near(scenefix::pixel(xBack, y), {0, 255, 0}));
  EXPECT_TRUE(scenefix::near(scenefix::pixel(xFront, y), {0, 0, 255}));
  solSetDisplayBackground(0, 0, 0);
}

TEST_F(SceneDrawTest, SocketIconsByKind) {
  look({0, -3, 0}, {0, 0, 0});
  lid isotropic;
  lidInit(&isotropic);
  lidMakeIsotropic(&isotropic, 100.0f);
  struct Case {
    const char *name;
    lampSocket socket;
    bool drawn;
  };
  lampSocket point{}, sameEnds{}, line{}, twoPoints{}, square{}, direction{};
  geomMat3Identity(&point.frame);
  point.kind = SOCKET_POINT;
  // The other sockets are copied from the point socket once its frame is set, so all six share the
  // identity frame. Their own kinds and points have to follow the copy, which would overwrite
  // them.
  sameEnds = line = twoPoints = square = direction = point;
  sameEnds.kind = SOCKET_LINE;
  // Coinciding ends make a line without length, just as two points make a polygon without area;
  // neither may leave a pixel.
  sameEnds.endPoint1 = sameEnds.endPoint2 = {0.2f, 0, 0.2f};
  line.kind = SOCKET_LINE;
  line.endPoint1 = {-0.5f, 0, 0};
  line.endPoint2 = {0.5f, 0, 0};
  twoPoints.kind = SOCKET_POLYGON;
  twoPoints.pointCount = 2;
  square.kind = SOCKET_POLYGON;
  square.pointCount = 4;
  square.points[0] = {-0.5f, 0, -0.5f}, square.points[1] = {0.5f, 0, -0.5f};
  square.points[2] = {0.5f, 0, 0.5f}, square.points[3] = {-0.5f, 0, 0.5f};
  direction.kind = SOCKET_DIRECTIONAL;
  // The table holds copies, so the sockets must be complete before it is built.
  const Case cases[] = {
      {"point", point, true},    {"line with coinciding ends", sameEnds, false},
      {"line", line, true},      {"polygon of two points", twoPoints, false},
      {"polygon", square, true}, {"direction", direction, true},
  };
  for (const Case &c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The directional socket is drawn without a lid and the others with the isotropic one, so the
    // null case is covered too.
    lightIconDrawWeb(&c.socket, c.socket.kind == SOCKET_DIRECTIONAL ? nullptr : &isotropic);
    int lit = 0;
    for (Rgb p : scenefix::readPixels()) lit += !scenefix::isBlack(p);
    EXPECT_EQ(lit > 0, c.drawn) << c.name;
  }
  lidFree(&isotropic);
}

// The poll callback is asked after every entity of every pass drawn, so
// with one entity it counts the passes.
TEST_F(SceneDrawTest, ModelPassesDrawnByModeAndEntities) {
  // Static, so that a lambda without captures can reach it.
  static int polls = 0;
  struct Case {
    const char *name;
    int mode;
    float transmission;
    int passes;
  };
  const Case cases[] = {
      {"shaded: 0", DISPLAY_SHADED, 0.0f, 1},
      {"mesh: 0, 2", DISPLAY_MESH, 0.0f, 2},
      {"hidden line: 0, 2", DISPLAY_HIDDEN_LINE, 0.0f, 2},
      {"wireframe: 0", DISPLAY_WIREFRAME, 0.0f, 1},
      {"shaded, transparent: 0, 4, 5", DISPLAY_SHADED, 0.5f, 3},
      {"mesh, transparent: 0, 2, 4, 5", DISPLAY_MESH, 0.5f, 4},
  };
  displaySetPollCallback([](int work) {
    // Calls with another work value are not counted. Returning 0 lets the drawing go on.
    polls += work == 50;
    return 0;
  });
  view v = look({0, -3, 0}, {0, 0, 0});
  entity *square = addPolygon(modelFacingSquare(0, 0, 0.5f, 0.0f));
  for (const Case &c : cases) {
    // Each case gets a material of its own. Transmission 0.5 adds passes 4 and 5 and mesh mode
    // adds pass 2, so the last case comes to 1 + 1 + 2 = 4.
    entitySetAttr(square, material(c.name, {0.5f, 0.5f, 0.5f}, c.transmission));
    displaySetMode(c.mode, INT_MAX, 1);
    polls = 0;
    displayDrawModel(&model_, &v, 0);
    EXPECT_EQ(polls, c.passes) << c.name;
  }
  displaySetPollCallback(nullptr);
}
