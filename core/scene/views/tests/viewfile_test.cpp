// The stored forms of a view: text, print and the 192-byte record, and the
// files by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "byteorder.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "qvtestmessages.h"
#include "viewfile.h"

namespace {

// The writer leaves the stream at its end, so ftell gives the length to read back after the
// rewind; the text is cut to the bytes really read.
std::string textOf(const view &v, void (*write)(FILE *, const view *)) {
  FILE *f = std::tmpfile();
  write(f, &v);
  std::string text(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  size_t got = std::fread(text.data(), 1, text.size(), f);
  text.resize(got);
  std::fclose(f);
  return text;
}

// Drops the result of viewWriteAscii, because textOf takes a function that returns nothing.
void writeAscii(FILE *f, const view *v) { viewWriteAscii(f, v); }

// The caller closes the stream. fputs stops at the first zero byte, so binary records go through
// readRecord instead.
FILE *streamOf(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

// Reads the text into a freshly initialised perspective view.
int readText(const std::string &text, view *v) {
  viewInit(v, VIEW_PERSPECTIVE, 1);
  FILE *f = streamOf(text);
  // Without the reset a test could find the error of an earlier read.
  parseErrorReset();
  int result = viewReadAscii(f, v);
  std::fclose(f);
  return result;
}

// Values such as 7.3, 33.3 and 4/3 have no exact binary form, so a writer that dropped digits
// would show in the round trips.
view oddPerspective() {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 7.3f);
  viewSetAzimuth(&v, 33.3f, 0);
  viewSetInclination(&v, 71.7f, 0);
  viewSetTwist(&v, 2.1f, 0);
  viewSetCenter(&v, 1.1f, -2.2f, 0.3f, 0);
  viewSetDistance(&v, 13.7f, 0);
  viewSetAspect(&v, 4.0f / 3.0f, 0);
  return v;
}

// A parallel view with a ratio and an angle other than 0, so the fields that a perspective view
// lacks are tested with real values.
view obliqueParallel() {
  view v;
  viewInit(&v, VIEW_BOTTOM, 3.3f);
  viewSetForeshortening(&v, 0.7f, 0);
  viewSetIntersectionAngle(&v, 47.1f, 0);
  viewSetCenter(&v, 0.1f, 0.2f, 0.3f, 1);
  return v;
}

// For size 10 the expected half side of the window is 5 x tan 30 degrees = 2.886751, and the zoom
// is 1 / tan 30 degrees = 1.732051. The long digits are floats printed as doubles, enough to read
// back the same float.
TEST(ViewText, WritesTheLinesInOrder) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  EXPECT_EQ(textOf(v, writeAscii),
            "\nHelvantrix View (V1)\n"
            "projection: perspective\n"
            "distance: 20\n"
            "pan offset: 0, 0, 0\n"
            "aspect zoom size: 1 1.732050776481628 10\n"
            "center: 0, 0, 0\n"
            "a i t: 0, 90, 0\n"
            "window: -2.886751174926758 2.886751174926758 -2.886751174926758 2.886751174926758\n"
            "clip: 4 40\n");
  viewInit(&v, VIEW_LEFT, 2);
  std::string text = textOf(v, writeAscii);
  EXPECT_NE(text.find("projection: left\nforeshortening ratio: 0\nintersection angle: 0\n"),
            std::string::npos)
      << text;
  v.projection = 1;  // no word: no projection line
  EXPECT_EQ(textOf(v, writeAscii).find("projection:"), std::string::npos);
  EXPECT_EQ(viewWriteAscii(stdout, nullptr), 0);
}

// Exact equality is meant here, not closeness: writing, reading and writing again must give the
// same bytes, which also covers the lines whose fields are not compared one by one.
TEST(ViewText, RoundTripIsByteIdentical) {
  const view views[] = {oddPerspective(), obliqueParallel()};
  for (const view &v : views) {
    std::string first = textOf(v, writeAscii);
    view back;
    ASSERT_EQ(readText(first, &back), 1) << first;
    EXPECT_EQ(textOf(back, writeAscii), first);
    EXPECT_EQ(back.projection, v.projection);
    EXPECT_EQ(back.kind, v.kind);
    EXPECT_EQ(back.azimuth, v.azimuth);
    EXPECT_EQ(back.window[VIEW_YMIN], v.window[VIEW_YMIN]);
  }
}

TEST(ViewText, PrintFormReadsBackAsOldFormWithZoomFromWindow) {
  view v = oddPerspective();
  std::string printed = textOf(v, viewPrint);
  // rfind with start 0 tests a prefix: the printed form begins with the old header word, which is
  // what makes the reader treat the text as the old form.
  ASSERT_EQ(printed.rfind("VIEW\nprojection: perspective\n", 0), 0u) << printed;
  // A zoom that disagrees with the window is replaced on reading.
  std::string wrongZoom = printed;
  size_t at = wrongZoom.find("aspect zoom size: ");
  // The label is 18 characters long, so the search starts at the aspect number; the character
  // after the blank that ends it is the zoom's first digit. A zoom of 1.73 would become 9.73.
  wrongZoom.replace(wrongZoom.find(' ', at + 18) + 1, 1, "9");
  view back;
  ASSERT_EQ(readText(wrongZoom, &back), 1);
  // Near clip over half the window width. With the defaults written for size 10 this would be 4 /
  // 2.886751 = 1.3856, not the 1.732051 in the text.
  float expected = v.nearClip / ((v.window[VIEW_XMAX] - v.window[VIEW_XMIN]) / 2);
  EXPECT_FLOAT_EQ(back.zoom, expected);
  // The new form keeps the zoom it reads.
  std::string written = textOf(v, writeAscii);
  ASSERT_EQ(readText(written, &back), 1);
  EXPECT_EQ(back.zoom, v.zoom);
}

// Nine lines that read without error when the window is square: header 1, projection 2, ratio 3,
// angle 4, aspect 5, centre 6, angles 7, window 8, clip 9. The refusal tests count on these line
// numbers.
std::string withWindow(const char *window, const char *aspect = "1") {
  std::string text =
      "Helvantrix View (V1)\nprojection: top\nforeshortening ratio: 0\n"
      "intersection angle: 0\naspect zoom size: ";
  text.append(aspect).append(" 1 4\ncenter: 0, 0, 0\na i t: 0, 90, 0\nwindow: ").append(window);
  text.append("\nclip: -2 2\n");
  return text;
}

// The x limits set the height: at aspect 1 a window from -1.02 to 1.02 is 2.04 wide, 2 percent
// more than its height of 2, so y grows to the same 2.04 about its middle.
TEST(ViewText, WindowIsStretchedToTheAspectBeyondOnePercent) {
  struct Case {
    const char *window;
    float ymin, ymax;
  } cases[] = {
      {"-2 2 -2 2", -2, 2},
      {"-2 2 0 2", -1, 3},            // twice as wide as high: stretched about y = 1
      {"-1.01 1.01 -1 1", -1, 1},     // 1 percent: left alone
      {"-1.02 1.02 -1 1", -1.02f, 1.02f},
  };
  for (const Case &c : cases) {
    view v;
    ASSERT_EQ(readText(withWindow(c.window), &v), 1) << c.window;
    EXPECT_FLOAT_EQ(v.window[VIEW_YMIN], c.ymin) << c.window;
    EXPECT_FLOAT_EQ(v.window[VIEW_YMAX], c.ymax) << c.window;
  }
}

// The text to replace must occur, as replace throws on the position find returns otherwise. The
// first match alone changes, so a case adds a neighbouring word where a value stands on several
// lines: "0, 0, 0\naspect" picks the pan line, not the centre.
std::string replaced(std::string text, const char *from, const char *to) {
  text.replace(text.find(from), std::strlen(from), to);
  return text;
}

const char kPerspective[] =
    "Helvantrix View (V1)\nprojection: perspective\ndistance: 3\npan offset: 0, 0, 0\n"
    "aspect zoom size: 1 1 4\ncenter: 0, 0, 0\na i t: 0, 90, 0\nwindow: -1 1 -1 1\n"
    "clip: 1 9\n";

// Why a line is refused, as the reader words it.
std::string missing() { return messageFormat("qvmsg", 27404); }
std::string noValues() { return messageFormat("qvmsg", 27405); }
std::string unreadable(const char *shown) { return messageFormat("qvmsg", 27406, shown); }
// Reasons nest: the fault's own message is put into 27407, and that text then goes into the
// message of the line.
std::string unusable(const std::string &fault) {
  return messageFormat("qvmsg", 27407, fault.c_str());
}
std::string notFinite() { return unusable(messageFormat("qvmsg", 27408)); }

// Every line has its own message, whether it is missing or present but bad,
// and the message says why; the parse error adds the line.
TEST(ViewText, EachLineIsToldWithItsOwnNumberAndWhy) {
  const std::string good = withWindow("-2 2 -2 2");
  const std::string perspective = kPerspective;
  auto without = [](std::string text, const char *line) {
    size_t at = text.find(line);
    text.erase(at, text.find('\n', at) + 1 - at);
    return text;
  };
  const std::string aspectZero = unusable(messageFormat("qvmsg", 27412, 0.0));
  const std::string noWindow = unusable(messageFormat("qvmsg", 27413));
  // The centre's distance from the eye along the line of sight is the distance minus pan z:
  // distance 3 with pan z -7 gives 10, beyond the far clip 9, and the message names that pair.
  struct Case {
    const char *name;
    std::string text;
    int number;
    std::string why;  // empty: the message has no reason
    int line;         // 0: not checked
  } cases[] = {
      {"empty input", "", 19489, "", 0},
      {"other case", replaced(good, "Helvantrix View (V1)", "View"), 19489, "", 1},
      {"text after the header", replaced(good, "(V1)", "(V1) x"), 19489, "", 1},
      {"no projection", without(good, "projection:"), 19490, missing(), 0},
      {"no distance", without(perspective, "distance:"), 19492, missing(), 0},
      {"no ratio", without(good, "foreshortening"), 19494, missing(), 0},
      {"no angle", without(good, "intersection"), 19495, missing(), 0},
      {"no aspect line", without(good, "aspect"), 19496, missing(), 0},
      {"zero aspect", replaced(good, "size: 1 1", "size: 0 1"), 19496, aspectZero, 5},
      {"negative aspect", replaced(good, "size: 1 1", "size: -1 1"), 19496,
       unusable(messageFormat("qvmsg", 27412, -1.0)), 5},
      {"no center", without(good, "center:"), 19497, missing(), 0},
      {"no angles", without(good, "a i t:"), 19498, missing(), 0},
      {"zero-height window", replaced(good, "-2 2 -2 2", "-2 2 1 1"), 19499, noWindow, 8},
      {"zero-width window", replaced(good, "-2 2 -2 2", "3 3 -2 2"), 19499, noWindow, 8},
      {"no clip", without(good, "clip:"), 19500, missing(), 0},
      {"words for the clip", replaced(good, "clip: -2 2", "clip: abc"), 19500, unreadable("abc"), 9},
      {"short pan", replaced(perspective, "0, 0, 0\naspect", "0, 0\naspect"), 19493,
       unreadable("0, 0"), 4},
      {"short window", replaced(good, "2 -2 2\n", "2 -2\n"), 19499, unreadable("-2 2 -2"), 8},
      {"an empty distance", replaced(perspective, "distance: 3", "distance:"), 19492, noValues(), 3},
      {"an empty projection", replaced(good, "projection: top", "projection:"), 19490, noValues(), 2},
      // The decimal "C" form only, and nothing after the values.
      {"hexadecimal distance", replaced(perspective, "distance: 3", "distance: 0x4"), 19492,
       unreadable("0x4"), 3},
      {"a fourth centre number", replaced(perspective, "center: 0, 0, 0", "center: 0, 0, 0, 1"),
       19497, unreadable("0, 0, 0, 1"), 6},
      {"letters after a number", replaced(perspective, "clip: 1 9", "clip: 1 9.0abc"), 19500,
       unreadable("1 9.0abc"), 9},
      // A camera that shows nothing, as the pictures once did without a word.
      {"distance 0", replaced(perspective, "distance: 3", "distance: 0"), 19492,
       unusable(messageFormat("qvmsg", 27409, 0.0)), 3},
      {"negative distance", replaced(perspective, "distance: 3", "distance: -2"), 19492,
       unusable(messageFormat("qvmsg", 27409, -2.0)), 3},
      {"reversed clip", replaced(perspective, "clip: 1 9", "clip: 7.8 0.05"), 19500,
       unusable(messageFormat("qvmsg", 27410, 7.8, 0.05)), 9},
      {"negative near clip", replaced(perspective, "clip: 1 9", "clip: -1 5"), 19500,
       unusable(messageFormat("qvmsg", 27411, -1.0)), 9},
      {"zero clip", replaced(perspective, "clip: 1 9", "clip: 0 0"), 19500,
       unusable(messageFormat("qvmsg", 27411, 0.0)), 9},
      {"parallel clip equal", replaced(good, "clip: -2 2", "clip: 2 2"), 19500,
       unusable(messageFormat("qvmsg", 27410, 2.0, 2.0)), 9},
      // The room lies about its centre: looked at from beyond the far
      // clip, it was drawn black; a backward window drew it mirrored.
      {"centre beyond the far clip", replaced(perspective, "distance: 3", "distance: 20"), 19500,
       unusable(messageFormat("qvmsg", 28601, 20.0, 9.0)), 9},
      {"pan pushing the centre beyond the far clip",
       replaced(perspective, "pan offset: 0, 0, 0", "pan offset: 0, 0, -7"), 19500,
       unusable(messageFormat("qvmsg", 28601, 10.0, 9.0)), 9},
      {"window backward in x", replaced(perspective, "window: -1 1 -1 1", "window: 1 -1 -1 1"),
       19499, unusable(messageFormat("qvmsg", 28602, "x", 1.0, -1.0)), 8},
      {"window backward in y", replaced(perspective, "window: -1 1 -1 1", "window: -1 1 1 -1"),
       19499, unusable(messageFormat("qvmsg", 28602, "y", 1.0, -1.0)), 8},
      {"window stretched beyond a float",
       replaced(perspective, "window: -1 1 -1 1", "window: -1e38 1e38 -1e-38 1e-38"), 19499,
       notFinite(), 8},
  };
  for (const Case &c : cases) {
    view v;
    ASSERT_EQ(readText(c.text, &v), 0) << c.name;
    EXPECT_EQ(parseErrorReported(), 1) << c.name;
    // The header's message takes no reason, so those cases leave why empty and are formatted
    // without an argument.
    const std::string expected = c.why.empty() ? messageFormat("qvmsg", c.number)
                                               : messageFormat("qvmsg", c.number, c.why.c_str());
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(parseErrorText(), expected) << c.name;
    if (c.line) {
      EXPECT_EQ(parseErrorLine(), c.line) << c.name;
    }
    // Even a refused text must not leave infinity or NaN in these fields, for instance from the
    // zero aspect, the zero-height window or the limits of 1e38.
    EXPECT_TRUE(std::isfinite(v.aspect) && std::isfinite(v.window[VIEW_YMAX])) << c.name;
  }
  view v;
  ASSERT_EQ(readText(replaced(good, "top", "up"), &v), 0);
  EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 19491, "up"));
  // readText hands the null view to viewInit as well, so both calls have to take it; the reader
  // answers with a message of its own.
  ASSERT_EQ(readText(perspective, nullptr), 0);
  EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 19488));
  // A newer version is told as one; blanks after the header do not count.
  ASSERT_EQ(readText(replaced(good, "(V1)", "(V2)"), &v), 0);
  EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 29922, "Helvantrix View (V2)", 2, 1));
  EXPECT_EQ(parseErrorLine(), 1);
  EXPECT_EQ(readText(replaced(good, "(V1)", "(V1) \t"), &v), 1) << parseErrorText();
}

