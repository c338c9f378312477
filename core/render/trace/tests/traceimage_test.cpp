// Ray-traced image rows: the antialias table, the corner-sample rows, eye
// ray images and ray files, on the small floor-and-tile solution.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "feedback.h"
#include "fog.h"
#include "procparams.h"
#include "qvmessage.h"
#include "ray.h"
#include "shade.h"
#include "solapi_fixtures.h"
#include "tonemap.h"
#include "traceimage.h"
#include "view.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator count (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace solfix;

namespace {

TEST(TraceAntialiasTest, LevelTable) {
  struct Case {
    int level, clamped;
    float contrast;
    int grid;
  } cases[] = {{-3, 1, 0.0f, 0},  {0, 1, 0.0f, 0},   {1, 1, 0.0f, 0},  {2, 2, 0.2f, 0},
               {3, 3, 0.1f, 1},   {5, 5, 0.05f, 1},  {7, 7, 0.05f, 1}, {8, 8, 0.0f, 1},
               {10, 10, 0.0f, 1}, {11, 10, 0.0f, 1}, {99, 10, 0.0f, 1}};
  float spreadBelow = 0;
  for (const Case &c : cases) {
    traceAntialias aa{};
    EXPECT_EQ(traceSetAntialias(c.level, 1, &aa), c.clamped) << c.level;
    EXPECT_EQ(aa.level, c.clamped) << c.level;
    EXPECT_FLOAT_EQ(aa.contrast, c.contrast) << c.level;
    EXPECT_EQ(aa.gridPattern, c.grid) << c.level;
    // More samples spread wider, but a pixel's samples stay nearer to it
    // than to the next pixel's centre; the jitter moves them less than their spacing.
    EXPECT_GE(aa.spread, spreadBelow) << c.level;
    EXPECT_GT(aa.spread, 0.0f) << c.level;
    EXPECT_LT(aa.spread, 1.0f) << c.level;
    spreadBelow = aa.spread;
    EXPECT_EQ(aa.fields, 1);
    EXPECT_GT(aa.jitter, 0.0f);
    EXPECT_LT(aa.jitter, 1.0f);
  }
  traceAntialias aa{};
  EXPECT_EQ(traceSetAntialiasAdaptive(4, 0.5f, 0.3f, 0, 1, &aa), &aa);
  EXPECT_EQ(aa.level, 4);
  EXPECT_FLOAT_EQ(aa.contrast, 0.3f);
  EXPECT_FLOAT_EQ(aa.jitter, 0.9f);
}

TEST(TraceSampleRowsTest, ContrastAndAverage) {
  // Contrast 0.3 gives the thresholds 0.4, 0.3 and 0.6 of (min + max).
  ASSERT_EQ(traceSampleRowsInit(2, 0.3f), 1);
  const float transmission[3] = {1, 0, 0};
  auto fill = [&](const float (&colours)[3][3], const int (&keys)[3]) {
    for (int i = 0; i < 3; ++i) traceSampleRowsStore(i, colours[i], transmission, keys[i]);
  };
  const float flat[3][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  fill(flat, {1, 1, 1});
  traceSampleRowsSwap();
  fill(flat, {1, 1, 1});
  EXPECT_EQ(traceSampleRowsContrast(0, nullptr), 0);
  // Another surface at one corner is refined whatever the colours.
  fill(flat, {1, 1, 2});
  EXPECT_EQ(traceSampleRowsContrast(0, nullptr), 0);
  EXPECT_EQ(traceSampleRowsContrast(1, nullptr), 1);
  // The same step is contrast in green but not in red, by their thresholds.
  const float greener[3][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.95f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  fill(greener, {1, 1, 1});
  EXPECT_EQ(traceSampleRowsContrast(0, nullptr), 1);  // 0.45 >= 0.3 x 1.45
  const float redder[3][3] = {{0.5f, 0.5f, 0.5f}, {0.95f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  fill(redder, {1, 1, 1});
  EXPECT_EQ(traceSampleRowsContrast(0, nullptr), 0);  // 0.45 < 0.4 x 1.45
  float colour[3], trans[3];
  traceSampleRowsAverage(0, colour, trans);
  EXPECT_FLOAT_EQ(colour[0], (0.5f * 3 + 0.95f) / 4);
  EXPECT_FLOAT_EQ(trans[0], 1.0f);
  EXPECT_EQ(traceSampleRowsContrast(2, nullptr), 0);  // outside the image
  traceSampleRowsAverage(-1, colour, trans);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(trans[1], 1.0f);
  traceSampleRowsStore(7, colour, trans, 3);  // outside: ignored
  traceSampleRowsFree();
}

// Collects what the tracer tells.
class Recorder : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &message) override { texts.push_back(message.Text()); }
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
  std::vector<std::string> texts;
};

class TraceImageTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    solSetDisplayAmbient(0.0f, 0);
    fogSetFunction(0);
    shadeSetMode(0);
    addPolygon(square({2, 2, 0}, {0, 0, 1}, 2));      // floor
    addPolygon(square({1, 1, 1}, {0, 0, 1}, 0.25f));  // raised tile
    ASSERT_EQ(build(), 1);
    addBulb({2, 2, 2}, 100.0f);
    ASSERT_EQ(solIterate(), 1);
    viewInit(&view_, VIEW_PERSPECTIVE, 10.0f);
    vec3 eye{2, 2, 8}, target{2, 2, 0};
    viewLookAt(&view_, &eye, &target);
    viewSetClip(&view_, 1.0f, 20.0f);
  }
  void TearDown() override {
    traceSetUseRayFile(0);
    shadeSetMode(0);
    SolutionTest::TearDown();
  }

  view view_{};
};

// Bytes the heap has handed out and not yet been given back.
size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(TraceImageTest, WithoutSolutionTheImageDoesNotBegin) {
  solFree();
  ASSERT_EQ(solInit(1), 1);
  traceAntialias aa{};
  traceSetAntialias(1, 0, &aa);
  EXPECT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(traceImageEnd(), 0);
}

// A begin that fails for want of a solution keeps nothing: the largest
// pattern sets (67 patterns of 10 x 10 and of 8 x 8 offsets, some 88 kB)
// are given back at once, not at the next begin.
TEST_F(TraceImageTest, ABeginWithoutSolutionKeepsNoPatterns) {
  solFree();
  ASSERT_EQ(solInit(1), 1);
  traceAntialias aa{};
  traceSetAntialias(10, 0, &aa);
  const size_t before = heapBytesInUse();
  EXPECT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 0);
  const size_t after = heapBytesInUse();
  EXPECT_LT(after, before + 8 * 1024) << "held " << (after - before) << " bytes";
}

