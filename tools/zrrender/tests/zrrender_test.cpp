// zrrender run as a program on the sample room and a solution made from it
// with zrrad: option errors, pictures and their names, formats and depths,
// animation frames, frame lists and their protocol, tiles, fields and the
// visible window. Stopped runs are in zrrender_interrupt_test.cpp, runs
// under an address-space limit in zrrender_memory_test.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image.h"
#include "model.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "qvpeers.h"
#include "qvsanitized.h"
#include "qvsolvedroom.h"
#include "qvstop.h"
#include "qvtestmessages.h"
#include "view.h"
#include "viewfile.h"
#include "zrrender_fixture.h"

using namespace zrrenderfix;

TEST_F(ZrrenderTest, UsageAndOptionErrors) {
  const std::string usage = messageFormat("qvmsg", 175, binary("zrrender").c_str());
  const std::string rejected = messageFormat("qvmsg", 38, binary("zrrender").c_str());
  const std::string input = file("room.zr"), output = file("out.tif");
  struct Case { std::string words; int status; std::string error; };
  const Case cases[] = {
      {"", 0, ""},
      {"-h", 0, ""},
      {"-aa", 1, told(149)},
      {"-x 10 -bd", 1, told(307)},
      {"-fogf mist " + input + " " + output, 1, told(161, "mist")},
      {"-dm flat " + input + " " + output, 1, told(163, "flat")},
      {"-q " + input + " " + output, 1, told(172, "-q")},
      {input, 1, told(173)},
      {input + " " + output + " more", 1, told(174)},
      // Numbers: a word, or a value outside the option's range, is refused.
      {"-x abc " + input + " " + output, 1, told(170) + ": abc"},
      {"-x -5 " + input + " " + output, 1, told(170) + ": -5"},
      {"-y 12x " + input + " " + output, 1, told(171) + ": 12x"},
      {"-aa 0 " + input + " " + output, 1, told(149) + ": 0"},
      {"-bri 300 " + input + " " + output, 1, told(156) + ": 300"},
      {"-bg 1 2 x " + input + " " + output, 1, told(158) + ": x"},
      {"-fps fast " + input + " " + output, 1, told(151) + ": fast"},
      {"-step 0 " + input + " " + output, 1, told(154) + ": 0"},
  };
  for (const Case &c : cases) {
    ProgramRun r = run(c.words);
    EXPECT_EQ(r.status, c.status) << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(usage), std::string::npos) << c.words << "\n" << r.output;
    EXPECT_EQ(r.output.find(rejected) != std::string::npos, c.status != 0) << c.words;
    if (!c.error.empty()) {
      EXPECT_NE(r.output.find(c.error), std::string::npos) << c.words << "\n" << r.output;
    }
  }
  EXPECT_TRUE(namesWith("out").empty());
  ProgramRun help = run("-h");
  for (int line : {35, 176, 187, 230, 188, 206, 305, 306})
    EXPECT_NE(help.output.find(told(line)), std::string::npos) << line;
}

// Failures before the drawing end with 1 and tell why, once, with or
// without "-v"; a reader's own reason is kept.
TEST_F(ZrrenderTest, InputFailures) {
  const std::string room = file("room.zr"), output = file("out.tif");
  const std::string program = binary("zrrender");
  writeText(file("empty.zr"), "");
  writeText(file("cut.zr"), readText(room).substr(0, 300));
  const char noise[] = "\x93\x07zq\xff\x00\x12 not a solution at all";
  writeText(file("random.zr"), std::string(noise, sizeof noise - 1));
  mkdir(file("folder.zr").c_str(), 0755);
  const std::string cannotRead = program + ": ";
  struct Case { std::string words; std::string error; };
  const Case cases[] = {
      {file("room.txt") + " " + output, told(5, file("room.txt"))},
      {file("none.zm") + " " + output,
       messageFormat("qvmsg", 41, program.c_str(), file("none.zm").c_str()) +
           std::string(": ") + "The file"},
      {file("none.zm") + " " + output, "No such file or directory"},
      {file("empty.zr") + " " + output, messageFormat("qvmsg", 41, program.c_str(), file("empty.zr").c_str()) + std::string(": ")},
      {file("cut.zr") + " " + output, messageFormat("qvmsg", 41, program.c_str(), file("cut.zr").c_str()) + std::string(": ")},
      {file("random.zr") + " " + output, messageFormat("qvmsg", 41, program.c_str(), file("random.zr").c_str()) + std::string(": ")},
      {file("folder.zr") + " " + output, messageFormat("qvmsg", 41, program.c_str(), file("folder.zr").c_str()) + std::string(": ")},
      {"-vf " + file("none.vw") + " " + room + " " + output, told(22, file("none.vw"))},
      {"-df " + file("none.df") + " " + room + " " + output,
       messageFormat("qvmsg", 19, program.c_str(), file("none.df").c_str())},
      {"-lf " + file("none.lf") + " " + room + " " + output, told(133, file("none.lf"))},
      {"-af " + file("none.qva") + " " + room + " " + output, told(304, file("none.qva"))},
      {"-af " + file("room.zm") + " " + room + " " + output, told(304, file("room.zm"))},
      {"-af " + file("walk.qva") + " -ff " + file("none.txt") + " " + room + " " + output,
       told(226, file("none.txt")) + ": No such file or directory"},
      // Outputs no writer knows, and pictures too large to hold.
      {room + " " + file("out.xyz"), messageFormat("qvmsg", 27003, file("out.xyz").c_str(), "rgb")},
      {room + " " + file("out.gif"), messageFormat("qvmsg", 27003, file("out.gif").c_str(), "rgb")},
      {room + " " + file("folder.zr"), file("folder.zr") + ": Is a directory"},
      // A folder that is not there is told before the drawing, not after it.
      {room + " " + file("none/out.png"),
       messageFormat("qvmsg", 7, program.c_str(), file("none").c_str(), file("none/out.png").c_str(),
                     "No such file or directory")},
      {"-x 65535 -y 65535 " + room + " " + output, "65535 x 65535 pixels is too large"},
  };
  for (const Case &c : cases) {
    for (const char *verbose : {"", "-v "}) {
      ProgramRun r = run(verbose + c.words);
      EXPECT_EQ(r.status, 1) << verbose << c.words << "\n" << r.output;
      const size_t at = r.output.find(c.error);
      EXPECT_NE(at, std::string::npos) << verbose << c.words << "\n" << r.output;
      // Told once, never as "zrrender: zrrender: ...".
      EXPECT_EQ(r.output.find(c.error.substr(0, 40), at + 1), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find(cannotRead + cannotRead), std::string::npos) << r.output;
    }
  }
  // A solution that cannot be read is named once: the reader's reason
  // that names it too is not prefixed with it again.
  for (const char *name : {"empty.zr", "cut.zr", "random.zr"}) {
    ProgramRun r = run(file(name) + " " + output);
    EXPECT_EQ(r.status, 1) << name << "\n" << r.output;
    size_t count = 0;
    for (size_t at = r.output.find(file(name)); at != std::string::npos; at = r.output.find(file(name), at + 1)) ++count;
    EXPECT_EQ(count, 1u) << r.output;
  }
  EXPECT_TRUE(namesWith("out").empty());
  // A window needs an X display.
  ProgramRun noDisplay = run("-w " + room + " " + output, "/dev/null", "env -u DISPLAY");
  EXPECT_EQ(noDisplay.status, 1) << noDisplay.output;
  EXPECT_NE(noDisplay.output.find(told(535)), std::string::npos) << noDisplay.output;
}

