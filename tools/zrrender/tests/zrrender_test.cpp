// zrrender run as a program on the sample room and a solution made from it
// with zrrad: option errors, pictures and their names, formats and depths,
// animation frames, frame lists and their protocol, tiles, fields, the
// interrupt's clean-up and the visible window.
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

namespace {

std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

std::string told(int number) { return qvMessageText("qvmsg", number); }
std::string told(int number, const std::string &a) { return messageFormat("qvmsg", number, a.c_str()); }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A camera walk in the format of animation files: 10 seconds at 30 frames
// per second along a path inside the room.
const char kWalk[] =
    "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
    "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
    "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n";

// The last frame of the interrupted walks, which make every second frame
// from 0 and are sent the signal as frame 6 is told: the 45 frames after
// it, each drawn by an OpenGL context of its own, outlast by far the moment
// the test takes to send it, and the run cannot end first.
constexpr int kLastFrame = 100;

// A loaded picture: its size and RGBA bytes, row 0 at the bottom.
struct Picture {
  int width = -1, height = -1;
  std::vector<unsigned char> rgba;
  bool load(const std::string &path) {
    QvImage image;
    if (!image.Load(path.c_str())) return false;
    width = image.Width(), height = image.Height();
    auto *pixels = static_cast<unsigned char *>(image.GetPixels(8));
    if (!pixels) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    return true;
  }
};

// Pixels of two pictures of one size that differ by more than a level or two.
int differingPixels(const Picture &a, const Picture &b) {
  int count = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > 2) {
        ++count;
        break;
      }
  return count;
}

// The mean difference of the channels of two pictures of one size, in levels.
double meanDifference(const Picture &a, const Picture &b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(a.rgba[i] - b.rgba[i]);
  return sum / (a.rgba.size() / 4 * 3);
}

// Distinct colours of a picture.
size_t colourCount(const Picture &p) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    colours.push_back(p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16);
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

}  // namespace

// The room, its texture and light beside it, and its solution, in a folder
// of the test's own.
class ZrrenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    const ProgramRun made = qvSolvedRoom(scratch_.path(), 5);
    ASSERT_EQ(made.status, 0) << made.output;
    writeText(file("walk.qva"), kWalk);
  }
  using ProgramRun = QvProgramRun;
  std::string file(const std::string &name) const { return scratch_.file(name); }
  // zrrender with the words, its standard input from a file; what it said on both streams.
  ProgramRun run(const std::string &words, const std::string &input = "/dev/null",
                 const std::string &environment = "") const {
    return qvRunCommand(environment + " " + binary("zrrender") + " " + words + " < " + input + " 2>&1");
  }
  // The same with only the standard output collected.
  ProgramRun runForOutput(const std::string &words, const std::string &input) const {
    return qvRunCommand(binary("zrrender") + " " + words + " < " + input + " 2>/dev/null");
  }
  // The names in the folder that contain the text.
  std::vector<std::string> namesWith(const std::string &text) const {
    std::vector<std::string> names;
    if (DIR *dir = opendir(scratch_.path().c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name).find(text) != std::string::npos) names.push_back(entry->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  QvScratchDir scratch_;
};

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

// Under an address-space limit the drawing takes what the limit leaves: a
// small picture is drawn (on fewer rasteriser threads), the README's poster
// in tiles where its whole surface does not fit, and a drawing that cannot
// fit even in tiles on the calling thread is refused, naming what it needs
// and the limit, with status 1 and no picture, where the GL library would
// have ended the process by a signal.
TEST_F(ZrrenderTest, AnAddressLimitFitsOrRefusesTheDrawing) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  auto under = [](int kilobytes) { return "ulimit -v " + std::to_string(kilobytes) + " &&"; };
  ProgramRun small = run("-x 320 -y 240 " + file("room.zr") + " " + file("small.png"), "/dev/null", under(500 * 1024));
  EXPECT_EQ(small.status, 0) << small.output;
  EXPECT_TRUE(exists(file("small.png")));

  ProgramRun poster = run("-aa 4 -x 4000 -y 3000 " + file("room.zr") + " " + file("poster.tif"), "/dev/null",
                          under(600000));
  ASSERT_EQ(poster.status, 0) << poster.output;
  const std::string tiles = messageFormat("qvmsg", 28883, "@", 1, 1);
  EXPECT_NE(poster.output.find(tiles.substr(tiles.find('@') + 1, tiles.find('1') - tiles.find('@') - 1)),
            std::string::npos) << poster.output;
  Picture picture;
  ASSERT_TRUE(picture.load(file("poster.tif")));
  EXPECT_EQ(picture.width, 4000);
  EXPECT_EQ(picture.height, 3000);
  EXPECT_TRUE(namesWith("_tmp_").empty());

  ProgramRun large = run("-x 4000 -y 3000 " + file("room.zr") + " " + file("large.png"), "/dev/null", under(225 * 1024));
  EXPECT_EQ(large.status, 1) << large.output;
  const std::string sample = messageFormat("qvmsg", 28882, 4000, 3000, 123456.0, "@LIMIT@", 654321.0);
  const std::string needs = sample.substr(0, sample.find("123456"));
  EXPECT_NE(large.output.find(needs), std::string::npos) << large.output;
  EXPECT_NE(large.output.find(messageFormat("qvmsg", 28872)), std::string::npos) << large.output;
  EXPECT_FALSE(exists(file("large.png")));
#endif
}

