/*
 * Draws the axis indicator and the analysis grid's values off-screen and checks the pixels and
 * label texts that come out. The pixels are reduced to a bounding box and to flags for pure red,
 * green and blue, while the labels arrive through the text callback in one shared list, which
 * tests that count labels empty before drawing. An OpenGL context has to be current before
 * anything is drawn or read, and the buffer black, since whatever is not black counts as drawn.
 * The grid tests also need the grid set up around them, which their fixture does.
 */
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysisgrid.h"
#include "display_fixtures.h"
#include "displaysettings.h"
#include "overlays.h"
#include "units.h"
#include "view.h"
#include "viewport.h"

namespace {
namespace overlays_test {

std::vector<std::string> texts;
// The vector stores a copy of the string, so the pointer need not outlive the call.
void recordText(const char *text) { texts.push_back(text); }
// A result other than 0 asks the drawing to stop.
int stopAtOnce(int) { return 1; }

// The bounding box of the pixels that are not black, and which of red,
// green and blue occur among them.
struct Coverage {
  // The limits start crossed over, so the first drawn pixel sets them all. With an all-black
  // buffer maxX stays -1, which the tests take as nothing drawn.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  bool red = false, green = false, blue = false;
};

Coverage coverage(int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  Coverage c;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char *p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      if (!p[0] && !p[1] && !p[2]) continue;
      c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
      c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
      // (255, 0, 0) counts as red, while yellow (255, 255, 0) sets none of the flags, though it
      // still widens the box.
      c.red |= p[0] > 200 && p[1] < 50 && p[2] < 50;
      c.green |= p[1] > 200 && p[0] < 50 && p[2] < 50;
      c.blue |= p[2] > 200 && p[0] < 50 && p[1] < 50;
    }
  return c;
}

void clearBlack() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(Axes, PerspectiveIndicatorSitsInTheCorner) {
  // At these sizes the side is 14 percent and the bottom margin 2 percent of the height: 300 gives
  // 42 and 6, 500 gives 70 and 10. False colour lifts the indicator by 45, to 55, and the small
  // window gets no axis names.
  struct Case {
    int w, h, mode;
    int side, bottom;
    size_t names;
  } cases[] = {
      {400, 300, DISPLAY_SHADED, 42, 6, 0},
      {500, 500, DISPLAY_SHADED, 70, 10, 3},
      {500, 500, DISPLAY_FALSE_COLOR, 70, 55, 3},
  };
  displaySetTextCallback(recordText);
  for (const Case &c : cases) {
    OffscreenContext gl(c.w, c.h);
    ASSERT_TRUE(gl.current());
    glViewport(0, 0, c.w, c.h);
    displaySetMode(c.mode, 2147483647, 1);
    view v;
    viewInitForViewport(&v, VIEW_PERSPECTIVE, 10);
    viewSetInclination(&v, 60, 0);
    viewSetAzimuth(&v, 30, 0);
    clearBlack();
    texts.clear();
    displayDrawAxes(&v);
    const Coverage got = coverage(c.w, c.h);
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " +
                             std::to_string(c.mode);
    const int left = c.w / 100;
    EXPECT_GE(got.minX, left) << name;
    EXPECT_LT(got.maxX, left + c.side) << name;
    EXPECT_GE(got.minY, c.bottom) << name;
    EXPECT_LT(got.maxY, c.bottom + c.side) << name;
    EXPECT_TRUE(got.red && got.green && got.blue) << name;
    EXPECT_EQ(texts.size(), c.names) << name;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.w) << name << ": viewport restored";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << name;
  }
}

TEST(Axes, ParallelViewShowsTheTwoScreenAxes) {
  OffscreenContext gl(200, 200);
  ASSERT_TRUE(gl.current());
  glViewport(0, 0, 200, 200);
  texts.clear();
  displaySetTextCallback(recordText);
  view v;
  viewInitForViewport(&v, VIEW_TOP, 10);
  viewSetInclination(&v, 0, 0);  // looking straight down the world z axis
  clearBlack();
  displayDrawAxes(&v);
  const Coverage got = coverage(200, 200);
  EXPECT_TRUE(got.red);
  EXPECT_TRUE(got.green);
  // Seen end-on, the z axis shrinks to a point, so neither its blue nor its name appears.
  EXPECT_FALSE(got.blue);
  EXPECT_LT(got.maxX, 40);
  EXPECT_LT(got.maxY, 40);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0] + texts[1], "xy");
}

TEST(Axes, OtherProjectionsDrawNothing) {
  OffscreenContext gl(100, 100);
  ASSERT_TRUE(gl.current());
  view v;
  viewInitForViewport(&v, VIEW_TOP, 10);
  v.projection = 1;
  clearBlack();
  // Switched off beforehand, the depth test also shows whether the call touched the OpenGL state.
  glDisable(GL_DEPTH_TEST);
  displayDrawAxes(&v);
  EXPECT_EQ(coverage(100, 100).maxX, -1);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

class GridValuesTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    analysisGridInit();
    texts.clear();
  }
  void TearDown() override {
    analysisGridFree();
    DisplayTest::TearDown();
  }
};

TEST_F(GridValuesTest, RingsAndLabelsPerPoint) {
  OffscreenContext gl(64, 64);
  ASSERT_TRUE(gl.current());
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Two units span 64 pixels, so one unit is 32 pixels and the point (0.5, 0.5) falls on pixel
  // (16, 16).
  glOrtho(0, 2, 0, 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  displaySetTextCallback(recordText);
  solSurface *s = square(0, 0, 2, 0, nullptr, nullptr, 3.0f);

  clearBlack();
  displayDrawGridValues();
  EXPECT_EQ(coverage(64, 64).maxX, -1) << "grid off";

  analysisGridSetOn(1);
  displayDrawGridValues();
  EXPECT_EQ(coverage(64, 64).maxX, -1) << "no surface";

  // From 0.5 in steps of 1, the points 0.5 and 1.5 fall on the square in each direction and 2.5
  // lies beyond it, so 2 x 2 = 4 labels are expected.
  vec3 origin{0.5f, 0.5f, 0}, spacing{1, 1, 1};
  analysisGridSetSurface(s);
  analysisGridSetOrigin(&origin);
  analysisGridSetSpacing(&spacing);
  analysisGridSetPrecision(3);
  glEnable(GL_DEPTH_TEST);
  displayDrawGridValues();
  ASSERT_EQ(texts.size(), 4u);
  char expected[64];
  // The # flag keeps trailing zeros: with precision 3, a value of 3 is written as 3.00.
  std::snprintf(expected, sizeof expected, "%#.*g", 3, unitsToDisplayIlluminance(3.0));
  EXPECT_EQ(texts[0], expected);
  EXPECT_NE(dispfix::pixelAt(16 - 3, 16 + 1), 0u) << "ring around the point at (0.5, 0.5)";
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  texts.clear();
  displaySetPollCallback(stopAtOnce);
  displayDrawGridValues();
  // The poll is asked after a point is drawn, so one label of the four is out when it stops.
  EXPECT_EQ(texts.size(), 1u);
}

}  // namespace overlays_test
}  // namespace