// A texture that cannot be loaded is named in the warning, with where it
// was looked for or the file that could not be read; the picture is made.
TEST_F(ZrrenderTest, TexturesThatCannotBeLoadedAreNamed) {
  const std::string floor = readText(file("floor.rgb"));
  struct Case {
    const char *name;
    bool present;
    std::string content;
    std::string told;  // empty: no warning
  };
  const Case cases[] = {
      {"missing", false, "",
       "the texture floor.rgb is left out of the picture: The texture file floor.rgb was not found (looked in: " +
           scratch_.path()},
      {"damaged", true, "not an image at all",
       "the texture floor.rgb is left out of the picture: The texture file " + file("floor.rgb") +
           " cannot be used: it is not an image of a known kind"},
      {"readable", true, floor, ""},
  };
  for (const Case &c : cases) {
    if (c.present)
      writeText(file("floor.rgb"), c.content);
    else
      std::remove(file("floor.rgb").c_str());
    ProgramRun r = run(file("room.zr") + " " + file("out.tif"));
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_TRUE(exists(file("out.tif"))) << c.name;
    std::remove(file("out.tif").c_str());
    const size_t warned = r.output.find("is left out of the picture");
    if (c.told.empty()) {
      EXPECT_EQ(warned, std::string::npos) << c.name << "\n" << r.output;
      continue;
    }
    ASSERT_NE(warned, std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.told), std::string::npos) << c.name << "\n" << r.output;
  }
}

// The picture size: 256 high by default, the width from the view's aspect
// when only it is given.
TEST_F(ZrrenderTest, PictureSizes) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  view wide = *modelGetView(&room);
  modelFree(&room);
  ASSERT_EQ(viewSetAspect(&wide, 1.5f, 0), 1);
  ASSERT_EQ(viewWriteFile(file("wide.vw").c_str(), &wide), 1);
  struct Case { std::string words; int width, height; };
  const Case cases[] = {
      {file("room.zr") + " " + file("a.tif"), 256, 256},
      {file("room.zm") + " " + file("a.png"), 256, 256},
      {"-vf " + file("wide.vw") + " -x 640 " + file("room.zr") + " " + file("a.tif"), 640, 427},
      {"-vf " + file("wide.vw") + " " + file("room.zr") + " " + file("a.tif"), 384, 256},
      {"-x 300 -y 200 " + file("room.zm") + " " + file("a.tif"), 300, 200},
      {"-time -x 300 -y 200 " + file("room.zm") + " " + file("a.tif"), 300, 200},
  };
  const std::string timeTold = messageFormat("qvmsg", 537, 1.0);
  const std::string timePrefix = timeTold.substr(0, timeTold.find('1'));
  for (const Case &c : cases) {
    ProgramRun r = run(c.words);
    ASSERT_EQ(r.status, 0) << c.words << "\n" << r.output;
    const std::string output = c.words.substr(c.words.size() - file("a.tif").size());
    Picture picture;
    ASSERT_TRUE(picture.load(output)) << c.words;
    EXPECT_EQ(picture.width, c.width) << c.words;
    EXPECT_EQ(picture.height, c.height) << c.words;
    EXPECT_EQ(r.output.find(timePrefix) != std::string::npos, c.words.find("-time") == 0) << r.output;
    std::remove(output.c_str());
  }
}

// A preparation's defaults may ask for any visibility grid: zrrender, which
// samples no shadow rays, draws it whatever the size.
TEST_F(ZrrenderTest, PreparationWithAnyVisibilityGridIsDrawn) {
  const std::string room = readText(file("room.zm"));
  const std::string key = "visibilityGridSize:\t\t2\n";
  const size_t at = room.find(key);
  ASSERT_NE(at, std::string::npos);
  for (const char *grid : {"20", "32767"}) {
    std::string asked = room;
    asked.replace(at, key.size(), std::string("visibilityGridSize:\t\t") + grid + "\n");
    writeText(file("grid.zm"), asked);
    ProgramRun r = run("-x 64 -y 48 " + file("grid.zm") + " " + file("grid.tif"));
    ASSERT_EQ(r.status, 0) << grid << "\n" << r.output;
    Picture picture;
    ASSERT_TRUE(picture.load(file("grid.tif"))) << grid;
    EXPECT_EQ(picture.width, 64) << grid;
    std::remove(file("grid.tif").c_str());
  }
}

