// zrtex run as a program on the sample room solved by zrrad: images per
// surface, per texture and through a projection, read back by an
// independent reader (ImageMagick's identify); the rewritten solution
// drawn by zrrender; existing files left alone.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "../../zrrad/tests/zrrad_fixtures.h"
#include "attrtable.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "qvmessage.h"
#include "qvsolvedroom.h"
#include "qvstop.h"
#include "qvtestmessages.h"
#include "solapi.h"
#include "solsel.h"
#include "texture.h"

namespace {

std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// What identify says of an image: width, height, and the smallest, largest
// and mean channel value (0 .. 1) over all pixels.
struct Identified {
  int width = -1, height = -1;
  double minimum = -1, maximum = -1, mean = -1;
};

Identified identify(const std::string &path) {
  Identified id;
  QvProgramRun r = qvRunCommand("identify -format '%w %h %[fx:minima] %[fx:maxima] %[fx:mean]' '" +
                                path + "' 2>/dev/null");
  std::istringstream in(r.output);
  in >> id.width >> id.height >> id.minimum >> id.maximum >> id.mean;
  return id;
}

// The mean luminance of a picture by identify, 0 .. 1.
double meanLuminance(const std::string &path) {
  QvProgramRun r = qvRunCommand("identify -format '%[fx:mean.r*0.2126+mean.g*0.7152+mean.b*0.0722]' '" +
                                path + "' 2>/dev/null");
  return std::atof(r.output.c_str());
}

// Names in a folder, sorted.
std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A solution read into this process: its surfaces on visible layers.
struct ReadSolution {
  std::vector<solSurface *> surfaces;
  bool ok = false;
  explicit ReadSolution(const std::string &path) {
    if (solInit(1) != 1) return;
    ok = solReadFile(path.c_str(), nullptr, 100) != -1;
    solSelectNone();
    solSelectAll();
    solSelLink *head = solSelGet();
    for (solSelLink *l = head; l; l = l->next) {
      if (l->item) surfaces.push_back(l->item);
      if (l->next == head) break;
    }
  }
  ~ReadSolution() { solFree(); }
};

}  // namespace

class ZrtexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    // Enough steps for every lamp to shoot and the reflected light to reach
    // the faces no lamp sees.
    const QvProgramRun made = qvSolvedRoom(scratch_.path(), 40);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(mkdir(file("maps").c_str(), 0755), 0);
  }
  std::string file(const std::string &name) const { return scratch_.file(name); }
  QvProgramRun run(const std::string &words) const {
    return qvRunCommand(binary("zrtex") + " " + words + " < /dev/null 2>&1");
  }

  QvScratchDir scratch_;
};

TEST_F(ZrtexTest, UsageAndRefusedNames) {
  struct Case { std::string words; int status; std::string text; };
  const Case cases[] = {
      {"", 0, messageFormat("qvmsg", 598, binary("zrtex").c_str())},
      {"-h", 0, messageFormat("qvmsg", 686)},
      {file("room.zr") + " " + file("maps/Mt.gif"), 1, messageFormat("qvmsg", 636)},
      {"-aa 0 " + file("room.zr") + " " + file("maps/Mt.bmp"), 1, messageFormat("qvmsg", 641)},
      {file("room.txt") + " " + file("maps/Mt.bmp"), 1,
       messageFormat("qvmsg", 635, binary("zrtex").c_str(), file("room.txt").c_str(), ".zr")},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.words);
    EXPECT_EQ(r.status, c.status) << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.words << "\n" << r.output;
  }
  EXPECT_TRUE(namesIn(file("maps")).empty());

  // Asked before the solution would be overwritten: an unclear answer asks again.
  writeText(file("answers"), "x\nn\n");
  QvProgramRun asked = qvRunCommand(binary("zrtex") + " -i " + file("room.zr") + " " + file("maps/Mt.bmp") +
                                    " < " + file("answers") + " 2>&1");
  EXPECT_EQ(asked.status, 1) << asked.output;
  const std::string question = messageFormat("qvmsg", 8, file("room.zr").c_str());
  size_t first = asked.output.find(question);
  ASSERT_NE(first, std::string::npos) << asked.output;
  EXPECT_NE(asked.output.find(question, first + 1), std::string::npos) << asked.output;
  EXPECT_NE(asked.output.find(messageFormat("qvmsg", 634)), std::string::npos) << asked.output;
  EXPECT_TRUE(namesIn(file("maps")).empty());
}

