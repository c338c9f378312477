// The solution display drawn off-screen and read back: a solved room, flat
// colours, transparency after the opaque passes, textures, culling, the
// poll callback and the text dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fog.h"
#include "geomvec.h"
#include "pathlist.h"
#include "prepfile.h"
#include "procparams.h"
#include "scenedraw_fixtures.h"
#include "surftree.h"

using scenefix::Rgb;

namespace {

// A square facing the eye at (0, -3, 0): in the plane y = depth, centred on x, z.
std::vector<vec3> facingSquare(float x, float z, float half, float depth) {
  return solfix::square({x, depth, z}, {0, -1, 0}, half);
}

// The lit, listed surfaces in list order.
std::vector<solSurface *> lightAll(float value) {
  std::vector<solSurface *> all = solfix::surfaces();
  // Setting the incident light by hand takes the place of solving, so the tests need neither a
  // lamp nor iterations. All vertices get the same value, which makes the patches uniform.
  for (solSurface *s : all)
    for (solPatch *p = s->patches; p; p = p->next) scenefix::lightElements(p->root, value);
  // The vertices keep their packed display colours, so those worked out from earlier light have to
  // be dropped.
  displayInvalidateColors();
  return all;
}

}  // namespace

TEST_F(SceneDrawTest, SolvedRoomShowsItsToneMappedElementColours) {
  addCube({0, 0, 0}, 4.0f, nullptr, 2);
  ASSERT_EQ(build(), 1);
  ASSERT_NE(solfix::addBulb({2.0f, 2.5f, 3.0f}, 20000.0f), nullptr);
  solSetTermination(1000, 0.0f);
  for (int step = 0; step < 8; ++step) ASSERT_EQ(solIterate(), 1);
  // The tone map is updated after the steps and before the draw, so that it fits the light being
  // shown.
  displayUpdateToneMap();
  view v = look({2.0f, 0.4f, 2.0f}, {2.0f, 4.0f, 2.0f});
  displayDrawSolution(&v, 0, 0);

  std::vector<uint32_t> colours;
  // The vertices are read after the draw, because drawing fills in their packed colours; those
  // without a valid one are passed over.
  for (solSurface *s : solfix::surfaces())
    for (solPatch *p = s->patches; p; p = p->next) scenefix::collectColours(p->root, &colours);
  ASSERT_FALSE(colours.empty());
  // Starting from the opposite extremes lets the first colour set both limits.
  Rgb low{255, 255, 255}, high{0, 0, 0};
  for (uint32_t word : colours) {
    Rgb c = scenefix::rgbOf(word);
    low = {std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b)};
    high = {std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b)};
  }
  std::set<int> distinct;
  int background = 0;
  for (Rgb p : scenefix::readPixels()) {
    // Black pixels count as background and are kept out of the colour limits, which they would
    // break.
    if (scenefix::isBlack(p)) {
      ++background;
      continue;
    }
    // The three channels are packed into one number, so (1, 2, 3) becomes 1 + 512 + 196608 =
    // 197121.
    distinct.insert(p.r | p.g << 8 | p.b << 16);
    // Gouraud shading stays within the vertices' colours.
    EXPECT_GE(p.r, low.r - 1);
    EXPECT_LE(p.r, high.r + 1);
    EXPECT_GE(p.b, low.b - 1);
    EXPECT_LE(p.b, high.b + 1);
  }
  // 4096 / 100 is 40 in integers, so up to 39 black pixels are let through.
  EXPECT_LT(background, scenefix::kSize * scenefix::kSize / 100) << "the room surrounds the eye";
  EXPECT_GT(distinct.size(), 10u) << "the lit room is not flat";
}

