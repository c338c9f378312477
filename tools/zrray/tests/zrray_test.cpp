// zrray and zrrayf run as programs on the sample room solved by zrrad: image
// files read back by independent readers (runs that are stopped are in
// zrray_interrupt_test.cpp), value files, the photometry of a lit floor, agreement with zrrender's picture,
// and a non-zero status for every failure.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../zrrad/tests/zrrad_fixtures.h"
#include "qvpeers.h"
#include "qvsolvedroom.h"
#include "qvstop.h"
#include "view.h"
#include "viewfile.h"
#include "solapi.h"
#include "zrray_fixture.h"

using namespace zrrayfix;
using zrradfix::Room;

TEST_F(ZrrayTest, SgiImagesAreRunLengthWithTheirChannelsAndDepth) {
  struct Case {
    std::string words, name;
    unsigned channels, bytes;
    std::string identified;
  };
  const Case cases[] = {
      {"-x 64 -y 48", "o.rgb", 3, 1, "64 48 8 srgb"},
      {"-x 64 -y 48 -alpha -bd 48", "a.rgb", 4, 2, "64 48 16 srgba"},
      {"-x 30 -y 20 -alpha", "b.rgb", 4, 1, "30 20 8 srgba"},
  };
  for (const Case &c : cases) {
    const std::string output = file(c.name);
    QvProgramRun r = run("zrray", c.words + " " + room() + " " + output);
    ASSERT_EQ(r.status, 0) << c.words << "\n" << r.output;
    const std::string bytes = readBytes(output);
    ASSERT_GT(bytes.size(), 512u) << c.words;
    EXPECT_EQ(be16(bytes, 0), 474u) << c.words;
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 1u) << c.words << ": run-length storage";
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), c.bytes) << c.words;
    EXPECT_EQ(be16(bytes, 4), 3u) << c.words;
    EXPECT_EQ(be16(bytes, 10), c.channels) << c.words;
    EXPECT_EQ(identify(output), c.identified) << c.words;
    QvPeerImage peer;
    ASSERT_TRUE(qvReadPeerImage("sgitopnm '" + output + "' 2>/dev/null", peer)) << c.words;
    EXPECT_EQ(peer.width, static_cast<int>(be16(bytes, 6))) << c.words;
    EXPECT_EQ(peer.height, static_cast<int>(be16(bytes, 8))) << c.words;
  }
  // Colour channels of 16 bits reach 65500 at most; alpha reaches 65535.
  QvPeerImage deep;
  ASSERT_TRUE(qvReadPeerImage("convert '" + file("a.rgb") + "' pam:- 2>/dev/null", deep));
  ASSERT_EQ(deep.depth, 4);
  unsigned brightest = 0, opaque = 0;
  for (int y = 0; y < deep.height; ++y)
    for (int x = 0; x < deep.width; ++x) {
      for (int c = 0; c < 3; ++c) brightest = std::max(brightest, deep.at(x, y, c));
      opaque = std::max(opaque, deep.at(x, y, 3));
    }
  EXPECT_LE(brightest, 65500u);
  EXPECT_EQ(opaque, 65535u);
}

TEST_F(ZrrayTest, EveryFormatReadsBackAtItsSizeAndDepth) {
  struct Case {
    std::string words, name, identified;
  };
  const Case cases[] = {
      {"", "p.png", "40 30 8 srgb"},        {"", "p.bmp", "40 30 8 srgb"},
      {"", "p.tga", "40 30 8 srgb"},        {"", "p.tif", "40 30 8 srgb"},
      {"-bd 48", "q.tif", "40 30 16 srgb"}, {"-alpha -bd 48", "r.tif", "40 30 16 srgba"},
      {"", "p.jpg", "40 30 8 srgb"},
  };
  for (const Case &c : cases) {
    const std::string output = file(c.name);
    QvProgramRun r = run("zrray", "-x 40 -y 30 " + c.words + " " + room() + " " + output);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_EQ(identify(output), c.identified) << c.name << " " << c.words;
  }
  // A 48-bit request for a format without it gives 24 bits, and an unknown
  // extension a bmp file.
  QvProgramRun png48 = run("zrray", "-x 40 -y 30 -bd 48 " + room() + " " + file("s.png"));
  EXPECT_EQ(png48.status, 0);
  EXPECT_NE(png48.output.find(told(303)), std::string::npos) << png48.output;
  EXPECT_EQ(identify(file("s.png")), "40 30 8 srgb");
  QvProgramRun unknown = run("zrray", "-x 40 -y 30 " + room() + " " + file("u.xyz"));
  EXPECT_EQ(unknown.status, 0);
  EXPECT_NE(unknown.output.find(told(136, binary("zrray"))), std::string::npos) << unknown.output;
  EXPECT_EQ(identify(file("u.bmp")), "40 30 8 srgb");
  EXPECT_FALSE(exists(file("u.xyz")));
}

