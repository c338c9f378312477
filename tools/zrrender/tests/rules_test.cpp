// zrrender's rules that need no drawing: the option table and its errors,
// the names of pictures, the frame range, the picture size, the tiles and
// the antialiasing limit.
#include <cerrno>

#include "toolframes.h"
#include "options.h"
#include "qvmessage.h"
#include "qvtestmessages.h"
#include "renderstate.h"
#include "surfacememory.h"
#include "tool.h"

namespace {

std::vector<char *> words(std::vector<std::string> &texts) {
  std::vector<char *> argv;
  for (std::string &t : texts) argv.push_back(t.data());
  return argv;
}

// Parses "zrrender" followed by the words; the result and the pending error.
int parse(std::vector<std::string> texts, renderSettings *settings, std::string *error) {
  texts.insert(texts.begin(), "zrrender");
  std::vector<char *> argv = words(texts);
  messageClearError();
  int ok = renderParseOptions(static_cast<int>(argv.size()), argv.data(), settings);
  *error = messageHasError() ? messageGetLastError() : "";
  return ok;
}

std::string text(int number) { return qvMessageText("qvmsg", number); }

TEST(ZrrenderOptions, MissingValuesAndBadWords) {
  struct Case { std::vector<std::string> words; std::string error; };
  const Case cases[] = {
      {{"-aa"}, text(149)},           {{"-af"}, text(150)},        {{"-fps"}, text(151)},
      {{"-sf"}, text(152)},           {{"-ef"}, text(153)},        {{"-step"}, text(154)},
      {{"-amb"}, text(155)},          {{"-bri"}, text(156)},       {{"-contr"}, text(157)},
      {{"-bg", "1", "2"}, text(158)}, {{"-fogc", "9"}, text(159)}, {{"-fogd"}, text(160)},
      {{"-fogf"}, text(162)},         {{"-dm"}, text(164)},        {{"-df"}, text(165)},
      {{"-wp", "5"}, text(166)},      {{"-lf"}, text(167)},        {{"-vf"}, text(168)},
      {{"-svf"}, text(169)},          {{"-x"}, text(170)},         {{"-y"}, text(171)},
      {{"-bd"}, text(307)},           {{"-ff"}, text(221)},
      {{"-fogf", "mist", "a.zm", "b.tif"}, messageFormat("qvmsg", 161, "mist")},
      {{"-dm", "Shaded", "a.zm", "b.tif"}, messageFormat("qvmsg", 163, "Shaded")},
      {{"-aa3", "a.zm", "b.tif"}, messageFormat("qvmsg", 172, "-aa3")},
      {{"-evf", "a.zm", "b.tif"}, messageFormat("qvmsg", 172, "-evf")},
      {{"a.zm"}, text(173)},
      {{"-v"}, text(173)},
      {{"-svf", "a.vw", "b.vw", "a.zm", "b.tif"}, text(173)},  // the list runs to the end
      {{"a.zm", "b.tif", "c"}, text(174)},
      {{"a.zm", "b.tif", "-v"}, text(174)},  // options only come first
  };
  for (const Case &c : cases) {
    renderSettings settings;
    std::string error;
    EXPECT_EQ(parse(c.words, &settings, &error), 0) << c.words[0];
    EXPECT_EQ(error, c.error) << c.words[0];
  }
}

TEST(ZrrenderOptions, ValuesReachTheSettings) {
  renderSettings s;
  std::string error;
  ASSERT_EQ(parse({"-aa", "3", "-af", "walk.qva", "-fps", "24.9", "-sf", "5", "-ef", "9",
                   "-step", "1", "-ff", "-", "-odd", "-x", "640", "-bd", "48", "-svf", "a.vw",
                   "b.vw", "-evf", "-dm", "hiddenline", "-nt", "-nc", "-blend", "-la", "-enh",
                   "-alpha", "-amb", "40", "-bri", "60", "-contr", "30", "-bg", "1", "2", "3",
                   "-fogc", "4", "5", "6", "-fogd", "0.25", "-fogf", "haze", "-wp", "7", "8",
                   "-time", "in.zr", "out.tif"},
                  &s, &error),
            1)
      << error;
  EXPECT_EQ(s.passes, 3);
  EXPECT_EQ(s.animationFile, "walk.qva");
  EXPECT_FLOAT_EQ(s.fps, 24.9f);
  EXPECT_EQ(s.firstFrame, 5);
  EXPECT_EQ(s.lastFrame, 9);
  EXPECT_EQ(s.step, 1);
  EXPECT_EQ(s.frameListFile, "-");
  EXPECT_EQ(s.interlace, 1);
  EXPECT_EQ(s.fieldOrder, 0);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 0);
  EXPECT_EQ(s.bitsPerPixel, 48);
  EXPECT_EQ(s.viewFiles, (std::vector<std::string>{"a.vw", "b.vw"}));
  EXPECT_TRUE(s.viewList);
  EXPECT_EQ(s.mode->mode, 75);
  EXPECT_EQ(s.mode->maxDepth, 0);
  EXPECT_EQ(s.textures, 0);
  EXPECT_EQ(s.drawFlag, 0);
  EXPECT_EQ(s.blend + s.lineSmooth + s.modelLighting, 3);
  EXPECT_EQ(s.ambient, 40);
  EXPECT_EQ(s.brightness, 60);
  EXPECT_EQ(s.contrast, 30);
  EXPECT_EQ(s.background[2], 3);
  EXPECT_EQ(s.fogColor[0], 4);
  EXPECT_FLOAT_EQ(s.fogDensity, 0.25f);
  EXPECT_EQ(s.fogFunction, 3);
  EXPECT_EQ(s.window, 1);
  EXPECT_EQ(s.windowX, 7);
  EXPECT_EQ(s.windowY, 8);
  EXPECT_EQ(s.input, "in.zr");
  EXPECT_EQ(s.output, "out.tif");
  // A position from 1000000 up is taken, as in zrray: the window is centred.
  renderSettings centred;
  ASSERT_EQ(parse({"-wp", "1000000", "2147483647", "in.zr", "out.tif"}, &centred, &error), 1) << error;
  EXPECT_EQ(centred.windowX, 1000000);
  EXPECT_EQ(centred.windowY, 2147483647);
  EXPECT_TRUE(toolWindowCentred(centred.windowX, centred.windowY));
  EXPECT_FALSE(toolWindowCentred(7, 8));
}