TEST_F(SceneDrawTest, FlatPatchShowsThePackedColourOfItsLight) {
  attr *blue = material("blue", {0.2f, 0.4f, 0.9f});
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f), nullptr, blue);
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  displayDrawSolution(&v, 0, 0);

  // By hand: radiance R = 40 x diffuse / pi (no ambient term), exposed with
  // the solution's brightness b and contrast c as
  //   k = 10^(0.05 x 0.7 b - 5) x (10 x 0.45 + 1), o = 0.02 c,
  //   display = R (1 + o) k / (L(R) k pi + o), L = 0.263 R + 0.655 G + 0.082 B.
  color ambient;
  displayGetAmbientTerm(&ambient);
  // The formula has no ambient part, so the comparison needs this term to be 0.
  ASSERT_EQ(ambient.r + ambient.g + ambient.b, 0.0f);
  const toneMap *map = solGetToneMap();
  ASSERT_NE(map, nullptr);
  const double pi = 3.14159265358979;
  const double b = toneMapGetBrightness(map), c = toneMapGetContrast(map);
  // For example, brightness 50 and contrast 50 would give k = 10^-3.25 x 5.5 = 0.00309 and o = 1.
  const double k = std::pow(10.0, 0.035 * b - 5.0) * 5.5, o = 0.02 * c;
  const double radiance[3] = {40 * 0.2 / pi, 40 * 0.4 / pi, 40 * 0.9 / pi};
  // The radiances are about 2.55, 5.09 and 11.46, which gives a luminance of 0.67 + 3.34 + 0.94 =
  // 4.95.
  const double luminance = 0.263 * radiance[0] + 0.655 * radiance[1] + 0.082 * radiance[2];
  int channel[3];
  // With k = 0.00309 and o = 1, blue comes to 255 x 11.46 x 2 x 0.00309 / (4.95 x 0.00309 x pi +
  // 1) = 17.2, rounded to 17. The lower limit of 1 means that even a very dark channel is expected
  // to differ from the black background.
  for (int i = 0; i < 3; ++i)
    channel[i] = static_cast<int>(std::lround(
        std::clamp(255 * radiance[i] * (1 + o) * k / (luminance * k * pi + o), 1.0, 255.0)));
  const Rgb expected{channel[0], channel[1], channel[2]};
  const Rgb got = scenefix::pixel(32, 32);
  EXPECT_TRUE(scenefix::near(got, expected))
      << got.r << " " << got.g << " " << got.b << " for " << expected.r << " " << expected.g << " "
      << expected.b << " (brightness " << b << ", contrast " << c << ")";
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(1, 1))) << "outside the square";
}

TEST_F(SceneDrawTest, TransparentSurfaceIsBlendedOverTheOpaqueOneBehindIt) {
  attr *red = material("red", {0.9f, 0.1f, 0.1f});
  attr *glass = material("glass", {0.2f, 0.9f, 0.2f}, 0.5f);
  addPolygon(facingSquare(0, 0, 1.5f, 1.0f), nullptr, red);    // behind
  addPolygon(facingSquare(0, 0, 0.5f, 0.0f), nullptr, glass);  // in front, smaller
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});

  struct Case {
    const char *name;
    int transparency;
  };
  const Case cases[] = {{"shown", 1}, {"not shown", 0}};
  // Index 0 holds the picture with transparency shown, index 1 the one without.
  Rgb centre[2], edge[2];
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displaySetTransparency(cases[i].transparency);
    displayDrawSolution(&v, 0, 0);
    centre[i] = scenefix::pixel(32, 32);
    // This pixel lies beyond the small glass but still on the wall, so it gives the wall's bare
    // colour.
    edge[i] = scenefix::pixel(32, 14);
  }
  // Shown: the glass multiplies and then blends over the red wall drawn first.
  EXPECT_GT(centre[0].r, 0);
  EXPECT_LT(centre[0].r, edge[0].r) << "the red behind shows through, darkened";
  // If the switch had no effect, the two centres would agree.
  EXPECT_FALSE(scenefix::near(centre[0], centre[1], 3));
  // Not shown: the glass is an opaque green square.
  EXPECT_GT(centre[1].g, centre[1].r);
  // The wall is opaque, so the switch must not change it.
  EXPECT_TRUE(scenefix::near(edge[0], edge[1]));
}