// Textures count: the sample baked into 48 textures of 512 x 512, and the
// room with a floor of 2048 x 2048, drawn under limits that once ended the
// run by a signal, or left textures out, while the whole drawing held far
// less. Each limit draws the picture with every texture, at a coarser level
// where the textures as they are do not fit.
TEST_F(ZrrenderTest, TexturedDrawingsFitTheLimit) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ProgramRun baked = qvRunCommand("cd " + scratch_.path() + " && mkdir -p maps && " + binary("zrtex") +
                                  " -method convert -newnames -replace -x 512 -y 512 -o baked.zr room.zr "
                                  "maps/M.bmp 2>&1");
  ASSERT_EQ(baked.status, 0) << baked.output;
  // A floor of 2048 x 2048 in the room's own floor file: an SGI-RGB file
  // of three planes stored verbatim after its 512-byte header.
  const int side = 2048;
  std::string floor(512, '\0');
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 3, side >> 8, side & 0xff, side >> 8, side & 0xff, 0, 3,
                                  0, 0, 0, 0, 0, 0, 0, 255};
  floor.replace(0, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) floor += static_cast<char>((x * 7 + y * 3 + plane * 50) & 0xff);
  writeText(file("floor.rgb"), floor);

  const std::string leftOut = messageFormat("qvmsg", 212, "@", "@", "@");
  const std::string leftOutWords = leftOut.substr(leftOut.find('@') + 1, leftOut.find('@', leftOut.find('@') + 1) - leftOut.find('@') - 1);
  struct Case { const char *solution; int megabytes; } cases[] = {
      {"baked.zr", 400}, {"baked.zr", 700}, {"baked.zr", 1300}, {"room.zr", 400}, {"room.zr", 600},
  };
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.megabytes) + c.solution + ".png";
    ProgramRun r = run("-x 320 -y 240 " + file(c.solution) + " " + file(name), "/dev/null",
                       "ulimit -v " + std::to_string(c.megabytes * 1024) + " &&");
    EXPECT_EQ(r.status, 0) << c.solution << " under " << c.megabytes << " MB\n" << r.output;
    EXPECT_TRUE(exists(file(name))) << c.solution << " under " << c.megabytes << " MB";
    EXPECT_EQ(r.output.find(leftOutWords), std::string::npos) << c.solution << " under " << c.megabytes << " MB\n" << r.output;
  }