TEST_F(TraceImageTest, LevelOneIsTheEyeRayThroughThePixelCentre) {
  traceAntialias aa{};
  traceSetAntialias(1, 0, &aa);
  ASSERT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 1);
  const int w = 12, h = 8;
  ASSERT_EQ(traceFrameBegin(w, h, &view_), 1);
  for (int row = 0; row < h; ++row) {
    traceImageFullRow(row);
    for (int c = 0; c < w; ++c) {
      float colour[3], transmission[3];
      traceImagePixel(c, colour, transmission);
      color rc, rt;
      int key;
      solRayTracePixel(static_cast<float>(c), static_cast<float>(row), 0.0f, &rc, &rt, &key);
      float mapped[3];
      displayMapColor(mapped, &rc);
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(colour[k], mapped[k]) << c << "," << row;
        EXPECT_FLOAT_EQ(transmission[k], (&rt.r)[k]) << c << "," << row;
      }
    }
  }
  float colour[3], transmission[3];
  traceImagePixel(w, colour, transmission);
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(transmission[2], 1.0f);
  traceFrameEnd();
  EXPECT_EQ(traceImageEnd(), 1);
}

TEST_F(TraceImageTest, AdaptiveLevelsGiveTheFlatColourOfAFlatImage) {
  // Looking away from the floor every sample is the display background.
  vec3 eye{2, 2, 8}, target{2, 2, 20};
  viewLookAt(&view_, &eye, &target);
  solSetDisplayBackground(51, 102, 204);
  for (int level : {2, 3, 5, 9}) {
    traceAntialias aa{};
    traceSetAntialias(level, 0, &aa);
    ASSERT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 1) << level;
    ASSERT_EQ(traceFrameBegin(6, 4, &view_), 1);
    for (int row = 0; row < 4; ++row) {
      traceImageFullRow(row);
      for (int c = 0; c < 6; ++c) {
        float colour[3], transmission[3];
        traceImagePixel(c, colour, transmission);
        EXPECT_NEAR(colour[0], 0.2f, 1e-4f) << level;
        EXPECT_NEAR(colour[2], 0.8f, 1e-4f) << level;
        EXPECT_NEAR(transmission[1], 1.0f, 1e-5f) << level;
      }
    }
    traceFrameEnd();
    EXPECT_EQ(traceImageEnd(), 1);
  }
}