// Formats from the extension, and the depths they take.
TEST_F(ZrrenderTest, FormatsAndDepths) {
  const int pixels = 64 * 64;
  struct Case { std::string options, output, written; int message; int bytesPerPixel; };
  const Case cases[] = {
      {"-bd 48", "pic.bmp", "pic.bmp", 303, 3},
      {"-bd 48", "pic.tif", "pic.tif", 0, 6},
      {"-bd 32", "pic.tif", "pic.tif", 302, 3},
      {"-bd 24", "pic.tif", "pic.tif", 0, 3},
  };
  for (const Case &c : cases) {
    ProgramRun r = run(c.options + " -x 64 -y 64 " + file("room.zr") + " " + file(c.output));
    ASSERT_EQ(r.status, 0) << c.options << " " << c.output << "\n" << r.output;
    EXPECT_EQ(namesWith("pic"), std::vector<std::string>{c.written}) << c.options << " " << c.output;
    if (c.message) {
      EXPECT_NE(r.output.find(told(c.message)), std::string::npos) << c.output << "\n" << r.output;
    }
    struct stat written;
    ASSERT_EQ(stat(file(c.written).c_str(), &written), 0);
    EXPECT_GE(written.st_size, pixels * c.bytesPerPixel) << c.options << " " << c.output;
    EXPECT_LT(written.st_size, pixels * (c.bytesPerPixel + 1) + 4096) << c.options << " " << c.output;
    std::remove(file(c.written).c_str());
  }
  // A picture that cannot be saved ends the run, its error told at once.
  const std::string unwritable = file("none/pic.png");
  ProgramRun failed = run("-x 64 -y 64 " + file("room.zr") + " " + unwritable);
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_NE(failed.output.find(unwritable), std::string::npos) << failed.output;
}

// An EPS picture is the PNG picture of the same run in full colour, as
// Ghostscript reads it (a palette of 216 colours once left the room 7).
TEST_F(ZrrenderTest, EpsPicturesKeepEveryColour) {
  for (const char *output : {"pic.png", "pic.eps"}) {
    ProgramRun r = run("-x 96 -y 72 " + file("room.zr") + " " + file(output));
    ASSERT_EQ(r.status, 0) << output << "\n" << r.output;
  }
  Picture png;
  ASSERT_TRUE(png.load(file("pic.png")));
  QvPeerImage eps;
  ASSERT_TRUE(qvReadPeerImage("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dEPSCrop -r72 "
                              "-sOutputFile=- '" + file("pic.eps") + "' 2>/dev/null", eps));
  ASSERT_EQ(eps.width, 96);
  ASSERT_EQ(eps.height, 72);
  ASSERT_EQ(eps.depth, 3);
  Picture read = png;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 96; ++x)
      for (int c = 0; c < 3; ++c)
        read.rgba[(static_cast<size_t>(71 - y) * 96 + x) * 4 + c] = static_cast<unsigned char>(eps.at(x, y, c));
  EXPECT_GT(colourCount(png), 20u);
  EXPECT_EQ(colourCount(read), colourCount(png));
  EXPECT_EQ(differingPixels(read, png), 0);
}

// Frames of an animation named from the output, taken from a frame list;
// a list with a word that is not a frame number makes no frame and fails.
TEST_F(ZrrenderTest, FramesFromAList) {
  struct Case { std::string output, list; std::vector<std::string> frames; int status; std::string message; };
  const std::string list = file("frames.txt");
  const Case cases[] = {
      {"walk.tif", "12\n13\n", {"walk0012.tif", "walk0013.tif"}, 0, ""},
      {"walk.tif", "5 9\nword\n11\n", {}, 1, messageFormat("qvmsg", 27060, list.c_str(), 2, "word")},
      {"walk.tif", "", {}, 1, messageFormat("qvmsg", 28604, list.c_str())},  // nothing to make
  };
  for (const Case &c : cases) {
    writeText(list, c.list);
    ProgramRun r = run("-x 32 -y 32 -af " + file("walk.qva") + " -ff " + list + " " +
                       file("room.zr") + " " + file(c.output));
    EXPECT_EQ(r.status, c.status) << c.output << " " << c.list << "\n" << r.output;
    EXPECT_EQ(namesWith("walk0"), c.frames) << c.list;
    for (const std::string &frame : c.frames) std::remove(file(frame).c_str());
    if (!c.message.empty()) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.list << "\n" << r.output;
    }
  }
}

// Without a list the frames run from the first to the last by the step,
// held to the motion; the last is lowered onto the step. The walk shortened
// to 2 seconds, 60 frames.
TEST_F(ZrrenderTest, FrameRangeOfTheAnimation) {
  std::string shortWalk = kWalk;
  for (const auto &[longer, shorter] : {std::pair<std::string, std::string>{"end\t10s", "end\t2s"},
                                        {"    10 2.8\n", "    2 2.8\n"}})
    shortWalk.replace(shortWalk.find(longer), longer.size(), shorter);
  writeText(file("walk.qva"), shortWalk);
  struct Case { std::string options; int count; std::string first, last; int message; };
  const Case cases[] = {
      {"-step 7", 9, "walk0000.tif", "walk0056.tif", 0},  // 60 lowered by 60 mod 7
      {"-sf 50 -ef 400", 11, "walk0050.tif", "walk0060.tif", 0},
  };
  for (const Case &c : cases) {
    ProgramRun r = run("-v -nr -x 8 -y 8 " + c.options + " -af " + file("walk.qva") + " " + file("room.zr") +
                       " " + file("walk.tif"));
    EXPECT_EQ(r.status, 0) << c.options << "\n" << r.output;
    std::vector<std::string> frames = namesWith("walk0");
    ASSERT_EQ(static_cast<int>(frames.size()), c.count) << c.options;
    EXPECT_EQ(frames.front(), c.first) << c.options;
    EXPECT_EQ(frames.back(), c.last) << c.options;
    EXPECT_EQ(r.output.find(told(141)) != std::string::npos, c.message != 0) << c.options;
    for (const std::string &frame : frames) std::remove(file(frame).c_str());
  }
}