#endif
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

// zrrender started on pipes as a frame-list server with "-nr -ff -" on a
// screen of 100 x 130: its standard error goes to a file.
struct FrameServer {
  pid_t child = -1;
  int toProgram = -1, fromProgram = -1;

  bool start(const std::vector<std::string> &words, const std::string &errors) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    child = fork();
    if (child < 0) return false;
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errorFile, 2);
      close(in[1]);
      close(out[0]);
      setenv("QV_SCREEN_SIZE", "100x130", 1);
      std::vector<char *> argv;
      for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toProgram = in[1];
    fromProgram = out[0];
    return true;
  }
  // The next protocol byte, or -1 at the end of the output.
  int nextByte() const {
    char byte = 0;
    return read(fromProgram, &byte, 1) == 1 ? byte : -1;
  }
  bool sendFrame(const char *number) const {
    const std::string line = std::string(number) + "\n";
    return write(toProgram, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // Interrupts the program; its exit status, or -1 when it did not exit.
  int interrupt() {
    kill(child, SIGINT);
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child;
    close(toProgram);
    close(fromProgram);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// An interrupt removes the current frame's temporary files, exactly the
// tile numbers of its n x n tiles, and ends with 1 after message 211; one
// that comes before the first frame tells the same.
TEST_F(ZrrenderTest, InterruptRemovesTheFrameTemporaries) {
  const std::string program = binary("zrrender");
  const std::vector<std::string> words = {
      program, "-nr", "-il", "-x", "200", "-y", "200", "-af", file("walk.qva"), "-ff", "-",
      file("room.zr"), file("walk.tif")};
  const std::string interrupted = messageFormat("qvmsg", 211, program.c_str());

  FrameServer early;
  ASSERT_TRUE(early.start(words, file("early.txt")));
  ASSERT_EQ(early.nextByte(), '\x06');  // ready for frames
  EXPECT_EQ(early.interrupt(), 1);
  EXPECT_NE(readText(file("early.txt")).find(interrupted), std::string::npos) << readText(file("early.txt"));

  FrameServer server;
  ASSERT_TRUE(server.start(words, file("errors.txt")));
  ASSERT_EQ(server.nextByte(), '\x06');  // ready for frames
  ASSERT_TRUE(server.sendFrame("12"));
  ASSERT_EQ(server.nextByte(), '\x06');  // frame 12 done; waiting for the next number
  const std::string frame = file("walk0012.tif");
  // The fields and tiles are hidden beside the frame, named with the process.
  const std::string part = file(".walk0012.tif." + std::to_string(server.child));
  std::vector<std::string> temporaries = {part + "_tmp_1i", part + "_tmp_2i"};
  for (int tile = 1; tile <= 4; ++tile)
    for (const char *field : {"", "_tmp_1i", "_tmp_2i"})
      temporaries.push_back(part + field + "_tmp_" + std::to_string(tile));
  for (const std::string &name : temporaries) writeText(name, "x");
  writeText(part + "_tmp_5", "not a tile of this frame");
  EXPECT_EQ(server.interrupt(), 1);
  for (const std::string &name : temporaries) EXPECT_FALSE(exists(name)) << name;
  EXPECT_TRUE(exists(part + "_tmp_5"));
  EXPECT_TRUE(exists(frame));
  EXPECT_NE(readText(file("errors.txt")).find(interrupted), std::string::npos);
  // The last line says where the work is: nothing written before the first
  // frame; after frame 12, the frames up to it, and how to go on.
  EXPECT_NE(readText(file("early.txt")).find(told(27562)), std::string::npos) << readText(file("early.txt"));
  EXPECT_NE(readText(file("errors.txt")).find(messageFormat("qvmsg", 27563, 12)), std::string::npos)
      << readText(file("errors.txt"));
}

// A picture that cannot be written (a full disk, here a file-size limit;
// a folder where the frame's file would go) stops the animation where an
// interrupt would, and says so: the frames written, and the option that
// goes on from the frame not written. It once printed no "-sf".
TEST_F(ZrrenderTest, AFrameThatCannotBeWrittenSaysWhereToGoOn) {
  struct Case {
    const char *name, *extension;
    std::string before;  // run first, in the same shell
    int next;            // the frame not written
  };
  const Case cases[] = {
      {"file-size limit", "bmp", "trap '' XFSZ; ulimit -f 1;", 0},
      {"folder", "png", "mkdir " + file("walk0004.png") + ";", 4},
  };
  for (const Case &c : cases) {
    const std::string output = file(std::string("walk.") + c.extension);
    ProgramRun r = qvRunCommand(c.before + " " + binary("zrrender") + " -x 24 -y 24 -sf 0 -ef 8 -step 2 -af " +
                                file("walk.qva") + " " + file("room.zr") + " " + output + " < /dev/null 2>&1");
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    char frame[32];
    std::snprintf(frame, sizeof frame, "walk%04d.%s", c.next, c.extension);
    const std::string where = messageFormat("qvmsg", 27557, c.next, file(frame).c_str());
    EXPECT_NE(r.output.find(where), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(" -sf " + std::to_string(c.next) + " "), std::string::npos) << c.name << "\n" << r.output;
    for (int made = 0; made < c.next; made += 2) {
      std::snprintf(frame, sizeof frame, "walk%04d.%s", made, c.extension);
      EXPECT_EQ(access(file(frame).c_str(), F_OK), 0) << c.name << " " << frame;
    }
    EXPECT_TRUE(namesWith(".walk").empty()) << c.name << ": a hidden file is left";
  }
}

// A tiled picture's hidden tiles, which a run killed while joining them
// (SIGKILL: no handler runs) leaves beside the picture, are removed and
// told by the next run for that picture, whatever size it draws. They
// were once left for good.
TEST_F(ZrrenderTest, TilesThatAKilledRunLeftAreRemovedByTheNextRun) {
  const std::string poster = file("poster.tif");
  setenv("QV_SCREEN_SIZE", "300x300", 1);
  const QvStoppedRun killed = qvStopWhenTold(binary("zrrender"), {"-v", "-x", "1000", "-y", "800", file("room.zr"), poster},
                                             messageFormat("qvmsg", 122), SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.output;
  const std::vector<std::string> left = namesWith(".poster.tif.");
  ASSERT_EQ(left.size(), 12u) << killed.output;  // 4 x 3 tiles of 300 x 270 pixels at most
  ProgramRun next = run("-x 400 -y 300 " + file("room.zr") + " " + poster, "/dev/null", "QV_SCREEN_SIZE=300x300");
  unsetenv("QV_SCREEN_SIZE");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find(messageFormat("qvmsg", 28322, binary("zrrender").c_str(), 12, poster.c_str())),
            std::string::npos)
      << next.output;
  EXPECT_EQ(namesWith(".poster"), std::vector<std::string>{}) << next.output;
  EXPECT_EQ(namesWith("poster"), std::vector<std::string>{"poster.tif"});
}

// Interrupted in a range of frames, zrrender once said only "interrupted".
// Its last line names the frame not written and the option that goes on
// from there; the frames before it are written, and the continuation
// makes the rest: together every frame of the range. SIGINT and SIGTERM
// end alike, with status 1.
TEST_F(ZrrenderTest, AnInterruptedAnimationSaysWhereToGoOn) {
  const std::string program = binary("zrrender");
  const std::vector<std::string> range = {"-x", "24", "-y", "24", "-sf", "0", "-ef", std::to_string(kLastFrame),
                                          "-step", "2", "-af", file("walk.qva"), file("room.zr"), file("walk.png")};
  std::vector<std::string> words = {"-v"};
  words.insert(words.end(), range.begin(), range.end());
  auto frameName = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "walk%04d.png", frame);
    return file(name);
  };
  int next = -1;
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
    for (const std::string &made : namesWith("walk0")) std::remove(file(made).c_str());
    QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 301, 6), signalNumber);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
    ASSERT_NE(stopped.output.find(messageFormat("qvmsg", 211, program.c_str())), std::string::npos)
        << stopped.output;
    // The command goes on with "-sf N": N is the first frame not written.
    const std::string goOn = " -af " + file("walk.qva") + " -sf ";
    const size_t at = stopped.output.rfind(goOn);
    ASSERT_NE(at, std::string::npos) << stopped.output;
    ASSERT_NE(stopped.output.rfind(messageFormat("qvmsg", 742, "")), std::string::npos) << stopped.output;
    next = std::atoi(stopped.output.c_str() + at + goOn.size());
    ASSERT_GE(next, 6) << stopped.output;
    ASSERT_LE(next, kLastFrame + 2) << stopped.output;
    for (int frame = 0; frame < next; frame += 2) EXPECT_TRUE(exists(frameName(frame))) << frame;
    EXPECT_EQ(static_cast<int>(namesWith("walk0").size()), next / 2) << stopped.output;
    EXPECT_TRUE(namesWith("_tmp_").empty());
  }
  // The continuation makes the frames left, and only those: with the frames
  // kept, every frame of the range.
  ProgramRun rest = run("-x 24 -y 24 -sf " + std::to_string(next) + " -ef " + std::to_string(kLastFrame) +
                        " -step 2 -af " + file("walk.qva") + " " + file("room.zr") + " " + file("walk.png"));
  EXPECT_EQ(rest.status, 0) << rest.output;
  EXPECT_EQ(namesWith("walk0").size(), size_t(kLastFrame / 2 + 1));
  EXPECT_TRUE(exists(frameName(kLastFrame)));
}