// A frame list is checked whole before any frame is made, and frames the
// animation does not have are told, never made in another frame's place;
// zrrender and zrray read frames alike.
TEST_F(ZrrayTest, FramesTheAnimationDoesNotHaveAreTold) {
  writeBytes(file("walk300.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  const std::string walk = file("walk300.qva");
  writeBytes(file("mixed.ff"), "0 5 abc 999999 -1\n");
  writeBytes(file("far.ff"), "0\n5\n\n999999\n");
  writeBytes(file("below.ff"), "-1\n");
  writeBytes(file("blank.ff"), "\n  \n\t\n");
  ASSERT_TRUE(mkdir(file("frames.d").c_str(), 0755) == 0 || errno == EEXIST);
  const std::string zrray = binary("zrray"), zrrender = binary("zrrender");
  struct Case {
    std::string words, input, message;
    int status;
    std::vector<std::string> frames;  // made
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"-ff " + file("mixed.ff"), "", messageFormat("qvmsg", 27060, file("mixed.ff").c_str(), 1, "abc"), 1, none},
      {"-ff " + file("far.ff"), "",
       messageFormat("qvmsg", 27061, file("far.ff").c_str(), 4, 999999, walk.c_str(), 0, 300), 1, none},
      {"-ff " + file("below.ff"), "", messageFormat("qvmsg", 27061, file("below.ff").c_str(), 1, -1, walk.c_str(), 0, 300),
       1, none},
      // From the standard input, read a frame at a time: frame 3 is made first.
      {"-ff -", "3 x\n", messageFormat("qvmsg", 27060, told(27062).c_str(), 1, "x"), 1, {"0003"}},
      // A list that gives no frame leaves nothing to make; a folder is no list.
      {"-ff " + file("blank.ff"), "", messageFormat("qvmsg", 28604, file("blank.ff").c_str()), 1, none},
      {"-ff /dev/null", "", messageFormat("qvmsg", 28604, "/dev/null"), 1, none},
      {"-ff -", "\n\n", messageFormat("qvmsg", 28604, told(27062).c_str()), 1, none},
      {"-ff " + file("frames.d"), "", messageFormat("qvmsg", 28603, file("frames.d").c_str()), 1, none},
      {"-sf 400 -ef 500", "", messageFormat("qvmsg", 27064, "%s", 400, walk.c_str(), 0, 300), 1, none},
      {"-sf 90 -ef 30", "", messageFormat("qvmsg", 27063, "%s", 90, 30), 1, none},
      {"-sf 299 -ef 400", "", messageFormat("qvmsg", 27065, "%s", 301, 400, walk.c_str(), 0, 300), 0,
       {"0299", "0300"}},
  };
  int serial = 0;
  for (const std::string &program : {zrray, zrrender}) {
    for (const Case &c : cases) {
      const std::string base = "fr" + std::to_string(++serial) + "_";
      writeBytes(file("input.txt"), c.input);
      QvProgramRun r = qvRunCommand("LSAN_OPTIONS=detect_leaks=0 " + program + " -x 8 -y 8 -af " + walk + " " +
                                    c.words + " " + room() + " " + file(base + ".rgb") + " 2>&1 < " + file("input.txt"));
      EXPECT_EQ(r.status, c.status) << program << " " << c.words << "\n" << r.output;
      std::string message = c.message;
      const size_t slot = message.find("%s");
      if (slot != std::string::npos) message.replace(slot, 2, program);
      EXPECT_NE(r.output.find(message), std::string::npos) << program << " " << c.words << "\n" << r.output;
      std::vector<std::string> expected;
      for (const std::string &frame : c.frames) expected.push_back(base + frame + ".rgb");
      EXPECT_EQ(namesStarting(base), expected) << program << " " << c.words;
    }
  }
}

TEST_F(ZrrayTest, RecoverRefusals) {
  ASSERT_EQ(run("zrray", "-x 32 -y 24 " + room() + " " + file("small.rgb")).status, 0);
  ASSERT_EQ(symlink(file("small.rgb").c_str(), file("alias.rgb").c_str()), 0);
  view side = {};
  viewInit(&side, VIEW_PERSPECTIVE, 5.0f);
  const vec3 eye{4, 1, 1.2f}, target{3, 3, 1};
  viewSetEyeTarget(&side, &eye, &target);
  ASSERT_EQ(viewWriteFile(file("side.vw").c_str(), &side), 1);
  // The same picture from a copy of the solution, and with a defaults file.
  writeBytes(file("copy.zr"), readBytes(room()));
  ASSERT_EQ(run("zrray", "-x 32 -y 24 " + file("copy.zr") + " " + file("fromcopy.rgb")).status, 0);
  ASSERT_EQ(solInit(1), 1);
  ASSERT_EQ(solWriteDefaultsFile(file("plain.df").c_str()), 1);
  solFree();
  // A picture of a solution that is then solved further, as one does.
  writeBytes(file("further.zr"), readBytes(room()));
  ASSERT_EQ(run("zrray", "-x 32 -y 24 " + file("further.zr") + " " + file("early.rgb")).status, 0);
  QvProgramRun solved = qvRunCommand(binary("zrrad") + " -term 7 " + file("further.zr") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;
  // A picture of a solution whose texture is then edited.
  ASSERT_EQ(mkdir(file("tex").c_str(), 0700), 0);
  writeBytes(file("tex/room.zr"), readBytes(room()));
  writeBytes(file("tex/floor.rgb"), readBytes(file("floor.rgb")));
  ASSERT_EQ(run("zrray", "-x 32 -y 24 " + file("tex/room.zr") + " " + file("textured.rgb")).status, 0);
  writeBytes(file("tex/floor.rgb"), readBytes(file("small.rgb")));
  // Stamps that cannot be read: a comma after the stamp, and another program's name.
  std::string damaged = readBytes(file("small.rgb")), foreign = damaged;
  damaged[24 + 78] = ',';
  writeBytes(file("damaged.rgb"), damaged);
  std::fill(foreign.begin() + 24, foreign.begin() + 104, '\0');
  foreign.replace(24, 11, "a landscape");
  writeBytes(file("foreign.rgb"), foreign);
  const std::string before = readBytes(file("small.rgb"));
  const std::string zrray = binary("zrray");
  auto changed = [&](const std::string &partial, int role, const std::string &files) {
    return std::string(messageFormat("qvmsg", 28800, zrray.c_str(), partial.c_str(), told(role).c_str(),
                                     files.c_str(), file("other.rgb").c_str()));
  };
  auto sizes = [](int width, int height, int channels, int bits) {
    return std::string(messageFormat("qvmsg", 27464, width, height, channels, bits));
  };
  auto partialOf = [&](int message, const std::string &partial) {
    return std::string(messageFormat("qvmsg", message, zrray.c_str(), partial.c_str(), file("other.rgb").c_str()));
  };
  struct Case {
    std::string words, message;
  };
  const Case cases[] = {
      // Another width: refused before any row is traced, naming both files and their sizes.
      {"-v -recover " + file("small.rgb") + " -x 40 -y 24 " + room() + " " + file("other.rgb"),
       messageFormat("qvmsg", 118, file("small.rgb").c_str(), sizes(32, 24, 3, 8).c_str(), file("other.rgb").c_str(),
                     sizes(40, 24, 3, 8).c_str())},
      {"-v -recover " + file("small.rgb") + " -x 32 -y 24 -alpha " + room() + " " + file("other.rgb"),
       messageFormat("qvmsg", 118, file("small.rgb").c_str(), sizes(32, 24, 3, 8).c_str(), file("other.rgb").c_str(),
                     sizes(32, 24, 4, 8).c_str())},
      {"-recover " + file("small.rgb") + " -x 32 -y 24 " + room() + " " + file("other.bmp"), told(220, zrray)},
      // The output itself, by whatever name.
      {"-recover " + file("alias.rgb") + " -x 32 -y 24 " + room() + " " + file("small.rgb"),
       messageFormat("qvmsg", 222, zrray.c_str(), file("alias.rgb").c_str(), file("small.rgb").c_str())},
      {"-recover " + file("small.rgb") + " -x 32 -y 24 " + room() + " " + file("small.RGB"),
       messageFormat("qvmsg", 222, zrray.c_str(), file("small.rgb").c_str(), file("small.RGB").c_str())},
      // Rows from a solution, a defaults file or a texture of other contents: the file is named.
      {"-recover " + file("small.rgb") + " -x 32 -y 24 -df " + file("plain.df") + " " + room() + " " + file("other.rgb"),
       changed(file("small.rgb"), 28802, file("plain.df"))},
      {"-recover " + file("early.rgb") + " -x 32 -y 24 " + file("further.zr") + " " + file("other.rgb"),
       changed(file("early.rgb"), 28801, file("further.zr"))},
      {"-recover " + file("textured.rgb") + " -x 32 -y 24 " + file("tex/room.zr") + " " + file("other.rgb"),
       changed(file("textured.rgb"), 28805, file("tex/floor.rgb"))},
      // A name field that is no whole stamp.
      {"-recover " + file("damaged.rgb") + " -x 32 -y 24 " + room() + " " + file("other.rgb"),
       partialOf(28807, file("damaged.rgb"))},
      {"-recover " + file("foreign.rgb") + " -x 32 -y 24 " + room() + " " + file("other.rgb"),
       partialOf(28807, file("foreign.rgb"))},
      // Rows of another picture of the same size: refused, saying what differs.
      {"-recover " + file("small.rgb") + " -x 32 -y 24 -vf " + file("side.vw") + " " + room() + " " +
           file("other.rgb"),
       messageFormat("qvmsg", 27070, binary("zrray").c_str(), file("small.rgb").c_str(), file("other.rgb").c_str())},
      {"-recover " + file("small.rgb") + " -x 32 -y 24 -roi 0 0 15 23 " + room() + " " + file("other.rgb"),
       messageFormat("qvmsg", 27071, binary("zrray").c_str(), file("small.rgb").c_str(), file("other.rgb").c_str())},
      {"-recover " + file("small.rgb") + " -x 32 -y 24 -sh " + room() + " " + file("other.rgb"),
       messageFormat("qvmsg", 27072, binary("zrray").c_str(), file("small.rgb").c_str(), file("other.rgb").c_str())},
      // One that is not there.
      {"-recover " + file("nosuch.rgb") + " -x 32 -y 24 " + room() + " " + file("other.rgb"),
       messageFormat("qvmsg", 28620, zrray.c_str(), file("nosuch.rgb").c_str(), std::strerror(ENOENT))},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run("zrray", c.words);
    EXPECT_EQ(r.status, 1) << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.words << "\n" << r.output;
    EXPECT_EQ(r.output.find(messageFormat("qvmsg", 214, 0)), std::string::npos) << c.words;
    // A refusal begins no output: no hidden file is left for a later run to call a killed run's.
    EXPECT_EQ(namesStarting(".other."), std::vector<std::string>{}) << c.words;
  }
  EXPECT_EQ(readBytes(file("small.rgb")), before);
  EXPECT_FALSE(exists(file("other.rgb")));
  EXPECT_FALSE(exists(file("other.bmp")));
  // A copy of the solution holds the same picture: its rows are taken.
  QvProgramRun copied = run("zrray", "-recover " + file("fromcopy.rgb") + " -x 32 -y 24 " + room() + " " +
                                         file("fromcopied.rgb"));
  EXPECT_EQ(copied.status, 0) << copied.output;
  EXPECT_EQ(readBytes(file("fromcopied.rgb")), readBytes(file("small.rgb")));
}

TEST_F(ZrrayTest, ValueFiles) {
  // Binary with three values: the header and 12 bytes a pixel.
  QvProgramRun big = run("zrrayf", "-b -rgb -x 640 -y 480 " + room() + " " + file("big.val"));
  ASSERT_EQ(big.status, 0) << big.output;
  const std::string bytes = readBytes(file("big.val"));
  ASSERT_EQ(bytes.size(), 4u + 640u * 480u * 12u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8, 640);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8, 480);

  // The text lines give the same values as the binary floats.
  for (const char *three : {"", "-rgb "}) {
    const bool rgb = *three != '\0';
    ASSERT_EQ(run("zrrayf", std::string("-b ") + three + "-x 24 -y 18 " + room() + " " + file("v.bin")).status, 0);
    ASSERT_EQ(run("zrrayf", std::string(three) + "-x 24 -y 18 " + room() + " " + file("v.txt")).status, 0);
    const std::string floats = readBytes(file("v.bin"));
    std::istringstream text(readBytes(file("v.txt")));
    const int values = rgb ? 3 : 1;
    ASSERT_EQ(floats.size(), 4u + 24u * 18u * 4u * values);
    double largest = 0;
    for (int row = 0; row < 18; ++row)
      for (int column = 0; column < 24; ++column) {
        int r = -1, c = -1;
        text >> r >> c;
        ASSERT_EQ(r, row);
        ASSERT_EQ(c, column);
        for (int k = 0; k < values; ++k) {
          double v = -1;
          text >> v;
          const float b = le32f(floats, 4 + ((static_cast<size_t>(row) * 24 + column) * values + k) * 4);
          EXPECT_NEAR(v, b, 1e-6) << row << " " << column << " " << k;
          largest = std::max(largest, v);
        }
      }
    EXPECT_GT(largest, 0.0) << three;
  }
  // The lines' form.
  ASSERT_EQ(run("zrrayf", "-x 2 -y 1 " + room() + " " + file("two.txt")).status, 0);
  const std::string two = readBytes(file("two.txt"));
  ASSERT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;
  EXPECT_EQ(two.substr(0, 8), "  0   0\t") << two;
  EXPECT_EQ(two.substr(two.find('\n') + 1, 8), "  0   1\t") << two;
  // Numbers are written with a decimal point whatever the user's locale.
  QvProgramRun german = qvRunCommand("LC_ALL=de_DE.UTF-8 " + binary("zrrayf") + " -x 2 -y 1 " + room() + " " +
                                     file("two.de.txt") + " 2>&1 < /dev/null");
  ASSERT_EQ(german.status, 0) << german.output;
  EXPECT_EQ(readBytes(file("two.de.txt")), two);

  // A ray file of one row gives the values of the same row in a taller file.
  const std::string rays = "1.0 1.0 1.2 1.5 1.5 0.0\n1.0 1.0 1.2 2.0 1.0 1.2\n";
  writeBytes(file("one.rays"), "2 1\n" + rays);
  writeBytes(file("two.rays"), "2 2\n" + rays + rays);
  for (const char *name : {"one", "two"}) {
    QvProgramRun r = run("zrrayf", std::string("-b -rf ") + file(std::string(name) + ".rays") + " " + room() + " " +
                                       file(std::string(name) + ".rayval"));
    ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
  }
  // The rays are the file's: view files are told to be left aside, but the first.
  view side = {};
  viewInit(&side, VIEW_PERSPECTIVE, 5.0f);
  ASSERT_EQ(viewWriteFile(file("aside.vw").c_str(), &side), 1);
  ASSERT_EQ(viewWriteFile(file("beside.vw").c_str(), &side), 1);
  for (const std::string &program : {std::string("zrrayf"), std::string("zrray")}) {
    const std::string output = file(program == "zrray" ? "withviews.rgb" : "withviews.val");
    QvProgramRun r = run(program, "-svf " + file("aside.vw") + " " + file("beside.vw") + " -evf -rf " +
                                      file("one.rays") + " " + room() + " " + output);
    EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
    EXPECT_NE(r.output.find(told(27463)), std::string::npos) << program << "\n" << r.output;
    EXPECT_TRUE(exists(output)) << program;
    EXPECT_TRUE(namesStarting("withviewsbeside").empty()) << program;
  }
  const std::string one = readBytes(file("one.rayval")), tall = readBytes(file("two.rayval"));
  ASSERT_EQ(one.size(), 4u + 2u * 4u);
  ASSERT_EQ(tall.size(), 4u + 4u * 4u);
  EXPECT_EQ(one.substr(4), tall.substr(4, 8));

  // Outside the region every value is 0.
  ASSERT_EQ(run("zrrayf", "-b -x 24 -y 18 -roi 5 4 15 10 " + room() + " " + file("roi.bin")).status, 0);
  const std::string roi = readBytes(file("roi.bin"));
  ASSERT_EQ(roi.size(), 4u + 24u * 18u * 4u);
  int litInside = 0;
  for (int row = 0; row < 18; ++row)
    for (int column = 0; column < 24; ++column) {
      const float v = le32f(roi, 4 + (static_cast<size_t>(row) * 24 + column) * 4);
      const bool inside = column >= 5 && column <= 15 && row >= 4 && row <= 10;
      if (!inside) {
        EXPECT_EQ(v, 0.0f) << row << " " << column;
      }
      if (inside && v > 0) ++litInside;
    }
  EXPECT_GT(litInside, 0);
}

// The examples of doc/ray-files.md, taken from the page and run as written:
// the doc once promised a ray straight up for a bad line where the run
// ended without output. A bad line in a later row is told and traced from
// the origin toward +z, as a file holding that ray says; the same line in
// the second row ends the run, naming the file.
TEST_F(ZrrayTest, RayFileExamplesOfTheDocRunAsWritten) {
  std::vector<std::string> examples;
  std::istringstream page(readBytes(std::string(QV_TEST_SOURCE_DIR) + "/doc/ray-files.md"));
  bool inBlock = false;
  for (std::string line; std::getline(page, line);) {
    const bool indented = line.rfind("    ", 0) == 0;
    if (indented && !inBlock) examples.emplace_back();
    if (indented) examples.back() += line.substr(4) + "\n";
    inBlock = indented;
  }
  // The page's command lines are run by the doc examples; only ray files here.
  std::erase_if(examples, [](const std::string &block) { return block.rfind("zr", 0) == 0; });
  ASSERT_EQ(examples.size(), 2u);
  auto values = [&](const std::string &name, const std::string &rays, QvProgramRun *r) {
    writeBytes(file(name + ".rays"), rays);
    *r = run("zrrayf", "-rf " + file(name + ".rays") + " " + room() + " " + file(name + ".txt"));
    std::vector<float> found;
    std::istringstream lines(readBytes(file(name + ".txt")));
    int row, column;
    for (float value; lines >> row >> column >> value;) found.push_back(value);
    return found;
  };
  QvProgramRun r{"", -1};
  const std::vector<float> side = values("side", examples[0], &r);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(side.size(), 2u) << r.output;
  EXPECT_GT(side[0], 0.0f);  // the lit floor
  EXPECT_GT(side[1], 0.0f);  // a wall

  const std::vector<float> column = values("column", examples[1], &r);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Line 4 "), std::string::npos) << r.output;
  ASSERT_EQ(column.size(), 3u) << r.output;
  EXPECT_EQ(column[0], side[0]);
  const std::vector<float> up = values("up", "1 1\n0 0 0 0 0 1\n", &r);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(column[2], up[0]);

  // The bad line in the second row: nothing is written.
  std::string early = examples[1];
  const size_t second = early.find('\n', early.find('\n') + 1) + 1;
  const size_t last = early.rfind('\n', early.size() - 2) + 1;
  early = early.substr(0, second) + early.substr(last) + early.substr(second, last - second);
  EXPECT_TRUE(values("early", early, &r).empty());
  EXPECT_EQ(r.status, 1) << early << r.output;
  EXPECT_NE(r.output.find("Line 3 "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(file("early.rays")), std::string::npos) << r.output;
  EXPECT_FALSE(exists(file("early.txt")));
}

// Direct light only from an isotropic point light of intensity I at height
// h over a diffuse floor of reflectance rho: the floor straight below has
// the luminance rho I / (pi h^2).
TEST_F(ZrrayTest, LuminanceOfAFloorBelowAPointLight) {
  Room layout;
  layout.width = layout.depth = 20;
  layout.closed = false;
  layout.split = 4;
  layout.reflectance = 0.6f;
  layout.light = {10, 10, 2};
  layout.flux = 1000;
  ASSERT_TRUE(zrradfix::writeRoom(file("floor.zm"), layout));
  QvProgramRun solved = qvRunCommand(binary("zrrad") + " -do " + file("floor.zm") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;
  // A camera below the light looking straight down at the point below it,
  // the centre of an image of odd size.
  view down;
  viewInit(&down, VIEW_PERSPECTIVE, 1.0f);  // clipping planes at model scale
  const vec3 eye{10.0f, 9.9f, 1.0f}, target{10.0f, 10.0f, 0.0f};
  viewSetEyeTarget(&down, &eye, &target);
  ASSERT_EQ(viewWriteFile(file("down.vw").c_str(), &down), 1);
  // Without the display's ambient estimate of the light not yet shot.
  ASSERT_EQ(solInit(1), 1);
  solSetDisplayAmbient(0.0f, 0);
  ASSERT_EQ(solWriteDefaultsFile(file("direct.df").c_str()), 1);
  solFree();
  const double intensity = layout.flux / (4 * zrradfix::kPi), h = layout.light.z;
  const double expected = layout.reflectance * intensity / (zrradfix::kPi * h * h);
  for (const char *shadows : {"", "-sh "}) {
    QvProgramRun traced = run("zrrayf", std::string("-b ") + shadows + "-df " + file("direct.df") + " -x 5 -y 5 -vf " + file("down.vw") +
                                            " " + file("floor.zr") + " " + file("floor.val"));
    ASSERT_EQ(traced.status, 0) << traced.output;
    const std::string values = readBytes(file("floor.val"));
    ASSERT_EQ(values.size(), 4u + 25u * 4u);
    const double centre = le32f(values, 4 + (2 * 5 + 2) * 4);
    EXPECT_NEAR(centre, expected, 0.02 * expected) << shadows;
  }
}

// zrray's and zrrender's pictures of one view: the same mean luminance
// within 10%, and the lit and the dark parts in the same places.
TEST_F(ZrrayTest, TracedAndRenderedPicturesAgree) {
  ASSERT_EQ(run("zrray", "-x 160 -y 120 " + room() + " " + file("traced.png")).status, 0);
  QvProgramRun rendered = qvRunCommand("LSAN_OPTIONS=detect_leaks=0 " + binary("zrrender") +
                                       " -x 160 -y 120 " + room() + " " + file("drawn.png") + " 2>&1");
  ASSERT_EQ(rendered.status, 0) << rendered.output;
  QvPeerImage traced, drawn;
  ASSERT_TRUE(qvReadPeerImage("pngtopnm '" + file("traced.png") + "' 2>/dev/null", traced));
  ASSERT_TRUE(qvReadPeerImage("pngtopnm '" + file("drawn.png") + "' 2>/dev/null", drawn));
  ASSERT_EQ(traced.width, drawn.width);
  ASSERT_EQ(traced.height, drawn.height);
  // Luminance of 8 x 6 blocks.
  const int bw = 20, bh = 20;
  std::vector<double> a, b;
  for (int by = 0; by < 6; ++by)
    for (int bx = 0; bx < 8; ++bx) {
      double sa = 0, sb = 0;
      for (int y = by * bh; y < (by + 1) * bh; ++y)
        for (int x = bx * bw; x < (bx + 1) * bw; ++x) {
          sa += 0.263 * traced.at(x, y, 0) + 0.655 * traced.at(x, y, 1) + 0.082 * traced.at(x, y, 2);
          sb += 0.263 * drawn.at(x, y, 0) + 0.655 * drawn.at(x, y, 1) + 0.082 * drawn.at(x, y, 2);
        }
      a.push_back(sa / (bw * bh));
      b.push_back(sb / (bw * bh));
    }
  double meanA = 0, meanB = 0;
  for (size_t i = 0; i < a.size(); ++i) meanA += a[i] / a.size(), meanB += b[i] / b.size();
  ASSERT_GT(meanB, 1.0) << "the rendered picture is black";
  EXPECT_NEAR(meanA, meanB, 0.10 * meanB);
  // Blocks clearly above the mean in one picture are not clearly below it in the other.
  int disagreeing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool litA = a[i] > 1.25 * meanA, darkA = a[i] < 0.75 * meanA;
    const bool litB = b[i] > 1.25 * meanB, darkB = b[i] < 0.75 * meanB;
    if ((litA && darkB) || (darkA && litB)) ++disagreeing;
  }
  EXPECT_EQ(disagreeing, 0);
}

// Every failure ends with a non-zero status and leaves no file that looks complete.
TEST_F(ZrrayTest, FailuresEndWithStatusOne) {
  writeBytes(file("broken.zr"), "not a solution");
  writeBytes(file("rays.txt"), "oops\n");
  struct Case {
    std::string program, words, leftOut;
  };
  const Case cases[] = {
      {"zrray", file("none.zr") + " " + file("f1.rgb"), "f1.rgb"},
      {"zrray", file("broken.zr") + " " + file("f2.rgb"), "f2.rgb"},
      {"zrrayf", file("broken.zr") + " " + file("f3.val"), "f3.val"},
      {"zrray", "-x 70000 -y 10 " + room() + " " + file("f4.rgb"), "f4.rgb"},
      {"zrray", "-rf " + file("rays.txt") + " " + room() + " " + file("f5.rgb"), "f5.rgb"},
      {"zrray", "-vf " + file("none.vw") + " " + room() + " " + file("f6.rgb"), "f6.rgb"},
      {"zrray", "-x 8 -y 8 " + room() + " " + file("nodir/f7.rgb"), "nodir"},
      {"zrrayf", "-x 8 -y 8 " + room() + " " + file("nodir/f8.val"), "nodir"},
      {"zrray", "-af " + file("none.qva") + " " + room() + " " + file("f9.rgb"), "f9"},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_TRUE(namesStarting(c.leftOut).empty()) << c.words;
  }
  QvProgramRun usage = run("zrray", "-h");
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.output.find(messageFormat("qvmsg", 257, binary("zrray").c_str())), std::string::npos);
  QvProgramRun lone = run("zrray", room());
  EXPECT_EQ(lone.status, 1);
  EXPECT_NE(lone.output.find(told(173)), std::string::npos) << lone.output;
}

// Pictures of a list of views, and of the frames of an animation.
TEST_F(ZrrayTest, ViewListsAndFrames) {
  view v = {};
  viewInit(&v, VIEW_PERSPECTIVE, 5.0f);
  const vec3 eye{1, 1, 1.5f}, target{3, 3, 1};
  viewSetEyeTarget(&v, &eye, &target);
  ASSERT_EQ(viewWriteFile(file("north.vw").c_str(), &v), 1);
  ASSERT_EQ(viewWriteFile(file("south.vw").c_str(), &v), 1);
  view backward = v;
  backward.nearClip = 7.8f;
  backward.farClip = 0.05f;
  ASSERT_EQ(viewWriteFile(file("backward.vw").c_str(), &backward), 1);
  // A list with a view that cannot make a picture is refused before the
  // first one, in both tracers; it once made the others and ended with 0.
  for (const char *program : {"zrray", "zrrayf"}) {
    for (const char *bad : {"none.vw", "backward.vw"}) {
      QvProgramRun r = run(program, "-x 16 -y 12 -svf " + file("north.vw") + " " + file(bad) + " " +
                                        file("south.vw") + " -evf " + room() + " " + file("refusedlist.txt"));
      EXPECT_EQ(r.status, 1) << program << " " << bad << "\n" << r.output;
      EXPECT_NE(r.output.find(told(22, file(bad))), std::string::npos) << program << " " << bad << "\n" << r.output;
      EXPECT_TRUE(namesStarting("refusedlist").empty()) << program << " " << bad;
    }
  }
  QvProgramRun list = run("zrray", "-v -x 16 -y 12 -svf " + file("north.vw") + " " + file("south.vw") + " -evf " +
                                       room() + " " + file("list.png"));
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_EQ(namesStarting("list"), (std::vector<std::string>{"listnorth.png", "listsouth.png"}));
  // Each view is named on a line of its own, not after the row line of the view before.
  for (const char *name : {"north.vw", "south.vw"}) {
    EXPECT_NE(list.output.find("\n" + told(138, file(name))), std::string::npos) << name << "\n" << list.output;
  }

  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  QvProgramRun frames = run("zrray", "-x 16 -y 12 -af " + file("walk.qva") + " -sf 5 -ef 20 -step 4 " +
                                         room() + " " + file("walk.rgb"));
  EXPECT_EQ(frames.status, 0) << frames.output;
  EXPECT_EQ(namesStarting("walk0"),
            (std::vector<std::string>{"walk0005.rgb", "walk0009.rgb", "walk0013.rgb", "walk0017.rgb"}));
  // Frame numbers without an animation: the list is told to be left aside, as zrrender tells it.
  writeBytes(file("lone.ff"), "3\n");
  QvProgramRun lone = run("zrray", "-x 16 -y 12 -ff " + file("lone.ff") + " " + room() + " " + file("lone.rgb"));
  EXPECT_EQ(lone.status, 0) << lone.output;
  EXPECT_NE(lone.output.find(told(27560, file("lone.ff"))), std::string::npos) << lone.output;
  EXPECT_EQ(namesStarting("lone"), (std::vector<std::string>{"lone.ff", "lone.rgb"}));
  // Frame numbers from the standard input, with the protocol byte before the
  // first and after the last.
  writeBytes(file("numbers"), "3 7\n");
  QvProgramRun listed = qvRunCommand(binary("zrray") + " -nr -x 16 -y 12 -af " + file("walk.qva") + " -ff - " +
                                     room() + " " + file("step.png") + " < " + file("numbers") + " 2>/dev/null");
  EXPECT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(namesStarting("step"), (std::vector<std::string>{"step0003.png", "step0007.png"}));
  EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\x06'), 2);
  // A word that is no frame ends the frames as their end does: the closing byte is written.
  writeBytes(file("numbers"), "3 x\n");
  QvProgramRun bad = qvRunCommand(binary("zrray") + " -nr -x 16 -y 12 -af " + file("walk.qva") + " -ff - " +
                                  room() + " " + file("bad.png") + " < " + file("numbers") + " 2>/dev/null");
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_EQ(std::count(bad.output.begin(), bad.output.end(), '\x06'), 2);
  EXPECT_EQ(bad.output.back(), '\x06');
  // Two fields of one frame.
  QvProgramRun fields = run("zrray", "-il -x 16 -y 12 -af " + file("walk.qva") + " -sf 30 -ef 30 " + room() +
                                         " " + file("field.tif"));
  EXPECT_EQ(fields.status, 0) << fields.output;
  EXPECT_EQ(identify(file("field0030.tif")), "16 12 8 srgb");
}

// "-w": the preview window on an X display of its own; the image is the one
// written without it. Without a display the run ends with status 1.
TEST_F(ZrrayTest, PreviewWindow) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // The X server's GL driver keeps state past its unloading.
  const char *asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
  ASSERT_EQ(run("zrray", "-x 48 -y 36 " + room() + " " + file("nowin.rgb")).status, 0);
  // A coordinate from 1000000 up asks for a centred window.
  for (const char *window : {"-w", "-wp 1000000 1000000", "-wp 2147483647 20", "-wp 20 20"}) {
    QvProgramRun shown = qvRunCommand("ASAN_OPTIONS=" + options + " xvfb-run -a -s '-screen 0 1280x1024x24' " +
                                      binary("zrray") + " " + window + " -x 48 -y 36 " + room() + " " +
                                      file("win.rgb") + " 2>&1");
    ASSERT_EQ(shown.status, 0) << window << "\n" << shown.output;
    EXPECT_EQ(readBytes(file("win.rgb")), readBytes(file("nowin.rgb"))) << window;
    std::remove(file("win.rgb").c_str());
  }
  QvProgramRun noDisplay = qvRunCommand("env -u DISPLAY " + binary("zrray") + " -v -w -x 48 -y 36 " + room() +
                                        " " + file("nodisplay.rgb") + " 2>&1");
  EXPECT_EQ(noDisplay.status, 1) << noDisplay.output;
  EXPECT_NE(noDisplay.output.find(told(584)), std::string::npos) << noDisplay.output;
  EXPECT_FALSE(exists(file("nodisplay.rgb")));
}