// Views the system itself makes keep reading: a parallel view's near plane lies
// behind the eye, a perspective one's close to it, and blanks may stand
// anywhere between the values.
TEST(ViewText, ViewsThatMakePicturesStillRead) {
  const std::string perspective = kPerspective;
  // In the last text the distance 20 lies beyond the far clip 9, but pan z 15 leaves the centre 20
  // - 15 = 5 away, so it reads. The text before it puts the centre exactly on the far clip, which
  // is still allowed.
  const std::string texts[] = {
      withWindow("-2 2 -2 2"),
      replaced(perspective, "clip: 1 9", "clip: 0.001 1e6"),
      replaced(perspective, "center: 0, 0, 0", "center:\t0 ,0,  -5.5e-3  "),
      replaced(perspective, "distance: 3", "distance: +.5"),
      // The centre on the far plane, or brought nearer by the pan along the line of sight.
      replaced(perspective, "distance: 3", "distance: 9"),
      replaced(replaced(perspective, "distance: 3", "distance: 20"), "0, 0, 0\naspect",
               "0, 0, 15\naspect"),
  };
  for (const std::string &text : texts) {
    view v;
    EXPECT_EQ(readText(text, &v), 1) << text;
    EXPECT_EQ(viewFault(&v), "") << text;
  }
}

