// What every program does alike, run as programs on the solved sample room:
// no output may replace one of the run's inputs, and no option takes a word
// or an out-of-range value for a number. Each refusal names what was wrong,
// ends with status 1 and leaves the files as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvmessage.h"
#include "qvsanitized.h"
#include "qvsolvedroom.h"
#include "qvtest.h"

namespace {

std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The lines of the output that hold the text.
std::vector<std::string> linesWith(const std::string &output, const std::string &text) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// The sample room solved once; each test works on copies in a folder of its own.
class ProgramsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    solvedDir_ = new QvScratchDir;
    solved_ = qvSolvedRoom(solvedDir_->path(), 1);
  }
  static void TearDownTestSuite() {
    delete solvedDir_;
    solvedDir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(solved_.status, 0) << solved_.output;
    for (const char *name : {"room.zm", "room.zr", "floor.rgb", "downlight.ies"})
      writeBytes(file(name), readBytes(solvedDir_->file(name)));
  }
  std::string file(const std::string &name) const { return dir_.file(name); }
  // Another name of the same file.
  void link(const std::string &existing, const std::string &name) {
    ASSERT_EQ(::link(file(existing).c_str(), file(name).c_str()), 0) << name;
  }
  QvProgramRun run(const std::string &program, const std::string &words) {
    return qvRunCommand("cd " + dir_.path() + " && " + binary(program) + " " + words +
                        " < /dev/null 2>&1");
  }

  QvScratchDir dir_;
  static QvScratchDir *solvedDir_;
  static QvProgramRun solved_;
};

QvScratchDir *ProgramsTest::solvedDir_ = nullptr;
QvProgramRun ProgramsTest::solved_{"", -1};

// "zrrayf room.zr room.zr" once replaced the solution with a value file, and
// "zrrender room.zr floor.rgb" the room's own texture. Every file the run
// reads counts, by identity (a second name, a hard link, counts), against
// the name actually written: a frame's, or one the program completed.
TEST_F(ProgramsTest, NoProgramWritesOverItsOwnInput) {
  link("room.zr", "same.rgb");
  link("room.zr", "same.bmp");
  link("room.zr", "same.wrl");
  link("room.zr", "Mt000.bmp");
  link("room.zm", "prep.zr");
  link("room.zr", "walk0012.bmp");
  link("floor.rgb", "floor.val");
  // A preparation whose luminaire reads its distribution from a file that
  // another name makes an output.
  const std::string room = readBytes(file("room.zm"));
  const std::string named = "file = \"downlight.ies\";";
  ASSERT_NE(room.find(named), std::string::npos);
  for (const char *photometric : {"lamp.bmp", "lamp.zr"}) {
    link("downlight.ies", photometric);
    std::string text = room;
    text.replace(text.find(named), named.size(), std::string("file = \"") + photometric + "\";");
    writeBytes(file(std::string(photometric).substr(5) + "lamp.zm"), text);
  }
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  writeBytes(file("frames.txt"), "12\n");
  struct Case {
    const char *program;
    std::string words;
    const char *output, *input;  // named by the refusal; the input keeps its bytes
  };
  const Case cases[] = {
      {"zrrayf", "-x 4 -y 4 room.zr room.zr", "room.zr", "room.zr"},
      {"zrray", "-x 4 -y 4 room.zr same.rgb", "same.rgb", "room.zr"},
      {"zrrender", "-x 4 -y 4 room.zr same.bmp", "same.bmp", "room.zr"},
      {"zrvrml", "-o same same.wrl", "same.wrl", "same.wrl"},
      {"zrrad", "-term 0 -o prep room.zm", "prep.zr", "room.zm"},
      {"zrtex", "-overwrite -newnames -method convert -x 4 -y 4 room.zr Mt.bmp", "Mt000.bmp", "room.zr"},
      {"imgswap", "floor.rgb floor.rgb", "floor.rgb", "floor.rgb"},
      // The room's texture.
      {"zrrender", "-x 4 -y 4 room.zr floor.rgb", "floor.rgb", "floor.rgb"},
      {"zrrender", "-x 4 -y 4 room.zm floor.rgb", "floor.rgb", "floor.rgb"},
      {"zrray", "-x 4 -y 4 room.zr floor.rgb", "floor.rgb", "floor.rgb"},
      // zrrayf refuses a picture's name for its values: another name of the texture.
      {"zrrayf", "-x 4 -y 4 room.zr floor.val", "floor.val", "floor.rgb"},
      {"zrtex", "-overwrite -method convert -x 4 -y 4 room.zr Nt.bmp", "floor.rgb", "floor.rgb"},
      // A luminaire's photometric file.
      {"zrrender", "-x 4 -y 4 bmplamp.zm lamp.bmp", "lamp.bmp", "lamp.bmp"},
      {"zrrad", "-term 0 -o lamp zrlamp.zm", "lamp.zr", "lamp.zr"},
      // A frame's name.
      {"zrrender", "-x 4 -y 4 -af walk.qva -ff frames.txt room.zr walk.bmp", "walk0012.bmp", "room.zr"},
      {"zrray", "-x 4 -y 4 -af walk.qva -ff frames.txt room.zr walk.bmp", "walk0012.bmp", "room.zr"},
  };
  for (const Case &c : cases) {
    const std::string before = readBytes(file(c.input));
    ASSERT_FALSE(before.empty()) << c.input;
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << c.program << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string(c.input) + ")"), std::string::npos) << c.program << "\n" << r.output;
    EXPECT_EQ(readBytes(file(c.input)) == before, true) << c.program << ": " << c.input << " changed";
  }
  // A solution processed in place is the one output that may be its input,
  // however "-o" names it: "-o room" and "-o room.zm" complete to room.zr,
  // which is then rewritten in place, the name written told.
  struct InPlace {
    const char *program;
    std::string words;
    const char *named;  // the "-o" name, told beside the name written; null: none
  };
  const InPlace inPlace[] = {
      {"zrrad", "-term 1 room.zr", nullptr},
      {"zrrad", "-term 1 -o room.zr room.zr", nullptr},
      {"zrrad", "-term 1 -o room room.zr", "room"},
      {"zrrad", "-term 1 -o room.zm room.zr", "room.zm"},
      {"zrtex", "-method convert -newnames -replace -overwrite -x 4 -y 4 -o room room.zr Mt.bmp", "room"},
  };
  for (const InPlace &c : inPlace) {
    const std::string solution = readBytes(file("room.zr"));
    const std::string preparation = readBytes(file("room.zm"));
    QvProgramRun again = run(c.program, c.words);
    EXPECT_EQ(again.status, 0) << c.program << " " << c.words << "\n" << again.output;
    EXPECT_NE(readBytes(file("room.zr")), solution) << c.words;
    EXPECT_EQ(readBytes(file("room.zm")), preparation) << c.words;
    EXPECT_FALSE(exists(file("room.tzr"))) << c.words;
    const std::string told = c.named ? messageFormat("qvmsg", 27554, binary(c.program).c_str(), "room.zr", c.named)
                                     : "written to";
    EXPECT_EQ(again.output.find(told) != std::string::npos, c.named != nullptr) << c.words << "\n" << again.output;
  }
}

