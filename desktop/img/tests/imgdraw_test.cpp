// Fitting and drawing the control on a canvas, and the harness that saves
// the drawing as a PNG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imgctrl.h"
#include "imgfixture.h"

namespace {

// Colours are written 0xRRGGBB, the form imgCanvasPixel returns. The four quadrant colours and
// white all differ, so a pixel check can tell picture from untouched canvas.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                   kWhite = 0xFFFFFF;

// Four quadrants, so that a flipped or mirrored drawing shows.
uint32_t quadrants(int x, int y, int width, int height) {
  // Integer halves give the middle row or column of an odd size to the lower or right quadrant:
  // with height 5, rows 0 and 1 are upper and rows 2 to 4 lower.
  if (y < height / 2) return x < width / 2 ? kRed : kGreen;
  return x < width / 2 ? kBlue : kYellow;
}

class ImgDrawTest : public ImgFolderTest {
 protected:
  std::string WriteQuadrants(const std::string &name, int width, int height) {
    return WriteImage(name, width, height,
                      [=](int x, int y) { return quadrants(x, y, width, height); });
  }

  // The corners of a drawn rectangle hold the picture's corner colours, and
  // the pixels just outside it are untouched.
  static void ExpectQuadrantsIn(const ImgCanvas &canvas, const ImgRect &r, const char *name) {
    // Right and bottom are exclusive, hence the - 1: for {80, 95, 120, 105} the corners read are
    // 80,95, 119,95, 80,104 and 119,104.
    EXPECT_EQ(imgCanvasPixel(canvas, r.left, r.top), kRed) << name;
    EXPECT_EQ(imgCanvasPixel(canvas, r.right - 1, r.top), kGreen) << name;
    EXPECT_EQ(imgCanvasPixel(canvas, r.left, r.bottom - 1), kBlue) << name;
    EXPECT_EQ(imgCanvasPixel(canvas, r.right - 1, r.bottom - 1), kYellow) << name;
    // Outside the canvas imgCanvasPixel reads 0, which is not white.
    const struct {
      bool inside;
      int x, y;
    } outside[] = {
        {r.left > 0, r.left - 1, r.top},
        {r.top > 0, r.left, r.top - 1},
        {r.right < canvas.width, r.right, r.bottom - 1},
        {r.bottom < canvas.height, r.right - 1, r.bottom},
    };
    // A side that touches the canvas edge has no neighbour to check. For {0, 75, 200, 125} on a
    // 200 x 200 canvas that leaves 0,74 above and 199,125 below.
    for (const auto &o : outside) {
      if (o.inside) {
        EXPECT_EQ(imgCanvasPixel(canvas, o.x, o.y), kWhite) << name << " at " << o.x << "," << o.y;
      }
    }
  }
};

// The tighter side sets the scale and the other is centred: 400 x 100 in 200 x 200 becomes 200 x
// 50, with (200 - 50) / 2 = 75 rows above. 50 x 20 keeps its size, and 300 x 300 in the 100 x 50
// box at 10,20 becomes 50 x 50 starting at 10 + 25 = 35. Odd remainders round down: 3 x 3 in 10 x
// 10 starts at (10 - 3) / 2 = 3.
TEST_F(ImgDrawTest, FitShrinksKeepingProportionsNeverEnlargesAndCentres) {
  struct Case {
    int width, height;
    ImgRect rect, fitted;
  } cases[] = {
      {400, 100, {0, 0, 200, 200}, {0, 75, 200, 125}},
      {100, 400, {0, 0, 200, 200}, {75, 0, 125, 200}},
      {50, 20, {0, 0, 200, 200}, {75, 90, 125, 110}},
      {200, 200, {0, 0, 200, 200}, {0, 0, 200, 200}},
      {300, 300, {10, 20, 110, 70}, {35, 20, 85, 70}},
      {3, 3, {0, 0, 10, 10}, {3, 3, 6, 6}},
      // So wide that no row is left: an empty rectangle, not a division by zero.
      {1000, 1, {0, 0, 10, 10}, {0, 5, 10, 5}},
      {1000, 1, {0, 0, 10, -10}, {5, 0, 5, -10}},
  };
  // The rectangle must come back unchanged while no image is loaded, so this check has to run
  // before the loop's first Load on the same control.
  QvImgCtrl control;
  ImgRect unchanged{1, 2, 3, 4};
  control.FitImageRect(&unchanged);
  EXPECT_EQ(unchanged, (ImgRect{1, 2, 3, 4}));
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                             std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
    // Each pass overwrites the same fit.bmp, so Load has to read the file again; the previous
    // picture's proportions would give a wrong fit.
    ASSERT_EQ(control.Load(WriteImage("fit.bmp", c.width, c.height)), 0) << name;
    ImgRect rect = c.rect;
    control.FitImageRect(&rect);
    EXPECT_EQ(rect, c.fitted) << name << ": " << rect.left << "," << rect.top << "-" << rect.right
                              << "," << rect.bottom;
  }
}

