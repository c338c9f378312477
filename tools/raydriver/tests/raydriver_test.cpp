// The driver's rules without tracing: the command line, the quantisation of
// pixels into the rows, the image size, the region and the interlaced rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cmath>
#include <string>
#include <vector>

#include "qvmessage.h"
#include "raydriver.h"
#include "rayoptions.h"
#include "rayrows.h"
#include "raystamp.h"
#include "raystop.h"
#include "toolinterrupt.h"
#include "view.h"

namespace {

// Parses the words as a command line of the program.
int parse(std::vector<std::string> words, raySettings &s, rayProgram program = RAY_IMAGES) {
  words.insert(words.begin(), "zrray");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  messageClearError();
  return rayParseOptions(static_cast<int>(argv.size()), argv.data(), &s, program);
}

std::string pending() { return messageHasError() ? messageGetLastError() : ""; }

}  // namespace

TEST(RayOptions, ValuesReachTheirSettings) {
  raySettings s;
  ASSERT_EQ(parse({"-roi", "10", "20", "100", "200", "-rb", "4", "-step", "3", "-bg", "1", "2", "3",
                   "-fogf", "haze", "-wp", "5", "6", "-nc", "-svf", "a.vw", "b.vw", "-evf", "-odd",
                   "in.zr", "out.rgb"},
                  s),
            1)
      << pending();
  EXPECT_EQ(s.region.xmin, 10);
  EXPECT_EQ(s.region.ymin, 20);
  EXPECT_EQ(s.region.xmax, 100);
  EXPECT_EQ(s.region.ymax, 200);
  EXPECT_EQ(s.reflectionDepth, 4);
  EXPECT_EQ(s.step, 3);
  EXPECT_EQ(s.background[2], 3);
  EXPECT_EQ(s.fogFunction, 3);
  EXPECT_EQ(s.window, 1);
  EXPECT_EQ(s.windowY, 6);
  EXPECT_EQ(s.cullBackFaces, 0);
  EXPECT_EQ(s.viewFiles, (std::vector<std::string>{"a.vw", "b.vw"}));
  EXPECT_TRUE(s.viewList);
  EXPECT_EQ(s.interlace, 1);
  EXPECT_EQ(s.evenFirst, 0);
  EXPECT_EQ(s.antialias.fields, 1);
  EXPECT_EQ(s.input, "in.zr");
  EXPECT_EQ(s.output, "out.rgb");
}

TEST(RayOptions, AdaptiveAntialiasingTakesThePlaceOfTheLevel) {
  raySettings s;
  ASSERT_EQ(parse({"-aa", "3", "-aaa", "0.2", "4", "0.5", "in.zr", "o.rgb"}, s), 1) << pending();
  EXPECT_EQ(s.antialias.level, 4);
  EXPECT_FLOAT_EQ(s.antialias.contrast, 0.2f);
  EXPECT_FLOAT_EQ(s.antialias.spread, 0.5f);
  EXPECT_EQ(s.antialias.fields, 0);
  ASSERT_EQ(parse({"-aa", "3", "in.zr", "o.rgb"}, s), 1);
  EXPECT_EQ(s.antialias.level, 3);
  ASSERT_EQ(parse({"-aaa", "1", "100", "2", "in.zr", "o.rgb"}, s), 1) << pending();
  EXPECT_EQ(s.antialias.level, 100);
}