// "zrrad -o x.zr.bak" wrote x.zr.zr, said only under -v: the name written
// is told whenever it is not the one given.
TEST_F(ProgramsTest, ZrradTellsTheNameItWritesWhenItDiffers) {
  struct Case {
    std::string named, written;
  };
  const Case cases[] = {{"x.zr.bak", "x.zr.zr"}, {"a.b", "a.zr"}, {"backup.zm", "backup.zr"}, {"plain", "plain.zr"}};
  for (const Case &c : cases) {
    QvProgramRun r = run("zrrad", "-term 0 -o " + c.named + " room.zm");
    EXPECT_EQ(r.status, 0) << c.named << "\n" << r.output;
    EXPECT_NE(r.output.find(messageFormat("qvmsg", 27554, binary("zrrad").c_str(), c.written.c_str(), c.named.c_str())),
              std::string::npos)
        << c.named << "\n" << r.output;
    EXPECT_TRUE(exists(file(c.written))) << c.named;
  }
  QvProgramRun same = run("zrrad", "-term 0 -o same.zr room.zm");
  EXPECT_EQ(same.status, 0) << same.output;
  EXPECT_EQ(same.output.find("written to"), std::string::npos) << same.output;
}

// "zrrad -o ." once wrote a hidden ".zr", and "-o dir.zr" naming a folder
// failed only after the solve. A folder given for the output is refused
// before any work, naming it; nothing is made in it or beside it.
TEST_F(ProgramsTest, NoProgramTakesAFolderForItsOutput) {
  ASSERT_EQ(mkdir(file("outd").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("dir.zr").c_str(), 0755), 0);
  struct Case {
    const char *program;
    std::string words;
    const char *folder;  // named by the refusal
  };
  const Case cases[] = {
      {"zrrad", "-v -term 1 -o . room.zm", "."},
      {"zrrad", "-v -term 1 -o outd/ room.zm", "outd/"},
      {"zrrad", "-v -term 1 -o dir.zr room.zm", "dir.zr"},
      {"zrrad", "-v -term 1 -o dir room.zm", "dir.zr"},  // the name completed
      {"zrtex", "-v -method convert -x 4 -y 4 -o outd/ room.zr Mt.bmp", "outd/"},
      {"zrvrml", "-o outd/ room.zr", "outd/"},
      {"zrray", "-x 4 -y 4 room.zr outd/", "outd/"},
      {"zrrayf", "-x 4 -y 4 room.zr .", "."},
  };
  const std::string meshing = messageFormat("qvmsg", 78, "room.zm");
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("output ") + c.folder + " is a folder"), std::string::npos)
        << c.program << " " << c.words << "\n" << r.output;
    EXPECT_EQ(r.output.find(meshing), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    for (const char *made : {".zr", ".tzr", ".bmp", "outd/.zr", "outd/.tzr", "outd/.wrl", "outd/.bmp",
                             "Mt000.bmp", "outd/Mt000.bmp"})
      EXPECT_FALSE(exists(file(made))) << c.program << " " << c.words << ": " << made;
  }
}