namespace {

// The sample room's own view, as its preparation file holds it.
std::string roomView(const std::string &preparation) {
  const size_t start = preparation.find("Helvantrix View (V1)");
  const size_t clip = preparation.find("clip:", start);
  return preparation.substr(start, preparation.find('\n', clip) + 1 - start);
}

std::string replacedLine(std::string text, const char *label, const std::string &line) {
  const size_t at = text.find(label);
  text.replace(at, text.find('\n', at) - at, line);
  return text;
}
}  // namespace

// Two views of one name in a list would make one picture, the second over
// the first: every picture program refuses the list before the first
// picture, naming both files.
TEST_F(ZrrayTest, ViewsOfOneNameAreRefusedBeforeTheFirstPicture) {
  view v = {};
  viewInit(&v, VIEW_PERSPECTIVE, 5.0f);
  const vec3 eye{1, 1, 1.5f}, target{3, 3, 1};
  viewSetEyeTarget(&v, &eye, &target);
  ASSERT_EQ(mkdir(file("day").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("night").c_str(), 0755), 0);
  ASSERT_EQ(viewWriteFile(file("day/front.vw").c_str(), &v), 1);
  ASSERT_EQ(viewWriteFile(file("night/front.vw").c_str(), &v), 1);
  ASSERT_EQ(viewWriteFile(file("day/back.vw").c_str(), &v), 1);
  const std::string list = "-svf " + file("day/front.vw") + " " + file("day/back.vw") + " " + file("night/front.vw") + " -evf ";
  struct Case {
    std::string program, output;
  };
  const Case cases[] = {{"zrray", "same.rgb"}, {"zrrayf", "same.txt"}, {"zrrender", "same.png"}};
  for (const Case &c : cases) {
    QvProgramRun r = qvRunCommand("LSAN_OPTIONS=detect_leaks=0 " + binary(c.program) + " -v -x 16 -y 12 " + list +
                                  room() + " " + file(c.output) + " 2>&1 < /dev/null");
    EXPECT_EQ(r.status, 1) << c.program << "\n" << r.output;
    const std::string picture = file("same" + std::string("front") + c.output.substr(4));
    EXPECT_NE(r.output.find(messageFormat("qvmsg", 27460, file("day/front.vw").c_str(), file("night/front.vw").c_str(),
                                          picture.c_str())),
              std::string::npos)
        << c.program << "\n" << r.output;
    EXPECT_TRUE(namesStarting("same").empty()) << c.program;
    EXPECT_EQ(r.output.find(messageFormat("qvmsg", 214, 0)), std::string::npos) << c.program;
  }
}