// The frame protocol: 0x06 before the first frame and after each one on
// the standard output, and nothing else there; verbose runs without "-nr"
// prompt for each number instead.
TEST_F(ZrrenderTest, FrameProtocol) {
  writeText(file("frames.txt"), "12\n13\n");
  const std::string words = "-x 32 -y 32 -af " + file("walk.qva") + " -ff - " + file("room.zr") + " " +
                            file("walk.tif");
  ProgramRun quiet = runForOutput("-nr " + words, file("frames.txt"));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, std::string(3, '\x06'));
  ProgramRun verbose = runForOutput("-v -nr " + words, file("frames.txt"));
  EXPECT_EQ(verbose.output, std::string(3, '\x06'));
  ProgramRun prompted = runForOutput("-v " + words, file("frames.txt"));
  EXPECT_EQ(prompted.output, "\r\nframe# > \r\nframe# > \r\nframe# > ");
  EXPECT_TRUE(exists(file("walk0012.tif")) && exists(file("walk0013.tif")));

  ProgramRun missing = run("-af " + file("walk.qva") + " -ff " + file("none.txt") + " " + file("room.zr") +
                           " " + file("walk.tif"));
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find(told(226, file("none.txt"))), std::string::npos) << missing.output;
}

// A picture larger than the screen is drawn in tiles and joined; fields
// are merged into their frame; no temporary file stays behind.
TEST_F(ZrrenderTest, TilesAndFields) {
  // Tiles that the picture's size does not divide evenly: once 3000 x 1998.
  ProgramRun big = run("-x 3000 -y 2000 " + file("room.zr") + " " + file("big.png"), "/dev/null",
                       "QV_SCREEN_SIZE=1280x1024");
  ASSERT_EQ(big.status, 0) << big.output;
  Picture picture;
  ASSERT_TRUE(picture.load(file("big.png")));
  EXPECT_EQ(picture.width, 3000);
  EXPECT_EQ(picture.height, 2000);

  writeText(file("frames.txt"), "12\n");
  struct Case { std::string options, screen; int width, height; };
  const Case cases[] = {
      {"-il -x 200 -y 200", "QV_SCREEN_SIZE=100x130", 200, 200},  // 2 x 2 tiles per field
      {"-odd -x 200 -y 200", "QV_SCREEN_SIZE=100x130", 200, 200},
      {"-il -x 120 -y 80", "", 120, 80},                          // fields held in memory
      {"-x 200 -y 200", "QV_SCREEN_SIZE=100x130", 200, 200},
      {"-aa 3 -x 200 -y 200", "QV_SCREEN_SIZE=100x130", 200, 200},
  };
  for (const Case &c : cases) {
    ProgramRun r = run(c.options + " -af " + file("walk.qva") + " -ff " + file("frames.txt") + " " +
                           file("room.zr") + " " + file("walk.tif"),
                       "/dev/null", c.screen);
    ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
    Picture frame;
    ASSERT_TRUE(frame.load(file("walk0012.tif"))) << c.options;
    EXPECT_EQ(frame.width, c.width) << c.options;
    EXPECT_EQ(frame.height, c.height) << c.options;
    EXPECT_TRUE(namesWith("_tmp_").empty()) << c.options;
    std::remove(file("walk0012.tif").c_str());
  }
}

// A picture larger than the screen once came out a pixel short (990 x 748
// for 1000 x 750 on 100 x 100). The tiles make exactly the size asked for,
// and join without a seam or a repeated row or column: the picture drawn
// whole, but for a pixel or two of rounding.
TEST_F(ZrrenderTest, TilesMakeThePictureDrawnWhole) {
  struct Case { std::string input; int width, height; std::string screen, output; };
  const Case cases[] = {
      {"room.zr", 199, 151, "QV_SCREEN_SIZE=100x100", "odd.png"},  // 2 x 3 tiles, none alike
      {"room.zr", 300, 170, "QV_SCREEN_SIZE=100x100", "three.rgb"},
      {"room.zm", 201, 99, "QV_SCREEN_SIZE=100x130", "prep.tif"},
  };
  for (const Case &c : cases) {
    const std::string words =
        "-x " + std::to_string(c.width) + " -y " + std::to_string(c.height) + " " + file(c.input) + " ";
    ProgramRun tiled = run(words + file("tiled-" + c.output), "/dev/null", c.screen);
    ASSERT_EQ(tiled.status, 0) << c.output << "\n" << tiled.output;
    ProgramRun whole = run(words + file("whole-" + c.output));
    ASSERT_EQ(whole.status, 0) << c.output << "\n" << whole.output;
    Picture a, b;
    ASSERT_TRUE(a.load(file("tiled-" + c.output))) << c.output;
    ASSERT_TRUE(b.load(file("whole-" + c.output))) << c.output;
    EXPECT_EQ(a.width, c.width) << c.output;
    EXPECT_EQ(a.height, c.height) << c.output;
    ASSERT_EQ(a.rgba.size(), b.rgba.size()) << c.output;
    EXPECT_GT(colourCount(b), 20u) << c.output;
    // A row or column repeated at a seam moves everything beyond it: a
    // percent of the pixels or more. Rounding at the tiles' edges moves a few.
    EXPECT_LE(differingPixels(a, b), c.width * c.height / 1000) << c.output;
    EXPECT_TRUE(namesWith("_tmp_").empty()) << c.output;
  }
}

// "-il" or "-odd" without an animation once drew a first field and wrote
// nothing. A still view's two fields are one picture: it is written whole.
TEST_F(ZrrenderTest, InterlacedStillPicturesAreWritten) {
  ProgramRun plain = run("-x 120 -y 80 " + file("room.zr") + " " + file("plain.png"));
  ASSERT_EQ(plain.status, 0) << plain.output;
  Picture reference;
  ASSERT_TRUE(reference.load(file("plain.png")));
  struct Case { std::string options, screen; };
  const Case cases[] = {
      {"-il", ""}, {"-odd", ""}, {"-il", "QV_SCREEN_SIZE=100x70"},  // fields of tiles
  };
  for (const Case &c : cases) {
    ProgramRun r = run(c.options + " -x 120 -y 80 " + file("room.zr") + " " + file("fields.png"), "/dev/null",
                       c.screen);
    ASSERT_EQ(r.status, 0) << c.options << " " << c.screen << "\n" << r.output;
    Picture picture;
    ASSERT_TRUE(picture.load(file("fields.png"))) << c.options << " " << c.screen;
    ASSERT_EQ(picture.rgba.size(), reference.rgba.size()) << c.options << " " << c.screen;
    EXPECT_LE(differingPixels(picture, reference), 120 * 80 / 1000) << c.options << " " << c.screen;
    EXPECT_TRUE(namesWith("_tmp_").empty()) << c.options << " " << c.screen;
    std::remove(file("fields.png").c_str());
  }
}