// A photometric file that is missing, empty or damaged was once told twice
// (three times in verbose mode) and its luminaire then changed without a
// word. It is told once, on a line of its own that names the program as
// its other messages do, naming the file and the luminaire, with what
// stands in: the luminaire shines evenly with its flux, as an isotropic one
// of that flux does.
TEST_F(ProgramsTest, APhotometricFileThatCannotBeReadIsToldOnce) {
  const std::string room = readBytes(file("room.zm"));
  const std::string named = "file = \"downlight.ies\";";
  const size_t at = room.find(named);
  ASSERT_NE(at, std::string::npos);
  auto withFile = [&](const std::string &name) {
    std::string text = room;
    return text.replace(at, named.size(), "file = \"" + name + "\";");
  };
  writeBytes(file("empty.ies"), "");
  writeBytes(file("damaged.ies"), readBytes(file("downlight.ies")).substr(0, 300));
  std::string units = readBytes(file("downlight.ies"));
  units.replace(units.find("\n2\n") + 1, 1, "7");  // line 11: units type 7
  writeBytes(file("units.ies"), units);
  mkdir(file("folder.ies").c_str(), 0755);
  for (const char *name : {"missing", "empty", "damaged", "units", "folder"})
    writeBytes(file(std::string(name) + ".zm"), withFile(std::string(name) + ".ies"));
  // The line where the luminaire stands in the model.
  const size_t source = room.find("Source: Downlight");
  ASSERT_NE(source, std::string::npos);
  const std::string lampLine =
      "(line " + std::to_string(1 + std::count(room.begin(), room.begin() + long(source), '\n')) + ")";
  struct Case {
    const char *program;
    std::string words;
    const char *photometric;
    std::string why;  // the photometric file's own line and reason
  };
  const Case cases[] = {
      {"zrrad", "-v -term 1 -o out missing.zm", "missing.ies", "not found"},
      {"zrrad", "-term 1 -o out empty.zm", "empty.ies", ""},
      {"zrrad", "-v -term 1 -o out damaged.zm", "damaged.ies", "line 16: bad candela values: unexpected end of file"},
      {"zrrender", "-v -x 8 -y 8 missing.zm out.png", "missing.ies", "not found"},
      {"zrrender", "-x 8 -y 8 damaged.zm out.png", "damaged.ies", "line 16: bad candela values: unexpected end of file"},
      {"zrrender", "-x 8 -y 8 units.zm out.png", "units.ies", "line 11: bad units type"},
      {"zrrad", "-term 1 -o out folder.zm", "folder.ies", std::strerror(EISDIR)},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 0) << c.program << " " << c.words << "\n" << r.output;
    size_t told = 0, from = 0;
    while ((from = r.output.find(c.photometric, from)) != std::string::npos) ++told, ++from;
    EXPECT_EQ(told, 1u) << c.program << " " << c.words << "\n" << r.output;
    const size_t line = r.output.find(c.photometric);
    ASSERT_NE(line, std::string::npos) << r.output;
    const size_t end = r.output.find('\n', line);
    const std::string told1 = r.output.substr(line, end - line);
    const size_t lineStart = r.output.rfind('\n', line) + 1;
    const std::string named = binary(c.program) + ": ";
    EXPECT_EQ(r.output.compare(lineStart, named.size(), named), 0) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(told1.find(c.why), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    // The model is named with the luminaire's own line, at the end.
    const size_t zm = c.words.find(".zm");
    const size_t modelStart = c.words.rfind(' ', zm) + 1;
    const std::string standIn =
        "the luminaire Downlight of " + c.words.substr(modelStart, zm + 3 - modelStart) + " shines evenly";
    EXPECT_NE(told1.find(standIn), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_EQ(told1.substr(told1.size() - lampLine.size()), lampLine) << told1;
    // Nothing more is told of it on a line of its own.
    for (const char *reason : {"unexpected end of file", "number expected"})
      EXPECT_EQ(r.output.find(std::string("\n") + reason), std::string::npos) << r.output;
  }
  // What the message says stands in is what is solved.
  std::string isotropic = room;
  const size_t general = isotropic.find("lid(general) {");
  ASSERT_NE(general, std::string::npos);
  isotropic.replace(general, isotropic.find('}', general) + 1 - general, "lid(isotropic) { flux = 1200; }");
  writeBytes(file("isotropic.zm"), isotropic);
  QvProgramRun missing = run("zrrad", "-q -term 3 -o a missing.zm");
  QvProgramRun even = run("zrrad", "-q -term 3 -o b isotropic.zm");
  const std::string unshot = "energy unshot";
  auto lastReport = [&](const std::string &out) { return out.substr(out.rfind('\n', out.rfind(unshot)) + 1); };
  ASSERT_NE(missing.output.rfind(unshot), std::string::npos) << missing.output;
  ASSERT_NE(even.output.rfind(unshot), std::string::npos) << even.output;
  EXPECT_EQ(lastReport(missing.output), lastReport(even.output));
}

// "zrray -bri bright" once drew a black picture and ended with status 0. The
// refusal names the option and the word; nothing is written.
TEST_F(ProgramsTest, NoOptionTakesNonsenseForANumber) {
  struct Case {
    const char *program;
    std::string words;
    const char *option, *word;
    const char *output;  // never made
  };
  const Case cases[] = {
      {"zrray", "-bri bright room.zr out.bmp", "-bri", "bright", "out.bmp"},
      {"zrray", "-x 4 -y 4 -aaa 0.1 100000 0.5 room.zr out.bmp", "-aaa", "100000", "out.bmp"},
      {"zrray", "-x 4 -y 4 -fps 1e10 room.zr out.bmp", "-fps", "1e10", "out.bmp"},
      {"zrray", "-x 4 -y 4 -rb 2deep room.zr out.bmp", "-rb", "2deep", "out.bmp"},
      {"zrrayf", "-x 4 -y 4abc room.zr out.txt", "-y", "4abc", "out.txt"},
      {"zrrayf", "-x 4 -y 4 -roi 0 0 3 three room.zr out.txt", "-roi", "three", "out.txt"},
      {"zrrender", "-x 4 -y 4 -amb 300 room.zr out.bmp", "-amb", "300", "out.bmp"},
      {"zrrad", "-cp often -o out room.zm", "-cp", "often", "out.zr"},
      {"zrtex", "-x 4 -y 4 -aa 2x room.zr Mt.bmp", "-aa", "2x", "Mt000.bmp"},
      {"zrvrml", "-ml two -o out room.zr", "-ml", "two", "out.wrl"},
      {"zrvrml", "-s 1,5 -o out room.zr", "-s", "1,5", "out.wrl"},
      // Decimal numbers only: "zrrad -termp 0x10" once ran as 16.
      {"zrrad", "-termp 0x10 -o out room.zm", "-termp", "0x10", "out.zr"},
      {"zrrad", "-termt 0x10 -o out room.zm", "-termt", "0x10", "out.zr"},
      {"zrrad", "-cpt 0X1P4 -o out room.zm", "-cpt", "0X1P4", "out.zr"},
      {"zrray", "-x 4 -y 4 -fogd 0x1 room.zr out.bmp", "-fogd", "0x1", "out.bmp"},
      {"zrray", "-x 4 -y 4 -fps 0x10 room.zr out.bmp", "-fps", "0x10", "out.bmp"},
      {"zrrender", "-x 4 -y 4 -fps 0x10 room.zr out.bmp", "-fps", "0x10", "out.bmp"},
      {"zrrayf", "-x 4 -y 4 -aaa 0x0.1p0 4 0.5 room.zr out.txt", "-aaa", "0x0.1p0", "out.txt"},
      {"zrtex", "-x 4 -y 4 -pix 0x10 room.zr Mt.bmp", "-pix", "0x10", "Mt000.bmp"},
      {"zrvrml", "-s 0x10 -o out room.zr", "-s", "0x10", "out.wrl"},
      {"zrvrml", "-s infinity -o out room.zr", "-s", "infinity", "out.wrl"},
      // A frame step is a whole number from 1 in every program: "zrray -step 0" once made every frame.
      {"zrray", "-x 4 -y 4 -step 0 room.zr out.bmp", "-step", "0", "out.bmp"},
      {"zrrayf", "-x 4 -y 4 -step -3 room.zr out.txt", "-step", "-3", "out.txt"},
      {"zrrender", "-x 4 -y 4 -step 0 room.zr out.bmp", "-step", "0", "out.bmp"},
  };
  std::vector<std::string> stepTexts;
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    if (std::string(c.option) == "-step") {
      const std::vector<std::string> told = linesWith(r.output, "-step");
      const size_t from = told.empty() ? std::string::npos : told[0].find("-step");
      if (from != std::string::npos) stepTexts.push_back(told[0].substr(from, told[0].find(" is not", from) - from));
    }
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(c.option), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string(c.word) + " is not"), std::string::npos)
        << c.program << " " << c.words << "\n" << r.output;
    EXPECT_FALSE(exists(file(c.output))) << c.program << " " << c.words;
  }
  // And is told alike: "-step needs the frame step: 0".
  ASSERT_EQ(stepTexts.size(), 3u);
  EXPECT_EQ(stepTexts[0], stepTexts[2]);
  EXPECT_EQ(stepTexts[1], "-step needs the frame step: -3");
}

