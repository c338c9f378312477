// The debug drawings, rendered off-screen.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <vector>

#include "geomtriangulate.h"
#include "polygons.h"

namespace {

// An OSMesa context drawing into a buffer, with the unit square (and a margin) in view.
class OffScreen : public ::testing::Test {
 protected:
  // The view below spans 1.2 units on each axis, so one unit covers about 53 of these 64 pixels
  // and a side of the unit square leaves a line long enough to count.
  static constexpr int kSize = 64;
  void SetUp() override {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    // Sized before the context is made current, because OSMesa draws straight into this memory;
    // resizing the vector later would leave the context with a dangling pointer.
    pixels_.assign(kSize * kSize * 4, 0);
    ASSERT_TRUE(OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kSize, kSize));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.1, 1.1, -0.1, 1.1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Runs even when an assertion in SetUp fails, so the context may still be null here.
  void TearDown() override {
    if (context_) OSMesaDestroyContext(context_);
  }
  // Counts exact matches of red, green and blue and ignores alpha, after glFinish has completed
  // the pending drawing.
  int pixelsOf(unsigned char r, unsigned char g, unsigned char b) {
    glFinish();
    std::vector<unsigned char> read(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    int count = 0;
    for (int i = 0; i < kSize * kSize; ++i)
      if (read[4 * i] == r && read[4 * i + 1] == g && read[4 * i + 2] == b) ++count;
    return count;
  }

  OSMesaContext context_ = nullptr;
  std::vector<unsigned char> pixels_;
};

TEST_F(OffScreen, TriangulationEdgesInTheirColours) {
  // The corner at (0.5, 0.5) is reflex. Five corners cannot form one face of at most four, so at
  // least one edge must be inserted.
  contour *k = closedContour({{0, 0}, {1, 0}, {1, 0.4}, {0.5, 0.5}, {0, 1}}, 0);
  triangulation *t = geomTriangulate(k);
  ASSERT_NE(t, nullptr);
  geomTriDrawEdges(t);
  EXPECT_GT(pixelsOf(255, 85, 85), 0) << "contour edges";
  EXPECT_GT(pixelsOf(136, 255, 85), 0) << "inserted edges";
  geomTriFree(t);
  geomContourFree(k);
}

TEST_F(OffScreen, ContourInTheCurrentColour) {
  contour *k = closedContour({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0);
  glColor3ub(0, 0, 255);
  geomContourDraw(k);
  int closed = pixelsOf(0, 0, 255);
  EXPECT_GT(closed, 0);

  // Open, the last side (back to the first vertex) is not drawn.
  glClear(GL_COLOR_BUFFER_BIT);
  contour *open = geomContourCreate();
  geomContourReset(open, 1);
  for (vec3 v : {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{1, 1, 0}, vec3{0, 1, 0}})
    geomContourAddVertex(open, &v);
  geomContourDraw(open);
  int strip = pixelsOf(0, 0, 255);
  EXPECT_GT(strip, 0);
  // Three sides against four, in the same colour, must leave fewer pixels.
  EXPECT_LT(strip, closed);
  geomContourFree(k);
  geomContourFree(open);
}

}  // namespace