TEST_F(ImgDrawTest, WithoutAnImageThePlaceholderIsCentredOnTheBackground) {
  ImgCanvas canvas;
  ASSERT_TRUE(imgCanvasCreate(&canvas, 60, 40));
  QvImgCtrl control;
  // The first colour is the background and the second the text, as the pixel checks below tell
  // them apart.
  control.SetAmbient(QvImgAmbient{0x336699, kYellow});
  // The last two arguments are the right and bottom edges, not a size: these bounds are 40 x 30.
  // The placeholder fills them, so they come back whole.
  const ImgRect drawn = control.Render(&canvas, 10, 5, 50, 35);
  EXPECT_EQ(drawn, (ImgRect{10, 5, 50, 35}));
  EXPECT_EQ(control.GetTitle(), "An QvImg");

  // "???" is 17 x 7 pixels: its ink spans exactly the box centred in the bounds.
  int inkLeft = 60, inkTop = 40, inkRight = -1, inkBottom = -1;
  // The ink box starts inside out, so the first yellow pixel sets its four sides. If no text is
  // drawn, inkLeft stays 60 and the checks after the loop fail.
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const uint32_t pixel = imgCanvasPixel(canvas, x, y);
      const bool inside = x >= 10 && x < 50 && y >= 5 && y < 35;
      if (!inside) {
        ASSERT_EQ(pixel, kWhite) << x << "," << y;
      } else if (pixel == kYellow) {
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
      } else {
        ASSERT_EQ(pixel, 0x336699u) << x << "," << y;
      }
    }
  // With these numbers the ink runs from 10 + 11 = 21 to 37 across and from 5 + 11 = 16 to 22
  // down, both ends included.
  EXPECT_EQ(inkLeft, 10 + (40 - 17) / 2);
  EXPECT_EQ(inkRight, inkLeft + 16);
  EXPECT_EQ(inkTop, 5 + (30 - 7) / 2);
  EXPECT_EQ(inkBottom, inkTop + 6);

  // Bounds smaller than the text clip it to the bounds.
  ASSERT_TRUE(imgCanvasCreate(&canvas, 20, 20));
  // The 4 x 4 bounds are smaller than the 17 x 7 text in both directions, so a missing clip on
  // either axis would colour a pixel outside them.
  control.Render(&canvas, 8, 8, 12, 12);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (x < 8 || x >= 12 || y < 8 || y >= 12) {
        ASSERT_EQ(imgCanvasPixel(canvas, x, y), kWhite) << x << "," << y;
      }
}

// The sized case shrinks twice over: 300 x 200 becomes 100 x 66 in the 100 x 100 box, then is
// centred unscaled on the canvas at (200 - 100) / 2 = 50 and (200 - 66) / 2 = 67.
TEST_F(ImgDrawTest, TheBitmapInUseIsDrawnFittedTheRightWayRound) {
  struct Case {
    const char *name;
    int width, height;
    bool atSize;  // LoadAtSize 100 x 100, else Load
    ImgRect expected;
  } cases[] = {
      {"smaller, own size", 40, 10, false, {80, 95, 120, 105}},
      {"larger, shrunk", 400, 100, false, {0, 75, 200, 125}},
      {"square, shrunk to fill", 400, 400, false, {0, 0, 200, 200}},
      {"sized bitmap", 300, 200, true, {50, 67, 150, 133}},
  };
  for (const Case &c : cases) {
    // Both 400-wide cases share the name q400.bmp, which works because each writes its picture
    // just before loading it.
    const std::string file =
        WriteQuadrants(std::string("q") + std::to_string(c.width) + ".bmp", c.width, c.height);
    QvImgCtrl control;
    ASSERT_EQ(c.atSize ? control.LoadAtSize(file, 100, 100) : control.Load(file), 0) << c.name;
    ImgCanvas canvas;
    ASSERT_TRUE(imgCanvasCreate(&canvas, 200, 200));
    const ImgRect drawn = control.Render(&canvas, 0, 0, 200, 200);
    EXPECT_EQ(drawn, c.expected) << c.name;
    ExpectQuadrantsIn(canvas, drawn, c.name);
  }
}