// "a i t: nan, 79, 0" once drew an all-black picture: a view file's numbers
// must be finite, and the refusal names the line. A view inside a larger
// file keeps what the writer wrote for such a number, and says so only when
// a picture is asked of it (viewFault).
TEST(ViewText, NumbersThatAreNotFiniteAreRefusedWithTheirLine) {
  const std::string perspective = kPerspective;
  const std::string parallel = withWindow("-2 2 -2 2");
  struct Case {
    std::string text;
    int number;
    int line;
    bool written;  // as "%.16g" writes a number that is not finite, one a picture needs
  } cases[] = {
      {replaced(perspective, "a i t: 0,", "a i t: nan,"), 19498, 7, true},
      {replaced(perspective, "90, 0\n", "90, -inf\n"), 19498, 7, true},
      {replaced(perspective, "distance: 3", "distance: inf"), 19492, 3, true},
      {replaced(perspective, "offset: 0,", "offset: -nan,"), 19493, 4, true},
      {replaced(perspective, "size: 1 1 4", "size: 1 nan 4"), 19496, 5, true},
      {replaced(perspective, "size: 1 1 4", "size: 1 1 inf"), 19496, 5, false},  // no picture needs it
      {replaced(perspective, "center: 0, 0, 0", "center: 0, 0, -nan"), 19497, 6, true},
      {replaced(perspective, "clip: 1 9", "clip: 1 inf"), 19500, 9, true},
      {replaced(perspective, "clip: 1 9", "clip: 1 1e39"), 19500, 9, false},
      {replaced(parallel, "ratio: 0", "ratio: nan"), 19494, 3, true},
      {replaced(parallel, "angle: 0", "angle: inf"), 19495, 4, true},
  };
  for (const Case &c : cases) {
    view v;
    EXPECT_EQ(readText(c.text, &v), 0) << c.text;
    EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", c.number, notFinite().c_str()))
        << c.text;
    EXPECT_EQ(parseErrorLine(), c.line) << c.text;
    // The repairing reader is tried on what the writer can produce and viewFault reports. 1e39 is
    // an ordinary number, but too large for a float, which ends near 3.4e38.
    if (!c.written) continue;

    viewInit(&v, VIEW_PERSPECTIVE, 1);
    FILE *f = streamOf(c.text);
    parseErrorReset();
    int repairedLine = -1;
    EXPECT_EQ(viewReadAsciiRepairing(f, &v, "room.zm", &repairedLine), 1) << c.text;
    std::fclose(f);
    // The repairing reader accepts the number, so the view must still be faulted when a picture is
    // asked of it.
    EXPECT_EQ(viewFault(&v), messageFormat("qvmsg", 27408)) << c.text;
  }
  // Spellings the writer never writes are no numbers in either reader.
  for (const char *word : {"infinity", "NAN", "0x4"}) {
    // The C library's own number scan accepts these three words, yet a plain decimal is required:
    // here even the repairing reader returns 0.
    const std::string text = replaced(perspective, "distance: 3", (std::string("distance: ") + word).c_str());
    view v;
    viewInit(&v, VIEW_PERSPECTIVE, 1);
    FILE *f = streamOf(text);
    parseErrorReset();
    EXPECT_EQ(viewReadAsciiRepairing(f, &v, "room.zm", nullptr), 0) << word;
    std::fclose(f);
    EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 19492, unreadable(word).c_str()))
        << word;
    // The pending error names the file the view stands in, and its line.
    EXPECT_EQ(std::string(messageGetLastError()).rfind("room.zm, line 3: ", 0), 0u)
        << messageGetLastError();
  }
}

