// zrrad run as a program: outputs, checkpoints, limits, option errors,
// failures and their exit statuses and the overwrite question.
#include <sys/stat.h>

#include <fstream>

#include "qvtestmessages.h"
#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

const std::string kMagic = "Helvantrix Radiosity\n";

std::string told(int number) { return qvMessageText("qvmsg", number); }
std::string told(int number, const std::string &a) { return messageFormat("qvmsg", number, a.c_str()); }

TEST_F(ZrradTest, WritesTheSolutionAndReportsStatistics) {
  std::string input = room("room.zm");
  ProgramRun run = runZrrad("-q -term 3 " + input);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(file("room.zr")).substr(0, kMagic.size()), kMagic);
  EXPECT_FALSE(exists(file("room.tzr")));
  EXPECT_NE(run.output.find(told(109)), std::string::npos) << run.output;
  // "-q" tells the model's counts: 6 faces of 2 x 2 quads, one instance.
  EXPECT_NE(run.output.find(messageFormat("qvmsg", 42, 24, 1, 24)), std::string::npos) << run.output;
  ASSERT_GT(readBack(file("room.zr")), 0);
  solStatistics statistics;
  ASSERT_EQ(solGetStatistics(&statistics), 1);
  EXPECT_EQ(statistics.iterations, 3);
  EXPECT_EQ(statistics.surfaces, 6);
}

// The solver never draws: neither its start nor a solve maps the OpenGL
// libraries or the rasteriser they bring (the loader's own list, as ldd
// prints it, and the libraries it starts during a run).
TEST_F(ZrradTest, TheSolverLoadsNoDrawingLibrary) {
  const std::string program = std::string(QV_TEST_BINARY_DIR) + "/libexec/zrrad";
  const std::string input = room("room.zm");
  const ProgramRun linked = qvRunCommand("LD_TRACE_LOADED_OBJECTS=1 " + program + " 2>&1");
  EXPECT_EQ(linked.status, 0) << linked.output;
  EXPECT_NE(linked.output.find("libqvkiv.so"), std::string::npos) << linked.output;
  const ProgramRun solved = qvRunCommand("LD_DEBUG=libs " + program + " -term 2 -o " +
                                         file("room.zr") + " " + input + " </dev/null 2>&1");
  EXPECT_EQ(solved.status, 0) << solved.output;
  EXPECT_NE(solved.output.find("calling init:"), std::string::npos) << solved.output;
  for (const char *library : {"libOSMesa", "libGLU", "libLLVM", "libglapi"}) {
    EXPECT_EQ(linked.output.find(library), std::string::npos) << library << "\n" << linked.output;
    EXPECT_EQ(solved.output.find(library), std::string::npos) << library;
  }
}

