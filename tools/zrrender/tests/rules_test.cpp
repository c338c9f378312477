// zrrender's rules that need no drawing: the option table and its errors,
// the names of pictures, the frame range, the picture size, the tiles and
// the antialiasing limit.
#include <cerrno>
#include <cstdlib>

#include "toolframes.h"
#include "options.h"
#include "qvmessage.h"
#include "qvtestmessages.h"
#include "renderstate.h"
#include "surfacememory.h"
#include "texture.h"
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

// What a drawing's memory allows, by hand, in MB: 100 for the library, 50
// a thread, 20 bytes a pixel of the largest tile, 4 of a joined picture, 10
// a texel drawn and 2 of the largest file's while it is read.
namespace {
const double kMegabyte = 1048576.0;
const renderSurfaceCost kCost{100 * kMegabyte, 50 * kMegabyte, 20, 4, 10, 2};
}  // namespace

// A picture of 2048 x 1024 pixels: whole (on a screen of 4096 or 2048),
// 40 MB; in 2 x 1 tiles of 1024 x 1024, 20 + 8 = 28 MB; in 4 x 2 tiles of
// 512 x 512, the smallest, 5 + 8 = 13 MB. Two textures of 1024 x 1024:
// 20 MB of texels drawn and 2 MB read, 22 MB; at 512 texels a side 5 + 2 =
// 7 MB; at one texel, 2 MB and 20 bytes.
TEST(ZrrenderSurface, DrawingsFitFewerThreadsThenTilesThenCoarserTextures) {
  const std::vector<renderTextureSize> textures{{1024, 1024}, {1024, 1024}};
  struct Case {
    const char *name;
    double roomMB;
    int asked;
    renderMemoryPlan expected;  // bytes in MB
  } cases[] = {
      {"everything, every thread", 100 + 40 + 22 + 2 * 50, 2, {2, 4096, 4096, 0, 162}},
      {"room for one of two threads, whole", 100 + 40 + 22 + 60, 2, {1, 4096, 4096, 0, 162}},
      {"tiles that carry the threads asked", 100 + 28 + 22 + 2 * 50, 2, {2, 1024, 1024, 0, 150}},
      {"the most threads in the smallest tiles", 100 + 13 + 22 + 10, 2, {0, 512, 512, 0, 135}},
      {"tiles before coarser textures", 100 + 40 + 7, 0, {0, 512, 512, 0, 135}},
      {"textures at a coarser level", 100 + 13 + 7, 2, {0, 512, 512, 512, 120}},
      {"nothing fits: the least any drawing needs", 100, 2, {-1, 0, 0, 0, 100 + 13 + 2 + 20.0 / 1048576}},
  };
  for (const Case &c : cases) {
    const renderMemoryPlan plan = renderPlanMemory(kCost, c.roomMB * kMegabyte, 2048, 1024, 4096, 4096, textures, c.asked);
    EXPECT_EQ(plan.threads, c.expected.threads) << c.name;
    EXPECT_NEAR(plan.bytes / kMegabyte, c.expected.bytes, 1e-9) << c.name;
    if (c.expected.threads < 0) continue;
    EXPECT_EQ(plan.screenWidth, c.expected.screenWidth) << c.name;
    EXPECT_EQ(plan.screenHeight, c.expected.screenHeight) << c.name;
    EXPECT_EQ(plan.textureSide, c.expected.textureSide) << c.name;
  }
}

// More room never draws less: from the least room that fits, every larger
// one fits, with as many threads at the same level at least, and textures
// no coarser.
TEST(ZrrenderSurface, MoreRoomNeverFitsLess) {
  const std::vector<renderTextureSize> textures{{2048, 2048}, {512, 512}, {100, 300}};
  renderMemoryPlan before{-1, 0, 0, 0, 0};
  auto fineness = [](int side) { return side == 0 ? 1 << 30 : side; };
  for (double room = 50 * kMegabyte; room < 1200 * kMegabyte; room += 7 * kMegabyte) {
    const renderMemoryPlan plan = renderPlanMemory(kCost, room, 4000, 3000, 16384, 16384, textures, 8);
    if (before.threads >= 0) {
      ASSERT_GE(plan.threads, 0) << room / kMegabyte;
      EXPECT_GE(fineness(plan.textureSide), fineness(before.textureSide)) << room / kMegabyte;
      if (plan.textureSide == before.textureSide) {
        EXPECT_GE(plan.threads, before.threads) << room / kMegabyte;
      }
    }
    if (plan.threads >= 0) {
      EXPECT_LE(plan.bytes + plan.threads * kCost.threadBytes, room) << room / kMegabyte;
    }
    before = plan;
  }
  EXPECT_EQ(before.threads, 8);
  EXPECT_EQ(before.textureSide, 0);
}

TEST(ZrrenderSurface, TexturesWithinASideLimit) {
  struct Case {
    renderTextureSize size;
    int side;
    renderTextureSize expected;
  } cases[] = {
      {{2048, 2048}, 0, {2048, 2048}}, {{2048, 2048}, 512, {512, 512}}, {{2048, 512}, 300, {256, 64}},
      {{1000, 3}, 100, {62, 1}},       {{512, 512}, 512, {512, 512}},   {{8, 8}, 1, {1, 1}},
  };
  for (const Case &c : cases) {
    const renderTextureSize drawn = renderTextureWithin(c.size, c.side);
    EXPECT_EQ(drawn.width, c.expected.width) << c.size.width << " x " << c.size.height << " within " << c.side;
    EXPECT_EQ(drawn.height, c.expected.height) << c.size.width << " x " << c.size.height << " within " << c.side;
  }
}

// A coarser level's texel is the rounded mean of the four it covers; an
// odd side's last column is left out, a side of one texel stays one.
TEST(ZrrenderSurface, HalvedTexturesAverageFourTexels) {
  // 3 x 2 texels, each channel c of texel (x, y) = 10 * (x + 3 y) + c.
  unsigned char *pixels = static_cast<unsigned char *>(std::malloc(3 * 2 * 4));
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = static_cast<unsigned char>(10 * i + c);
  textureFileImage image{3, 2, 4, pixels};
  renderHalveTexture(&image);
  ASSERT_EQ(image.width, 1);
  ASSERT_EQ(image.height, 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(image.pixels[c], (0 + 10 + 30 + 40) / 4 + c) << c;
  // A column of 1 x 3: rows 0 and 1 make the texel.
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = static_cast<unsigned char>(i == 0 ? 100 : 201);
  image = textureFileImage{1, 3, 4, pixels};
  renderHalveTexture(&image);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.pixels[0], 151);  // (100 + 201 + 100 + 201 + 2) / 4
  std::free(pixels);
}