// A stored view is checked when a picture is asked of it: what a view
// file would be refused for.
TEST(ViewFault, NamesWhatKeepsAViewFromMakingAPicture) {
  // The expected messages use the defaults for size 10: distance 20 and clips 4 and 40 in
  // perspective, far clip 5 in parallel.
  view good;
  viewInit(&good, VIEW_PERSPECTIVE, 10);
  view parallel;
  viewInit(&parallel, VIEW_TOP, 10);
  struct Case {
    const char *name;
    view v;
    std::string fault;
  };
  auto with = [](view v, auto change) {
    change(v);
    return v;
  };
  // The last view needs a near clip below -1: then the clips are still in order, and what is wrong
  // is the centre, at 0 beyond a far clip of -1.
  const Case cases[] = {
      {"perspective", good, ""},
      {"parallel, near plane behind the eye", parallel, ""},
      {"NaN azimuth", with(good, [](view &v) { v.azimuth = std::nanf(""); }),
       messageFormat("qvmsg", 27408)},
      {"distance 0", with(good, [](view &v) { v.distance = 0; }), messageFormat("qvmsg", 27409, 0.0)},
      {"reversed clip", with(good, [](view &v) { v.nearClip = 50; }),
       messageFormat("qvmsg", 27410, 50.0, 40.0)},
      {"perspective near 0", with(good, [](view &v) { v.nearClip = 0; }),
       messageFormat("qvmsg", 27411, 0.0)},
      {"parallel clip reversed", with(parallel, [](view &v) { v.nearClip = 6; }),
       messageFormat("qvmsg", 27410, 6.0, 5.0)},
      {"no aspect", with(good, [](view &v) { v.aspect = 0; }), messageFormat("qvmsg", 27412, 0.0)},
      {"window turned half round", with(good, [](view &v) {
         // Both axes are turned, but the one expected message names x, so the x limits have to be
         // checked before y.
         std::swap(v.window[VIEW_XMIN], v.window[VIEW_XMAX]);
         std::swap(v.window[VIEW_YMIN], v.window[VIEW_YMAX]);
       }),
       messageFormat("qvmsg", 28602, "x", double(good.window[VIEW_XMAX]), double(good.window[VIEW_XMIN]))},
      {"centre beyond the far clip", with(good, [](view &v) { v.distance = 50; }),
       messageFormat("qvmsg", 28601, 50.0, 40.0)},
      {"parallel centre beyond the far clip", with(parallel, [](view &v) { v.farClip = -1; }),
       messageFormat("qvmsg", 28601, 0.0, -1.0)},
  };
  for (const Case &c : cases) EXPECT_EQ(viewFault(&c.v), c.fault) << c.name;
}