// A texture that cannot be found is told before the work, and the picture
// is made without it with status 0, by every picture program alike.
TEST_F(ZrrayTest, AMissingTextureIsToldBeforeTheWorkAndFailsNothing) {
  ASSERT_EQ(rename(file("floor.rgb").c_str(), file("floor.away").c_str()), 0);
  struct Case {
    std::string program, output;
  };
  const Case cases[] = {{"zrray", "bare.rgb"}, {"zrrayf", "bare.txt"}, {"zrrender", "bare.png"}};
  for (const Case &c : cases) {
    QvProgramRun r = qvRunCommand("LSAN_OPTIONS=detect_leaks=0 " + binary(c.program) + " -v -x 16 -y 12 " + room() +
                                  " " + file(c.output) + " 2>&1 < /dev/null");
    EXPECT_EQ(r.status, 0) << c.program << "\n" << r.output;
    const size_t warned = r.output.find("the texture floor.rgb is left out of the picture");
    EXPECT_NE(warned, std::string::npos) << c.program << "\n" << r.output;
    const size_t firstRow = r.output.find(messageFormat("qvmsg", 214, 0));
    if (firstRow != std::string::npos) {
      EXPECT_LT(warned, firstRow) << c.program << "\n" << r.output;
    }
    EXPECT_TRUE(exists(file(c.output))) << c.program;
  }
  ASSERT_EQ(rename(file("floor.away").c_str(), file("floor.rgb").c_str()), 0);
}