TEST(ZrrenderOptions, DisplayModes) {
  struct Case { const char *word; int mode, maxDepth; };
  const Case cases[] = {{"shaded", 18, 2147483647}, {"wireframe", 197, 0},
                        {"mesh", 19, 2147483647}, {"hiddenmesh", 75, 2147483647},
                        {"hiddenline", 75, 0}};
  for (const Case &c : cases) {
    const renderDisplayMode *mode = renderFindDisplayMode(c.word);
    ASSERT_NE(mode, nullptr) << c.word;
    EXPECT_EQ(mode->mode, c.mode) << c.word;
    EXPECT_EQ(mode->maxDepth, c.maxDepth) << c.word;
  }
  EXPECT_EQ(renderSettings().mode->mode, 18);
}

TEST(ZrrenderNames, FramesAndViewFiles) {
  EXPECT_EQ(toolFrameName("walk.tif", 12), "walk0012.tif");
  EXPECT_EQ(toolFrameName("out/walk.tif", 12345), "out/walk12345.tif");
  EXPECT_EQ(toolFrameName("dir.v2/walk", 3), "dir.v2/walk0003.");
  EXPECT_EQ(toolViewPictureName("out/room.png", "views/north.vw"), "out/roomnorth.png");
  EXPECT_EQ(toolViewPictureName("room.png", "north"), "roomnorth.png");
}