TEST(ViewText, OldHeaderAfterBlankLinesAndFieldsNotCarriedStay) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  // The text carries neither the speed nor the button mode, so these two values must come through
  // the read unchanged.
  v.moveSpeed = 7;
  v.button1Mode = 9;
  // The old header may follow blank lines and be indented. The file's zoom 5 gives way to near
  // clip over half width, -2 / 2 = -1.
  FILE *f = streamOf("\n\n  VIEW\nprojection:   front\nforeshortening ratio: 0.5\n"
                     "intersection angle: 30\naspect zoom size: 1 5 4\ncenter: 1, 2, 3\n"
                     "a i t: 10, 20, 30\nwindow: -2 2 -2 2\nclip: -2 2\n");
  ASSERT_EQ(viewReadAscii(f, &v), 1);
  std::fclose(f);
  EXPECT_EQ(v.projection, VIEW_FRONT);
  EXPECT_EQ(v.kind, VIEW_KIND_PARALLEL);
  EXPECT_FLOAT_EQ(v.foreshortening, 0.5f);
  EXPECT_FLOAT_EQ(v.intersectionAngle, 30);
  EXPECT_FLOAT_EQ(v.zoom, -1);  // old form: near / half width
  EXPECT_FLOAT_EQ(v.center.z, 3);
  EXPECT_FLOAT_EQ(v.twist, 30);
  EXPECT_FLOAT_EQ(v.moveSpeed, 7);
  EXPECT_EQ(v.button1Mode, 9);
}