// A frame list given by name that is a pipe is read as it comes, as "-ff -"
// is: a controlling program gives the second frame only once the first is
// made.
TEST_F(ZrrayTest, AFrameListThatIsAPipeGivesItsFramesAsTheyCome) {
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  for (const std::string &program : {std::string("zrray"), std::string("zrrender")}) {
    const std::string pipe = file(program + ".fifo"), base = file(program + "piped");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string feeder = "(echo 3; n=0; while [ ! -e '" + base + "0003.png' ] && [ $n -lt 600 ]; do sleep 0.1; "
                               "n=$((n+1)); done; echo 7) > '" + pipe + "' & ";
    QvProgramRun r = qvRunCommand(feeder + "LSAN_OPTIONS=detect_leaks=0 timeout 120 " + binary(program) +
                                  " -x 8 -y 8 -af " + file("walk.qva") + " -ff " + pipe + " " + room() + " " + base +
                                  ".png 2>&1 < /dev/null; status=$?; wait; exit $status");
    EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
    EXPECT_TRUE(exists(base + "0003.png")) << program;
    EXPECT_TRUE(exists(base + "0007.png")) << program;
  }
}

// A camera that shows nothing once traced black pictures and zero values
// with status 0: a view file is refused with its file, line and why, and a
// solution whose stored view holds a NaN is refused naming the solution.
TEST_F(ZrrayTest, ViewsThatShowNothingAreRefusedBeforeTracing) {
  const std::string preparation = readBytes(file("room.zm"));
  const std::string good = roomView(preparation);
  const std::string nanView = replacedLine(good, "distance:", "distance: nan");
  std::string nanPreparation = preparation;
  nanPreparation.replace(nanPreparation.find(good), good.size(), nanView);
  writeBytes(file("nanview.zm"), nanPreparation);
  QvProgramRun solved = qvRunCommand(binary("zrrad") + " -term 0 " + file("nanview.zm") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;

  // The line, then the line's message with why its values cannot be used.
  auto lineAndWhy = [](int line, int number, const std::string &fault) {
    return "line " + std::to_string(line) + ": " + told(number, told(27407, fault));
  };
  struct Case {
    const char *name;
    std::string view;   // a view file's text, or empty: the stored view
    std::string input;
    std::string shown;  // in the output
  };
  const Case cases[] = {
      {"reversed clip", replacedLine(good, "clip:", "clip: 7.8 0.05"), room(),
       lineAndWhy(9, 19500, messageFormat("qvmsg", 27410, 7.8, 0.05))},
      {"zero clip", replacedLine(good, "clip:", "clip: 0 0"), room(),
       lineAndWhy(9, 19500, messageFormat("qvmsg", 27411, 0.0))},
      {"distance 0", replacedLine(good, "distance:", "distance: 0"), room(),
       lineAndWhy(3, 19492, messageFormat("qvmsg", 27409, 0.0))},
      {"hexadecimal distance", replacedLine(good, "distance:", "distance: 0x4"), room(),
       "line 3: " + told(19492, told(27406, "0x4"))},
      {"stored NaN", "", file("nanview.zr"),
       messageFormat("qvmsg", 27414, file("nanview.zr").c_str(), told(27408).c_str())},
  };
  int k = 0;
  for (const Case &c : cases) {
    for (const char *program : {"zrray", "zrrayf"}) {
      const std::string view = file("bad" + std::to_string(k) + ".vw");
      const std::string output =
          file("shows-nothing" + std::to_string(k++) + (std::string(program) == "zrray" ? ".rgb" : ".val"));
      std::string words = "-x 8 -y 8 ";
      if (!c.view.empty()) {
        writeBytes(view, c.view);
        words += "-vf " + view + " ";
      }
      QvProgramRun r = run(program, words + c.input + " " + output);
      EXPECT_EQ(r.status, 1) << program << ": " << c.name << "\n" << r.output;
      EXPECT_NE(r.output.find(c.shown), std::string::npos) << program << ": " << c.name << "\n" << r.output;
      if (!c.view.empty()) {
        EXPECT_NE(r.output.find(view), std::string::npos) << r.output;
      }
      EXPECT_FALSE(exists(output)) << program << ": " << c.name;
    }
  }
  // The good view still traces.
  writeBytes(file("good.vw"), good);
  QvProgramRun r = run("zrray", "-x 8 -y 8 -vf " + file("good.vw") + " " + room() + " " + file("good.rgb"));
  EXPECT_EQ(r.status, 0) << r.output;
}

// A ray printed with 17 significant digits is 116 characters long: it was
// cut at 99 and read as another ray. Read whole, it gives the value of the
// same ray written short; a header with more than the two sides is refused.
TEST_F(ZrrayTest, RayLinesOfAnyLengthGiveTheValuesOfTheSameRays) {
  auto values = [&](const std::string &name, const std::string &rays, QvProgramRun *r) {
    writeBytes(file(name + ".rays"), rays);
    *r = run("zrrayf", "-rf " + file(name + ".rays") + " " + room() + " " + file(name + ".txt"));
    std::vector<float> found;
    std::istringstream lines(readBytes(file(name + ".txt")));
    int row, column;
    for (float value; lines >> row >> column >> value;) found.push_back(value);
    return found;
  };
  const std::string shortRay = "3.6 2.9 1.2 3.6 2.9 0\n";
  const std::string longRay =
      "3.6000000000000001 2.8999999999999999 1.2000000000000000 "
      "3.6000000000000001 2.8999999999999999 0.0000000000000000\n";
  ASSERT_GT(longRay.size(), 100u);
  const std::string wall = "3.6 2.9 1.2 0 2.9 1.2\n";
  QvProgramRun r{"", -1};
  const std::vector<float> written = values("short", "2 2\n" + shortRay + wall + wall + shortRay, &r);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<float> printed = values("long", "2 2\n" + longRay + wall + wall + longRay, &r);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Line "), std::string::npos) << r.output;
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(printed, written);
  EXPECT_NE(written[0], written[1]) << "the floor and the wall";

  values("junk", "2 1 junk\n" + shortRay + shortRay, &r);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(file("junk.rays")), std::string::npos) << r.output;
  EXPECT_FALSE(exists(file("junk.txt")));
}