// Values that would make an empty or a broken output are refused, naming
// the file and its line or the option: a NaN in a view file once gave an
// all-black picture, an aspect of 1e30 a width of -2147483648 (or an abort),
// NaN or zero-length rays values of 0, a reversed "-roi" an image of zeros,
// and "zrvrml -ldc -5" the range [ -5 ] in the world.
TEST_F(ProgramsTest, ValuesThatMakeNoPictureAreRefusedNamingTheirPlace) {
  const std::string view =
      "\nHelvantrix View (V1)\nprojection: perspective\ndistance: 8\npan offset: 0, 0, 0\n"
      "aspect zoom size: ASPECT 1.732050776481628 4\ncenter: 2, 2, 1\na i t: AZIMUTH, 79, 0\n"
      "window: -0.4 0.4 -0.4 0.4\nclip: 0.8 16\n";
  auto viewFile = [&](const char *name, const char *aspect, const char *azimuth) {
    std::string text = view;
    text.replace(text.find("ASPECT"), 6, aspect);
    text.replace(text.find("AZIMUTH"), 7, azimuth);
    writeBytes(file(name), text);
  };
  viewFile("nan.vw", "1", "nan");
  viewFile("inf.vw", "1", "-inf");
  viewFile("wide.vw", "1e30", "30");
  viewFile("narrow.vw", "1e-30", "30");
  writeBytes(file("nan.rays"), "2 1\n1 1 1.2 1 1 0\n1 1 1.2 2 nan 1.2\n");
  writeBytes(file("flat.rays"), "1 3\n1 1 1.2 1 1 1.2\n1 1 1.2 1 1 0\n1 1 1.2 1 1 0\n");
  writeBytes(file("far.rays"), "1 2\n1 1 1.2 1 1 0\n1 1 1.2 inf 1 0\n");
  struct Case {
    const char *program;
    std::string words;
    std::vector<std::string> named;  // each in what the refusal tells
    const char *output;              // never made
  };
  const Case cases[] = {
      {"zrrender", "-x 8 -y 8 -vf nan.vw room.zr out.bmp", {"nan.vw", "\"a i t:\"", "line 8: "}, "out.bmp"},
      {"zrray", "-x 8 -y 8 -vf nan.vw room.zr out.bmp", {"nan.vw", "\"a i t:\"", "line 8: "}, "out.bmp"},
      {"zrrayf", "-x 8 -y 8 -vf inf.vw room.zr out.txt", {"inf.vw", "line 8: "}, "out.txt"},
      {"zrray", "-x 8 -y 8 -svf nan.vw -evf room.zr out.bmp", {"nan.vw", "line 8: "}, "out.bmp"},
      {"zrrender", "-vf wide.vw room.zr out.bmp", {"wide.vw", "1e+30"}, "out.bmp"},
      {"zrray", "-vf wide.vw room.zr out.bmp", {"wide.vw", "1e+30"}, "out.bmp"},
      {"zrrayf", "-y 8 -vf narrow.vw room.zr out.txt", {"narrow.vw", "1e-30"}, "out.txt"},
      {"zrrender", "-x 100 -vf narrow.vw room.zr out.bmp", {"narrow.vw", "1e-30"}, "out.bmp"},
      {"zrray", "-x 100 -vf wide.vw room.zr out.bmp", {"wide.vw", "1e+30"}, "out.bmp"},
      {"zrrayf", "-rf nan.rays room.zr out.txt", {"nan.rays", "Line 3 "}, "out.txt"},
      {"zrray", "-rf flat.rays room.zr out.bmp", {"flat.rays", "Line 2 "}, "out.bmp"},
      {"zrrayf", "-rf far.rays room.zr out.txt", {"far.rays", "Line 3 "}, "out.txt"},
      {"zrrayf", "-x 8 -y 8 -roi 5 4 2 2 room.zr out.txt", {"-roi", "5 4 2 2"}, "out.txt"},
      {"zrray", "-x 8 -y 8 -roi 3 5 4 4 room.zr out.bmp", {"-roi", "3 5 4 4"}, "out.bmp"},
      {"zrray", "-x 8 -y 8 -roi 50 40 60 60 room.zr out.bmp", {"-roi", "50 40 60 60", "8 x 8"}, "out.bmp"},
      {"zrvrml", "-ldc -5 -o out room.zr", {"-ldc", "-5"}, "out.wrl"},
      {"zrvrml", "-ldc 40,10 -o out room.zr", {"-ldc", "40,10"}, "out.wrl"},
      {"zrvrml", "-ldc 10,nan -o out room.zr", {"-ldc", "10,nan"}, "out.wrl"},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    for (const std::string &named : c.named)
      EXPECT_NE(r.output.find(named), std::string::npos) << c.program << " " << c.words << ": " << named << "\n" << r.output;
    EXPECT_FALSE(exists(file(c.output))) << c.program << " " << c.words;
  }
}