// Numbers are read whole and within the option's range; a refused one names
// the option and the word, whichever of an option's values it is.
TEST(RayOptions, NumbersOutsideTheirRangeAreRefused) {
  struct Case {
    std::vector<std::string> words;
    const char *option, *word;
  };
  const Case cases[] = {
      {{"-bri", "bright"}, "-bri", "bright"},
      {{"-bri", "201"}, "-bri", "201"},
      {{"-amb", "-1"}, "-amb", "-1"},
      {{"-contr", "50%"}, "-contr", "50%"},
      {{"-aa", "3x"}, "-aa", "3x"},
      {{"-step", "two"}, "-step", "two"},
      // A step below 1 once made every frame.
      {{"-step", "0"}, "-step", "0"},
      {{"-step", "-3"}, "-step", "-3"},
      {{"-rb", "1.5"}, "-rb", "1.5"},
      // The help's ranges: "-aa 50" was once traced as 10, "-rb -1" as 0
      // and "-x 0" as a side of 256.
      {{"-aa", "11"}, "-aa", "11"},
      {{"-aa", "0"}, "-aa", "0"},
      {{"-rb", "-1"}, "-rb", "-1"},
      {{"-x", "0"}, "-x", "0"},
      {{"-y", "0"}, "-y", "0"},
      // Level 100,000 overflowed the sample patterns; 20,000 ran for minutes.
      {{"-aaa", "0.1", "100000", "0.5"}, "-aaa", "100000"},
      {{"-aaa", "0.1", "101", "0.5"}, "-aaa", "101"},
      {{"-aaa", "nan", "4", "0.5"}, "-aaa", "nan"},
      {{"-aaa", "0.1", "4", "-0.5"}, "-aaa", "-0.5"},
      {{"-fps", "1e10"}, "-fps", "1e10"},
      {{"-fps", "inf"}, "-fps", "inf"},
      {{"-sf", "-2"}, "-sf", "-2"},
      {{"-ef", "99999999999"}, "-ef", "99999999999"},
      {{"-x", "70000"}, "-x", "70000"},
      {{"-y", "12px"}, "-y", "12px"},
      {{"-bg", "1", "2", "256"}, "-bg", "256"},
      {{"-fogc", "0", "x", "0"}, "-fogc", "x"},
      {{"-fogd", "-0.1"}, "-fogd", "-0.1"},
      {{"-wp", "5", "1e3"}, "-wp", "1e3"},
      {{"-roi", "0", "0", "10", "-2147483648"}, "-roi", "-2147483648"},
      {{"-bd", "x24"}, "-bd", "x24"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"in.zr", "out.rgb"});
    raySettings s;
    EXPECT_EQ(parse(words, s), 0) << c.option << " " << c.word;
    const std::string text = pending();
    EXPECT_NE(text.find(std::string("option ") + c.option + " "), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(": ") + c.word + " is not"), std::string::npos) << text;
  }
}

TEST(RayOptions, ErrorsRecordTheirMessages) {
  struct Case {
    std::vector<std::string> words;
    rayProgram program;
    std::string expected;
  };
  const Case cases[] = {
      {{"-aaa", "0.2", "4"}, RAY_IMAGES, messageFormat("qvmsg", 229)},
      {{"-roi", "1", "2", "3"}, RAY_IMAGES, messageFormat("qvmsg", 254)},
      {{"-fogc", "1", "2"}, RAY_IMAGES, messageFormat("qvmsg", 233)},
      {{"-bd"}, RAY_IMAGES, messageFormat("qvmsg", 311)},
      {{"-svf"}, RAY_IMAGES, messageFormat("qvmsg", 249)},
      {{"-fogf", "mist", "a.zr", "b.rgb"}, RAY_IMAGES, messageFormat("qvmsg", 235, "mist")},
      {{"-bogus", "a.zr", "b.rgb"}, RAY_IMAGES, messageFormat("qvmsg", 255, "-bogus")},
      {{"a.zr"}, RAY_IMAGES, messageFormat("qvmsg", 173)},
      {{"a.zr", "b.rgb", "c"}, RAY_IMAGES, messageFormat("qvmsg", 174)},
      // Each program knows only its own options.
      {{"-b", "a.zr", "b.val"}, RAY_IMAGES, messageFormat("qvmsg", 255, "-b")},
      {{"-alpha", "a.zr", "b.val"}, RAY_VALUES, messageFormat("qvmsg", 255, "-alpha")},
      {{"-il", "a.zr", "b.val"}, RAY_VALUES, messageFormat("qvmsg", 255, "-il")},
      {{"-recover", "p.rgb", "a.zr", "b.val"}, RAY_VALUES, messageFormat("qvmsg", 255, "-recover")},
  };
  for (const Case &c : cases) {
    raySettings s;
    EXPECT_EQ(parse(c.words, s, c.program), 0) << c.expected;
    EXPECT_EQ(pending(), c.expected);
  }
  raySettings s;
  EXPECT_EQ(parse({"-b", "-rgb", "-x", "640", "a.zr", "b.val"}, s, RAY_VALUES), 1) << pending();
  EXPECT_EQ(s.binary, 1);
  EXPECT_EQ(s.threeValues, 1);
}