// A ray file that holds fewer rays than its first line gives is refused
// before any tracing, naming both counts; one whose rays are all there,
// blank lines after them, is traced.
TEST_F(ZrrayTest, ARayFileShorterThanItsFirstLineIsRefusedBeforeTracing) {
  std::string rays;
  for (int i = 0; i < 300; ++i) rays += "2.5 2 1.2 2.5 " + std::to_string(1 + i % 10 * 0.2) + " 0\n";
  writeBytes(file("cut.rays"), "100 100\n" + rays);
  writeBytes(file("whole.rays"), "10 30\n" + rays + "\n\n");
  // A bad line among the first rows is still told as the file's own fault.
  writeBytes(file("cutbad.rays"), "100 100\nnan 0 0 0 0 1\n" + rays);
  struct Case {
    const char *program, *rays, *output;
    int status;
  };
  const Case cases[] = {
      {"zrrayf", "cut", "cut.txt", 1},
      {"zrray", "cut", "cut.bmp", 1},
      {"zrrayf", "cutbad", "cutbad.txt", 1},
      {"zrrayf", "whole", "whole.txt", 0},
  };
  for (const Case &c : cases) {
    const QvProgramRun r = run(c.program, "-rf " + file(std::string(c.rays) + ".rays") + " " + room() + " " +
                                              file(c.output));
    EXPECT_EQ(r.status, c.status) << c.program << " " << c.rays << "\n" << r.output;
    EXPECT_EQ(exists(file(c.output)), c.status == 0) << c.program << " " << c.rays;
    if (c.status == 0) continue;
    const std::string told = std::string(c.program) + ": the ray file " + file(std::string(c.rays) + ".rays") +
                             " holds " + (std::string(c.rays) == "cut" ? "300" : "301") +
                             " rays, fewer than the 10000 (100 x 100) its first line gives; nothing is traced";
    EXPECT_NE(r.output.find(told), std::string::npos) << c.program << " " << c.rays << "\n" << r.output;
    EXPECT_EQ(r.output.find("Line "), std::string::npos) << c.program << " " << c.rays << "\n" << r.output;
  }
}