// Interrupted in a list file's frames, zrrender writes the frames not yet
// made beside the output and prints the command that makes them from that
// list: the frames kept and the frames it makes are every frame of the
// list, each once. Two signals together (a supervisor's SIGTERM to the
// program and to its group, Ctrl-C with a SIGTERM) are that one interrupt,
// told on a line of its own after the frame's.
TEST_F(ZrrenderTest, AnInterruptedFrameListListsTheFramesLeft) {
  const std::string program = binary("zrrender");
  std::string list;
  for (int frame = 0; frame <= kLastFrame; frame += 2) list += std::to_string(frame) + "\n";
  writeText(file("all.ff"), list);
  const std::vector<std::string> words = {"-v", "-x", "24", "-y", "24", "-af", file("walk.qva"), "-ff",
                                          file("all.ff"), file("room.zr"), file("list.png")};
  struct Case {
    const char *name;
    int signal, then;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 0}, {"SIGTERM twice", SIGTERM, SIGTERM}, {"SIGINT and SIGTERM", SIGINT, SIGTERM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &made : namesWith("list0")) std::remove(file(made).c_str());
    std::remove(file("list.partial.ff").c_str());
    QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 301, 6), c.signal, 1, c.then);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
    EXPECT_EQ(qvOccurrences(stopped.output, messageFormat("qvmsg", 211, program.c_str())), 1) << stopped.output;
    EXPECT_NE(stopped.output.find("\n" + std::string(messageFormat("qvmsg", 211, program.c_str()))), std::string::npos)
        << stopped.output;
    // The list left holds exactly the frames whose pictures are not there.
    const std::string left = file("list.partial.ff");
    ASSERT_TRUE(exists(left)) << stopped.output;
    std::string expected;
    size_t made = 0;
    for (int frame = 0; frame <= kLastFrame; frame += 2) {
      char name[32];
      std::snprintf(name, sizeof name, "list%04d.png", frame);
      if (exists(file(name))) ++made;
      else expected += std::to_string(frame) + "\n";
    }
    EXPECT_GE(made, 3u) << stopped.output;
    EXPECT_EQ(readText(left), expected) << stopped.output;
    const std::string prefix = messageFormat("qvmsg", 742, "");
    const size_t at = stopped.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << stopped.output;
    std::string command = stopped.output.substr(at + prefix.size());
    command = command.substr(0, command.find('\n'));
    EXPECT_NE(command.find("-ff " + left), std::string::npos) << command;
    ProgramRun rest = qvRunCommand(command + " 2>&1 < /dev/null");
    EXPECT_EQ(rest.status, 0) << command << "\n" << rest.output;
    EXPECT_EQ(namesWith("list0").size(), size_t(kLastFrame / 2 + 1)) << rest.output;
  }
}