// A negative size is refused and leaves the width at 0, while 0 x 0 is a valid, empty canvas.
// Painting from a bitmap without pixels and from a null one gives the same argument error.
TEST_F(ImgDrawTest, CanvasesRefuseNegativeSizesAndPaintingNeedsPixels) {
  ImgCanvas canvas;
  EXPECT_FALSE(imgCanvasCreate(&canvas, -1, 5));
  EXPECT_EQ(canvas.width, 0);
  ASSERT_TRUE(imgCanvasCreate(&canvas, 0, 0));
  kitBitmap empty;
  ASSERT_EQ(kitBitmapInit(&empty, 0, 0, 0), KIT_SUCCESS);
  EXPECT_EQ(imgCanvasPaintBitmap(&canvas, ImgRect{0, 0, 1, 1}, &empty), KIT_ERROR_ARGUMENT);
  EXPECT_EQ(imgCanvasPaintBitmap(&canvas, ImgRect{0, 0, 1, 1}, nullptr), KIT_ERROR_ARGUMENT);
  EXPECT_EQ(imgCanvasPixel(canvas, 0, 0), 0u);
}

// The harness draws the control into a PNG that another reader can check.
TEST_F(ImgDrawTest, TheHarnessRendersTheControlIntoAPng) {
  // The harness prints a load result, the picture's path or the placeholder title, and the drawn
  // rectangle as left,top-right,bottom. The path is quoted because popen hands the command to a
  // shell.
  const std::string wide = WriteQuadrants("wide.bmp", 400, 100);
  struct Case {
    const char *name;
    std::string arguments, output;
    ImgRect drawn;
  } cases[] = {
      {"image", " 200 200 '" + wide + "'", "0 " + wide + " 0,75-200,125\n", {0, 75, 200, 125}},
      {"placeholder", " 200 200", "-1 An QvImg 0,0-200,200\n", {0, 0, 200, 200}},
  };
  for (const Case &c : cases) {
    const std::string png = dir_ + "/out.png";
    const std::string command = std::string(QV_IMGSIZE) + " -render '" + png + "'" + c.arguments;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose waits for the harness to exit, so the PNG is complete before it is loaded below. It
    // runs before the assertion on the read, so that a failed read still closes the pipe.
    const int status = pclose(pipe);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(std::string(line), c.output) << c.name;
    EXPECT_EQ(status, 0) << c.name;

    kitBitmap loaded;
    ASSERT_EQ(kitBitmapInit(&loaded, 0, 0, 0), KIT_SUCCESS);
    ASSERT_EQ(kitFileLoad(png.c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_SUCCESS) << c.name;
    ImgCanvas canvas;
    ASSERT_TRUE(imgCanvasCreate(&canvas, loaded.width, loaded.height));
    // Painting the loaded PNG onto a canvas of its own size, unscaled, lets the same pixel checks
    // serve for the file as for a direct drawing.
    ASSERT_EQ(imgCanvasPaintBitmap(&canvas, ImgRect{0, 0, loaded.width, loaded.height}, &loaded),
              KIT_SUCCESS);
    kitBitmapFree(&loaded);
    EXPECT_EQ(canvas.width, 200) << c.name;
    // Just the image case has a margin above it; the placeholder's rectangle starts at row 0.
    if (c.drawn.top > 0) {
      ExpectQuadrantsIn(canvas, c.drawn, c.name);
    } else {
      // The placeholder's first mark: the top of the first "?".
      EXPECT_EQ(imgCanvasPixel(canvas, 0, 0), kWhite) << c.name;
      // The text starts at (200 - 17) / 2 = 91 across and (200 - 7) / 2 = 96 down, and the top row
      // of "?" has ink one pixel further in, at 92,96. With no ambient colours set, the ink is
      // black.
      EXPECT_EQ(imgCanvasPixel(canvas, (200 - 17) / 2 + 1, (200 - 7) / 2), 0u) << c.name;
    }
  }
  // A zero width must make the harness exit with an error; its messages are discarded to keep the
  // test output readable.
  EXPECT_NE(std::system((std::string(QV_IMGSIZE) + " -render x.png 0 10 >/dev/null 2>&1").c_str()),
            0);
}

}  // namespace