// A join of tiles or fields that cannot be written ends the run with 1,
// telling the picture's name, and leaves no temporary file behind.
TEST_F(ZrrenderTest, AJoinThatCannotBeWrittenEndsTheRun) {
  writeText(file("frames.txt"), "12\n13\n");
  const std::string walk = " -af " + file("walk.qva") + " -ff " + file("frames.txt") + " " + file("room.zr") +
                           " " + file("walk.tif");
  struct Case { std::string words, screen, picture; };
  const Case cases[] = {
      {"-x 200 -y 200 " + file("room.zr") + " " + file("big.png"), "QV_SCREEN_SIZE=100x130", "big.png"},
      {"-il -x 120 -y 80" + walk, "", "walk0012.tif"},                         // fields in memory
      {"-il -x 200 -y 200" + walk, "QV_SCREEN_SIZE=100x130", "walk0012.tif"},  // fields of tiles
  };
  for (const Case &c : cases) {
    // A folder in the picture's place: the parts can be written, the whole cannot.
    ASSERT_EQ(mkdir(file(c.picture).c_str(), 0755), 0);
    ProgramRun r = run(c.words, "/dev/null", c.screen);
    EXPECT_EQ(r.status, 1) << c.words << "\n" << r.output;
    // A folder named as the output itself is refused before the drawing.
    const std::string why = c.picture == "big.png" ? file(c.picture) + ": Is a directory"
                                                   : told(121, file(c.picture));
    EXPECT_NE(r.output.find(why), std::string::npos) << c.words << "\n" << r.output;
    EXPECT_TRUE(namesWith("_tmp_").empty()) << c.words;
    EXPECT_FALSE(exists(file("walk0013.tif"))) << c.words;
    std::remove(file("walk0013.tif").c_str());
    rmdir(file(c.picture).c_str());
  }
}

// Options that another makes moot were once dropped without a word: view
// files beside an animation and a frame list without one are told, as
// zrray tells its own. A frame list with no frame in it leaves nothing to
// make: a failure naming the list.
TEST_F(ZrrenderTest, MootOptionsAreTold) {
  writeText(file("empty.txt"), "");
  writeText(file("frames.txt"), "3\n");
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  ASSERT_EQ(viewWriteFile(file("a.vw").c_str(), modelGetView(&room)), 1);
  modelFree(&room);
  struct Case {
    const char *name;
    std::string words;
    std::string said;
    std::vector<std::string> made;
    int status;
  };
  const std::string tail = " " + file("room.zr") + " " + file("shot.png");
  const std::string frames = " -sf 1 -ef 2 -af " + file("walk.qva");
  const Case cases[] = {
      {"a view file with an animation", "-vf " + file("a.vw") + frames, told(218), {"shot0001.png", "shot0002.png"}, 0},
      {"a view list with an animation", "-svf " + file("a.vw") + " " + file("a.vw") + " -evf" + frames, told(218),
       {"shot0001.png", "shot0002.png"}, 0},
      {"a frame list without an animation", "-ff " + file("frames.txt"),
       messageFormat("qvmsg", 27560, file("frames.txt").c_str()), {"shot.png"}, 0},
      {"an empty frame list", "-ff " + file("empty.txt") + frames,
       messageFormat("qvmsg", 28604, file("empty.txt").c_str()), {}, 1},
  };
  for (const Case &c : cases) {
    ProgramRun r = run("-x 8 -y 8 " + c.words + tail);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(namesWith("shot"), c.made) << c.name;
    for (const std::string &made : namesWith("shot")) std::remove(file(made).c_str());
  }
  // Without the moot option, nothing is told.
  ProgramRun plain = run("-x 8 -y 8" + frames + tail);
  EXPECT_EQ(plain.status, 0) << plain.output;
  for (const std::string &said : {told(218), std::string("-ff is given"), std::string("holds no frame number")})
    EXPECT_EQ(plain.output.find(said), std::string::npos) << plain.output;
}