// One 16 x 16 24-bit image a surface, lit, and the solution untouched. The
// textured floor's image takes its texture's name; the others count up
// from the template.
TEST_F(ZrtexTest, ConvertWritesOneImagePerSurface) {
  const std::string before = readText(file("room.zr"));
  QvProgramRun r = run("-bri 120 -method convert -x 16 -y 16 " + file("room.zr") + " " + file("maps/Mt.bmp"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readText(file("room.zr")), before);
  EXPECT_FALSE(exists(file("room.tzr")));

  size_t surfaceCount = 0;
  {
    ReadSolution solution(file("room.zr"));
    ASSERT_TRUE(solution.ok);
    surfaceCount = solution.surfaces.size();
  }
  ASSERT_GT(surfaceCount, 1u);
  std::vector<std::string> names = namesIn(file("maps"));
  ASSERT_EQ(names.size(), surfaceCount);
  EXPECT_EQ(names.back(), "floor.rgb");
  names.pop_back();
  int lit = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Mt%03zu.bmp", i);
    EXPECT_EQ(names[i], expected);
    Identified id = identify(file("maps/" + names[i]));
    EXPECT_EQ(id.width, 16) << names[i];
    EXPECT_EQ(id.height, 16) << names[i];
    QvProgramRun kind = qvRunCommand("identify -format '%[channels] %z' '" + file("maps/" + names[i]) + "'");
    EXPECT_EQ(kind.output, "srgb 8") << names[i];
    if (id.maximum > 0) ++lit;
  }
  // Faces hidden under the table and behind furniture stay dark.
  EXPECT_GE(lit, static_cast<int>(names.size()) * 3 / 4);

  // With alpha, every baked texel is opaque but the clear glass's, which
  // lets through Diffuse x K_st: alpha 1 - 0.93 x 0.914. The images cover
  // their surfaces.
  size_t glassCount = 0;
  {
    ReadSolution solution(file("room.zr"));
    for (solSurface *s : solution.surfaces)
      if (s->attr && s->attr->specularTransmittance > 0) ++glassCount;
  }
  ASSERT_EQ(mkdir(file("cover").c_str(), 0755), 0);
  r = run("-newnames -alpha -method convert -x 16 -y 16 " + file("room.zr") + " " + file("cover/Mt.tga"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> covered = namesIn(file("cover"));
  ASSERT_EQ(covered.size(), surfaceCount);
  int whole = 0;
  for (const std::string &name : covered) {
    QvProgramRun alpha = qvRunCommand("identify -format '%[fx:minima.a] %[fx:maxima.a]' '" +
                                      file("cover/" + name) + "'");
    double low = -1, high = -1;
    std::istringstream(alpha.output) >> low >> high;
    if (high < 1.0 && glassCount > 0) {
      EXPECT_NEAR(high, 1.0 - 0.93 * 0.914, 0.01) << name << ": baked glass";
      --glassCount;
      continue;
    }
    EXPECT_EQ(high, 1.0) << name << ": baked texels";
    if (low == 1.0) ++whole;
  }
  EXPECT_EQ(glassCount, 0u) << "the glass is seen through";
  // Rectangular surfaces are covered whole; a surface of another shape leaves corners empty.
  EXPECT_GE(whole, static_cast<int>(surfaceCount) * 9 / 10);
}

// The texture of the floor baked again is written under the template's
// folder with the texture's name; the source texture stays as it was.
TEST_F(ZrtexTest, RelightWritesTexturesBesideTheTemplate) {
  const std::string source = readText(file("floor.rgb"));
  QvProgramRun r = run("-bri 120 -method relight " + file("room.zr") + " " + file("maps/Mt.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readText(file("floor.rgb")), source);
  std::vector<std::string> names = namesIn(file("maps"));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "floor.rgb");
  Identified id = identify(file("maps/floor.rgb"));
  EXPECT_GT(id.width, 0);
  EXPECT_GT(id.maximum, 0.0);
}

// With -replace the surfaces take the projected image as a lit texture,
// written to a new solution through a temporary file.
TEST_F(ZrtexTest, ProjectReplacesTheMaterials) {
  QvProgramRun r = run("-method project -proj ortho -frame 0 0 0 6 0 0 0 6 0 -x 32 -y 32 -replace -o " +
                       file("t.zr") + " " + file("room.zr") + " " + file("maps/P.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(exists(file("t.zr")));
  EXPECT_FALSE(exists(file("t.tzr")));
  EXPECT_TRUE(exists(file("maps/P000.png")));
  std::vector<std::string> oldNames;
  {
    ReadSolution original(file("room.zr"));
    for (solSurface *s : original.surfaces) oldNames.push_back(s->attr ? s->attr->base.name : "");
  }
  ReadSolution rewritten(file("t.zr"));
  ASSERT_TRUE(rewritten.ok);
  ASSERT_EQ(rewritten.surfaces.size(), oldNames.size());
  for (size_t i = 0; i < oldNames.size(); ++i) {
    solSurface *s = rewritten.surfaces[i];
    ASSERT_NE(s->attr, nullptr);
    EXPECT_EQ(std::string(s->attr->base.name), "M2T " + oldNames[i] + "->P000.png");
    ASSERT_NE(s->attr->texture, nullptr);
    EXPECT_NE(s->flags & SURF_LIT_TEXTURE, 0);
  }
}

// Each surface carrying its own baked lighting draws as the lit solution
// does. Baked in the display's own shading; the window is hidden, since a
// baked texture holds what is seen through the glass, not the glass.
TEST_F(ZrtexTest, ReplacedSolutionRendersLikeTheLitOne) {
  model layers;
  modelInit(&layers);
  layer *window = modelAddLayer(&layers, "Window");
  ASSERT_NE(window, nullptr);
  layerSetFlags(window, 0, LAYER_VISIBLE | LAYER_ON);
  ASSERT_EQ(layerWriteFile(file("hide.lay").c_str(), &layers.layers), 1);
  modelFree(&layers);

  QvProgramRun r = run("-gl -bri 120 -lf " + file("hide.lay") + " -method convert -autosize -pix 16 -replace -o " +
                       file("t.zr") + " " + file("room.zr") + " " + file("maps/Mt.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  QvProgramRun lit = qvRunCommand(binary("zrrender") + " -bri 120 -lf " + file("hide.lay") + " -x 160 -y 120 " +
                                  file("room.zr") + " " + file("lit.png") + " 2>&1");
  ASSERT_EQ(lit.status, 0) << lit.output;
  QvProgramRun baked = qvRunCommand(binary("zrrender") + " -bri 120 -x 160 -y 120 " + file("t.zr") + " " +
                                    file("baked.png") + " 2>&1");
  ASSERT_EQ(baked.status, 0) << baked.output;
  const double expected = meanLuminance(file("lit.png")), got = meanLuminance(file("baked.png"));
  ASSERT_GT(expected, 0.1);
  EXPECT_NEAR(got, expected, 0.05 * expected) << "lit " << expected << ", baked " << got;
}

// An image name that exists is left alone unless -overwrite says otherwise;
// the run then ends with 1, the other images written, and the image left is
// told once (not as being written, nor again as a bare name).
TEST_F(ZrtexTest, ExistingImagesAreLeftAlone) {
  writeText(file("maps/Mt000.bmp"), "the user's own file");
  QvProgramRun r = run("-method convert -x 4 -y 4 " + file("room.zr") + " " + file("maps/Mt.bmp"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(readText(file("maps/Mt000.bmp")), "the user's own file");
  EXPECT_NE(r.output.find(messageFormat("qvmsg", 687, file("maps/Mt000.bmp").c_str())), std::string::npos)
      << r.output;
  size_t told = 0;
  for (size_t at = r.output.find("Mt000.bmp"); at != std::string::npos; at = r.output.find("Mt000.bmp", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << r.output;
  EXPECT_TRUE(exists(file("maps/Mt001.bmp")));

  r = run("-overwrite -method convert -x 4 -y 4 " + file("room.zr") + " " + file("maps/Mt.bmp"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(identify(file("maps/Mt000.bmp")).width, 4);
}

// Interrupted while it bakes (SIGINT or SIGTERM alike), zrtex keeps the
// images it finished, removes the one being written, leaves the solution as
// it was, says so and how to go on, and ends with status 1 (not by the
// signal). Two signals together are that one interrupt. An image is told
// once its file is open; once the first is told the output is no longer
// read, and the signal comes when the program is held writing a later
// image's line, that image's file open. A long folder name makes each line
// long, so that the pipe fills well before the last of the room's images,
// and keeps each name a texture name (a longer one would be told, after its
// image is closed).
TEST_F(ZrtexTest, AnInterruptKeepsFinishedImagesAndSaysSo) {
  const std::string solution = readText(file("room.zr"));
  const std::string writing = messageFormat("qvmsg", 676, "");
  const size_t nameBytes = 120, rest = file("maps//Mt000.bmp").size();
  ASSERT_LT(rest + 40, nameBytes) << "the test's folder has too long a name";
  const std::string folder = "maps/" + std::string(nameBytes - rest, 'm');
  ASSERT_EQ(mkdir(file(folder).c_str(), 0755), 0);
  struct Case {
    const char *name;
    int signal, then;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 0},
                        {"SIGTERM", SIGTERM, 0},
                        {"SIGHUP", SIGHUP, 0},
                        {"SIGTERM twice", SIGTERM, SIGTERM},
                        {"SIGINT and SIGTERM", SIGINT, SIGTERM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QvBlockedRun stopped = qvStopWhenBlockedAfter(binary("zrtex"),
                                                  {"-v", "-overwrite", "-method", "convert", "-newnames", "-x",
                                                   "4", "-y", "4", "-replace", file("room.zr"),
                                                   file(folder + "/Mt.bmp")},
                                                  writing, c.signal, c.then);
    ASSERT_TRUE(stopped.blocked) << stopped.output;
    ASSERT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1)
        << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(qvOccurrences(stopped.output, messageFormat("qvmsg", 748, binary("zrtex").c_str())), 1)
        << stopped.output;
    EXPECT_NE(stopped.output.find(messageFormat("qvmsg", 634)), std::string::npos) << stopped.output;
    EXPECT_EQ(readText(file("room.zr")), solution);
    std::vector<std::string> left;
    if (DIR *dir = opendir(file(folder).c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") left.push_back(entry->d_name);
      closedir(dir);
    }
    for (const std::string &name : left) {
      EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
      EXPECT_GT(identify(file(folder + "/" + name)).width, 0) << name << " is not a whole image";
    }
    EXPECT_LT(left.size(), 40u) << "the bake was not interrupted where the program told";
  }
}

// An image the disk cannot take (a file-size limit below an image's size
// stands for a full disk)
// stops the bake: the images after it are not tried, the solution is left
// as it was (no surface takes an image that is not there), the run says
// how to go on, and that command, given room, bakes them all and replaces
// the solution.
TEST_F(ZrtexTest, AFullDiskStopsTheBakeAndLeavesTheSolution) {
  const std::string solution = readText(file("room.zr"));
  const std::string words = "-v -method convert -newnames -replace -x 128 -y 128 " + file("room.zr") + " " +
                            file("maps/M.bmp");
  QvProgramRun full = qvRunCommand("sh -c \"trap '' XFSZ; exec prlimit --fsize=40000 " + binary("zrtex") + " " +
                                   words + "\" < /dev/null 2>&1");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_EQ(readText(file("room.zr")), solution) << full.output;
  EXPECT_NE(full.output.find(messageFormat("qvmsg", 28811, binary("zrtex").c_str(), file("room.zr").c_str())),
            std::string::npos)
      << full.output;
  // No image of 48 KB fits: the first is the only one tried, and none is left.
  EXPECT_TRUE(namesIn(file("maps")).empty()) << full.output;
  EXPECT_EQ(qvOccurrences(full.output, messageFormat("qvmsg", 676, "")), 1) << full.output;
  QvProgramRun again = run("-overwrite " + words);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_GT(namesIn(file("maps")).size(), 40u);
  EXPECT_NE(readText(file("room.zr")), solution);
}

// "zrtex -replace" with one image whose name is an input (here the
// solution itself, by another name) once wrote the other images, no
// solution, and a report that read as if the solution were written. Every
// image name is checked before the first image is written: the run is
// refused, naming the image and the input, and nothing is written.
TEST_F(ZrtexTest, AnImageThatWouldReplaceAnInputRefusesTheRunBeforeAnyImage) {
  const std::string solution = readText(file("room.zr"));
  struct Case {
    const char *name;
    std::string words;
    const char *image;  // a second name of the solution
  };
  const Case cases[] = {
      {"a later image of convert", "-method convert -newnames -replace -x 4 -y 4", "Mt002.bmp"},
      {"the projected image", "-method project -replace -x 4 -y 4", "Mt000.bmp"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(link(file("room.zr").c_str(), file(std::string("maps/") + c.image).c_str()), 0) << c.name;
    QvProgramRun r = run(c.words + " " + file("room.zr") + " " + file("maps/Mt.bmp"));
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string(c.image) + " is one of the files this run reads"), std::string::npos)
        << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find(messageFormat("qvmsg", 674)), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(namesIn(file("maps")), std::vector<std::string>{c.image}) << c.name;
    EXPECT_EQ(readText(file("room.zr")), solution) << c.name;
    ASSERT_EQ(unlink(file(std::string("maps/") + c.image).c_str()), 0);
  }
}

// Run from the project's parent folder with relative names, a bake stores
// each image under a name the readers find from the solution's own folder:
// the solution drawn from the parent, from inside its folder and after the
// folder is moved gives one picture, with no texture left out.
TEST_F(ZrtexTest, BakedTexturesAreFoundFromTheSolutionWhereverItIs) {
  const std::string parent = scratch_.path(), in = "cd '" + parent + "' && ";
  struct Case {
    const char *name;
    std::string words;     // run in the parent folder
    std::string solution;  // in tx/
    std::string storedName;  // the name the solution keeps for the floor's image
  };
  const Case cases[] = {
      {"relight", "-method relight -replace -sharedtexels -x 16 -y 16 -o tx/rel.zr tx/room.zr tx/maps/Mt.bmp", "rel.zr",
       "maps/floor.rgb"},
      {"convert", "-method convert -newnames -replace -x 8 -y 8 -o tx/conv.zr tx/room.zr tx/maps/M.bmp", "conv.zr",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::system(("rm -rf '" + file("tx") + "' '" + file("away") + "'").c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + file("tx/maps") + "' '" + file("away") + "'").c_str()), 0);
    for (const char *name : {"room.zr", "floor.rgb"}) writeText(file(std::string("tx/") + name), readText(file(name)));
    QvProgramRun baked = qvRunCommand(in + binary("zrtex") + " " + c.words + " < /dev/null 2>&1");
    ASSERT_EQ(baked.status, 0) << baked.output;
    {
      ReadSolution solution(file("tx/" + c.solution));
      ASSERT_TRUE(solution.ok);
      std::vector<std::string> names;
      for (solSurface *s : solution.surfaces)
        if (s->attr && s->attr->texture) names.push_back(s->attr->texture->base.name);
      ASSERT_FALSE(names.empty());
      for (const std::string &name : names) EXPECT_EQ(name.rfind("maps/", 0), 0u) << name;
      if (!c.storedName.empty()) {
        EXPECT_NE(std::find(names.begin(), names.end(), c.storedName), names.end());
      }
    }
    const std::string draw = binary("zrrender") + " -x 80 -y 60 ";
    const std::string commands[] = {
        "cd '" + file("tx") + "' && " + draw + c.solution + " ../inside.png",
        in + draw + "tx/" + c.solution + " parent.png",
        in + "mv tx away/ && " + draw + "away/tx/" + c.solution + " moved.png",
    };
    for (const std::string &command : commands) {
      QvProgramRun drawn = qvRunCommand(command + " < /dev/null 2>&1");
      EXPECT_EQ(drawn.status, 0) << command << "\n" << drawn.output;
      EXPECT_EQ(drawn.output.find("left out"), std::string::npos) << command << "\n" << drawn.output;
    }
    const std::string inside = readText(file("inside.png"));
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(readText(file("parent.png")), inside);
    EXPECT_EQ(readText(file("moved.png")), inside);
    // zrray and zrvrml find the baked images from the moved folder too.
    for (const std::string &reader : {binary("zrray") + " -x 16 -y 12 away/tx/" + c.solution + " away/ray.png",
                                      binary("zrvrml") + " -tem -o away/world away/tx/" + c.solution}) {
      QvProgramRun read = qvRunCommand(in + reader + " < /dev/null 2>&1");
      EXPECT_EQ(read.status, 0) << reader << "\n" << read.output;
      EXPECT_EQ(read.output.find("not found"), std::string::npos) << reader << "\n" << read.output;
      EXPECT_EQ(read.output.find("left out"), std::string::npos) << reader << "\n" << read.output;
    }
  }
}

// A bake interrupted and then repeated without -overwrite once rewrote the
// solution with the surfaces whose images it could write, and the advised
// -overwrite run was then refused (the solution read the images it named).
// The repeat is refused before any image, naming an existing one, with the
// solution as it was; the advice, followed, finishes the bake.
TEST_F(ZrtexTest, ARepeatedBakeLeavesTheSolutionUntilEveryImageIsWritten) {
  const std::string solution = readText(file("room.zr"));
  // Long image names fill the pipe the interrupted run writes to.
  const std::string folder = "maps/" + std::string(100, 'm');
  ASSERT_EQ(mkdir(file(folder).c_str(), 0755), 0);
  const std::vector<std::string> words = {"-v", "-method", "convert", "-newnames", "-replace", "-x", "4", "-y", "4",
                                          file("room.zr"), file(folder + "/M.bmp")};
  // Stopped as the third image begins: the first two are written.
  QvStoppedRun stopped = qvStopWhenTold(binary("zrtex"), words, messageFormat("qvmsg", 676, ""), SIGTERM, 3);
  ASSERT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1) << stopped.output;
  const std::vector<std::string> kept = namesIn(file(folder));
  ASSERT_GE(kept.size(), 2u) << stopped.output;
  ASSERT_EQ(readText(file("room.zr")), solution);

  std::string command;
  for (const std::string &word : words) command += " '" + word + "'";
  struct Case {
    const char *name;
    std::string options;
    int status;
    std::string told;
    bool solutionChanged;
  };
  const Case cases[] = {
      {"repeated as it was", "", 1,
       messageFormat("qvmsg", 28850, binary("zrtex").c_str(), file(folder + "/" + kept[0]).c_str(),
                     static_cast<int>(kept.size()), file("room.zr").c_str()),
       false},
      {"with the advice followed", "-overwrite", 0, std::string(messageFormat("qvmsg", 671, 0)).substr(1), true},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.options + command);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.told), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(readText(file("room.zr")) != solution, c.solutionChanged) << c.name;
    if (!c.solutionChanged) {
      EXPECT_EQ(namesIn(file(folder)), kept) << c.name << ": an image was written";
    }
  }
  // Every surface now names an image that is there.
  ReadSolution baked(file("room.zr"));
  ASSERT_TRUE(baked.ok);
  for (solSurface *s : baked.surfaces) {
    ASSERT_TRUE(s->attr && s->attr->texture);
    EXPECT_TRUE(exists(file(s->attr->texture->base.name))) << s->attr->texture->base.name;
  }
}

// Solutions baked before names were kept relative to them hold names
// relative to the folder they were baked from, and are still drawn whole
// from there: a solution baked in the parent folder and then moved into the
// project names "tx/maps/floor.rgb".
TEST_F(ZrtexTest, AnOldSolutionIsReadFromTheFolderItWasBakedFrom) {
  const std::string in = "cd '" + scratch_.path() + "' && ";
  ASSERT_EQ(std::system(("mkdir -p '" + file("tx/maps") + "'").c_str()), 0);
  writeText(file("tx/floor.rgb"), readText(file("floor.rgb")));
  QvProgramRun baked = qvRunCommand(in + binary("zrtex") +
                                    " -method relight -replace -sharedtexels -x 16 -y 16 -o old.zr room.zr tx/maps/Mt.bmp"
                                    " < /dev/null 2>&1 && mv old.zr tx/");
  ASSERT_EQ(baked.status, 0) << baked.output;
  {
    ReadSolution solution(file("tx/old.zr"));
    ASSERT_TRUE(solution.ok);
    bool named = false;
    for (solSurface *s : solution.surfaces)
      named = named || (s->attr && s->attr->texture && std::string(s->attr->texture->base.name) == "tx/maps/floor.rgb");
    ASSERT_TRUE(named);
  }
  QvProgramRun drawn = qvRunCommand(in + binary("zrrender") + " -x 40 -y 30 tx/old.zr old.png < /dev/null 2>&1");
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_EQ(drawn.output.find("left out"), std::string::npos) << drawn.output;
}

namespace {

// A picture read by a netpbm reader (sgitopnm, tifftopnm, pngtopnm): its
// samples from the top row down, three a pixel.
struct Netpbm {
  int width = 0, height = 0, maxval = 0;
  std::vector<unsigned> samples;
  unsigned at(int x, int rowFromBottom, int channel) const {
    return samples[(static_cast<size_t>(height - 1 - rowFromBottom) * width + x) * 3 + channel];
  }
};

Netpbm readNetpbm(const std::string &reader, const std::string &image, const std::string &scratch) {
  Netpbm p;
  if (std::system((reader + " '" + image + "' > '" + scratch + "' 2>/dev/null").c_str()) != 0) return p;
  const std::string bytes = readText(scratch);
  std::istringstream header(bytes);
  std::string magic;
  header >> magic >> p.width >> p.height >> p.maxval;
  if (magic != "P6" || !header) return p;
  size_t at = static_cast<size_t>(header.tellg()) + 1;
  const int wide = p.maxval > 255 ? 2 : 1;
  const size_t count = static_cast<size_t>(p.width) * p.height * 3;
  if (bytes.size() < at + count * wide) return p;
  for (size_t i = 0; i < count; ++i, at += wide) {
    unsigned v = static_cast<unsigned char>(bytes[at]);
    if (wide == 2) v = v << 8 | static_cast<unsigned char>(bytes[at + 1]);
    p.samples.push_back(v);
  }
  return p;
}

}  // namespace

// A 48-bit image holds the bake's 16-bit texels: over the room's lit
// gradients not every sample is a multiple of 256, and each sample's high
// byte is what the 24-bit image of the same bake holds.
TEST_F(ZrtexTest, DeepImagesHoldTheSixteenBitTexels) {
  ASSERT_EQ(mkdir(file("eight").c_str(), 0755), 0);
  QvProgramRun deep = run("-newnames -method convert -bd 48 -x 16 -y 16 " + file("room.zr") + " " + file("maps/D.tif"));
  ASSERT_EQ(deep.status, 0) << deep.output;
  QvProgramRun shallow = run("-newnames -method convert -x 16 -y 16 " + file("room.zr") + " " + file("eight/D.tif"));
  ASSERT_EQ(shallow.status, 0) << shallow.output;
  const std::vector<std::string> names = namesIn(file("maps"));
  ASSERT_FALSE(names.empty());
  ASSERT_EQ(names, namesIn(file("eight")));
  int fine = 0;
  for (const std::string &name : names) {
    const Netpbm wide = readNetpbm("tifftopnm -byrow", file("maps/" + name), file("wide.ppm"));
    const Netpbm narrow = readNetpbm("tifftopnm", file("eight/" + name), file("narrow.ppm"));
    ASSERT_EQ(wide.maxval, 65535) << name;
    ASSERT_EQ(narrow.maxval, 255) << name;
    ASSERT_EQ(wide.samples.size(), narrow.samples.size()) << name;
    for (size_t i = 0; i < wide.samples.size(); ++i) {
      ASSERT_EQ(wide.samples[i] >> 8, narrow.samples[i]) << name << " sample " << i;
      if (wide.samples[i] % 256 != 0) ++fine;
    }
  }
  EXPECT_GT(fine, 0) << "every 16-bit sample is a multiple of 256";
}

// The sample's floor is one surface of 5 x 4 m whose texture repeats every
// metre: a relight bake makes one image of it, each texel standing for 20
// places of the floor. Told; given back with -replace, refused before any
// image unless -sharedtexels asks for it.
TEST_F(ZrtexTest, ARelightBakeWhoseTexelsStandForSeveralPlacesIsTold) {
  int places = 0, surfaces = 0;
  {
    ReadSolution solution(file("room.zr"));
    ASSERT_TRUE(solution.ok);
    for (solSurface *s : solution.surfaces) {
      if (!s->attr || !s->attr->texture) continue;
      ++surfaces;
      float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
      for (solPatch *p = s->patches; p; p = p->next)
        for (const elementVertex *v : p->root->corners) {
          if (!v) continue;
          lo[0] = std::min(lo[0], v->position.x), hi[0] = std::max(hi[0], v->position.x);
          lo[1] = std::min(lo[1], v->position.y), hi[1] = std::max(hi[1], v->position.y);
        }
      // One metre a repeat, as the sample's floor is laid.
      places += static_cast<int>(std::lround(hi[0] - lo[0]) * std::lround(hi[1] - lo[1]));
    }
  }
  ASSERT_EQ(places, 20);
  // One surface, told as one ("on 1 surfaces" once).
  ASSERT_EQ(surfaces, 1);
  const std::string told = messageFormat("qvmsg", 29965, binary("zrtex").c_str(), "floor.rgb", places);
  const std::string refused = messageFormat("qvmsg", 29966, binary("zrtex").c_str(), "floor.rgb", places);
  const std::string solution = readText(file("room.zr"));

  QvProgramRun r = run("-method relight -x 16 -y 16 " + file("room.zr") + " " + file("maps/Mt.png"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
  // One image, and its count agrees with its noun.
  EXPECT_NE(r.output.find(qvMessageText("qvmsg", 29962)), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("1 images"), std::string::npos) << r.output;
  std::system(("rm -f '" + file("maps") + "'/*").c_str());

  r = run("-method relight -replace -x 16 -y 16 " + file("room.zr") + " " + file("maps/Mt.png"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(refused), std::string::npos) << r.output;
  EXPECT_TRUE(namesIn(file("maps")).empty());
  EXPECT_EQ(readText(file("room.zr")), solution);

  r = run("-method relight -replace -sharedtexels -x 16 -y 16 -o " + file("shared.zr") + " " + file("room.zr") + " " +
          file("maps/Mt.png"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
  EXPECT_TRUE(exists(file("shared.zr")));

  // Each surface baked on its own has nothing to share.
  r = run("-method convert -replace -overwrite -x 16 -y 16 -o " + file("own.zr") + " " + file("room.zr") + " " +
          file("maps/Mt.png"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("stands for"), std::string::npos) << r.output;
}

// Converted, the floor gets an image of its own in which every place keeps
// its light: at each metre of the floor the texel reads what zrray sees
// looking straight down at that point, within a byte. The floor image spans
// the floor's 5 x 4 m, 10 texels a metre.
TEST_F(ZrtexTest, ConvertedFloorPlacesReadAsTheRayTracerSeesThem) {
  QvProgramRun baked = run("-method convert -x 50 -y 40 " + file("room.zr") + " " + file("maps/Mt.png"));
  ASSERT_EQ(baked.status, 0) << baked.output;
  std::ostringstream rays;
  rays << "20 1\n";
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      // The centre of texel (10 i + 5, 10 j + 5).
      const double x = i + 0.55, y = j + 0.55;
      rays << x << " " << y << " 0.01 " << x << " " << y << " 0\n";
    }
  writeText(file("floor.rays"), rays.str());
  QvProgramRun seen = qvRunCommand(binary("zrray") + " -rf " + file("floor.rays") + " " + file("room.zr") + " " +
                                   file("seen.png") + " < /dev/null 2>&1");
  ASSERT_EQ(seen.status, 0) << seen.output;
  const Netpbm floor = readNetpbm("sgitopnm", file("maps/floor.rgb"), file("floor.ppm"));
  const Netpbm traced = readNetpbm("pngtopnm", file("seen.png"), file("seen.ppm"));
  ASSERT_EQ(floor.width, 50);
  ASSERT_EQ(floor.height, 40);
  ASSERT_EQ(traced.width, 20);
  unsigned darkest = 255, brightest = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < 3; ++c) {
        const int texel = static_cast<int>(floor.at(10 * i + 5, 10 * j + 5, c));
        const int pixel = static_cast<int>(traced.at(j * 5 + i, 0, c));
        EXPECT_NEAR(texel, pixel, 1) << "floor at " << i << ", " << j << " channel " << c;
        if (c == 0) darkest = std::min<unsigned>(darkest, texel), brightest = std::max<unsigned>(brightest, texel);
      }
  // The places differ: one lighting for all would not pass.
  EXPECT_GT(brightest, 2 * darkest + 4);
}

// An -illum texel turned back into lux with the tone map as
// doc/tone-map.md gives it: the floor straight below an isotropic point
// light of flux F at height h receives E = F / (4 pi h^2), the direct light
// only (the solution holds nothing else, and the display's ambient term is
// off). At brightness b and contrast c, k = 5.5 x 10^(0.035 b - 5), o =
// 0.02 c, s = (o + 1) k, w = pi k, and a texel of display value d stands
// for E = pi d o / (s - d w).
TEST_F(ZrtexTest, AnIlluminationTexelTurnsBackIntoLux) {
  zrradfix::Room layout;
  layout.width = layout.depth = 20;
  layout.closed = false;
  layout.split = 4;
  layout.light = {10, 10, 2};
  layout.flux = 10000;
  ASSERT_TRUE(zrradfix::writeRoom(file("floor.zm"), layout));
  QvProgramRun solved = qvRunCommand(binary("zrrad") + " -do " + file("floor.zm") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;
  ASSERT_EQ(solInit(1), 1);
  solSetDisplayAmbient(0.0f, 0);
  ASSERT_EQ(solWriteDefaultsFile(file("dark.df").c_str()), 1);
  solFree();
  const double b = 80, c = 40;  // -bri 80, -contr 20
  QvProgramRun baked = run("-illum -newnames -method convert -bd 48 -x 21 -y 21 -bri 80 -contr 20 -df " +
                           file("dark.df") + " " + file("floor.zr") + " " + file("maps/E.tif"));
  ASSERT_EQ(baked.status, 0) << baked.output;
  ASSERT_EQ(namesIn(file("maps")), std::vector<std::string>{"E000.tif"});
  const Netpbm floor = readNetpbm("tifftopnm -byrow", file("maps/E000.tif"), file("E.ppm"));
  ASSERT_EQ(floor.width, 21);
  ASSERT_EQ(floor.maxval, 65535);
  // Texel (10, 10) is the floor's centre, straight below the light.
  double d[3];
  for (int ch = 0; ch < 3; ++ch) d[ch] = floor.at(10, 10, ch) / 65535.0;
  const double luminance = 0.263 * d[0] + 0.655 * d[1] + 0.082 * d[2];
  const double k = 5.5 * std::pow(10.0, 0.035 * b - 5), o = 0.02 * c, s = (o + 1) * k, w = zrradfix::kPi * k;
  const double lux = zrradfix::kPi * luminance * o / (s - luminance * w);
  const double expected = layout.flux / (4 * zrradfix::kPi * layout.light.z * layout.light.z);
  EXPECT_NEAR(lux, expected, 0.03 * expected) << "texel " << d[0] << " " << d[1] << " " << d[2];
}

// doc/tone-map.md's worked example against a bake at the defaults of a
// floor whose light is known: straight below an isotropic point light of
// flux F at height h the floor receives E = F / (4 pi h^2). The floor gets
// the illuminance the page names, and its texel must be the page's byte;
// the page's constants turn that byte back into the illuminance. Its
// constants are checked against its own formula at b = 50 and c = 100.
TEST_F(ZrtexTest, TheToneMapPagesWorkedExampleIsWhatABakeGives) {
  std::string page = readText(std::string(QV_TEST_SOURCE_DIR) + "/doc/tone-map.md");
  std::replace(page.begin(), page.end(), '\n', ' ');
  std::smatch constants, example;
  ASSERT_TRUE(std::regex_search(
      page, constants,
      std::regex(R"(At the defaults \(b = 50, c = (\d+), D = 2\): k = ([\d.]+), o = ([\d.]+), s = ([\d.]+), w = ([\d.]+))")))
      << "the page's constants at the defaults";
  ASSERT_TRUE(std::regex_search(
      page, example, std::regex(R"(a grey texel of byte (\d+) \(d = [^)]*\) stands for [^=]*= (\d+) lx)")))
      << "the page's worked example";
  const double c = std::stod(constants[1]), k = std::stod(constants[2]), o = std::stod(constants[3]),
               s = std::stod(constants[4]), w = std::stod(constants[5]);
  const int byte = std::stoi(example[1]);
  const double lux = std::stod(example[2]);
  // Every program's default contrast: displayContrast 50, kept doubled.
  EXPECT_EQ(c, 100);
  const double kAtDefaults = 5.5 * std::pow(10.0, 0.035 * 50 - 5);
  EXPECT_NEAR(k, kAtDefaults, 1e-4 * kAtDefaults);
  EXPECT_NEAR(o, 0.02 * c, 1e-9);
  EXPECT_NEAR(s, (o + 1) * k, 1e-4 * s);
  EXPECT_NEAR(w, zrradfix::kPi * k, 1e-4 * w);

  zrradfix::Room layout;
  layout.width = layout.depth = 20;
  layout.closed = false;
  layout.split = 4;
  layout.light = {10, 10, 2};
  layout.flux = static_cast<float>(lux * 4 * zrradfix::kPi * layout.light.z * layout.light.z);
  ASSERT_TRUE(zrradfix::writeRoom(file("floor.zm"), layout));
  QvProgramRun solved = qvRunCommand(binary("zrrad") + " -do " + file("floor.zm") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;
  // Only the light that falls: no estimate of the light not yet shot.
  writeText(file("dark.df"), "#Helvantrix KIV Defaults (Version 10)\ndisplayAmbientOn: False\n");
  QvProgramRun baked = run("-illum -newnames -method convert -x 21 -y 21 -df " + file("dark.df") + " " +
                           file("floor.zr") + " " + file("maps/E.png"));
  ASSERT_EQ(baked.status, 0) << baked.output;
  ASSERT_EQ(namesIn(file("maps")), std::vector<std::string>{"E000.png"});
  const Netpbm floor = readNetpbm("pngtopnm", file("maps/E000.png"), file("E.ppm"));
  ASSERT_EQ(floor.width, 21);
  ASSERT_EQ(floor.maxval, 255);
  // Texel (10, 10) is the floor's centre, straight below the light.
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(static_cast<int>(floor.at(10, 10, ch)), byte, 1) << "channel " << ch;
  const double d = floor.at(10, 10, 1) / 255.0;
  const double turnedBack = zrradfix::kPi * d * o / (s - d * w);
  EXPECT_NEAR(turnedBack, lux, 0.03 * lux);
}
