// The display over a solution the engine computed: a closed room lit by a
// bulb low over the middle of its floor, the floor drawn from above.
#include <GL/gl.h>

#include <vector>

#include "display_fixtures.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "falsecolor.h"
#include "procparams.h"
#include "solapi_fixtures.h"

namespace {

constexpr int kPixels = 64;
constexpr float kSide = 4.0f;

// SetUp solves the room before a test body creates its OffscreenContext, so it must not draw. A
// test that calls drawFloor has to make the context first, and must call drawFloor before it reads
// vertex colours that depend on the mode.
class SolvedRoomTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    addCube({0, 0, 0}, kSide);
    ASSERT_EQ(build(), 1);
    // The bulb low over the floor refines the floor unevenly, so that
    // coarse elements meet finer ones.
    solSetReceiverMaxElementSize(2.0f);
    solSetReceiverMinElementSize(0.1f);
    ASSERT_NE(solfix::addBulb({kSide / 2, kSide / 2, 0.5f}, 1000.0f), nullptr);
    solSetTermination(1000, 0.0f);
    for (int step = 0; step < 3; ++step) ASSERT_EQ(solIterate(), 1) << "step " << step;
    // The floor is picked by its upward normal. If several surfaces faced up, the last one would
    // be kept.
    for (solSurface *s : solfix::surfaces())
      if (s->normal.z > 0.5f) floor_ = s;
    ASSERT_NE(floor_, nullptr);
    solSetDisplayBrightness(100.0f);  // a 1000 lm bulb in a small room shows mid-grey
    displayUpdateToneMap();
  }

  // The floor seen from above, filling the viewport, over magenta.
  std::vector<uint32_t> drawFloor(int mode) {
    glViewport(0, 0, kPixels, kPixels);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection puts 64 pixels over 4 units, 16 to a unit, so pixel (32, 32) starts at world
    // (2, 2), right under the bulb. The floor lies at z 0, inside the -1 to 1 depth range.
    glOrtho(0, kSide, 0, kSide, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    displaySetMode(mode, 2147483647, 1);
    // The mode is set before this call and before the surface is coloured, since both have to work
    // for the mode about to be drawn. The elements come last because they use the vertex colours.
    elemSelectColorFunction();
    displaySetPass(0);
    displaySurfaceColors(floor_);
    elemBeginSurface(floor_);
    drawSurfaceElements(floor_);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kPixels; ++y)
      for (int x = 0; x < kPixels; ++x) pixels.push_back(dispfix::pixelAt(x, y));
    return pixels;
  }

  // Mid-edge vertices of the floor's leaves.
  int midpointCount() {
    // An explicit stack replaces recursion. The count is taken leaf by leaf, so it serves as a
    // test for more than zero and not as a number of distinct vertices.
    int count = 0;
    std::vector<solElement *> stack;
    for (solPatch *p = floor_->patches; p; p = p->next) stack.push_back(p->root);
    while (!stack.empty()) {
      solElement *e = stack.back();
      stack.pop_back();
      if (e->kind != ELEMENT_INNER) {
        for (elementVertex *m : e->midEdge) count += m ? 1 : 0;
        continue;
      }
      for (solElement *child : e->children) stack.push_back(child);
    }
    return count;
  }

  // The floor's element corner nearest to (x, y).
  elementVertex *nearestVertex(float x, float y) {
    elementVertex *nearest = nullptr;
    // Distances stay squared, as only their order matters. The strict comparison keeps the first
    // vertex found when two are equally near.
    float best = 1e30f;
    std::vector<solElement *> stack;
    for (solPatch *p = floor_->patches; p; p = p->next) stack.push_back(p->root);
    while (!stack.empty()) {
      solElement *e = stack.back();
      stack.pop_back();
      for (elementVertex *v : e->corners) {
        // The fourth corner of a triangle is null.
        if (!v) continue;
        const float d = (v->position.x - x) * (v->position.x - x) + (v->position.y - y) * (v->position.y - y);
        if (d < best) best = d, nearest = v;
      }
      if (e->kind == ELEMENT_INNER)
        for (solElement *child : e->children) stack.push_back(child);
    }
    return nearest;
  }

  static uint32_t at(const std::vector<uint32_t> &pixels, int x, int y) { return pixels[y * kPixels + x]; }

  solSurface *floor_ = nullptr;
};