TEST(ZrrenderNames, PictureSize) {
  struct Case { float aspect; int width, height, expectWidth, expectHeight; bool fits; };
  const Case cases[] = {
      {1.5f, 640, 0, 640, 427, true},   // only the width: the height from the aspect, rounded
      {1.5f, 0, 100, 150, 100, true},
      {1.5f, 0, 0, 384, 256, true},     // neither: 256 high
      {1.5f, 300, 200, 300, 200, true},
      {1.333f, -5, 0, 341, 256, true},
      {65535.0f, 0, 1, 65535, 1, true},
      // An aspect of 1e30 once gave a width of -2147483648. Both bounds hold:
      {1e30f, 0, 0, 0, 0, false},
      {1e30f, 100, 0, 100, 0, false},   // the height comes out 0
      {1e-30f, 0, 0, 0, 0, false},
      {1e-30f, 100, 0, 100, 0, false},
      {65536.0f, 0, 1, 0, 1, false},
      {0.4f, 0, 1, 0, 1, false},        // 0.9 rounds to 0
  };
  for (const Case &c : cases) {
    int width = c.width, height = c.height;
    EXPECT_EQ(toolPictureSize(c.aspect, &width, &height), c.fits) << c.aspect << " " << c.width;
    EXPECT_EQ(width, c.expectWidth) << c.aspect << " " << c.width << "x" << c.height;
    EXPECT_EQ(height, c.expectHeight) << c.aspect << " " << c.width << "x" << c.height;
  }
}

TEST(ZrrenderFrames, RangeFromTheAnimationAndTheOptions) {
  struct Case {
    const char *name;
    toolFrameInput in;
    int first, last;
    bool reordered;
  };
  const Case cases[] = {
      {"the step lowers the last frame", {0, 10, 0, 10, 30, -1, -1, 7}, 0, 294, false},
      {"options inside the motion", {0, 10, 0, 10, 30, 12, 13, 1}, 12, 13, false},
      {"held to the motion", {0, 10, 2, 8, 30, 0, 500, 1}, 60, 240, false},
      {"the animation's times", {1, 5, 0, 10, 25, -1, -1, 1}, 25, 125, false},
      {"last before first", {0, 10, 0, 10, 30, 50, 20, 1}, 50, 50, true},
      {"first beyond the motion", {0, 10, 0, 10, 30, 400, 20, 1}, 300, 300, true},
  };
  for (const Case &c : cases) {
    toolFrameRange range = toolFrameRangeFor(c.in);
    EXPECT_EQ(range.first, c.first) << c.name;
    EXPECT_EQ(range.last, c.last) << c.name;
    EXPECT_EQ(range.reordered, c.reordered) << c.name;
  }
  toolFrameRange walk = toolFrameRangeFor({0, 10, 0, 10, 30, -1, -1, 7});
  EXPECT_EQ((walk.last - walk.first) / 7 + 1, 43);
}

// A camera animation 1e10 seconds long once gave one frame numbered
// -2147483648: frame numbers and counts that do not fit an int give no frames.
TEST(ZrrenderFrames, FramesBeyondAnIntAreNotNumbered) {
  struct Case {
    const char *name;
    toolFrameInput in;
    bool fits;
  };
  const Case cases[] = {
      {"1e10 seconds", {0, 1e10f, 0, 1e10f, 30, -1, -1, 1}, false},
      {"a rate that overflows the end", {0, 1e6f, 0, 1e6f, 1000000, -1, -1, 1}, false},
      {"a count beyond an int", {-2e9f, 2e9f, -2e9f, 2e9f, 1, -1, -1, 1}, false},
      {"a motion from -1e10 seconds", {0, 1, -1e10f, 1, 30, -1, -1, 1}, false},
      {"the largest end that fits", {0, 7.158e7f, 0, 7.158e7f, 30, -1, -1, 1}, true},
      {"options at the int's end", {0, 1e8f, 0, 1e8f, 1, 2147483600, 2147483647, 1}, true},
  };
  for (const Case &c : cases) {
    const toolFrameRange range = toolFrameRangeFor(c.in);
    EXPECT_EQ(range.fits, c.fits) << c.name;
    if (c.fits) {
      EXPECT_LE(range.first, range.last) << c.name;
    }
  }
  // The walk stops at the last frame rather than step past the int's end.
  toolFrameWalk walk = toolFrameWalkBegin({2147483600, 2147483647, false, true}, 40, nullptr);
  std::vector<int> frames;
  for (int frame; toolFrameWalkNext(&walk, &frame);) frames.push_back(frame);
  EXPECT_EQ(frames, (std::vector<int>{2147483600, 2147483640}));
}