// A model that nothing lights is solved as asked, with a warning on the
// error stream that the solution will be dark; a lamp is light enough to
// say nothing, daylight inside only where a window lets it in.
TEST_F(ZrradTest, WarnsWhenNothingLightsTheModel) {
  struct Case {
    const char *name;
    bool lamp, daylight, warned;
  } cases[] = {{"a lamp", true, false, false},
               {"nothing", false, false, true},
               // Inside, with no window to let it in, daylight lights nothing.
               {"daylight without a window", false, true, true},
               {"a lamp and daylight", true, true, false}};
  for (const Case &c : cases) {
    zrradfix::Room layout;
    layout.lamp = c.lamp;
    layout.daylight = c.daylight;
    const std::string input = room("room.zm", layout);
    const std::string dark =
        messageFormat("qvmsg", 87, zrradfix::programPath().c_str(), input.c_str());
    const ProgramRun errors =
        qvRunCommand(zrradfix::programPath() + " -term 2 " + input + " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(errors.status, 0) << c.name << "\n" << errors.output;
    EXPECT_EQ(errors.output.find(dark) != std::string::npos, c.warned) << c.name << "\n"
                                                                       << errors.output;
    EXPECT_TRUE(exists(file("room.zr"))) << c.name;
  }
}

// A limit of 0 writes the meshed or loaded solution without a step; a
// solution goes on from where it stopped.
TEST_F(ZrradTest, StepLimitsAndSolutionInput) {
  std::string input = room("room.zm");
  struct Case { std::string words; int iterations; };
  const Case cases[] = {
      {"-term 0 " + input, 0},
      {"-termt 0 " + input, 0},
      {"-term 2 " + input, 2},
      {"-term 3 " + file("room.zr"), 5},
      {"-term 1 -o " + file("copy") + " " + file("room.zr"), 6},
      {"-term 2 -r " + file("copy.zr"), 2},
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad(c.words);
    EXPECT_EQ(run.status, 0) << c.words << "\n" << run.output;
    std::string output = c.words.find("copy") != std::string::npos ? file("copy.zr") : file("room.zr");
    ASSERT_GT(readBack(output), 0) << c.words;
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    EXPECT_EQ(statistics.iterations, c.iterations) << c.words;
  }
}

// Checkpoints after every n-th step; the last step is written once.
TEST_F(ZrradTest, CheckpointsEveryNSteps) {
  std::string input = room("room.zm");
  std::string writing = told(12, file("room.zr"));
  struct Case { std::string words; int writes; };
  const Case cases[] = {
      {"-cp 5 -term 12", 3},  // after steps 5, 10 and 12
      {"-cp 5 -term 10", 2},  // step 10's checkpoint is the final solution
      {"-cp 0 -term 4", 1},   // below 1: no checkpoints
      {"-term 4", 1},
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad("-v -nr " + c.words + " " + input);
    EXPECT_EQ(run.status, 0) << c.words << "\n" << run.output;
    EXPECT_EQ(countOf(run.output, writing + "\n"), c.writes) << c.words << "\n" << run.output;
    EXPECT_FALSE(exists(file("room.tzr"))) << c.words;
  }
}

// "-termp": the share of the energy to shoot.
TEST_F(ZrradTest, ShotPercentage) {
  std::string input = room("room.zm");
  struct Case { std::string percent; int stepLimit; bool allSteps; float unshotAtMost; };
  const Case cases[] = {
      {"100", 6, true, 1.0f},  // only the step limit stops
      {"0", 6, false, 1.0f},   // nothing to shoot
      {"60", 500, false, 0.4f},
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad("-termp " + c.percent + " -term " + std::to_string(c.stepLimit) + " " + input);
    EXPECT_EQ(run.status, 0) << c.percent << "\n" << run.output;
    ASSERT_GT(readBack(file("room.zr")), 0);
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    if (c.allSteps) EXPECT_EQ(statistics.iterations, c.stepLimit) << c.percent;
    else EXPECT_LT(statistics.iterations, c.stepLimit) << c.percent;
    if (c.percent == "0") {
      EXPECT_EQ(statistics.iterations, 0);
    }
    EXPECT_LE(statistics.unshotRatio, c.unshotAtMost) << c.percent;
  }
}

// Usage and option errors: the usage follows with status 1, "-h" alone
// and no arguments give it with status 0.
TEST_F(ZrradTest, UsageAndOptionErrors) {
  std::string input = room("room.zm");
  std::string usageTop = messageFormat("qvmsg", 89, programPath().c_str());
  struct Case { std::string words; int status; std::string text; bool usage; };
  const Case cases[] = {
      {"", 0, "", true},
      {"-h", 0, "", true},
      {"-x " + input, 1, std::string(messageFormat("qvmsg", 38, programPath().c_str())) + " " + told(36, "-x"), true},
      {"-Term 3 " + input, 1, std::string(messageFormat("qvmsg", 38, programPath().c_str())) + " " + told(36, "-Term"), true},
      // Too few or too many words after the options: messages 37 and 76,
      // naming the word and why.
      {"-v", 1, told(37, "-v"), true},
      {"-term 2 " + input + " extra.zm", 1, messageFormat("qvmsg", 76, "extra.zm", input.c_str()), true},
      {input + " -q", 1, messageFormat("qvmsg", 76, "-q", input.c_str()), true},
      {input + " -term 2", 1, messageFormat("qvmsg", 76, "-term", input.c_str()), true},
      {input + " -o", 1, messageFormat("qvmsg", 76, "-o", input.c_str()), true},
      {"-o", 1, told(581, "-o"), true},
      {"-sh sometimes -term 1 " + input, 1, told(27007, "sometimes"), true},
      {"-term abc " + input, 1, told(27008, "-term") + ": abc", true},
      {"-termp abc " + input, 1, told(27008, "-termp") + ": abc", true},
      {"-termp 150 " + input, 1, told(27008, "-termp") + ": 150", true},
      {"-sh direct -term 1 " + input, 0, "", false},
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad(c.words);
    EXPECT_EQ(run.status, c.status) << c.words << "\n" << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << c.words << "\n" << run.output;
    EXPECT_EQ(run.output.find(usageTop) != std::string::npos, c.usage) << c.words << "\n" << run.output;
  }
}

// Every failure ends with status 1, also those only told, and leaves no
// temporary file.
TEST_F(ZrradTest, FailuresExitNonZero) {
  std::string input = room("room.zm");
  std::ofstream(file("garbage.zm")) << "not a preparation file\n";
  std::ofstream(file("garbage.zr")) << "not a solution file\n";
  std::ofstream(file("notes.txt")) << "text\n";
  std::ofstream(file("blocker")) << "a file where a folder should be\n";
  model empty;
  modelInit(&empty);
  ASSERT_EQ(modelWriteAscii(file("empty.zm").c_str(), &empty, nullptr, 0), 1);
  modelFree(&empty);
  struct Case { std::string name, words; };
  const Case cases[] = {
      {"missing input", file("missing.zm")},
      {"unreadable preparation", file("garbage.zm")},
      {"unreadable solution", file("garbage.zr")},
      {"unknown extension", file("notes.txt")},
      {"no extension", file("blocker")},
      {"output folder is a file", "-o " + file("blocker/out.zr") + " " + input},
      {"missing defaults file", "-df " + file("missing.df") + " " + input},
      {"missing layer file", "-lf " + file("missing.lf") + " " + input},
      {"nothing to mesh", file("empty.zm")},
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad(c.words);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_FALSE(exists(file("room.tzr"))) << c.name;
  }
  EXPECT_FALSE(exists(file("room.zr")));
}

// A write that fails (the temporary name is taken by a folder) ends with
// status 1 and leaves an existing output as it was.
TEST_F(ZrradTest, FailedWriteKeepsTheOutput) {
  std::string input = room("room.zm");
  const std::string output = file("room.zr");
  struct Case {
    const char *words;
    int said;
    int step;
  };
  const Case cases[] = {
      {"-term 0 ", 28315, 0},       // the final write
      {"-cp 1 -term 2 ", 28314, 1},  // the first checkpoint
  };
  for (const Case &c : cases) {
    std::ofstream(output) << "old";
    // A file size limit of one block makes every write fail (sh counts 512-byte blocks).
    ProgramRun run = qvRunCommand("trap '' XFSZ; ulimit -f 1; " + programPath() + " " + c.words + input + " 2>&1");
    EXPECT_EQ(run.status, 1) << c.words << "\n" << run.output;
    const std::string start = messageFormat("qvmsg", c.said, programPath().c_str(), c.step, output.c_str(), "", "");
    const size_t at = run.output.find(start.substr(0, start.find('(')));
    ASSERT_NE(at, std::string::npos) << c.words << "\n" << run.output;
    const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
    EXPECT_NE(line.find(messageFormat("qvmsg", 28311, output.c_str())), std::string::npos) << line;
    EXPECT_EQ(readFile(output), "old");
  }
}

// Names longer than any fixed buffer: folders of 200 characters, twice.
TEST_F(ZrradTest, LongNames) {
  std::string folder = file(std::string(200, 'a'));
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  folder += "/" + std::string(200, 'b');
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::string base = folder + "/" + std::string(150, 'r');
  ASSERT_TRUE(writeRoom(base + ".zm", Room{}));
  ProgramRun run = runZrrad("-v -cp 1 -term 2 " + base + ".zm");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(base + ".zr").substr(0, kMagic.size()), kMagic);
  EXPECT_FALSE(exists(base + ".tzr"));
  EXPECT_NE(run.output.find(told(12, base + ".zr")), std::string::npos);
}