// An animation 1e10 seconds long once gave one frame numbered -2147483648:
// frame numbers that do not fit are refused, naming the animation file.
TEST_F(ProgramsTest, AnimationsWhoseFramesCannotBeNumberedAreRefused) {
  writeBytes(file("long.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10000000000s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10000000000 2.8\n  }\n}\n");
  // A motion whose first key lies 1e10 seconds before the animation's start.
  writeBytes(file("early.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t1s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    -10000000000 0\n  }\n  {\n    1 2.8\n  }\n}\n");
  for (const char *animation : {"long.qva", "early.qva"})
    for (const char *program : {"zrray", "zrrayf", "zrrender"}) {
      QvProgramRun r = run(program, std::string("-x 4 -y 4 -af ") + animation + " room.zr walk." +
                                        (std::string(program) == "zrrayf" ? "txt" : "bmp"));
      EXPECT_EQ(r.status, 1) << program << " " << animation << "\n" << r.output;
      EXPECT_NE(r.output.find(animation), std::string::npos) << program << "\n" << r.output;
      EXPECT_FALSE(exists(file("walk-2147483648.bmp"))) << program;
      EXPECT_FALSE(exists(file("walk-2147483648.txt"))) << program;
      EXPECT_FALSE(exists(file("walk0000.bmp"))) << program;
      EXPECT_FALSE(exists(file("walk0000.txt"))) << program;
    }
}

// A picture the output's format cannot hold once was traced or drawn whole
// and then lost at the save, with no reason given. It is refused before any
// work, naming the picture, its size and the format's limit.
TEST_F(ProgramsTest, PicturesTheirFormatCannotHoldAreRefusedAtOnce) {
  struct Case {
    const char *program;
    std::string words;
    const char *picture;
    int width, height, message, limit;
  };
  const Case cases[] = {
      {"zrray", "-x 65501 -y 1", "big.jpg", 65501, 1, 27350, 65500},
      {"zrrender", "-x 65501 -y 1", "big.jpg", 65501, 1, 27350, 65500},
      {"zrray", "-x 38000 -y 38000", "big.bmp", 38000, 38000, 27351, 4095},
      {"zrray", "-bd 48 -x 30000 -y 30000", "big.tif", 30000, 30000, 27351, 4095},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words + " room.zr " + c.picture);
    const std::string told = messageFormat("qvmsg", c.message, c.picture, c.width, c.height, c.limit);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(told), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    EXPECT_FALSE(exists(file(c.picture))) << c.program << " " << c.words;
  }
}

// A read-only folder "ro", a full one "full" and one that fills as it is
// written, "small", in the test's folder, each a small file system mounted
// in a mount namespace of the command's own (as root a folder without write
// permission is still written). An empty text when this machine cannot
// mount them.
std::string mountedFolders(const std::string &dir) {
  const std::string mounts = "mount -t tmpfs -o size=64k tmpfs " + dir + "/ro && mount -o remount,ro " + dir +
                             "/ro && mount -t tmpfs -o size=64k tmpfs " + dir + "/full && (dd if=/dev/zero of=" +
                             dir + "/full/fill bs=4k 2>/dev/null; true) && mount -t tmpfs -o size=64k tmpfs " + dir +
                             "/small";
  for (const char *unshare : {"unshare -rm", "unshare -m"})
    if (qvRunCommand(std::string(unshare) + " sh -c '" + mounts + "' 2>&1").status == 0)
      return std::string(unshare) + " sh -c '" + mounts + " && ";
  return "";
}

// Every failure to read or write a file names the file and the system's
// reason, and ends with a status other than 0: a missing input, a folder in
// its place, an output in a read-only folder and one on a full disk. What
// a failed run began is not left behind.
TEST_F(ProgramsTest, EveryFailedFileIsNamedWithItsReason) {
  ASSERT_EQ(mkdir(file("folder.zr").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("folder.rgb").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("ro").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("full").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("small").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("blocked").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("blocked/downlight.ies").c_str(), 0755), 0);
  writeBytes(file("cut.rgb"), readBytes(file("floor.rgb")).substr(0, 3000));
  writeBytes(file("empty.rgb"), "");
  writeBytes(file("afile"), "");
  struct Case {
    const char *program;
    std::string words;
    const char *named;  // the file (or folder) the message names
    const char *reason;
    const char *environment = "";
  };
  const char *missing = "No such file or directory", *folder = "Is a directory";
  const char *readOnly = "Read-only file system", *full = "No space left on device";
  const Case inputs[] = {
      {"zrrad", "-term 0 missing.zr", "missing.zr", missing},
      {"zrrender", "-x 4 -y 4 missing.zr out.bmp", "missing.zr", missing},
      {"zrray", "-x 4 -y 4 missing.zr out.bmp", "missing.zr", missing},
      {"zrrayf", "-x 4 -y 4 missing.zr out.txt", "missing.zr", missing},
      {"zrtex", "-x 4 -y 4 missing.zr Mt.bmp", "missing.zr", missing},
      {"zrvrml", "-o out missing.zr", "missing.zr", missing},
      {"imgswap", "missing.rgb out.rgb", "missing.rgb", missing},
      {"zrrad", "-term 0 folder.zr", "folder.zr", folder},
      {"zrrender", "-x 4 -y 4 folder.zr out.bmp", "folder.zr", folder},
      {"zrray", "-x 4 -y 4 folder.zr out.bmp", "folder.zr", folder},
      {"zrrayf", "-x 4 -y 4 folder.zr out.txt", "folder.zr", folder},
      {"zrtex", "-x 4 -y 4 folder.zr Mt.bmp", "folder.zr", folder},
      {"zrvrml", "-o out folder.zr", "folder.zr", folder},
      {"imgswap", "folder.rgb out.rgb", "folder.rgb", folder},
      // The files that come with the solution.
      {"zrray", "-x 4 -y 4 -rf missing.rays room.zr out.bmp", "missing.rays", missing},
      {"zrrayf", "-x 4 -y 4 -af folder.zr room.zr out.txt", "folder.zr", folder},
      {"zrrender", "-x 4 -y 4 -vf folder.zr room.zr out.bmp", "folder.zr", folder},
      {"zrtex", "-x 4 -y 4 -lf missing.lay room.zr Mt.bmp", "missing.lay", missing},
      {"zrrad", "-df folder.zr -term 0 room.zr", "folder.zr", folder},
      // A folder whose name tells no kind of input, and damaged or misplaced files.
      {"zrrender", "-x 4 -y 4 sub out.bmp", "sub", folder},
      {"zrtex", "-x 4 -y 4 sub Mt.bmp", "sub", folder},
      {"imgswap", "cut.rgb out.rgb", "cut.rgb", "cut short at byte 3000"},
      {"imgswap", "empty.rgb out.rgb", "empty.rgb", "the file is empty"},
      {"samplegen", "room afile", "afile", "a file of that name is in the way"},
      {"samplegen", "room blocked", "blocked/downlight.ies", folder},
  };
  const Case outputs[] = {
      {"zrrad", "-term 0 -o ro/out room.zr", "ro/out.zr", readOnly},
      {"zrrender", "-x 4 -y 4 room.zr ro/out.bmp", "ro/out.bmp", readOnly},
      {"zrray", "-x 4 -y 4 room.zr ro/out.bmp", "ro/out.bmp", readOnly},
      {"zrrayf", "-x 4 -y 4 room.zr ro/out.txt", "ro/out.txt", readOnly},
      {"zrtex", "-x 4 -y 4 -newnames room.zr ro/Mt.bmp", "ro", readOnly},
      {"zrvrml", "-o ro/out room.zr", "ro/out.wrl", readOnly},
      {"imgswap", "floor.rgb ro/out.rgb", "ro/out.rgb", readOnly},
      {"zrrad", "-term 0 -o full/out room.zr", "full/out", full},
      {"zrrender", "-x 64 -y 64 room.zr full/out.bmp", "full/out.bmp", full},
      {"zrray", "-x 64 -y 64 room.zr full/out.bmp", "full/out.bmp", full},
      {"zrray", "-x 64 -y 64 room.zr full/out.rgb", "full/out.rgb", full},
      {"zrrayf", "-x 16 -y 16 room.zr full/out.txt", "full/out.txt", full},
      {"zrtex", "-x 64 -y 64 -newnames room.zr full/Mt.bmp", "full/Mt000.bmp", full},
      {"zrvrml", "-o full/out room.zr", "full/out.wrl", full},
      {"imgswap", "floor.rgb full/out.rgb", "full/out.rgb", full},
      // A disk that fills while the image is traced, row by row or held whole.
      {"zrray", "-x 512 -y 512 room.zr small/out.rgb", "small/out.rgb", full},
      {"zrray", "-x 512 -y 512 room.zr small/out.bmp", "small/out.bmp", full},
      // A tile that cannot be written is told as the picture, not as the tile.
      {"zrrender", "-x 200 -y 200 room.zr ro/tiled.png", "ro/tiled.png", readOnly, "QV_SCREEN_SIZE=100x130 "},
      {"zrrender", "-x 400 -y 400 room.zr small/tiled.png", "small/tiled.png", full, "QV_SCREEN_SIZE=100x130 "},
  };
  // One line tells the failure: the file and the reason together, never a
  // library's own text (libpng's) on a line before it.
  auto check = [](const Case &c, const QvProgramRun &r) {
    const std::string what = std::string(c.program) + " " + c.words + "\n" + r.output;
    EXPECT_NE(r.status, 0) << what;
    const std::vector<std::string> told = linesWith(r.output, c.reason);
    ASSERT_EQ(told.size(), 1u) << what;
    EXPECT_NE(told[0].find(c.named), std::string::npos) << what;
    EXPECT_EQ(r.output.find("libpng"), std::string::npos) << what;
  };
  for (const Case &c : inputs) check(c, run(c.program, c.words));

  const std::string namespaced = mountedFolders(dir_.path());
  if (namespaced.empty()) GTEST_SKIP() << "no small file system can be mounted here (unshare -m, mount -t tmpfs)";
  for (const Case &c : outputs) {
    // The program runs where the folders are mounted; what it left in them follows.
    QvProgramRun r = qvRunCommand(namespaced + "cd " + dir_.path() + " && " + c.environment + binary(c.program) +
                                  " " + c.words +
                                  " < /dev/null 2>&1; status=$?; echo LEFT: $(ls -A ro) $(ls -A full) $(ls -A small); "
                                  "exit $status'");
    check(c, r);
    EXPECT_EQ(r.output.find("_tmp_"), std::string::npos) << c.program << " " << c.words << "\n" << r.output;
    const size_t at = r.output.rfind("LEFT:");
    const std::string left = at == std::string::npos ? r.output : r.output.substr(at);
    // Rows traced into an SGI-RGB picture are kept for -recover; nothing else stays.
    const bool keepsRows = c.words == "-x 512 -y 512 room.zr small/out.rgb";
    EXPECT_EQ(left, keepsRows ? "LEFT: fill out.partial.rgb\n" : "LEFT: fill\n")
        << c.program << " " << c.words << "\n" << r.output;
  }
}

// A damaged texture once read "cannot be opened" (it could), "No such file
// or directory" (it existed) or "not found" (a folder). Every program tells
// the file and what is wrong with it, on one line.
TEST_F(ProgramsTest, DamagedTexturesAreToldWithWhatIsWrong) {
  const std::string floor = readBytes(file("floor.rgb"));
  ASSERT_GT(floor.size(), 3000u);
  std::string noise(8000, '\0');
  unsigned seed = 11;
  for (char &c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  noise[0] = 'Q';  // no format's signature
  std::string huge(512, '\0');  // an SGI header of 65535 x 65535 pixels, 3 channels, no rows
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 3, 0xff, 0xff, 0xff, 0xff, 0, 3};
  huge.replace(0, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
  struct Damage {
    const char *name;
    std::string bytes;  // the texture's, or a folder in its place when folder
    bool folder;
    const char *reason;
  } damages[] = {
      {"cut short", floor.substr(0, 3000), false, "cut short at byte 3000"},
      {"noise", noise, false, "not an image of a known kind"},
      {"empty", "", false, "the file is empty"},
      {"huge header", huge, false, "65535 x 65535 pixels, larger than the largest of 16384 x 16384"},
      {"folder", "", true, "is a folder"},
  };
  struct Program {
    const char *name, *words;
    int status;  // the pictures are made without the texture, with a warning; zrtex bakes it
  } programs[] = {
      {"zrrender", "-x 16 -y 16 room.zr out.bmp", 0},
      {"zrray", "-x 16 -y 16 room.zr out.bmp", 0},
      {"zrtex", "-x 16 -y 16 -newnames room.zr Mt.bmp", 1},
  };
  for (const Damage &d : damages) {
    std::remove(file("floor.rgb").c_str());
    if (d.folder)
      ASSERT_EQ(mkdir(file("floor.rgb").c_str(), 0755), 0);
    else
      writeBytes(file("floor.rgb"), d.bytes);
    for (const Program &p : programs) {
      const QvProgramRun r = run(p.name, p.words);
      const std::string what = std::string(p.name) + ", " + d.name + ":\n" + r.output;
      EXPECT_EQ(r.status, p.status) << what;
      const std::vector<std::string> told = linesWith(r.output, "floor.rgb");
      ASSERT_EQ(told.size(), 1u) << what;
      EXPECT_NE(told[0].find(d.reason), std::string::npos) << what;
      EXPECT_EQ(told[0].rfind(binary(p.name) + ": ", 0), 0u) << what;
      EXPECT_EQ(told[0].find("No such file"), std::string::npos) << what;
    }
    if (d.folder) rmdir(file("floor.rgb").c_str());
  }
}

// Without a display the window programs say which display they tried.
TEST_F(ProgramsTest, NoDisplayIsToldWithTheDisplayTried) {
  struct Case {
    const char *program, *words, *environment, *reason;
  } cases[] = {
      {"zrrender", "-w -x 16 -y 16 room.zr out.bmp", "env -u DISPLAY", "DISPLAY is not set"},
      {"zrray", "-w -x 16 -y 16 room.zr out.bmp", "env -u DISPLAY", "DISPLAY is not set"},
      {"zrrender", "-w -x 16 -y 16 room.zr out.bmp", "env DISPLAY=:97", "\":97\""},
      {"zrray", "-w -x 16 -y 16 room.zr out.bmp", "env DISPLAY=:97", "\":97\""},
  };
  for (const Case &c : cases) {
    const QvProgramRun r = qvRunCommand("cd " + dir_.path() + " && " + c.environment + " " + binary(c.program) +
                                        " " + c.words + " < /dev/null 2>&1");
    const std::string what = std::string(c.environment) + " " + c.program + ":\n" + r.output;
    EXPECT_EQ(r.status, 1) << what;
    const std::vector<std::string> told = linesWith(r.output, "display");
    ASSERT_EQ(told.size(), 1u) << what;
    EXPECT_NE(told[0].find(c.reason), std::string::npos) << what;
    EXPECT_EQ(told[0].rfind(binary(c.program) + ": ", 0), 0u) << what;
  }
}

}  // namespace

namespace {

// A German locale, whose decimal point is a comma: the set-up makes it.
const char *const kGerman = "LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ";

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Options take "C" numbers in every locale, as the docs say, and messages
// print them so: under a German locale "zrrad -termt 0.1" was refused while
// "-termt 0,1" was taken, so that scripts failed for such users. Every
// decimal option of every program takes 0.5 and refuses 0,5 naming the
// option. The input does not exist: a value taken lets the run go on to it.
TEST_F(ProgramsTest, OptionsTakeTheSameNumbersInEveryLocale) {
  struct Case {
    const char *program;
    const char *option;
    std::string words;  // "V" stands for the value
  };
  const Case cases[] = {
      {"zrrad", "-termt", "-termt V -o out nosuch.zm"},
      {"zrrad", "-termp", "-termp V -o out nosuch.zm"},
      {"zrrad", "-cpt", "-cpt V -o out nosuch.zm"},
      {"zrray", "-aaa", "-aaa V 2 V nosuch.zr out.bmp"},
      {"zrray", "-fogd", "-fogd V nosuch.zr out.bmp"},
      {"zrray", "-fps", "-fps V nosuch.zr out.bmp"},
      {"zrrayf", "-aaa", "-aaa V 2 V nosuch.zr out.txt"},
      {"zrrayf", "-fps", "-fps V nosuch.zr out.txt"},
      {"zrrender", "-fogd", "-fogd V nosuch.zr out.bmp"},
      {"zrrender", "-fps", "-fps V nosuch.zr out.bmp"},
      {"zrtex", "-amb", "-x 4 -y 4 -amb V nosuch.zr Mt.bmp"},
      {"zrtex", "-bri", "-x 4 -y 4 -bri V nosuch.zr Mt.bmp"},
      {"zrtex", "-contr", "-x 4 -y 4 -contr V nosuch.zr Mt.bmp"},
      {"zrtex", "-bg", "-x 4 -y 4 -bg V V V nosuch.zr Mt.bmp"},
      {"zrtex", "-fill", "-x 4 -y 4 -fill V V V nosuch.zr Mt.bmp"},
      {"zrtex", "-pix", "-x 4 -y 4 -pix V nosuch.zr Mt.bmp"},
      {"zrtex", "-frame", "-x 4 -y 4 -frame V 0 0 0 V 0 0 0 V nosuch.zr Mt.bmp"},
      {"zrvrml", "-s", "-s V -o out nosuch.zr"},
      {"zrvrml", "-ldc", "-ldc V -o out nosuch.zr"},
  };
  for (const Case &c : cases) {
    const std::string point = replaced(c.words, "V", "0.5"), comma = replaced(c.words, "V", "0,5");
    QvProgramRun taken = qvRunCommand("cd " + dir_.path() + " && " + kGerman + binary(c.program) + " " + point +
                                      " < /dev/null 2>&1");
    EXPECT_EQ(taken.output.find("0.5"), std::string::npos) << c.program << " " << point << "\n" << taken.output;
    EXPECT_NE(taken.output.find("nosuch"), std::string::npos) << c.program << " " << point << "\n" << taken.output;
    QvProgramRun refused = qvRunCommand("cd " + dir_.path() + " && " + kGerman + binary(c.program) + " " +
                                        comma + " < /dev/null 2>&1");
    EXPECT_EQ(refused.status, 1) << c.program << " " << comma << "\n" << refused.output;
    EXPECT_NE(refused.output.find(std::string(c.option) + " "), std::string::npos)
        << c.program << " " << comma << "\n" << refused.output;
    EXPECT_NE(refused.output.find("0,5"), std::string::npos) << c.program << " " << comma << "\n" << refused.output;
    EXPECT_EQ(refused.output.find("nosuch"), std::string::npos) << c.program << " " << comma << "\n" << refused.output;
  }
  // The range in a refusal is printed as the option takes numbers.
  QvProgramRun told = run("zrrad", "-termt 1e9 -o out room.zm");
  EXPECT_NE(told.output.find("1e9 is not a number from 0 to 3.57914e+07"), std::string::npos) << told.output;
  QvProgramRun german = qvRunCommand("cd " + dir_.path() + " && " + kGerman + binary("zrrad") +
                                     " -termt 1e9 -o out room.zm < /dev/null 2>&1");
  EXPECT_NE(german.output.find("1e9 is not a number from 0 to 3.57914e+07"), std::string::npos) << german.output;
}

// A program copied out of the build's bin folder cannot find the program
// it starts, nor the catalogue: it once ended at once and said nothing. It
// says what it looked for and where, and how to run it from elsewhere; a
// symbolic link to it runs it.
TEST_F(ProgramsTest, AProgramCopiedOutOfTheBinFolderSaysHowToRunIt) {
  const std::string copy = file("zrrad");
  writeBytes(copy, readBytes(binary("zrrad")));
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  const QvProgramRun copied = qvRunCommand(copy + " -h 2>&1");
  EXPECT_EQ(copied.status, 127) << copied.output;
  for (const std::string &told : {dir_.path() + "/../libexec/zrrad", dir_.path() + "/../lib/qvmsg.dll",
                                  std::string("No such file or directory"), std::string("PATH"),
                                  std::string("ln -s BUILD/bin/zrrad")})
    EXPECT_NE(copied.output.find(told), std::string::npos) << told << "\n" << copied.output;
  ASSERT_EQ(unlink(copy.c_str()), 0);
  ASSERT_EQ(symlink(binary("zrrad").c_str(), copy.c_str()), 0);
  const QvProgramRun linked = qvRunCommand(copy + " -h 2>/dev/null");
  EXPECT_EQ(linked.status, 0) << linked.output;
  EXPECT_NE(linked.output.find("-term"), std::string::npos) << linked.output;
}

// Help asked for ("-h") is on the standard output with status 0, so that a
// pager or grep finds it; an option no program knows is told in one
// wording by every program, on the standard error stream with the usage,
// and ends with status 1. "zrrad -h" once wrote its usage on standard
// error, and the programs told unknown options in four wordings.
TEST_F(ProgramsTest, HelpGoesToStandardOutputAndUnknownOptionsAreToldAlike) {
  struct Case {
    const char *program, *words;  // the rest of a command with an unknown option
    const char *anOption;         // one the usage names
  };
  const Case cases[] = {
      {"zrrad", "room.zm", "-term"},   {"zrrender", "room.zr out.png", "-svf"},
      {"zrray", "room.zr out.png", "-recover"}, {"zrrayf", "room.zr out.txt", "-rgb"},
      {"zrtex", "room.zr", "-method"}, {"zrvrml", "-o w room.zr", "-ldc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = binary(c.program);
    const QvProgramRun help = qvRunCommand("cd " + dir_.path() + " && " + program + " -h 2>/dev/null");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find(std::string(" ") + c.anOption + " "), std::string::npos) << help.output;
    const std::string command = "cd " + dir_.path() + " && " + program + " -trem " + c.words + " < /dev/null";
    const QvProgramRun toOutput = qvRunCommand(command + " 2>/dev/null");
    EXPECT_EQ(toOutput.status, 1);
    EXPECT_EQ(toOutput.output, "");
    const QvProgramRun toErrors = qvRunCommand(command + " 2>&1 >/dev/null");
    const std::string refused = messageFormat("qvmsg", 38, program.c_str());  // one formatted text at a time
    const std::string line = refused + " " + messageFormat("qvmsg", 36, "-trem") + "\n";
    EXPECT_EQ(linesWith(toErrors.output, "-trem").size(), 1u) << toErrors.output;
    EXPECT_NE(toErrors.output.find(line), std::string::npos) << toErrors.output;
  }
}

// What a value the program cannot use as given is told: each case ends
// with status 1 and a text that says what was wrong and where.
TEST_F(ProgramsTest, ValuesBesideTheHelpAreRefusedWithTheirReason) {
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  writeBytes(file("nul.ff"), std::string("1\n2\0009999\n", 9));
  writeBytes(file("hex.lay"),
             "\nHelvantrix Layer Table (V1)\n\nLayer Table:\n\tLayer: 0\n\t\tFlags: 512\n"
             "\t\tAttr: .Default Attr\n\t\tFocus Point: 0 0 0\n\nTable End\n");
  ASSERT_EQ(mkdir(file("sub").c_str(), 0755), 0);
  struct Case {
    const char *program;
    std::string words;
    std::vector<std::string> told;  // each in the output
  };
  const Case cases[] = {
      {"zrray", "-aa 11 -x 4 -y 4 room.zr out.bmp", {"-aa", "11 is not a whole number from 1 to 10"}},
      {"zrray", "-aa 50 -x 4 -y 4 room.zr out.bmp", {"-aa", "50 is not a whole number from 1 to 10"}},
      {"zrray", "-rb -1 -x 4 -y 4 room.zr out.bmp", {"-rb", "-1 is not a whole number from 0"}},
      {"zrrender", "-x 0 room.zr out.bmp", {"-x", "0 is not a whole number from 1 to 65535"}},
      {"zrrayf", "-x 4 -y 4 room.zr o.png", {"o.png", ".val"}},
      {"zrrender", "-x 16 -y 12 -af walk.qva -ff nul.ff room.zr o.bmp", {"nul.ff", "line 2", "2\\09999"}},
      {"zrray", "-x 16 -y 12 -af walk.qva -ff nul.ff room.zr o.bmp", {"nul.ff", "line 2", "2\\09999"}},
      {"zrray", "-x 4 -y 4 -recover sub room.zr out.rgb", {"zrray", "sub", "folder"}},
      {"zrray", "-x 4 -y 4 -recover nosuch.rgb room.zr out.rgb",
       {"zrray", "nosuch.rgb", "cannot be read", "No such file"}},
      {"zrrender", "-x 4 -y 4 -lf hex.lay room.zr out.bmp", {"hex.lay", "line 6", "hexadecimal"}},
      {"zrrad", "-trem 5 room.zm", {"zrrad: ", "Unknown option -trem"}},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, c.words);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.words << "\n" << r.output;
    for (const std::string &told : c.told)
      EXPECT_NE(r.output.find(told), std::string::npos) << c.program << " " << c.words << ": " << told << "\n"
                                                        << r.output;
  }
  EXPECT_FALSE(exists(file("o.png")));
  EXPECT_FALSE(exists(file("o0001.bmp")));
  EXPECT_EQ(readBytes(file("nosuch.rgb")), "");
  QvProgramRun sample = qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen rooom " + file("x") + " 2>&1");
  EXPECT_EQ(sample.status, 1) << sample.output;
  EXPECT_NE(sample.output.find("rooom"), std::string::npos) << sample.output;
  EXPECT_FALSE(exists(file("x")));
}

// "-fps 12.5" is used as 12 frames per second, as the animation file's
// rate is whole: the run says so once, however many frames it makes.
TEST_F(ProgramsTest, AFractionOfTheFrameRateIsToldOnce) {
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  struct Case {
    const char *program;
    const char *rate;
    int told;  // lines that tell the rate used
  };
  const Case cases[] = {
      {"zrrender", "12.5", 1}, {"zrray", "29.97", 1}, {"zrrender", "12", 0}, {"zrray", "0", 0},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.program, std::string("-x 4 -y 4 -af walk.qva -sf 0 -ef 2 -fps ") + c.rate +
                                         " room.zr frame.bmp");
    EXPECT_EQ(r.status, 0) << c.program << " " << c.rate << "\n" << r.output;
    const std::string used = std::string("-fps ") + c.rate + " is used as " +
                             (std::string(c.rate) == "12.5" ? "12" : "29") + " frames per second";
    EXPECT_EQ(linesWith(r.output, "frames per second:").size(), std::size_t(c.told)) << c.rate << "\n" << r.output;
    if (c.told) {
      EXPECT_EQ(linesWith(r.output, used).size(), 1u) << c.rate << "\n" << r.output;
    }
  }
  QvProgramRun help = run("zrrender", "-h");
  EXPECT_NE(help.output.find("29.97 is 29"), std::string::npos) << help.output;
  QvProgramRun rayHelp = run("zrray", "-h");
  EXPECT_NE(rayHelp.output.find("29.97 is 29"), std::string::npos) << rayHelp.output;
}