// Interrupted in a list of view files, zrrender names the view whose
// picture is not written and the list that goes on from it; the pictures
// of the views before it are kept.
TEST_F(ZrrenderTest, AnInterruptedViewListNamesTheViewsLeft) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  const view stored = *modelGetView(&room);
  modelFree(&room);
  const std::string program = binary("zrrender");
  std::vector<std::string> words = {"-v", "-x", "32", "-y", "32", "-svf"};
  std::vector<std::string> views;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%02d.vw", i);
    views.push_back(file(name));
    ASSERT_EQ(viewWriteFile(views.back().c_str(), &stored), 1);
    words.push_back(views.back());
  }
  for (const char *w : {"-evf"}) words.push_back(w);
  words.push_back(file("room.zr"));
  words.push_back(file("shot.png"));
  QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 138, views[4].c_str()), SIGINT);
  ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
  EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
  const std::string goOn = std::string(messageFormat("qvmsg", 742, program.c_str())) + " -v -x 32 -y 32 -svf ";
  const size_t at = stopped.output.rfind(goOn);
  ASSERT_NE(at, std::string::npos) << stopped.output;
  // The first view left, and every one after it, in order.
  size_t first = 0;
  while (first < views.size() && stopped.output.compare(at + goOn.size(), views[first].size(), views[first]) != 0)
    ++first;
  ASSERT_LT(first, views.size()) << stopped.output;
  std::string left;
  for (size_t i = first; i < views.size(); ++i) left += (i > first ? " " : "") + views[i];
  EXPECT_EQ(stopped.output.compare(at + goOn.size(), left.size() + 5, left + " -evf"), 0) << stopped.output;
  for (size_t i = 0; i < views.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "shotv%02d.png", static_cast<int>(i));
    EXPECT_EQ(exists(file(name)), i < first) << name;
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