TEST_F(SceneDrawTest, TexturedSurfaceShowsItsTexture) {
  attr *paper = material("paper", {1, 1, 1});
  texture *t = redBlueTexture();
  ASSERT_NE(t, nullptr);
  attrSetTexture(paper, t);
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f), nullptr, paper);
  ASSERT_EQ(build(), 1);
  // The scene has one surface, so the first in the list is the square.
  solSurface *s = lightAll(200.0f).front();
  ASSERT_TRUE(s->attr && s->attr->texture);
  // The texture is loaded through the surface's own attribute, since that is what the solution is
  // drawn with.
  ASSERT_EQ(textureLoadGL(nullptr, s->attr->texture, TEXTURE_RESIDENT), 1);
  ASSERT_TRUE(s->attr->texture->flags & TEXTURE_RESIDENT);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  int x0, y0, x1, y1;
  project(v, {-0.5f, 0, -0.5f}, &x0, &y0);
  project(v, {0.5f, 0, 0.5f}, &x1, &y1);

  displayDrawSolution(&v, 0, 1);
  const Rgb quarters[4] = {scenefix::pixel(x0, y0), scenefix::pixel(x1, y0),
                           scenefix::pixel(x0, y1), scenefix::pixel(x1, y1)};
  int reds = 0, blues = 0;
  for (Rgb q : quarters) {
    // Light and tone map scale the texels, so the check asks for a clear lead of 30 over the
    // opposite channel instead of a full 255. The limit on green leaves room for small values
    // above 0.
    reds += q.r > q.b + 30 && q.g < 10;
    blues += q.b > q.r + 30 && q.g < 10;
  }
  EXPECT_EQ(reds, 2);
  EXPECT_EQ(blues, 2);
  // Texturing left on would affect untextured drawing that follows.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // Without textures the same surface is plain white-grey.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  displayDrawSolution(&v, 0, 0);
  Rgb plain = scenefix::pixel(x0, y0);
  // White paper under white light has three equal channels; a texture still in effect would set
  // them apart.
  EXPECT_TRUE(plain.r == plain.g && plain.g == plain.b && plain.r > 0);
}

TEST_F(SceneDrawTest, CullingDropsSurfacesFacingAway) {
  addPolygon(solfix::square({0, 0, 0}, {0, 1, 0}, 1.0f));  // faces away from the eye
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  struct Case {
    int cull;
    bool drawn;
  };
  // The first case proves that the square is in view at all, so the black pixel of the second is
  // due to culling.
  for (Case c : {Case{0, true}, Case{1, false}}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displayDrawSolution(&v, c.cull, 0);
    EXPECT_EQ(!scenefix::isBlack(scenefix::pixel(32, 32)), c.drawn) << "cull " << c.cull;
  }
}

TEST_F(SceneDrawTest, HiddenLayerAndPollStopDrawNothing) {
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f));
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});

  // The poll comes before the surface is drawn, so a result of 1 leaves out even this single
  // square.
  displaySetPollCallback([](int) { return 1; });
  displayDrawSolution(&v, 0, 0);
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(32, 32))) << "stopped by the poll";
  displaySetPollCallback(nullptr);

  solSurface *s = solfix::surfaces().front();
  ASSERT_NE(s->layer, nullptr);
  s->layer->flags &= ~LAYER_VISIBLE;
  displayDrawSolution(&v, 0, 0);
  EXPECT_TRUE(scenefix::isBlack(scenefix::pixel(32, 32))) << "hidden layer";
  s->layer->flags |= LAYER_VISIBLE;
  // The two draws before this one left the buffer black, so no clearing is needed. Seeing the
  // square now proves that the hidden layer, and not a badly placed scene, kept it away.
  displayDrawSolution(&v, 0, 0);
  EXPECT_FALSE(scenefix::isBlack(scenefix::pixel(32, 32)));
}