TEST(RayRows, PixelsAreQuantisedByDepth) {
  struct Case {
    float colour[3], alpha;
    int bits;
    unsigned expected[4];
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{1.2f, -0.1f, 0.5f}, 1.0f, 8, {255, 0, 128, 255}},
      {{1.2f, -0.1f, 0.5f}, 1.0f, 16, {65500, 0, 32750, 65535}},
      {{1.0f, nan, 0.0f}, 0.5f, 16, {65500, 0, 0, 32768}},
      {{0.25f, 0.75f, 1.0f}, 0.5f, 8, {64, 191, 255, 128}},
      {{0.0f, 0.0f, 0.0f}, 2.0f, 8, {0, 0, 0, 255}},  // alpha held to the maximum
      {{0.0f, 0.0f, 0.0f}, -0.5f, 16, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    rayOutputOpen(3, 1, kRayNoPosition, kRayNoPosition, 0, 1, 0, 0);
    rayOutputSetBitsPerChannel(c.bits);
    float colour[3] = {c.colour[0], c.colour[1], c.colour[2]};
    rayOutputPixel(1, 0, colour, c.alpha);
    const rayRows &rows = rayOutputRows();
    const unsigned got[4] = {rows.red[1], rows.green[1], rows.blue[1], rows.alphaRow[1]};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.bits << " bits, value " << i;
    // The colour is left clamped, for the value writer.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(colour[i] >= 0 && colour[i] <= 1);
    EXPECT_EQ(rows.red[0], 0);  // the rows start zero-filled
    rayOutputClose();
  }
}

TEST(RayRows, RowsGrowWithTheWidthOfTheNextView) {
  rayOutputOpen(2, 2, kRayNoPosition, kRayNoPosition, 0, 0, 0, 0);
  rayOutputSetBitsPerChannel(8);
  EXPECT_EQ(rayOutputRows().alphaRow, nullptr);
  rayOutputResize(300, 5, kRayNoPosition, kRayNoPosition);
  float white[3] = {1, 1, 1};
  rayOutputPixel(299, 0, white, 1.0f);
  EXPECT_EQ(rayOutputRows().width, 300);
  EXPECT_EQ(rayOutputRows().blue[299], 255);
  rayOutputClose();
}