std::string recordOf(const view &v) {
  FILE *f = std::tmpfile();
  // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns a
  // string.
  EXPECT_EQ(viewWrite(f, &v), 1);
  std::string bytes(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

int readRecord(const std::string &bytes, view *v) {
  // An empty temporary file, filled by fwrite because records contain zero bytes; the rewind is
  // also what the C library needs between writing and reading one stream.
  FILE *f = streamOf("");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  int result = viewRead(f, v);
  std::fclose(f);
  return result;
}

const unsigned char *at(const std::string &bytes, int offset) {
  return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
}

TEST(ViewRecord, WritesBigEndianFieldsAtTheirOffsets) {
  view v = oddPerspective();
  v.windowLocked = 1;
  v.navAxes = 2;
  std::string bytes = recordOf(v);
  ASSERT_EQ(bytes.size(), 192u);
  EXPECT_EQ(be::getU16(at(bytes, 0)), 1);
  EXPECT_EQ(be::getU16(at(bytes, 2)), 1);
  EXPECT_EQ(be::getU16(at(bytes, 4)), 1);
  EXPECT_EQ(be::getU16(at(bytes, 6)), 5);
  EXPECT_EQ(be::getU16(at(bytes, 8)), 2);
  // Floats are stored as 8-byte doubles. Widening a float is exact, so the comparisons need no
  // tolerance.
  EXPECT_EQ(be::getF64(at(bytes, 16)), double(v.aspect));
  EXPECT_EQ(be::getF64(at(bytes, 40)), 1.5);
  EXPECT_EQ(be::getU16(at(bytes, 56)), VIEW_PERSPECTIVE);
  EXPECT_EQ(be::getF64(at(bytes, 64)), double(v.distance));
  EXPECT_EQ(be::getF64(at(bytes, 80)), double(v.pan.y));
  EXPECT_EQ(be::getF64(at(bytes, 104)), double(v.window[VIEW_XMAX]));
  EXPECT_EQ(be::getF64(at(bytes, 160)), double(v.center.z));
  EXPECT_EQ(be::getF64(at(bytes, 184)), double(v.twist));
  // Filler bytes before the 8-byte fields at 16 and 64; they must be 0, not leftovers from memory.
  for (int reserved : {10, 11, 12, 13, 14, 15, 60, 61, 62, 63})
    EXPECT_EQ(bytes[reserved], 0) << reserved;

  view back;
  viewInit(&back, VIEW_TOP, 1);
  ASSERT_EQ(readRecord(bytes, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
  EXPECT_EQ(recordOf(back), bytes);
}

TEST(ViewRecord, ParallelRecordsCarryNoPanYZ) {
  view p = obliqueParallel();
  p.pan.y = 5;  // words a parallel view does not use
  p.pan.z = 6;
  std::string bytes = recordOf(p);
  EXPECT_EQ(be::getF64(at(bytes, 72)), double(p.intersectionAngle));
  EXPECT_EQ(be::getF64(at(bytes, 80)), 0.0);
  EXPECT_EQ(be::getF64(at(bytes, 88)), 0.0);
  view back;
  viewInit(&back, VIEW_PERSPECTIVE, 1);
  // 8 and 9 differ from the record's zeros and from the 5 and 6 of p, so the checks below tell
  // that the reader left the destination's own values alone.
  back.pan.y = 8;
  back.pan.z = 9;
  ASSERT_EQ(readRecord(bytes, &back), 1);
  EXPECT_FLOAT_EQ(back.pan.y, 8);
  EXPECT_FLOAT_EQ(back.pan.z, 9);
  EXPECT_FLOAT_EQ(back.intersectionAngle, p.intersectionAngle);
  EXPECT_FLOAT_EQ(back.foreshortening, p.foreshortening);
}

TEST(ViewRecord, DefaultsAndRefusals) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 4);
  std::string bytes = recordOf(v);
  std::string zeroSpeeds = bytes;
  // Sixteen zero bytes are two doubles of 0, the speeds at 40 and 48; on reading, a zero speed is
  // replaced by its default.
  std::memset(zeroSpeeds.data() + 40, 0, 16);
  view back;
  ASSERT_EQ(readRecord(zeroSpeeds, &back), 1);
  EXPECT_FLOAT_EQ(back.moveSpeed, 1.5f);
  EXPECT_FLOAT_EQ(back.rotateSpeed, 1.0f);

  // A window twice as wide as the aspect says is stretched in y.
  std::string wide = bytes;
  be::putF64(reinterpret_cast<unsigned char *>(wide.data()) + 16, 2.0);
  ASSERT_EQ(readRecord(wide, &back), 1);
  EXPECT_FLOAT_EQ(back.window[VIEW_YMAX], v.window[VIEW_YMAX] / 2);

  // A copy for the check below: none of the three refused records may change the view, so the
  // reader has to test a record before storing into it.
  view kept = back;
  EXPECT_EQ(readRecord(bytes.substr(0, 191), &back), 0);
  std::string flat = bytes;
  // The record's y limits are the doubles at 112 and 120, lowest first, so copying one over the
  // other leaves a window without height.
  std::memcpy(flat.data() + 120, flat.data() + 112, 8);  // ymax = ymin
  EXPECT_EQ(readRecord(flat, &back), 0);
  std::string noAspect = bytes;
  std::memset(noAspect.data() + 16, 0, 8);
  EXPECT_EQ(readRecord(noAspect, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &kept, sizeof back), 0);
  // The null view has to be refused before the stream is used, or the second call could wait for
  // input on stdin.
  EXPECT_EQ(viewWrite(stdout, nullptr), 0);
  EXPECT_EQ(viewRead(stdin, nullptr), 0);
}

class ViewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X in place with the name it chose.
    char pattern[] = "/tmp/viewfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    messageClearError();
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(ViewFileTest, WritesAndReadsByName) {
  view v = oddPerspective();
  std::string name = dir_ + "/a.vw";
  ASSERT_EQ(viewWriteFile(name.c_str(), &v), 1);
  view back;
  viewInit(&back, VIEW_PERSPECTIVE, 1);
  ASSERT_EQ(viewReadFile(name.c_str(), &back), 1);
  EXPECT_EQ(textOf(back, writeAscii), textOf(v, writeAscii));
  EXPECT_EQ(viewWriteFile(name.c_str(), nullptr), 0);
  EXPECT_EQ(viewReadFile(name.c_str(), nullptr), 0);
}

// A view file's bad line is the pending error, naming the file, the line
// and why; nothing is told on a line of its own.
TEST_F(ViewFileTest, BadLinesNameTheFile) {
  const std::string name = dir_ + "/reversed.vw";
  FILE *f = std::fopen(name.c_str(), "w");
  std::fputs(replaced(kPerspective, "clip: 1 9", "clip: 7.8 0.05").c_str(), f);
  std::fclose(f);
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  // Two stores are checked below: the parse error, with its text and line, and the pending
  // message, which adds the file's name. Both are cleared first.
  parseErrorReset();
  messageClearError();
  EXPECT_EQ(viewReadFile(name.c_str(), &v), 0);
  const std::string why = unusable(messageFormat("qvmsg", 27410, 7.8, 0.05));
  EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 19500, why.c_str()));
  EXPECT_EQ(parseErrorLine(), 9);
  EXPECT_EQ(std::string(messageGetLastError()),
            name + ", line 9: The \"clip:\" line of the view cannot be used: the near clip 7.8 is "
                   "not below the far clip 0.05");
  // The file's name is not left behind for the next reader.
  EXPECT_STREQ(parseErrorFileName(), "");
}