TEST_F(SceneDrawTest, NothingHappensWithoutASolution) {
  view v = look({0, -3, 0}, {0, 0, 0});
  // Blending is put in a known state first, so that a draw which set up its passes before finding
  // no solution would be noticed.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  displayDrawSolution(&v, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(SceneDrawTest, WireframeUnderFogDrawsInModeTwentyNineAndRestoresIt) {
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f));
  ASSERT_EQ(build(), 1);
  view v = look({0, -3, 0}, {0, 0, 0});
  displaySetMode(DISPLAY_WIREFRAME, 0, 1);
  fogSetFunction(1);
  // The mode is switched for the length of the draw and put back at its end, so the poll callback
  // is the place to observe it. The variable is static so that a lambda without captures can write
  // to it.
  static int modeSeen = 0;
  displaySetPollCallback([](int) {
    modeSeen = displayGetMode();
    return 0;
  });
  displayDrawSolution(&v, 0, 0);
  displaySetPollCallback(nullptr);
  fogSetFunction(0);
  EXPECT_EQ(modeSeen, DISPLAY_FOG_WIREFRAME);
  EXPECT_EQ(displayGetMode(), DISPLAY_WIREFRAME);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(SceneDrawTest, DumpWritesTheMatrixTheCountsAndOneRecordPerPrimitive) {
  addPolygon(facingSquare(-0.5f, 0, 0.4f, 0.0f));
  addPolygon(facingSquare(0.5f, 0, 0.4f, 0.0f));
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  displaySetMode(16 | DISPLAY_TEXT_DUMP_ENTRY, INT_MAX, 1);
  std::string name = dir_.path() + "/dump.txt";
  // The dump goes through the ordinary drawing and writes text: an empty line, the matrix in four
  // rows, a line of four counts and then the primitives.
  ASSERT_EQ(displayDumpSolution(name.c_str(), &v), 1);

  std::ifstream in(name);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "");
  for (int row = 0; row < 4; ++row) {
    std::getline(in, line);
    double a, b, c, d;
    EXPECT_EQ(std::sscanf(line.c_str(), "%lg %lg %lg %lg", &a, &b, &c, &d), 4) << line;
  }
  std::getline(in, line);
  long counts[4];
  ASSERT_EQ(
      std::sscanf(line.c_str(), "%ld %ld %ld %ld", &counts[0], &counts[1], &counts[2], &counts[3]),
      4);
  // Two squares of one quadrilateral each; a simple scene is drawn in passes 0 and 2.
  EXPECT_EQ(counts[0], 0) << line;
  EXPECT_EQ(counts[1], 4) << line;
  // A record is recognised by its first two characters; rfind with position 0 matches at the start
  // of the line and nowhere else.
  int records = 0;
  while (std::getline(in, line)) records += line.rfind("t ", 0) == 0 || line.rfind("q ", 0) == 0;
  EXPECT_EQ(records, counts[0] + counts[1]);

  // A path in a directory that does not exist cannot be opened, which has to show in the result 0
  // and in the error message.
  EXPECT_EQ(displayDumpSolution((dir_.path() + "/no/such/dir/dump.txt").c_str(), &v), 0);
  EXPECT_TRUE(messageHasError());
}

// The sample room, drawn as the renderer draws it: the model from its view,
// then the mesh after a few steps from the solution's view.
TEST_F(SceneDrawTest, SampleRoomDrawsAsModelAndAsSolution) {
  pathList *none = pathListCreate(nullptr);
  solSetLidPathList(none);
  solSetTexturePathList(none);
  pathListDestroy(none);
  // The fixture's model is emptied and set up anew before the room is read into it.
  modelFree(&model_);
  modelInit(&model_);
  const std::string room = std::string(QV_SAMPLES_DIR) + "/room.zm";
  ASSERT_EQ(modelReadAscii(room.c_str(), &model_, 0, nullptr, 0), 1) << messageGetLastError();
  auto coverage = [] {
    int drawn = 0;
    std::set<int> distinct;
    for (Rgb p : scenefix::readPixels()) {
      drawn += !scenefix::isBlack(p);
      // Black goes into the set as well, so a picture with some background needs two further
      // colours to get past the limit of 2 below.
      distinct.insert(p.r | p.g << 8 | p.b << 16);
    }
    return std::make_pair(drawn, static_cast<int>(distinct.size()));
  };

  view modelView = *modelGetView(&model_);
  // This test does not use look(), so it has to load the projection of the model's own view
  // itself.
  viewLoadProjection(&modelView);
  displayDrawModel(&model_, &modelView, 0);
  auto [modelDrawn, modelColours] = coverage();
  // More than 2048 of the 4096 pixels have to be covered.
  EXPECT_GT(modelDrawn, scenefix::kSize * scenefix::kSize / 2);
  EXPECT_GT(modelColours, 2) << "materials of several colours";

  ASSERT_EQ(meshBuildFromModel(&model_, geomGetDistanceTol(), 0.1f, nullptr, 0), 1);
  for (int step = 0; step < 5; ++step) ASSERT_EQ(solIterate(), 1);
  displayUpdateToneMap();
  view solutionView = *solGetView();
  viewLoadProjection(&solutionView);
  // Pixels left over from the model would otherwise count as drawn by the solution.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  displayDrawSolution(&solutionView, 0, 0);
  auto [solutionDrawn, solutionColours] = coverage();
  EXPECT_GT(solutionDrawn, scenefix::kSize * scenefix::kSize / 2);
  EXPECT_GT(solutionColours, 20) << "a lit room is not flat";
}