TEST(RayImage, SizeFromTheOptionsAndTheViewsAspect) {
  struct Case {
    int width, height;
    float aspect;
    int expectedWidth, expectedHeight;
    float expectedAspect;
    bool ok;
  };
  const Case cases[] = {
      {640, 0, 1.333f, 640, 480, 1.333f, true},
      {0, 480, 1.5f, 720, 480, 1.5f, true},
      {640, 480, 1.0f, 640, 480, 640.0f / 480.0f, true},
      {0, 0, 2.0f, 512, 256, 2.0f, true},
      {70000, 10, 1.0f, 70000, 10, 1.0f, false},
      {65535, 0, 200000.0f, 65535, 0, 200000.0f, false},  // the height comes out 0
      {0, 0, 1e30f, 0, 0, 1e30f, false},
      {0, 0, 1e-30f, 0, 0, 1e-30f, false},
  };
  for (const Case &c : cases) {
    view v;
    viewInit(&v, VIEW_PERSPECTIVE, 10.0f);
    viewSetAspect(&v, c.aspect, 0);
    int width = c.width, height = c.height;
    messageClearError();
    EXPECT_EQ(raySizeImage(&v, &width, &height, "north.vw"), c.ok) << c.width << " x " << c.height;
    EXPECT_EQ(messageHasError() != 0, !c.ok) << c.width << " x " << c.height;
    if (!c.ok) {
      // A side given too large is named; one from the aspect names the view.
      const std::string why = messageGetLastError();
      const char *named = c.width > 65535 ? "70000" : "north.vw";
      EXPECT_NE(why.find(named), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
    EXPECT_NEAR(v.aspect, c.expectedAspect, 1e-4);
  }
}

TEST(RayImage, RegionAndFields) {
  const rayRegion given{10, 100, 20, 200};
  const rayRegion inside = rayClampRegion(given, 320, 240);
  EXPECT_EQ(inside.xmin, 10);
  EXPECT_EQ(inside.xmax, 100);
  EXPECT_EQ(inside.ymin, 20);
  EXPECT_EQ(inside.ymax, 200);
  const rayRegion whole = rayClampRegion(rayRegion{}, 320, 240);
  EXPECT_EQ(whole.xmin, 0);
  EXPECT_EQ(whole.xmax, 319);
  EXPECT_EQ(whole.ymin, 0);
  EXPECT_EQ(whole.ymax, 239);
  // The first field: rows 1, 3, ... from the top ("-il") are 0, 2, ... from
  // the bottom of an even height, and 1, 3, ... of an odd one.
  EXPECT_EQ(rayFirstFieldRow(480, 1), 0);
  EXPECT_EQ(rayFirstFieldRow(480, 0), 1);
  EXPECT_EQ(rayFirstFieldRow(481, 1), 1);
  EXPECT_EQ(rayFirstFieldRow(481, 0), 0);
}

TEST(RayImage, LuminanceAndAlpha) {
  const float white[3] = {1, 1, 1}, mixed[3] = {-1, 0.5f, 2};
  EXPECT_NEAR(rayLuminance(white), 1.0f, 1e-6);
  EXPECT_NEAR(rayLuminance(mixed), 0.263f + 0.3275f + 0.164f, 1e-6);
  EXPECT_NEAR(rayPixelAlpha(white), 0.0f, 1e-6);
  const float opaque[3] = {0, 0, 0};
  EXPECT_NEAR(rayPixelAlpha(opaque), 1.0f, 1e-6);
}

// The command that continues an interrupted run: its own words with the kept
// partial image, and every picture not yet finished (the frame or view where
// it stopped and those after it), quoted for a shell.
TEST(RayStop, TheContinuingCommandTakesUpEveryPictureNotFinished) {
  struct Case {
    const char *name;
    std::vector<std::string> words;
    toolContinuation at;
    std::string line;
  };
  const Case cases[] = {
      {"one image", {"-x", "64", "in.zr", "out.rgb"}, {"out.partial.rgb", -1, "", {}, ""},
       "zrray -recover out.partial.rgb -x 64 in.zr out.rgb"},
      {"an earlier -recover replaced",
       {"-recover", "old.rgb", "-aa", "2", "in.zr", "out.rgb"},
       {"out.partial.rgb", -1, "", {}, ""},
       "zrray -recover out.partial.rgb -aa 2 in.zr out.rgb"},
      {"an animation from its frame", {"-af", "walk.qva", "-sf", "3", "in.zr", "w.rgb"},
       {"w0007.partial.rgb", 7, "", {}, ""},
       "zrray -recover w0007.partial.rgb -af walk.qva -sf 7 in.zr w.rgb"},
      // The list's frames before the interrupted one are not traced again.
      {"a frame list from its frames left", {"-af", "walk.qva", "-ff", "all.ff", "-sf", "2", "in.zr", "w.rgb"},
       {"w0007.partial.rgb", 7, "w.partial.ff", {}, ""},
       "zrray -recover w0007.partial.rgb -af walk.qva -sf 2 -ff w.partial.ff in.zr w.rgb"},
      {"a list of views from its view on",
       {"-svf", "a.vw", "b.vw", "c.vw", "-evf", "-y", "9", "in.zr", "v.rgb"},
       {"vb.partial.rgb", -1, "", {"b.vw", "c.vw"}, "vb.rgb"},
       "zrray -recover vb.partial.rgb -y 9 -svf b.vw c.vw -evf in.zr v.rgb"},
      // The last view alone is traced under its own image's name.
      {"the last view of a list",
       {"-svf", "a.vw", "b.vw", "-evf", "-y", "9", "in.zr", "v.rgb"},
       {"vb.partial.rgb", -1, "", {"b.vw"}, "vb.rgb"},
       "zrray -recover vb.partial.rgb -y 9 -vf b.vw in.zr vb.rgb"},
      {"names a shell would split", {"my room.zr", "it's.rgb"}, {"it's.partial.rgb", -1, "", {}, ""},
       "zrray -recover 'it'\\''s.partial.rgb' 'my room.zr' 'it'\\''s.rgb'"},
      // Nothing kept (another format, or value files): the interrupted picture is traced again.
      {"a list of views with nothing kept",
       {"-svf", "a.vw", "b.vw", "c.vw", "-evf", "in.zr", "v.png"}, {"", -1, "", {"b.vw", "c.vw"}, "vb.png"},
       "zrray -svf b.vw c.vw -evf in.zr v.png"},
      {"frames with nothing kept", {"-af", "walk.qva", "in.zr", "w.png"}, {"", 7, "", {}, ""},
       "zrray -af walk.qva -sf 7 in.zr w.png"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(toolShellLine("zrray", toolContinueWords(c.words, c.at)), c.line) << c.name;
  EXPECT_EQ(rayPartialName("dir/room.v1.rgb"), "dir/room.v1.partial.rgb");
  EXPECT_EQ(rayPartialName("lum.txt", "txt"), "lum.partial.txt");
  EXPECT_EQ(toolFramesLeftName("dir/walk.rgb"), "dir/walk.partial.ff");
}

// A partial image's stamp tells which of the view, the region, the
// shading options and the input files differ from the image to continue,
// and which input; a name field that is no whole stamp (another program's
// image, one cut short or with a byte more, an earlier version's) is
// never taken as the same picture.
TEST(RayStop, TheStampTellsWhatDiffers) {
  view base;
  viewInit(&base, VIEW_PERSPECTIVE, 10.0f);
  view turned = base;
  turned.azimuth += 1.0f;
  raySettings plain, shaded;
  shaded.shadowLights = 1;
  raySettings antialiased;
  antialiased.antialias.level = 3;
  const rayRegion whole = rayClampRegion(rayRegion{}, 64, 48), part{0, 31, 0, 47};
  rayInputs inputs;
  for (int i = 0; i < RAY_INPUT_COUNT; ++i) inputs.digest[i] = 0x123456789ull + i;
  auto changed = [&inputs](int role) {
    rayInputs other = inputs;
    other.digest[role] ^= 0x800000000ull;  // the 36th bit
    return other;
  };
  rayInputs noDefaults = inputs;
  noDefaults.digest[RAY_INPUT_DEFAULTS] = 0;
  const std::string stamp = rayStamp(&base, nullptr, whole, plain, inputs);
  struct Case {
    const char *name;
    std::string other;
    int differs, input;
  };
  const Case cases[] = {
      {"the same", rayStamp(&base, nullptr, whole, plain, inputs), RAY_STAMP_SAME, -1},
      {"the same with its sequence", rayStampWithSequence(stamp, {0x12345678, 0x9abcdef0, 30, 1}), RAY_STAMP_SAME,
       -1},
      {"another view", rayStamp(&turned, nullptr, whole, plain, inputs), RAY_STAMP_VIEW, -1},
      {"a second field's view", rayStamp(&base, &turned, whole, plain, inputs), RAY_STAMP_VIEW, -1},
      {"another region", rayStamp(&base, nullptr, part, plain, inputs), RAY_STAMP_REGION, -1},
      {"-sh", rayStamp(&base, nullptr, whole, shaded, inputs), RAY_STAMP_SHADING, -1},
      {"-aa 3", rayStamp(&base, nullptr, whole, antialiased, inputs), RAY_STAMP_SHADING, -1},
      {"another solution", rayStamp(&base, nullptr, whole, plain, changed(RAY_INPUT_SOLUTION)), RAY_STAMP_INPUTS,
       RAY_INPUT_SOLUTION},
      {"another texture", rayStamp(&base, nullptr, whole, plain, changed(RAY_INPUT_TEXTURES)), RAY_STAMP_INPUTS,
       RAY_INPUT_TEXTURES},
      {"another ray file", rayStamp(&base, nullptr, whole, plain, changed(RAY_INPUT_RAYS)), RAY_STAMP_INPUTS,
       RAY_INPUT_RAYS},
      {"no defaults file then", rayStamp(&base, nullptr, whole, plain, noDefaults), RAY_STAMP_INPUTS,
       RAY_INPUT_DEFAULTS},
      {"view and region", rayStamp(&turned, nullptr, part, plain, inputs), RAY_STAMP_VIEW | RAY_STAMP_REGION, -1},
      {"no stamp", "no name", RAY_STAMP_UNREADABLE, -1},
      {"an empty name", "", RAY_STAMP_UNREADABLE, -1},
      {"a stamp cut short", stamp.substr(0, 20), RAY_STAMP_UNREADABLE, -1},
      {"a comma after the stamp", stamp + ",", RAY_STAMP_UNREADABLE, -1},
      {"a digit out of place", stamp.substr(0, 8) + "," + stamp.substr(9), RAY_STAMP_UNREADABLE, -1},
      {"an earlier version's", "zrray v=01234567 r=89abcdef s=01234567 i=89abcdef g=00000001,00000002,3,0",
       RAY_STAMP_UNREADABLE, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rayStampDiffers(c.other.c_str(), stamp), c.differs) << c.name;
    EXPECT_EQ(rayStampChangedInput(c.other.c_str(), stamp), c.input) << c.name;
  }
}

// The name field holds 79 bytes: the longest stamp with the longest
// sequence fits, and the sequence reads back as written.
TEST(RayStop, TheStampAndItsSequenceFitTheNameField) {
  view base;
  viewInit(&base, VIEW_PERSPECTIVE, 10.0f);
  const rayRegion widest{65534, 65534, 65534, 65534};
  rayInputs most;
  for (uint64_t &digest : most.digest) digest = 0xfffffffffull;
  const std::string longest = rayStampWithSequence(rayStamp(&base, &base, widest, raySettings{}, most),
                                                   raySequence{0xfffffffeu, 0xffffffffu, 65535, 2});
  EXPECT_LE(longest.size(), 79u) << longest;
  const raySequence back = rayStampSequence(longest.c_str());
  EXPECT_EQ(back.before, 0xfffffffeu);
  EXPECT_EQ(back.after, 0xffffffffu);
  EXPECT_EQ(back.rows, 65535);
  EXPECT_EQ(back.noise, 2);
  EXPECT_EQ(rayStampDiffers(longest.c_str(), rayStamp(&base, &base, widest, raySettings{}, most)), RAY_STAMP_SAME);
  // No sequence, or rows 0: nothing to go on from.
  EXPECT_EQ(rayStampSequence(rayStamp(&base, nullptr, widest, raySettings{}, rayInputs{}).c_str()).rows, 0);
  EXPECT_EQ(rayStampSequence("no name").rows, 0);
  EXPECT_EQ(rayStampSequence(nullptr).rows, 0);
}

// The digest of the files follows their whole contents and nothing else:
// a byte changed far beyond the start with the size and time kept changes
// it, a copy of the same bytes with a new time does not.
TEST(RayStop, TheInputsDigestFollowsTheContents) {
  char folder[] = "/tmp/raystampXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string a = std::string(folder) + "/a.zr", b = std::string(folder) + "/b.zr";
  auto write = [](const std::string &name, const std::string &bytes) {
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  std::string bytes(300000, 'x');
  write(a, bytes);
  const uint64_t first = rayFilesDigest({a});
  EXPECT_NE(first, 0u);
  EXPECT_LT(first, uint64_t{1} << 36);
  EXPECT_EQ(rayFilesDigest({}), 0u);
  // A copy: the same bytes, another name and time.
  write(b, bytes);
  timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), later, 0), 0);
  EXPECT_EQ(rayFilesDigest({b}), first);
  // One byte at 250 KB, the size and time kept.
  struct stat before {};
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  bytes[250000] = 'y';
  write(a, bytes);
  const timespec kept[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), kept, 0), 0);
  EXPECT_NE(rayFilesDigest({a}), first);
  // Files in order: two files are not one, nor the other order.
  EXPECT_NE(rayFilesDigest({a, b}), rayFilesDigest({b, a}));
  EXPECT_NE(rayFilesDigest({a, b}), rayFilesDigest({a}));
  // A file that cannot be read counts by its name.
  EXPECT_NE(rayFilesDigest({std::string(folder) + "/none1"}), rayFilesDigest({std::string(folder) + "/none2"}));
  std::remove(a.c_str());
  std::remove(b.c_str());
  rmdir(folder);
}