TEST_F(TraceImageTest, RayFileRowsAndBadLines) {
  Recorder recorder;
  QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(recorder);
  // 2 x 3 pixels; the header line is the caller's. Line 4 has five numbers.
  const char text[] =
      "1.5 2.5 5 1.5 2.5 0\n"  // row 0: the floor
      "3 3 5 3 3 9\n"          //        up into nothing
      "1 2 3 4 5\n"            // row 1: bad
      "2.5 2.5 5 2.5 2.5 0\n"  //        the floor
      "3 1 5 3 1 4\n"          // row 2: the floor
      "1 1 5 1 1 4\n";         //        the tile
  FILE *stream = fmemopen(const_cast<char *>(text), sizeof text - 1, "r");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(traceRayFileOpen(2, 3, stream), 0) << "row 1 holds a bad line";
  ASSERT_EQ(recorder.texts.size(), 1u);
  EXPECT_NE(recorder.texts[0].find("Line 4 "), std::string::npos) << recorder.texts[0];
  traceSetUseRayFile(1);
  traceAntialias aa{};
  traceSetAntialias(1, 0, &aa);
  shadeSetMode(1);
  ASSERT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(traceFrameBegin(2, 3, &view_), 1);
  struct Expect {
    int row, column;
    bool hit;
  } expected[] = {{0, 0, true}, {0, 1, false}, {1, 0, false},
                  {1, 1, true}, {2, 0, true},  {2, 1, true}};
  float colours[3][2][3];
  for (int row = 0; row < 3; ++row) {
    traceImageFullRow(row);
    for (int c = 0; c < 2; ++c) {
      float transmission[3];
      traceImagePixel(c, colours[row][c], transmission);
      const Expect &e = expected[row * 2 + c];
      EXPECT_EQ(transmission[0], e.hit ? 0.0f : 1.0f) << row << "," << c;
    }
  }
  EXPECT_GT(colours[0][0][1], 0.0f);
  EXPECT_NE(colours[2][0][1], colours[2][1][1]) << "floor and tile";
  // Rows never go back: each sample of row 0 again is reported, and the
  // file moves on.
  traceImageFullRow(0);
  ASSERT_EQ(recorder.texts.size(), 3u);
  EXPECT_NE(recorder.texts[1].find("row 0 "), std::string::npos) << recorder.texts[1];
  traceFrameEnd();
  EXPECT_EQ(traceImageEnd(), 1);
  traceRayFileClose();
  QvFeedbackHandler::SetDefault(previous);
}