TEST_F(ViewFileTest, FilesKeepCNumbersInACommaLocale) {
  // Copied into a string, as the next setlocale may overwrite the storage that the returned
  // pointer shows.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  view v = oddPerspective();
  std::string name = dir_ + "/c.vw";
  int written = viewWriteFile(name.c_str(), &v);
  view back;
  viewInit(&back, VIEW_PERSPECTIVE, 1);
  int read = viewReadFile(name.c_str(), &back);
  // Restored before the first ASSERT, whose early return would otherwise leave the comma locale in
  // force for later tests.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_EQ(written, 1);
  ASSERT_EQ(read, 1);
  EXPECT_EQ(back.azimuth, v.azimuth);
  EXPECT_EQ(back.window[VIEW_XMAX], v.window[VIEW_XMAX]);
  FILE *f = std::fopen(name.c_str(), "r");
  char line[256] = {};
  // Stops at the angle line or at the end of the file; in the latter case line keeps the last line
  // read and the comparison fails.
  while (std::fgets(line, sizeof line, f) && std::strncmp(line, "a i t:", 6) != 0) {
  }
  std::fclose(f);
  EXPECT_STREQ(line, "a i t: 33.29999923706055, 71.69999694824219, 2.099999904632568\n");
}

TEST_F(ViewFileTest, UnopenableFilesSetTheLastError) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  std::string missing = dir_ + "/none/a.vw";
  EXPECT_EQ(viewReadFile(missing.c_str(), &v), 0);
  ASSERT_EQ(messageHasError(), 1);
  EXPECT_NE(std::string(messageGetLastError()).find(missing), std::string::npos);
  messageClearError();
  EXPECT_EQ(viewWriteFile(missing.c_str(), &v), 0);
  EXPECT_EQ(messageHasError(), 1);
}

TEST_F(ViewFileTest, WriteErrorIsReported) {
  // On Linux /dev/full opens normally and fails writes for want of space. With buffered output
  // that may come to light only when the stream is flushed or closed, so the writer has to check
  // there as well.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  EXPECT_EQ(viewWriteFile("/dev/full", &v), 0);
  ASSERT_EQ(messageHasError(), 1);
  EXPECT_NE(std::string(messageGetLastError()).find("/dev/full"), std::string::npos);
}

TEST_F(ViewFileTest, NullNameIsTheStandardOutputLeftOpen) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(viewWriteFile(nullptr, &v), 1);
  // This line would be missing from the captured text if viewWriteFile had closed stdout.
  std::fputs("still open\n", stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, textOf(v, writeAscii) + "still open\n");
}

}  // namespace