// Fill and outline by mode, for the solution and for the model: the inside
// of a square and whether its outline shows in the line colour.
TEST_F(SceneDrawTest, ModesFillAndOutlineTheSquare) {
  attr *azure = material("azure", {0.2f, 0.6f, 1.0f});
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f), nullptr, azure);
  solSetDisplayBackground(0, 0, 255);
  displaySetLineColor(255, 255, 255);
  displaySetMeshColor(255, 255, 255);
  view v = look({0, -3, 0}, {0, 0, 0});
  struct Case {
    const char *name;
    int mode, depth;
    bool filled;      // the inside has the material colour
    bool blueInside;  // the inside has the background word
    bool outline;
  };
  const Case cases[] = {
      {"shaded", DISPLAY_SHADED, INT_MAX, true, false, false},
      {"mesh", DISPLAY_MESH, INT_MAX, true, false, true},
      {"hidden line", DISPLAY_HIDDEN_LINE, 0, false, true, true},
      {"wireframe", DISPLAY_WIREFRAME, 0, false, false, true},
  };
  auto check = [](const Case &c, const char *what) {
    Rgb inside = scenefix::pixel(32, 32);
    int white = 0;
    // The tolerance of 20 admits line pixels that come out a little darker than white. Neither the
    // blue background nor the azure fill is near that, with red at 0 and 51.
    for (Rgb p : scenefix::readPixels()) white += scenefix::near(p, {255, 255, 255}, 20);
    EXPECT_EQ(white > 0, c.outline) << what << " " << c.name;
    if (c.blueInside) {
      EXPECT_TRUE(scenefix::near(inside, {0, 0, 255})) << what << " " << c.name;
    }
    // In wireframe the inside keeps the clear colour, which is black even though the display
    // background is blue.
    if (!c.filled && !c.blueInside) {
      EXPECT_TRUE(scenefix::isBlack(inside)) << what << " " << c.name;
    }
    // The unlit model and the tone-mapped solution differ in their exact values, but blue above
    // red holds for azure in both.
    if (c.filled) {
      EXPECT_GT(inside.b, inside.r) << what << " " << c.name;
    }
  };
  // The model is drawn without a mesh, so its cases can run before build().
  for (const Case &c : cases) {
    displaySetMode(c.mode, c.depth, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displayDrawModel(&model_, &v, 0);
    check(c, "model");
  }
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  for (const Case &c : cases) {
    displaySetMode(c.mode, c.depth, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    displayDrawSolution(&v, 0, 0);
    check(c, "solution");
  }
  solSetDisplayBackground(0, 0, 0);
}

// Surfaces behind the eye fall in a subtree that lies outside the frustum:
// they are neither drawn nor counted.
TEST_F(SceneDrawTest, SubtreesOutsideTheFrustumAreNotDrawn) {
  addPolygon(facingSquare(-0.5f, 0, 0.4f, 0.0f));
  addPolygon(facingSquare(0.5f, 0, 0.4f, 0.0f));
  // The eye is at y = -3 and looks towards larger y, so these two squares at y = -20 lie behind
  // it.
  for (float x : {-0.5f, 0.5f}) addPolygon(facingSquare(x, 0, 0.4f, -20.0f));
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  displaySetMode(16 | DISPLAY_TEXT_DUMP_ENTRY, INT_MAX, 1);
  elemSetDumpFile(nullptr);
  // The counters add up over the passes, so they are set to 0 first to keep earlier drawing out of
  // the result.
  elemSetDrawCounts(0, 0, 0, 0);
  displayDrawSolution(&v, 0, 0);
  uint32_t triangles, quads, triMeshes, quadMeshes;
  elemGetDrawCounts(&triangles, &quads, &triMeshes, &quadMeshes);
  // If the two squares behind the eye were counted as well, the result would be 8.
  EXPECT_EQ(quads, 4u) << "two visible squares in passes 0 and 2";
}

// The poll callback is asked once per surface in every pass that walks the
// tree, so with one surface it counts the passes drawn.
TEST_F(SceneDrawTest, PassesDrawnByModeAndSceneClass) {
  static int polls = 0;
  attr *glass = material("glass", {0.2f, 0.9f, 0.2f}, 0.5f);
  addPolygon(facingSquare(0, 0, 0.5f, 0.0f), nullptr, glass);
  ASSERT_EQ(build(), 1);
  lightAll(40.0f);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  struct Case {
    const char *name;
    int mode, transparency;
    int passes;
  };
  // The glass is the same in all cases, so the mode and the switch decide. Passes 4 and 5 are
  // added in shaded and mesh mode when transparency is shown; the other cases take passes 0 and 2.
  const Case cases[] = {
      {"shaded, transparent shown: 0, 4, 5", DISPLAY_SHADED, 1, 3},
      {"shaded, simple scene: 0, 2", DISPLAY_SHADED, 0, 2},
      {"mesh, transparent shown: 0, 2, 4, 5", DISPLAY_MESH, 1, 4},
      {"false colour ignores transparency: 0, 2", DISPLAY_FALSE_COLOR, 1, 2},
      {"hidden line: 0, 2", DISPLAY_HIDDEN_LINE, 1, 2},
      {"wireframe is simple: 0, 2", DISPLAY_WIREFRAME, 1, 2},
  };
  displaySetPollCallback([](int work) {
    // Only calls with a work value of 50 are counted, and the result 0 lets the drawing go on.
    polls += work == 50;
    return 0;
  });
  for (const Case &c : cases) {
    displaySetMode(c.mode, INT_MAX, 1);
    displaySetTransparency(c.transparency);
    polls = 0;
    displayDrawSolution(&v, 0, 0);
    EXPECT_EQ(polls, c.passes) << c.name;
  }
  displaySetPollCallback(nullptr);
  displaySetTransparency(1);
}

// The primitive counts of a textured surface are what an ordinary pass
// draws, whichever pass the previous draw ended in.
TEST_F(SceneDrawTest, TexturedSurfaceCountsItsPrimitives) {
  attr *paper = material("paper", {1, 1, 1});
  texture *t = redBlueTexture();
  ASSERT_NE(t, nullptr);
  attrSetTexture(paper, t);
  addPolygon(facingSquare(0, 0, 1.0f, 0.0f), nullptr, paper);
  ASSERT_EQ(build(), 1);
  solSurface *s = lightAll(200.0f).front();
  ASSERT_EQ(textureLoadGL(nullptr, s->attr->texture, TEXTURE_RESIDENT), 1);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  for (int draw = 0; draw < 2; ++draw) {
    // The colours are dropped before both draws, so the second has to work through the surface
    // anew.
    displayInvalidateColors();
    displayDrawSolution(&v, 0, 1);
    // The second draw starts from whatever pass the first one ended in and still has to arrive at
    // the same counts of 1.
    EXPECT_EQ(s->displayCount[0], 1) << "draw " << draw;
    EXPECT_EQ(s->displayCount[1], 1) << "draw " << draw;
  }
}