TEST_F(SolvedRoomTest, ShadedFloorIsCoveredAndBrightestUnderTheBulb) {
  OffscreenContext gl(kPixels, kPixels);
  ASSERT_TRUE(gl.current());
  const std::vector<uint32_t> pixels = drawFloor(DISPLAY_SHADED);
  const uint32_t magenta = displayPackColor(255, 0, 255, 255);
  int gaps = 0;
  for (uint32_t p : pixels) gaps += p == magenta ? 1 : 0;
  EXPECT_EQ(gaps, 0);
  EXPECT_GT(midpointCount(), 0) << "coarse elements meet finer ones";
  // Pixel (1, 1) is about 0.09 units from the corner along each axis. Only the low byte of each
  // packed colour is compared.
  const uint32_t centre = at(pixels, 32, 32), corner = at(pixels, 1, 1);
  EXPECT_GT(centre & 0xff, corner & 0xff);
  EXPECT_GT(corner & 0xff, 1u) << "the corner is lit too";
}

// Vertex colours are false colours; the pixels between blend them.
TEST_F(SolvedRoomTest, FalseColourRisesTowardsTheBulb) {
  OffscreenContext gl(kPixels, kPixels);
  ASSERT_TRUE(gl.current());
  falseColorSetCount(10);
  falseColorUpdate();
  EXPECT_EQ(falseColorGetMax(), solGetMaxIlluminance());
  drawFloor(DISPLAY_FALSE_COLOR);
  auto entryNear = [this](float x, float y) {
    // The colour is turned back into its table index by comparing the low 24 bits, so the top byte
    // can't spoil a match. The result is -1 when no entry is equal.
    elementVertex *nearest = nearestVertex(x, y);
    for (int i = 0; i < falseColorGetCount(); ++i)
      if ((falseColorEntryPacked(i) & 0xffffffu) == (nearest->displayColor & 0xffffffu)) return i;
    return -1;
  };
  const int centre = entryNear(kSide / 2, kSide / 2), corner = entryNear(0, 0);
  // Without this check a corner colour missing from the table would give -1, and any centre entry
  // would pass the comparison below.
  ASSERT_GE(corner, 0);
  EXPECT_GT(centre, corner);
  EXPECT_EQ(centre, falseColorGetCount() - 1) << "the brightest vertex";
}

TEST_F(SolvedRoomTest, AmbientTermMarksColoursStaleOncePerChange) {
  color solution;
  ASSERT_EQ(solGetAmbientTerm(&solution), 1);
  ASSERT_GT(solution.g, 0.0f);
  for (solSurface *s : solfix::surfaces()) displaySurfaceColors(s);
  struct Case {
    float percent;
    int stale;
    // The rows depend on their order. The first 50 marks all 6 faces of the room, and repeating it
    // marks none. After 0, the -10 is held at 0, so the value has not changed and nothing becomes
    // stale.
    float scale;
  } cases[] = {{50, 6, 0.5f}, {50, 0, 0.5f}, {100, 6, 1.0f}, {0, 6, 0.0f}, {-10, 0, 0.0f}};
  for (const Case &c : cases) {
    // Clearing before each row makes the count belong to that row's change alone.
    dispfix::clearStale();
    displaySetAmbientPercent(c.percent);
    color term;
    displayGetAmbientTerm(&term);
    EXPECT_EQ(dispfix::staleCount(), c.stale) << c.percent;
    EXPECT_FLOAT_EQ(term.g, solution.g * c.scale) << c.percent;
  }
}

}  // namespace