// One picture per view file of a list, named after it; a list with a file
// that cannot be read is refused before the first picture, naming it.
TEST_F(ZrrenderTest, ViewFileList) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  view north = *modelGetView(&room), east = north;
  modelFree(&room);
  ASSERT_EQ(viewSetAspect(&east, 2.0f, 0), 1);
  ASSERT_EQ(viewWriteFile(file("north.vw").c_str(), &north), 1);
  ASSERT_EQ(viewWriteFile(file("east.vw").c_str(), &east), 1);
  ProgramRun r = run("-y 50 -svf " + file("north.vw") + " " + file("none.vw") + " " + file("east.vw") +
                     " -evf " + file("room.zr") + " " + file("room.png"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(told(22, file("none.vw"))), std::string::npos) << r.output;
  EXPECT_TRUE(namesWith(".png").empty()) << r.output;
  r = run("-y 50 -svf " + file("north.vw") + " " + file("east.vw") + " -evf " + file("room.zr") + " " +
          file("room.png"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(namesWith(".png"), (std::vector<std::string>{"roomeast.png", "roomnorth.png"}));
  Picture picture;
  ASSERT_TRUE(picture.load(file("roomeast.png")));
  EXPECT_EQ(picture.width, 100);
  EXPECT_EQ(picture.height, 50);
}

// A picture's bytes do not depend on what the run drew before it: frames
// of an animation started later, and the views of a list gone on with
// from the middle (the command an interrupt prints), are the pictures of
// the whole run, antialiased or not. The eleventh picture a context drew
// once differed by a level at a few pixels, so the walk's frame 10 is the
// eleventh picture of the whole run.
TEST_F(ZrrenderTest, APictureIsTheSameWhateverWasDrawnBefore) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  view look = *modelGetView(&room);
  modelFree(&room);
  std::string views[4];
  for (int i = 0; i < 4; ++i) {
    views[i] = file(std::string(1, static_cast<char>('a' + i)) + ".vw");
    ASSERT_EQ(viewWriteFile(views[i].c_str(), &look), 1);
    look.azimuth = std::fmod(look.azimuth + 25.0f, 360.0f);
  }
  const std::string walk = " -af " + file("walk.qva") + " ";
  struct Case {
    const char *name;
    std::string whole, later;  // the words of the whole run and of the run started later
    std::vector<std::string> pictures;  // made by both
  };
  const std::vector<std::string> frames = {"0009", "0010", "0011", "0012"};
  const Case cases[] = {
      {"frames", walk + "-sf 0 -ef 12", walk + "-sf 9 -ef 12", frames},
      {"antialiased frames", "-aa 3" + walk + "-sf 0 -ef 12", "-aa 3" + walk + "-sf 9 -ef 12", frames},
      {"antialiased views", "-aa 3 -svf " + views[0] + " " + views[1] + " " + views[2] + " " + views[3] + " -evf",
       "-aa 3 -svf " + views[2] + " " + views[3] + " -evf", {"c", "d"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *folder : {"whole", "later"}) {
      const std::string path = file(folder);
      ASSERT_TRUE(mkdir(path.c_str(), 0755) == 0 || errno == EEXIST);
      ProgramRun r = run("-x 64 -y 48 " + (folder[0] == 'w' ? c.whole : c.later) + " " + file("room.zr") + " " +
                         path + "/p.png");
      ASSERT_EQ(r.status, 0) << r.output;
    }
    for (const std::string &picture : c.pictures) {
      const std::string name = "/p" + picture + ".png", whole = readText(file("whole") + name);
      EXPECT_FALSE(whole.empty()) << name;
      EXPECT_TRUE(whole == readText(file("later") + name)) << name;
    }
  }
}


// "-w": a visible window on an X display of its own.
TEST_F(ZrrenderTest, VisibleWindow) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // The X server's GL driver keeps state past its unloading, where no
  // suppression by library name reaches it.
  const char *asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
  // The same picture as off screen.
  ProgramRun offscreen = run("-bg 0 255 0 -x 200 -y 100 " + file("room.zr") + " " + file("off.png"));
  ASSERT_EQ(offscreen.status, 0) << offscreen.output;
  Picture same;
  ASSERT_TRUE(same.load(file("off.png")));
  // A coordinate from 1000000 up asks for a centred window, as in zrray:
  // no warning of a window off the screen.
  for (const char *window : {"-w", "-wp 1000000 1000000", "-wp 2147483647 20"}) {
    ProgramRun r = qvRunCommand("ASAN_OPTIONS=" + options + " xvfb-run -a -s '-screen 0 1280x1024x24' " +
                                binary("zrrender") + " " + window + " -bg 0 255 0 -x 200 -y 100 " +
                                file("room.zr") + " " + file("win.png") + " 2>&1");
    ASSERT_EQ(r.status, 0) << window << "\n" << r.output;
    EXPECT_EQ(r.output.find(told(208)), std::string::npos) << window << "\n" << r.output;
    Picture picture;
    ASSERT_TRUE(picture.load(file("win.png"))) << window;
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 100);
    EXPECT_LT(meanDifference(picture, same), 1.0) << window;
    EXPECT_LT(differingPixels(picture, same), 200 * 100 / 100) << window;
    std::remove(file("win.png").c_str());
  }
}

// The room drawn from its view: shaded walls, not one flat colour; the
// tiled picture matches the one drawn whole.
TEST_F(ZrrenderTest, TheRoomDrawnWholeAndInTiles) {
  for (const char *input : {"room.zm", "room.zr"}) {
    ProgramRun whole = run("-x 200 -y 200 " + file(input) + " " + file("whole.png"));
    ASSERT_EQ(whole.status, 0) << whole.output;
    ProgramRun tiled = run("-x 200 -y 200 " + file(input) + " " + file("tiled.png"), "/dev/null",
                           "QV_SCREEN_SIZE=100x130");
    ASSERT_EQ(tiled.status, 0) << tiled.output;
    Picture a, b;
    ASSERT_TRUE(a.load(file("whole.png")));
    ASSERT_TRUE(b.load(file("tiled.png")));
    EXPECT_GT(colourCount(a), 20u) << input;
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    EXPECT_LT(differingPixels(a, b), 200 * 200 / 100) << input;
  }
  // Antialiasing smooths edges and texture without changing the picture;
  // the frames of the walk differ.
  ProgramRun smooth = run("-aa 3 -x 200 -y 200 " + file("room.zr") + " " + file("smooth.png"));
  ASSERT_EQ(smooth.status, 0) << smooth.output;
  writeText(file("frames.txt"), "0\n150\n");
  ProgramRun walk = run("-x 200 -y 200 -af " + file("walk.qva") + " -ff " + file("frames.txt") + " " +
                        file("room.zr") + " " + file("walk.png"));
  ASSERT_EQ(walk.status, 0) << walk.output;
  Picture whole, antialiased, start, middle;
  ASSERT_TRUE(whole.load(file("whole.png")) && antialiased.load(file("smooth.png")));
  ASSERT_TRUE(start.load(file("walk0000.png")) && middle.load(file("walk0150.png")));
  EXPECT_GT(differingPixels(whole, antialiased), 0);
  EXPECT_LT(meanDifference(whole, antialiased), 4.0);
  EXPECT_GT(differingPixels(start, middle), 200 * 200 / 5);
}