// A layer file's layers join the solution's layer table.
TEST_F(ZrradTest, LayerFileAddsLayers) {
  std::string input = room("room.zm");
  model layers;
  modelInit(&layers);
  ASSERT_NE(modelAddLayer(&layers, "annex"), nullptr);
  ASSERT_EQ(layerWriteFile(file("extra.lay").c_str(), &layers.layers), 1);
  modelFree(&layers);
  ASSERT_EQ(runZrrad("-term 1 " + input).status, 0);
  ProgramRun run = runZrrad("-v -q -term 1 -lf " + file("extra.lay") + " " + file("room.zr"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(told(16, file("extra.lay"))), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(told(109)), std::string::npos) << run.output;
  ASSERT_GT(readBack(file("room.zr")), 0);
  EXPECT_NE(layerTableFind(solGetLayerTable(), "annex"), nullptr);
  EXPECT_NE(layerTableFind(solGetLayerTable(), "room"), nullptr);
}

// A layer file changes the layers it names only: layer "0", which every
// table read starts with, keeps its flags when the file leaves it out.
TEST_F(ZrradTest, LayerFileLeavesUnnamedLayersAlone) {
  std::string input = room("room.zm");
  auto layerFile = [&](const char *name, const char *layerName, const char *flags) {
    std::ofstream(file(name)) << "Helvantrix Layer Table (V1)\n\nLayer Table:\n\tLayer: " << layerName
                              << "\n\t\tFlags: " << flags
                              << "\n\t\tAttr: .Default Attr\n\t\tFocus Point: 0 0 0\n\nTable End\n";
  };
  layerFile("zero-off.lay", "0", "0x0");
  layerFile("annex.lay", "annex", "0x2000");
  ASSERT_EQ(runZrrad("-term 1 -lf " + file("zero-off.lay") + " " + input).status, 0);
  ProgramRun run = runZrrad("-term 1 -lf " + file("annex.lay") + " " + file("room.zr"));
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(readBack(file("room.zr")), 0);
  layer *zero = layerTableFind(solGetLayerTable(), "0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->flags & (LAYER_VISIBLE | LAYER_ON), 0);
  layer *annex = layerTableFind(solGetLayerTable(), "annex");
  ASSERT_NE(annex, nullptr);
  EXPECT_EQ(annex->flags & (LAYER_VISIBLE | LAYER_ON), LAYER_VISIBLE | LAYER_ON);
}

// "-ac" and "-nac" set the subdivision of a solution not yet processed;
// a processed solution refuses the one it was not processed with.
TEST_F(ZrradTest, SolutionChangesRequest) {
  std::string input = room("room.zm");
  ASSERT_EQ(runZrrad("-term 2 " + input).status, 0);  // processed with cumulative subdivision off
  ASSERT_EQ(runZrrad("-nac -term 2 -o " + file("nac.zr") + " " + input).status, 0);
  struct Case { std::string words; int status; std::vector<int> messages; };
  const Case cases[] = {
      {"-v -nac -term 1 -o " + file("fresh.zr") + " " + input, 0, {85}},
      {"-v -ac -term 1 -o " + file("fresh.zr") + " " + input, 0, {84}},
      {"-nac -term 1 " + file("room.zr"), 1, {80, 83}},
      {"-v -ac -term 1 " + file("room.zr"), 0, {84}},
      {"-v -nac -r -term 1 " + file("room.zr"), 0, {85}},
      {"-ac -term 1 " + file("nac.zr"), 1, {81, 82}},
      {"-ac -term 0 " + file("nac.zr"), 0, {}},  // nothing to process: not asked
  };
  for (const Case &c : cases) {
    ProgramRun run = runZrrad(c.words);
    EXPECT_EQ(run.status, c.status) << c.words << "\n" << run.output;
    for (int number : c.messages) {
      std::string text = number >= 84 ? told(number) : told(number, programPath());
      EXPECT_NE(run.output.find(text), std::string::npos) << c.words << ": " << number << "\n" << run.output;
    }
  }
}

// "-i": an existing output is replaced only after a "y"; the end of the
// input is a "no", and other answers ask again.
TEST_F(ZrradTest, OverwriteQuestion) {
  std::string input = room("room.zm");
  std::string question = told(8, file("room.zr"));
  struct Case { std::string answers; bool replaced; int questions; };
  const Case cases[] = {
      {"", false, 1}, {"n\n", false, 1}, {"No\n", false, 1},
      {"perhaps\nN\n", false, 2}, {"perhaps\n", false, 2}, {"maybe\nyes\n", true, 2},
  };
  for (const Case &c : cases) {
    std::ofstream(file("room.zr")) << "old";
    std::ofstream(file("answers")) << c.answers;
    ProgramRun run = runZrrad("-i -term 1 " + input, file("answers"));
    EXPECT_EQ(run.status, 0) << c.answers << "\n" << run.output;
    EXPECT_EQ(countOf(run.output, question), c.questions) << c.answers << "\n" << run.output;
    std::string after = readFile(file("room.zr"));
    EXPECT_EQ(after == "old", !c.replaced) << c.answers;
    if (c.replaced) EXPECT_EQ(after.substr(0, kMagic.size()), kMagic);
    else EXPECT_NE(run.output.find(messageFormat("qvmsg", 74, programPath().c_str())), std::string::npos);
  }
  // Without "-i" nothing is asked.
  std::ofstream(file("room.zr")) << "old";
  ProgramRun run = runZrrad("-term 1 " + input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(countOf(run.output, question), 0);
  EXPECT_EQ(readFile(file("room.zr")).substr(0, kMagic.size()), kMagic);
}

}  // namespace