// The tiles make exactly the picture asked for: columns and rows as many
// as the screen needs, sharing the pixels out with at most one of
// difference, each tile within the screen.
TEST(ZrrenderTiles, LayoutOnTheScreen) {
  struct Case { int width, height, screenWidth, usableHeight, columns, rows, tileWidth, tileHeight; };
  const Case cases[] = {
      {3000, 2000, 1280, 994, 3, 3, 1000, 667},
      {4000, 3000, 1920, 1050, 3, 3, 1334, 1000},  // once 3999 x 3000
      {1000, 750, 100, 70, 10, 11, 100, 69},        // once 990 x 748
      {640, 480, 1280, 994, 1, 1, 640, 480},
      {1280, 994, 1280, 994, 1, 1, 1280, 994},
      {1281, 10, 1280, 994, 2, 1, 641, 10},
      {5, 5000, 1280, 994, 1, 6, 5, 834},
  };
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    const renderTiles tiles = renderTileLayout(c.width, c.height, c.screenWidth, c.usableHeight);
    EXPECT_EQ(tiles.columns, c.columns) << name;
    EXPECT_EQ(tiles.rows, c.rows) << name;
    EXPECT_EQ(tiles.width, c.tileWidth) << name;
    EXPECT_EQ(tiles.height, c.tileHeight) << name;
    struct Side { int size, count, largest, screen; };
    for (const Side &side : {Side{c.width, tiles.columns, tiles.width, c.screenWidth},
                             Side{c.height, tiles.rows, tiles.height, c.usableHeight}}) {
      EXPECT_EQ(renderTileStart(side.size, side.count, 0), 0) << name;
      EXPECT_EQ(renderTileStart(side.size, side.count, side.count), side.size) << name;
      EXPECT_LE(side.largest, side.screen) << name;
      for (int k = 0; k < side.count; ++k) {
        const int span = renderTileStart(side.size, side.count, k + 1) - renderTileStart(side.size, side.count, k);
        EXPECT_GE(span, side.largest - 1) << name << " tile " << k;
        EXPECT_LE(span, side.largest) << name << " tile " << k;
      }
    }
  }
}

TEST(ZrrenderTiles, AccumulationBitsLimitThePasses) {
  struct Case { int passes, red, green, blue, allowed; };
  const Case cases[] = {
      {10, 16, 16, 16, 10},  // 48 bits: up to 16 per axis
      {10, 8, 8, 8, 1},      // 24 bits: no antialiasing
      {4, 10, 10, 10, 2},    // 30 bits: 2 per axis
      {4, 12, 12, 12, 4},    // 36 bits: 4
      {3, 0, 0, 0, 1},
      {1, 16, 16, 16, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(renderLimitPasses(c.passes, c.red, c.green, c.blue), c.allowed)
        << c.passes << " passes, " << c.red + c.green + c.blue << " bits";
}

}  // namespace

// The rasteriser threads a surface's memory allows, by hand: 100 MB for the
// library, 50 MB a thread, 20 bytes a pixel of the surface and 8 of the
// picture; a surface and picture of a million pixels need 128 MB alone.
TEST(ZrrenderSurface, RasteriserThreadsThatFit) {
  const renderSurfaceCost cost{100e6, 50e6, 20, 8};
  struct Case {
    const char *name;
    double room, tilePixels, picturePixels;
    int asked, expected;
  } cases[] = {
      {"room for three of eight", 300e6, 1e6, 1e6, 8, 3},
      {"room for more than asked", 300e6, 1e6, 1e6, 2, 2},
      {"exactly the calling thread's", 128e6, 1e6, 1e6, 8, 0},
      {"not even the calling thread's", 127e6, 1e6, 1e6, 8, -1},
      {"tiles of a larger picture", 300e6, 1e6, 4e6, 8, 2},  // 100 + 20 + 32 = 152: 148 left
      {"none asked", 1e12, 1e6, 1e6, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(renderRasterThreadsFitting(cost, c.room, c.tilePixels, c.picturePixels, c.asked), c.expected)
        << c.name;
  EXPECT_EQ(renderSurfaceBytes(cost, 1e6, 4e6, 2), 252e6);
}