// A bad view file, given alone or in a list, ends the run with status 1
// and one line: the program, the file, the line and what is wrong there.
TEST_F(ZrrenderTest, ABadViewFileIsToldOnOneLine) {
  const std::string corner =
      "Helvantrix View (V1)\nprojection: perspective\ndistance: 4.1\npan offset: 0, 0, 0\n"
      "aspect zoom size: 1.333 1.732 7\ncenter: 3.6, 2.9, 0.8\na i t: 311.6, 79, 0\n"
      "window: -0.03849 0.03849 -0.02887 0.02887\nclip: 0.05 7.8\n";
  auto with = [&](const std::string &from, const std::string &to) {
    std::string text = corner;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  writeText(file("corner.vw"), corner);
  struct Case {
    const char *name;
    std::string text;
    int line;
    const char *reason;
  };
  const Case cases[] = {
      {"words for the distance", with("distance: 4.1", "distance: abc"), 3,
       "The \"distance:\" line of the view cannot be read: \"abc\""},
      {"reversed clip", with("clip: 0.05 7.8", "clip: 7.8 0.05"), 9,
       "The \"clip:\" line of the view cannot be used: the near clip 7.8 is not below the far clip 0.05"},
      {"no centre", with("center: 3.6, 2.9, 0.8\n", ""), 6, "The \"center:\" line of the view is missing"},
      {"unknown projection", with("perspective", "sideways"), 2,
       "names no projection the view knows: \"sideways\""},
      {"a newer version", with("(V1)", "(V9)"), 1,
       "The header \"Helvantrix View (V9)\" names version 9, newer than version 1"},
  };
  for (const Case &c : cases)
    for (const char *views : {"-vf bad.vw", "-svf corner.vw bad.vw -evf"}) {
      const std::string what = std::string(c.name) + ", " + views;
      writeText(file("bad.vw"), c.text);
      // Only the errors: the view files named as given, from the folder.
      const ProgramRun r = qvRunCommand("cd " + scratch_.path() + " && " + binary("zrrender") +
                                        " -x 16 " + views + " room.zr out.png 2>&1 >/dev/null < /dev/null");
      EXPECT_EQ(r.status, 1) << what << "\n" << r.output;
      // The banner, then the failure.
      std::vector<std::string> lines;
      std::istringstream told(r.output);
      for (std::string line; std::getline(told, line);)
        if (!line.empty()) lines.push_back(line);
      ASSERT_EQ(lines.size(), 2u) << what << "\n" << r.output;
      const std::string &line = lines[1];
      EXPECT_EQ(line.rfind(binary("zrrender") + ": ", 0), 0u) << what << "\n" << line;
      EXPECT_NE(line.find("bad.vw"), std::string::npos) << what << "\n" << line;
      EXPECT_NE(line.find("line " + std::to_string(c.line) + ": "), std::string::npos) << what << "\n" << line;
      EXPECT_NE(line.find(c.reason), std::string::npos) << what << "\n" << line;
      EXPECT_TRUE(namesWith("out").empty()) << what;
    }
}

// A camera that shows nothing once drew a black picture with status 0: a
// view file is refused with its file, line and why; a preparation whose
// stored view does is refused naming the preparation.
TEST_F(ZrrenderTest, ViewsThatShowNothingAreRefused) {
  const std::string preparation = readText(file("room.zm"));
  const size_t start = preparation.find("Helvantrix View (V1)");
  const size_t clipAt = preparation.find("clip:", start);
  const std::string good = preparation.substr(start, preparation.find('\n', clipAt) + 1 - start);
  auto withLine = [](std::string text, const char *label, const char *line) {
    const size_t at = text.find(label);
    text.replace(at, text.find('\n', at) - at, line);
    return text;
  };
  auto stored = [&](const std::string &name, const std::string &view) {
    std::string text = preparation;
    text.replace(start, good.size(), view);
    writeText(file(name), text);
    return file(name);
  };
  writeText(file("reversed.vw"), withLine(good, "clip:", "clip: 7.8 0.05"));
  writeText(file("negative.vw"), withLine(good, "clip:", "clip: -1 5"));
  const std::string nanZm = stored("nanview.zm", withLine(good, "distance:", "distance: nan"));
  const std::string clipZm = stored("clipview.zm", withLine(good, "clip:", "clip: 0 0"));
  const std::string reversedWhy = messageFormat("qvmsg", 27410, 7.8, 0.05);
  const std::string why = messageFormat("qvmsg", 27407, reversedWhy.c_str());
  const std::string negativeNear = messageFormat("qvmsg", 27411, -1.0);
  const std::string negativeWhy = messageFormat("qvmsg", 27407, negativeNear.c_str());
  const std::string notFinite = messageFormat("qvmsg", 27408);
  const std::string zeroNear = messageFormat("qvmsg", 27411, 0.0);
  struct Case {
    std::string words, shown;
  };
  const Case cases[] = {
      {"-vf " + file("reversed.vw") + " " + file("room.zm"),
       "line 9: " + std::string(messageFormat("qvmsg", 19500, why.c_str()))},
      {"-vf " + file("negative.vw") + " " + file("room.zr"),
       "line 9: " + std::string(messageFormat("qvmsg", 19500, negativeWhy.c_str()))},
      {nanZm, messageFormat("qvmsg", 27414, nanZm.c_str(), notFinite.c_str())},
      {clipZm, messageFormat("qvmsg", 27414, clipZm.c_str(), zeroNear.c_str())},
  };
  for (const Case &c : cases) {
    ProgramRun r = run("-x 16 " + c.words + " " + file("shows-nothing.png"));
    EXPECT_EQ(r.status, 1) << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << c.words << "\n" << r.output;
    EXPECT_TRUE(namesWith("shows-nothing").empty()) << c.words;
  }
  // The preparation with the stored view it was written with still draws.
  writeText(file("good.vw"), good);
  ProgramRun r = run("-x 16 -vf " + file("good.vw") + " " + nanZm + " " + file("drawn.png"));
  EXPECT_EQ(r.status, 0) << r.output;
}

// A solution that zrrad writes away from its model finds the model's
// textures wherever it then goes: drawn from the parent folder, from its own
// folder, copied alone to a third folder, and moved with the whole project,
// its picture is the one of the solution written beside the model.
TEST_F(ZrrenderTest, ASolutionWrittenElsewhereFindsItsModelsTextures) {
  const std::string parent = scratch_.path();
  ASSERT_EQ(mkdir(file("project").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("third").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("moved").c_str(), 0755), 0);
  for (const char *name : {"room.zm", "floor.rgb", "downlight.ies"})
    writeText(file(std::string("project/") + name), readText(file(name)));
  ASSERT_EQ(mkdir(file("project/out").c_str(), 0755), 0);
  const std::string in = "cd '" + parent + "' && ";
  for (const std::string &words : {std::string("-term 5 -o project/out/room.zr project/room.zm"),
                                   std::string("-term 5 -o project/beside.zr project/room.zm")}) {
    ProgramRun made = qvRunCommand(in + binary("zrrad") + " " + words + " 2>&1");
    ASSERT_EQ(made.status, 0) << words << "\n" << made.output;
  }
  ProgramRun reference = run("-x 80 -y 60 " + file("project/beside.zr") + " " + file("reference.png"));
  ASSERT_EQ(reference.status, 0) << reference.output;
  ASSERT_EQ(reference.output.find("left out"), std::string::npos) << reference.output;

  // A copy of the project whose floor texture is another image.
  ASSERT_EQ(qvRunCommand(in + "cp -r project copy").status, 0);
  std::string otherFloor = readText(file("floor.rgb"));
  ASSERT_GT(otherFloor.size(), 512u);
  for (size_t i = 512; i < otherFloor.size(); ++i) otherFloor[i] = static_cast<char>(255 - otherFloor[i]);
  writeText(file("copy/floor.rgb"), otherFloor);

  struct Case {
    const char *name;
    std::string command;  // draws pic.png in the parent folder
    bool ownTexture;      // the picture shows the copy's floor, not the reference's
  };
  const std::string draw = binary("zrrender") + " -x 80 -y 60 ";
  const Case cases[] = {
      {"from the parent folder", in + draw + "project/out/room.zr pic.png", false},
      {"from its own folder", "cd '" + file("project/out") + "' && " + draw + "room.zr ../../pic.png", false},
      {"copied with the project", in + draw + "copy/out/room.zr pic.png", true},
      {"copied alone", "cp project/out/room.zr third/ && " + draw + "third/room.zr pic.png", false},
      {"moved with the project", "mv project moved/ && " + draw + "moved/project/out/room.zr pic.png", false},
  };
  for (const Case &c : cases) {
    std::remove(file("pic.png").c_str());
    const std::string command = c.command.rfind("cd ", 0) == 0 ? c.command : in + c.command;
    ProgramRun drawn = qvRunCommand(command + " < /dev/null 2>&1");
    EXPECT_EQ(drawn.status, 0) << c.name << "\n" << drawn.output;
    EXPECT_EQ(drawn.output.find("left out"), std::string::npos) << c.name << "\n" << drawn.output;
    const std::string picture = readText(file("pic.png"));
    EXPECT_FALSE(picture.empty()) << c.name;
    EXPECT_EQ(picture == readText(file("reference.png")), !c.ownTexture) << c.name;
  }
}

// A solution written on from folder to folder keeps on its list the
// model's folder, where its textures are, and none of the folders it
// passed through; each still draws the model's textures.
TEST_F(ZrrenderTest, ASolutionWrittenOnFromFolderToFolderKeepsOnlyItsModelsFolder) {
  const std::string in = "cd '" + scratch_.path() + "' && ";
  std::string from = "room.zm";
  for (const char *folder : {"d1", "d2", "d3", "d4"}) {
    ASSERT_EQ(mkdir(file(folder).c_str(), 0755), 0);
    const std::string to = std::string(folder) + "/x.zr";
    ProgramRun made = qvRunCommand(in + binary("zrrad") + " -nr -term 1 -o " + to + " " + from + " 2>&1");
    ASSERT_EQ(made.status, 0) << folder << "\n" << made.output;
    from = to;
  }
  const std::string last = readText(file("d4/x.zr"));
  EXPECT_NE(last.find(scratch_.path() + ";.."), std::string::npos);
  for (const char *folder : {"d1", "d2", "d3"})
    EXPECT_EQ(last.find(scratch_.path() + "/" + folder), std::string::npos) << folder;
  ProgramRun drawn = run("-x 40 -y 30 " + file("d4/x.zr") + " " + file("d4.png"));
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_EQ(drawn.output.find("left out"), std::string::npos) << drawn.output;
}

// A texture not found is told with every folder looked in and how to add
// one; a texturePathList given in a defaults file with -df is searched.
TEST_F(ZrrenderTest, ADefaultsFilesTexturePathListIsSearched) {
  ASSERT_EQ(mkdir(file("tex").c_str(), 0755), 0);
  ASSERT_EQ(std::rename(file("floor.rgb").c_str(), file("tex/floor.rgb").c_str()), 0);
  writeText(file("paths.df"), "#Helvantrix KIV Defaults (Version 10)\n\n# path lists\ntexturePathList:\t" +
                                  file("tex") + "\n");
  struct Case {
    const char *name;
    std::string words;
    std::vector<std::string> told;  // empty: no warning
  };
  const Case cases[] = {
      {"without the defaults file", "", {"(looked in: " + scratch_.path(), "KIV_TEXTURE_PATH", "texturePathList"}},
      {"with it, for a solution", "-df " + file("paths.df") + " " + file("room.zr"), {}},
      {"with it, for a preparation", "-df " + file("paths.df") + " " + file("room.zm"), {}},
  };
  for (const Case &c : cases) {
    const std::string words = c.words.empty() ? file("room.zr") : c.words;
    ProgramRun r = run("-x 40 -y 30 " + words + " " + file("out.png"));
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
    if (c.told.empty()) {
      EXPECT_EQ(r.output.find("left out"), std::string::npos) << c.name << "\n" << r.output;
    }
    for (const std::string &text : c.told) EXPECT_NE(r.output.find(text), std::string::npos) << c.name << "\n" << r.output;
  }
}