// An interrupt or a kill that comes while a picture is being written, its
// tiles and the writer's unfinished file on disk, leaves nothing behind in
// the picture's folder; SIGKILL, which nothing can catch, only hidden
// files. The signal is sent when the first file appears there.
TEST_F(ZrrenderTest, SignalWhileWritingLeavesNoFile) {
  const std::string out = file("out");
  for (int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      setenv("QV_SCREEN_SIZE", "100x130", 1);
      const std::string program = binary("zrrender"), input = file("room.zr"),
                        picture = out + "/room.png";
      execl(program.c_str(), program.c_str(), "-x", "800", "-y", "800", input.c_str(),
            picture.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    // Waits for the first file in the folder; polls only to notice a run that ends first.
    std::string created;
    int status = 0;
    bool ended = false;
    while (created.empty() && !ended) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) {
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        if (got > 0) created = reinterpret_cast<inotify_event *>(events)->name;
      }
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
      kill(child, signalNumber);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    close(watch);
    EXPECT_FALSE(created.empty()) << "the run wrote nothing";
    ASSERT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
    std::vector<std::string> left;
    if (DIR *dir = opendir(out.c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          left.push_back(entry->d_name);
      closedir(dir);
    }
    if (signalNumber == SIGKILL) {
      // Nothing can remove them: what is left is hidden, the tiles as the output's own file.
      for (const std::string &name : left) EXPECT_EQ(name[0], '.') << name;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "first file " << created;
      EXPECT_TRUE(left.empty()) << "first file " << created << ", left " << left.front();
    }
    for (const std::string &name : left) std::remove((out + "/" + name).c_str());
    rmdir(out.c_str());
  }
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

// The command an interrupt prints makes every picture not yet written
// under the name the whole run gives it: the views of a list (the last one
// left once went on as a list of one, which draws under the output's own
// name, v.png for vb.png), a range of frames and a list file's frames. Each
// run is stopped as a picture begins, then its command is run: the pictures
// are the whole run's, name for name and byte for byte.
TEST_F(ZrrenderTest, EveryPrintedCommandMakesThePicturesLeftUnderTheirNames) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  view look = *modelGetView(&room);
  modelFree(&room);
  const std::string a = file("a.vw"), b = file("b.vw");
  ASSERT_EQ(viewWriteFile(a.c_str(), &look), 1);
  look.azimuth = std::fmod(look.azimuth + 30.0f, 360.0f);
  ASSERT_EQ(viewWriteFile(b.c_str(), &look), 1);
  writeText(file("some.ff"), "0\n2\n4\n");
  const std::vector<std::string> size = {"-v", "-x", "24", "-y", "24"};
  struct Case {
    const char *name;
    std::vector<std::string> words;  // after the size, before the input and the output
    std::vector<std::string> marks;  // where a run is stopped (after the first picture), each in turn
  };
  const Case cases[] = {
      {"views", {"-svf", a, b, "-evf"}, {told(138, b)}},
      {"frames", {"-sf", "0", "-ef", "4", "-step", "2", "-af", file("walk.qva")},
       {messageFormat("qvmsg", 301, 2), messageFormat("qvmsg", 301, 4)}},
      {"a list file", {"-af", file("walk.qva"), "-ff", file("some.ff")}, {messageFormat("qvmsg", 301, 4)}},
  };
  // The pictures in the folder and their bytes.
  auto pictures = [this]() {
    std::vector<std::pair<std::string, std::string>> made;
    for (const std::string &name : namesWith(".png")) made.emplace_back(name, readText(file(name)));
    return made;
  };
  auto removePictures = [this]() {
    for (const std::string &name : namesWith(".png")) std::remove(file(name).c_str());
  };
  const std::string program = binary("zrrender");
  const std::string prefix = messageFormat("qvmsg", 742, "");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = size;
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(file("room.zr"));
    words.push_back(file("v.png"));
    removePictures();
    std::string line = program;
    for (const std::string &w : words) line += " " + w;
    ProgramRun whole = qvRunCommand(line + " < /dev/null 2>&1");
    ASSERT_EQ(whole.status, 0) << whole.output;
    const auto expected = pictures();
    ASSERT_GE(expected.size(), 2u);
    for (const std::string &mark : c.marks) {
      SCOPED_TRACE(mark);
      removePictures();
      const QvStoppedRun stopped = qvStopWhenTold(program, words, mark, SIGINT);
      ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.output;
      const size_t at = stopped.output.rfind(prefix);
      if (at != std::string::npos) {
        std::string command = stopped.output.substr(at + prefix.size());
        command = command.substr(0, command.find('\n'));
        ProgramRun rest = qvRunCommand(command + " < /dev/null 2>&1");
        EXPECT_EQ(rest.status, 0) << command << "\n" << rest.output;
      } else {
        // Stopped once the last picture was written: nothing is left to make.
        const bool whole = WEXITSTATUS(stopped.status) == 0 || stopped.output.find(told(27566)) != std::string::npos ||
                           stopped.output.find(told(29960)) != std::string::npos;
        EXPECT_TRUE(whole) << stopped.output;
      }
      EXPECT_TRUE(pictures() == expected) << stopped.output;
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