// A NaN, an infinity or a second point on the origin once traced a pixel of
// value 0 without a word: such a line holds no ray, and is told as one.
TEST_F(TraceImageTest, RaysWithoutADirectionAreBadLines) {
  Recorder recorder;
  QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(recorder);
  const char text[] =
      "1 1 5 1 1 0\n"        // line 2: good
      "nan 1 5 1 1 0\n"      // 3
      "1 1 5 1 1 -inf\n"     // 4
      "1 1 5 1 1 5\n"        // 5: no direction
      "1 1 5 2 2 5\n"        // 6: good
      "3e38 0 0 -3e38 0 0\n" // 7: a direction beyond a float
      "1 1 5 1 1 4\n";       // 8: good
  FILE *stream = fmemopen(const_cast<char *>(text), sizeof text - 1, "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(traceRayFileOpen(7, 1, stream), 0);
  std::vector<std::string> lines;
  for (const std::string &told : recorder.texts) lines.push_back(told.substr(0, told.find(" of")));
  EXPECT_EQ(lines, (std::vector<std::string>{"Line 3", "Line 4", "Line 5", "Line 7"}));
  traceSetUseRayFile(1);
  traceRayFileClose();
  QvFeedbackHandler::SetDefault(previous);
}

// A line is read to its end however long it is, and holds six "C" decimal
// numbers and nothing more: a ray printed with 17 digits was once cut at 99
// characters and read as another ray, the rest of it becoming the next line.
TEST_F(TraceImageTest, RayLinesOfAnyLengthAndDecimalNumbersOnly) {
  const std::string longDown =
      "2.5000000000000000 2.5000000000000000 5.0000000000000000 "
      "2.5000000000000000 2.5000000000000000 0.0000000000000000\n";
  ASSERT_GT(longDown.size(), 100u);
  const std::string up = "2 2 5 2 2 9\n";
  struct Case {
    const char *name;
    std::string line;      // the first pixel's; the second points up
    bool good;
    float transmission;    // of the first pixel: 0 on the floor
  };
  const Case cases[] = {
      {"long", longDown, true, 0.0f},
      {"blanks without end", "2.5 2.5 5 2.5 2.5 0" + std::string(100000, ' ') + "\n", true, 0.0f},
      {"seventh number", "2.5 2.5 5 2.5 2.5 0 7\n", false, 1.0f},
      {"trailing letters", "2.5 2.5 5 2.5 2.5 0.0abc\n", false, 1.0f},
      {"hexadecimal", "0x2 2.5 5 2.5 2.5 0\n", false, 1.0f},
      {"a word beyond any number", "2.5 2.5 5 2.5 2.5 " + std::string(600, '0') + "\n", false, 1.0f},
      // A NUL byte once ended the number, the rest of the word unread.
      {"a NUL byte in a number", std::string("2.5 2.5 5 2.5 2.5 0") + '\0' + "junk\n", false, 1.0f},
  };
  for (const Case &c : cases) {
    Recorder recorder;
    QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(recorder);
    std::string text = c.line + up;
    FILE *stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(traceRayFileOpen(2, 1, stream), c.good ? 1 : 0) << c.name;
    EXPECT_EQ(recorder.texts.size(), c.good ? 0u : 1u) << c.name;
    if (!c.good && !recorder.texts.empty()) {
      EXPECT_EQ(recorder.texts[0].rfind("Line 2 ", 0), 0u) << c.name << ": " << recorder.texts[0];
    }
    traceSetUseRayFile(1);
    traceAntialias aa{};
    traceSetAntialias(1, 0, &aa);
    ASSERT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(traceFrameBegin(2, 1, &view_), 1);
    traceImageFullRow(0);
    float colour[3], transmission[3];
    traceImagePixel(0, colour, transmission);
    EXPECT_EQ(transmission[0], c.transmission) << c.name;
    traceImagePixel(1, colour, transmission);
    EXPECT_EQ(transmission[0], 1.0f) << c.name << ": the second line is read as itself";
    traceFrameEnd();
    EXPECT_EQ(traceImageEnd(), 1);
    traceRayFileClose();
    QvFeedbackHandler::SetDefault(previous);
  }
}

// The first line: two whole numbers, however long the line, and nothing more.
TEST(RayFileSize, TwoWholeNumbersOnly) {
  struct Case {
    std::string line;
    int ok, width, height;
  } cases[] = {
      {"2 1\n", 1, 2, 1},
      {"  640\t480  \r\n", 1, 640, 480},
      {"2" + std::string(200, ' ') + "1\n", 1, 2, 1},
      {"2 1 junk\n", 0, 0, 0},
      {"2 1 3\n", 0, 0, 0},
      {"2\n", 0, 0, 0},
      {"0x2 1\n", 0, 0, 0},
      {"2.0 1\n", 0, 0, 0},
      {"+2 1\n", 0, 0, 0},
      {"99999999999 1\n", 0, 0, 0},
      {std::string("2 1") + '\0' + "9\n", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (Case &c : cases) {
    std::string text = c.line + "1 1 1 1 1 0\n";
    FILE *stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    int width = 0, height = 0;
    EXPECT_EQ(traceRayFileReadSize(stream, &width, &height), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(width, c.width) << c.line;
      EXPECT_EQ(height, c.height) << c.line;
    }
    std::fclose(stream);
  }
}

TEST_F(TraceImageTest, ColourMapping) {
  const color bright{1000.0f, -5.0f, 0.0f};
  float out[3];
  displayMapColor(out, &bright);  // outside a bracket: black
  EXPECT_EQ(out[0], 0.0f);
  displayColorMappingBegin();
  displayMapColor(out, &bright);
  EXPECT_EQ(out[0], 1.0f);   // clamped
  EXPECT_LT(out[1], 0.0f);   // let through
  traceSetColorMapping(0);
  displayMapColor(out, &bright);
  EXPECT_EQ(out[0], 1000.0f);
  traceSetColorMapping(1);
  shadeSetMode(1);  // display values already
  displayMapColor(out, &bright);
  EXPECT_EQ(out[0], 1000.0f);
  displayColorMappingEnd();
}

// Rays beyond the width x height of the first line were once passed over
// without a word: the first line after the image's rays that is not blank
// is told, once.
TEST_F(TraceImageTest, RaysBeyondTheImageAreTold) {
  const std::string down = "2.5 2.5 5 2.5 2.5 0\n", up = "2 2 5 2 2 9\n";
  struct Case {
    const char *name;
    int width, height;
    std::string text;  // after the first line
    int toldLine;      // 0: nothing told
  };
  const Case cases[] = {
      {"exactly the rays", 2, 1, down + up, 0},
      {"blank lines after them", 2, 1, down + up + "\n  \t\n\n", 0},
      {"a ray more", 1, 1, down + up, 3},
      {"a row more after blank lines", 2, 1, down + up + "\n\n" + down + up, 6},
      {"two rows and a word", 1, 2, down + up + "junk\n", 4},
  };
  for (const Case &c : cases) {
    Recorder recorder;
    QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(recorder);
    std::string text = c.text;
    FILE *stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(traceRayFileOpen(c.width, c.height, stream), 1) << c.name;
    std::vector<std::string> expected;
    if (c.toldLine) expected.push_back(messageFormat("qvmsg", 28606, c.toldLine, c.width, c.height));
    EXPECT_EQ(recorder.texts, expected) << c.name;
    traceSetUseRayFile(1);
    traceRayFileClose();
    QvFeedbackHandler::SetDefault(previous);
  }
}

// Rows are read forward: the next row, jumps of two, three and more, and
// the last row; a file of one row is its own neighbour above and below.
// Rays toward the floor hit it, rays up hit nothing.
TEST_F(TraceImageTest, RayFilesAreReadForward) {
  const std::string down = "2.5 2.5 5 2.5 2.5 0\n", up = "2 2 5 2 2 9\n";
  struct Case {
    const char *name;
    int width, height;
    std::string text;
    std::vector<int> rows;
    std::vector<float> transmissions;  // per visited row, per column
  };
  std::string alternating;
  for (int row = 0; row < 8; ++row) alternating += row % 2 ? up : down;
  const Case cases[] = {
      {"eight rows", 1, 8, alternating, {0, 1, 3, 6, 7}, {0, 1, 1, 0, 1}},
      {"one row", 2, 1, down + up, {0}, {0, 1}},
  };
  for (const Case &c : cases) {
    Recorder recorder;
    QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(recorder);
    std::string text = c.text;
    FILE *stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(traceRayFileOpen(c.width, c.height, stream), 1) << c.name;
    traceSetUseRayFile(1);
    traceAntialias aa{};
    traceSetAntialias(1, 0, &aa);
    ASSERT_EQ(traceImageBegin(0, &aa, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(traceFrameBegin(c.width, c.height, &view_), 1);
    size_t k = 0;
    for (int row : c.rows) {
      traceImageFullRow(row);
      for (int column = 0; column < c.width; ++column, ++k) {
        float colour[3], transmission[3];
        traceImagePixel(column, colour, transmission);
        EXPECT_EQ(transmission[0], c.transmissions[k]) << c.name << ": row " << row << ", column " << column;
      }
    }
    EXPECT_TRUE(recorder.texts.empty()) << c.name;
    traceFrameEnd();
    EXPECT_EQ(traceImageEnd(), 1);
    traceRayFileClose();
    QvFeedbackHandler::SetDefault(previous);
  }
}

}  // namespace