// Daylight values outside their ranges and misspelt materials are used as
// they always were, and every program that reads the model tells each once,
// with the file and the line; a light beyond the solution's range is
// refused there.
TEST_F(ProgramsTest, ModelValuesTheProgramsCannotUseAsTypedAreTold) {
  const std::string room = readBytes(file("room.zm"));
  const std::string cover = "Sky Cover: 0\n";
  const std::size_t coverAt = room.find(cover);
  ASSERT_NE(coverAt, std::string::npos);
  const int coverLine = static_cast<int>(std::count(room.begin(), room.begin() + coverAt, '\n')) + 1;
  std::string cloudy = room;
  cloudy.replace(coverAt, cover.size(), "Sky Cover: 2\n");
  writeBytes(file("cloudy.zm"), cloudy);
  const std::string lamp = "lid(isotropic) { flux = 3000; }";
  const std::size_t lampAt = room.find(lamp);
  ASSERT_NE(lampAt, std::string::npos);
  const int lampLine = static_cast<int>(std::count(room.begin(), room.begin() + lampAt, '\n')) + 1;
  std::string bright = room;
  bright.replace(lampAt, lamp.size(), "lid(isotropic) { flux = 3e39; }");
  writeBytes(file("bright.zm"), bright);
  const std::string warned = "cloudy.zm, line " + std::to_string(coverLine) + ": Sky Cover: 2 lies outside 0 to 1";
  // A plane turned against its corners' order, in the same file.
  const std::string plane = "Plane EQ: 1 0 0 -0.01200000010430813\n";
  const std::size_t planeAt = cloudy.find(plane);
  ASSERT_NE(planeAt, std::string::npos);
  cloudy.replace(planeAt, plane.size(), "Plane EQ: -1 0 0 0.01200000010430813\n");
  writeBytes(file("cloudy.zm"), cloudy);
  for (const char *program : {"zrrad", "zrrender"}) {
    const std::string words = std::string(program) == "zrrad" ? "-term 0 cloudy.zm" : "-x 4 -y 4 cloudy.zm out.bmp";
    QvProgramRun r = run(program, words);
    EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
    EXPECT_EQ(linesWith(r.output, warned).size(), 1u) << program << "\n" << r.output;
    // Each warning is the program's line, named as its others are; the
    // reader's came without the name once.
    const std::string prefix = binary(program) + ": ";
    for (const std::string &text : {warned, std::string("points to the other side")}) {
      const std::vector<std::string> lines = linesWith(r.output, text);
      ASSERT_EQ(lines.size(), 1u) << program << "\n" << r.output;
      EXPECT_EQ(lines[0].rfind(prefix + "cloudy.zm, line ", 0), 0u) << lines[0];
    }
  }
  QvProgramRun refused = run("zrrad", "-term 0 bright.zm");
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("bright.zm, line " + std::to_string(lampLine) + ": "), std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("3e+39"), std::string::npos) << refused.output;
  EXPECT_FALSE(exists(file("bright.zr")));
}

// Just above the least address-space limit a program's libraries load
// under, their initialisers once ended it by a segmentation fault or an
// abort before main. Each program checks first that it has the room to
// start: from that least limit up, every run ends with 0, or with 1 after
// telling what failed; at the least limit itself it tells that memory ran
// out as it started.
TEST_F(ProgramsTest, NoProgramEndsByASignalJustAboveWhatItLoads) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  struct Case { const char *program, *words; };
  const Case cases[] = {
      {"zrrender", "-x 64 -y 48 room.zr r.png"},
      {"zrray", "-x 32 -y 24 room.zr r.rgb"},
      {"zrrayf", "-x 32 -y 24 room.zr r.txt"},
      {"zrtex", "-method convert -newnames -replace -x 16 -y 16 -o t.zr room.zr M.bmp"},
      {"zrvrml", "-o w room.zr"},
      {"imgswap", "floor.rgb swapped.rgb"},
  };
  const std::string startText = messageFormat("qvmsg", 27205, "@");
  const std::string started = startText.substr(startText.find('@') + 1);
  for (const Case &c : cases) {
    auto runUnder = [&](int kilobytes) {
      return qvRunCommand("cd " + dir_.path() + " && ulimit -v " + std::to_string(kilobytes) + " && exec " +
                          binary(c.program) + " " + c.words + " < /dev/null 2>&1");
    };
    // 127: the loader itself ran out ("error while loading shared
    // libraries", or "out of memory" as it relocates them).
    auto loads = [](const QvProgramRun &r) { return r.status != 127; };
    // The least limit, in KB, the program's libraries load under.
    int low = 1024, high = 1 << 22;
    ASSERT_TRUE(loads(runUnder(high))) << c.program;
    while (high - low > 64) {
      const int middle = (low + high) / 2;
      (loads(runUnder(middle)) ? high : low) = middle;
    }
    // Within some 16 KB above that, the loader itself may still fault as it
    // sets up thread-local storage, before any code of the program runs
    // (seen in init_tls): the loader's own end, as 127 is.
    high += 128;
    const QvProgramRun least = runUnder(high);
    EXPECT_EQ(least.status, 1) << c.program << " at " << high << " KB\n" << least.output;
    EXPECT_NE(least.output.find(started), std::string::npos) << c.program << "\n" << least.output;
    for (int megabytes = 1; megabytes <= 14; ++megabytes) {
      const QvProgramRun r = runUnder(high + megabytes * 1024);
      EXPECT_TRUE(r.status == 0 || r.status == 1)
          << c.program << " at " << high + megabytes * 1024 << " KB: " << r.status << "\n" << r.output;
    }
  }
#endif
}
