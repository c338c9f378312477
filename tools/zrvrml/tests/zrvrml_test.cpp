// zrvrml run on the solved sample room, its worlds read back by Coin3D:
// the faces, bounds and colours a viewer sees, inline files and levels of
// detail, names, option errors, the overwrite question and failed writes.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include "facemesh.h"
#include "qvstop.h"
#include "geommat.h"
#include "qvmessage.h"
#include "surftree.h"
#include "texture.h"
#include "vertex.h"
#include "vrmlwriter.h"
#include "zrvrml_fixture.h"

using namespace zrvrmlfix;

class ZrvrmlTest : public VrmlWorldTest {};

namespace {

std::string told(int number) { return messageFormat("qvmsg", number); }
std::string told(int number, const char *a) { return messageFormat("qvmsg", number, a); }
std::string told(int number, const char *a, const char *b) { return messageFormat("qvmsg", number, a, b); }

// The mesh vertex nearest to a point, with its tone-mapped colour.
struct ShadedVertex {
  vec3 position;
  float colour[3];
};

ShadedVertex vertexNearest(vec3 p) {
  ShadedVertex best{};
  float bestDistance = INFINITY;
  surfaceIterator *surfaces = surfaceIterNew();
  while (faceIterator *faces = surfaceIterNext(surfaces)) {
    while (faceMesh *face = faceIterNext(faces)) {
      faceMeshSetLevel(face, faceMeshMaxLevel(face) - 1);
      for (int i = 0, n = faceMeshVertexCount(face); i < n; ++i) {
        const vec3 &q = faceMeshVertex(face, i)->position;
        float d = std::hypot(q.x - p.x, q.y - p.y, q.z - p.z);
        if (d >= bestDistance) continue;
        bestDistance = d;
        best.position = q;
        std::copy(faceMeshVertexColor(face, i), faceMeshVertexColor(face, i) + 3, best.colour);
      }
      faceMeshFree(face);
    }
    memFree(faces);
  }
  memFree(surfaces);
  return best;
}

// The world's box is the solution's: the world is y-up and the model z-up: "x-zy" keeps x, makes model z the
// world's y and model y the world's -z.
void expectBoxOfSolution(const PeerView &view, float tolerance, bool axesXzy) {
  vec3 low, high;
  ASSERT_EQ(solGetBounds(&low, &high), 1);
  const float expected[6] = {
      low.x, axesXzy ? low.z : low.y, axesXzy ? -high.y : low.z,
      high.x, axesXzy ? high.z : high.y, axesXzy ? -low.y : high.z,
  };
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.box[i], expected[i], tolerance) << "bound " << i << "\n" << view.output;
}

// The sample's downlight hangs over this point of the floor.
constexpr vec3 kUnderDownlight{2.0f, 1.7f, 0.0f};
constexpr float kOneStep = 1.0f / 255.0f;

}  // namespace

TEST_F(ZrvrmlTest, WritesTheWorldOfTheSample) {
  solveRoom();
  QvProgramRun r = run("-o w room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string world = readText(file("w.wrl"));
  EXPECT_EQ(world.rfind("#VRML V1.0 ascii\n", 0), 0u);
  EXPECT_EQ(namesStarting(".w"), std::vector<std::string>{}) << "a temporary file is left";
  EXPECT_EQ(namesStarting("w"), std::vector<std::string>{"w.wrl"});
  // The texture is named by its path: how to publish it is told.
  EXPECT_NE(r.output.find(told(370)), std::string::npos) << r.output;

  PeerView view = peer("w.wrl");
  ASSERT_EQ(view.status, 0) << view.output;
  readSolution();
  EXPECT_EQ(view.triangles, finestTriangles());
  // Compact coordinates keep the mesh's points (the solution's bounds stand
  // half a millimetre outside them).
  expectBoxOfSolution(view, 1e-3f, true);
}

// A texture that is not found is left out of the world, told with where it
// was looked for and how to add a folder in words zrvrml takes: it has no
// defaults file (-df) to add one with.
TEST_F(ZrvrmlTest, AMissingTextureIsAdvisedInTheProgramsOwnTerms) {
  solveRoom();
  ASSERT_EQ(std::remove(file("floor.rgb").c_str()), 0);
  QvProgramRun r = run("-o w room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t at = r.output.find("floor.rgb");
  ASSERT_NE(at, std::string::npos) << r.output;
  const size_t start = r.output.rfind('\n', at) + 1;
  const std::string line = r.output.substr(start, r.output.find('\n', at) - start);
  EXPECT_NE(line.find("KIV_TEXTURE_PATH"), std::string::npos) << line;
  EXPECT_EQ(line.find("-df"), std::string::npos) << line;
}

// Elements subdivided, the tree split 4 x 4 x 4 and then in two, three
// versions of each face: the detail goes into inline files numbered from
// 1000, and the finest versions make up every face of the solution.
TEST_F(ZrvrmlTest, InlineFilesAndLevelsOfDetail) {
  solveRoom(0.1f);
  QvProgramRun r = run("-c -v -bf 4 -ldc 10,40 -o w room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> inlines = namesStarting("w-srf-");
  ASSERT_FALSE(inlines.empty());
  std::set<std::string> expectedNames;
  for (size_t i = 0; i < inlines.size(); ++i) expectedNames.insert("w-srf-" + std::to_string(1000 + i) + ".wrl");
  EXPECT_EQ(std::set<std::string>(inlines.begin(), inlines.end()), expectedNames);

  // Every file is a world of its own; the main file names each inline once.
  const std::string world = readText(file("w.wrl"));
  for (const std::string &name : inlines) {
    EXPECT_EQ(countOf(world, "\"" + name + "\""), 1) << name;
    EXPECT_NE(r.output.find(told(21136, name.c_str())), std::string::npos) << name;
    PeerView part = peer(name);
    EXPECT_EQ(part.status, 0) << name << "\n" << part.output;
    EXPECT_EQ(readText(file(name)).rfind("#VRML V1.0 ascii\n", 0), 0u) << name;
  }
  // The cells of the last level switch at 10 and 40, the cells above at 40,
  // the versions of a large face at 10.
  std::string all = world;
  for (const std::string &name : inlines) all += readText(file(name));
  EXPECT_GT(countOf(all, "range\t[ 10, 40 ]\n"), 0);
  EXPECT_EQ(countOf(all, "range\t"),
            countOf(all, "range\t[ 10, 40 ]\n") + countOf(all, "range\t[ 40 ]\n") + countOf(all, "range\t[ 10 ]\n"));
  EXPECT_EQ(countOf(all, "LOD {"), countOf(all, "range\t"));

  PeerView view = peer("w.wrl", "--finest");
  ASSERT_EQ(view.status, 0) << view.output;
  EXPECT_EQ(view.inlines, static_cast<int>(inlines.size()));
  readSolution();
  EXPECT_EQ(view.triangles, finestTriangles());
  // The solution's box stands half a millimetre clear of its surfaces.
  expectBoxOfSolution(view, 1e-3f, true);
}

// Levels of detail asked for that no face can give (no face is meshed
// finer than the coarsest level used) leave the world without LOD nodes
// and inline files: told at the default verbosity, where once only -vvvv's
// dump of the tree showed it.
TEST_F(ZrvrmlTest, LevelsOfDetailNoFaceCanGiveAreTold) {
  solveRoom();
  QvProgramRun flat = qvRunCommand(zrvrmlfix::binary("zrrad") + " -term 0 -o " + file("flat") + " " + file("room.zm") +
                                   " 2>&1");
  ASSERT_EQ(flat.status, 0) << flat.output;
  const std::string program = zrvrmlfix::binary("zrvrml") + ": ";
  struct Case {
    const char *name, *words, *world;
    int coarsest;  // the level told, or -1 when levels are written
  };
  const Case cases[] = {
      {"divided faces", "-ldc 10,40 -o w room.zr", "w", -1},
      {"a coarsest level beyond every face's", "-ldc 10,40 -ml 40 -o m room.zr", "m", 40},
      {"faces never divided", "-ldc 10,40 -o f flat.zr", "f", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QvProgramRun r = run(c.words);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string why = program + messageFormat("qvmsg", 29969, c.coarsest);
    const bool levels = c.coarsest < 0;
    const std::string start = std::string(messageFormat("qvmsg", 29969, 0)).substr(0, 30);
    EXPECT_EQ(r.output.find(program + start) == std::string::npos, levels) << r.output;
    if (!levels) {
      EXPECT_NE(r.output.find(why), std::string::npos) << r.output;
    }
    EXPECT_EQ(namesStarting(std::string(c.world) + "-srf-").empty(), !levels);
    EXPECT_EQ(readText(file(std::string(c.world) + ".wrl")).find("LOD {") != std::string::npos, levels);
  }
}

// The colour a viewer shows on the floor under the downlight is the
// solution's display colour there, to within one step of eight bits.
TEST_F(ZrvrmlTest, ColourUnderTheDownlight) {
  solveRoom();
  QvProgramRun r = run("-nt -c -t xyz -o w room.zr");
  ASSERT_EQ(r.status, 0) << r.output;
  readSolution();
  ShadedVertex expected = vertexNearest(kUnderDownlight);
  ASSERT_GT(expected.colour[0] + expected.colour[1] + expected.colour[2], 0.0f);
  ShadedVertex corner = vertexNearest({0, 0, 0});
  ASSERT_GT(std::fabs(corner.colour[0] - expected.colour[0]), 2 * kOneStep) << "the point must tell places apart";

  const std::string near = "--near " + std::to_string(kUnderDownlight.x) + " " + std::to_string(kUnderDownlight.y) +
                           " " + std::to_string(kUnderDownlight.z);
  PeerView view = peer("w.wrl", near);
  ASSERT_EQ(view.status, 0) << view.output;
  EXPECT_NEAR(view.nearPoint[0], expected.position.x, 1e-4);
  EXPECT_NEAR(view.nearPoint[1], expected.position.y, 1e-4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(view.emissive[k], expected.colour[k], kOneStep) << k;
    EXPECT_NEAR(view.diffuse[k], expected.colour[k], kOneStep) << k;
  }

  // The base-colour browser gets the lit colours as diffuse colours.
  vrmlWriter *w = vrmlWriterCreate();
  vrmlWriterSetBrowser(w, "webspace");
  ASSERT_EQ(vrmlWriterWrite(w, file("base").c_str(), nullptr), 1);
  vrmlWriterDestroy(w);
  EXPECT_NE(readText(file("base.wrl")).find("LightModel {\nfields [ SFEnum model ]\nmodel BASE_COLOR\n}\n"),
            std::string::npos);
  PeerView base = peer("base.wrl", near);
  ASSERT_EQ(base.status, 0) << base.output;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(base.diffuse[k], expected.colour[k], kOneStep) << k;
}

TEST_F(ZrvrmlTest, OutputNamesAndOptionErrors) {
  solveRoom();
  struct Case {
    const char *name;
    std::string words;
    int status;
    std::string said;     // a text the output holds
    bool usage;           // the usage follows
    const char *written;  // the world made
  };
  const std::string program = zrvrmlfix::binary("zrvrml");
  const std::string usage = messageFormat("qvmsg", 374, program.c_str());
  auto unknown = [&program](const char *word) {
    const std::string refused = messageFormat("qvmsg", 38, program.c_str());  // one formatted text at a time
    return refused + " " + messageFormat("qvmsg", 36, word);
  };
  const Case cases[] = {
      {"upper-case extension", "-o scene.WRL room.zr", 0, "", false, "scene.wrl"},
      {"no extension", "-o plain room.zr", 0, "", false, "plain.wrl"},
      {"no arguments", "", 1, told(361, program.c_str()), true, nullptr},
      {"unknown option", "-x -o w room.zr", 1, unknown("-x"), true, nullptr},
      {"help alone", "-h", 0, "", true, nullptr},
      {"help with more", "-h -o w room.zr", 1, unknown("-h"), true, nullptr},
      {"scale 0", "-s 0 -o w room.zr", 1, told(358, program.c_str(), "0"), true, nullptr},
      {"repeated axis", "-t xxz -o w room.zr", 1, told(359, program.c_str(), "xxz"), true, nullptr},
      {"unknown unit", "-u parsec -o w room.zr", 1, told(360, program.c_str(), "parsec"), true, nullptr},
      {"no output", "room.zr", 1, told(362, program.c_str()), true, nullptr},
      {"split count 0", "-bf 0 -o w room.zr", 1, "", true, nullptr},
      {"unreadable solution", "-o w none.zr", 1, told(365, program.c_str(), "none.zr"), false, nullptr},
      {"folder missing", "-o nowhere/w room.zr", 1,
       messageFormat("qvmsg", 7, program.c_str(), "nowhere", "nowhere/w.wrl", std::strerror(ENOENT)), false,
       nullptr},
  };
  for (const Case &c : cases) {
    QvProgramRun r = run(c.words);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    if (!c.said.empty()) {
      EXPECT_NE(r.output.find(c.said), std::string::npos) << c.name << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find(usage) != std::string::npos, c.usage) << c.name << "\n" << r.output;
    if (c.written) {
      EXPECT_EQ(readText(file(c.written)).rfind("#VRML V1.0 ascii\n", 0), 0u) << c.name;
    }
  }
  EXPECT_EQ(namesStarting("w."), std::vector<std::string>{});
}

TEST_F(ZrvrmlTest, AsksBeforeOverwriting) {
  solveRoom();
  writeText(file("w.wrl"), "old");
  writeText(file("no.txt"), "maybe\nn\n");
  writeText(file("yes.txt"), "Y\n");
  QvProgramRun declined = run("-i -o w room.zr", file("no.txt"));
  EXPECT_EQ(declined.status, 0) << declined.output;
  EXPECT_NE(declined.output.find(told(21152, zrvrmlfix::binary("zrvrml").c_str())), std::string::npos);
  EXPECT_EQ(countOf(declined.output, told(8, "w.wrl")), 2) << declined.output;
  EXPECT_EQ(readText(file("w.wrl")), "old");
  QvProgramRun accepted = run("-ifoo -o w room.zr", file("yes.txt"));
  EXPECT_EQ(accepted.status, 0) << accepted.output;
  EXPECT_EQ(readText(file("w.wrl")).rfind("#VRML V1.0 ascii\n", 0), 0u);
}

// A world whose files cannot all be written fails, and nothing stands
// under the world's name that a viewer could take for the whole.
TEST_F(ZrvrmlTest, FailedWritesLeaveNoWorld) {
  solveRoom(0.1f);
  ASSERT_EQ(mkdir(file("w-srf-1000.wrl").c_str(), 0755), 0);
  QvProgramRun r = run("-bf 4 -ldc 10,40 -o w room.zr");
  EXPECT_EQ(r.status, 1) << r.output;
  // An inline file's name is checked as the main file's is.
  EXPECT_NE(r.output.find("w-srf-1000.wrl is a folder"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(told(367, zrvrmlfix::binary("zrvrml").c_str())), std::string::npos) << r.output;
  EXPECT_EQ(namesStarting("w.wrl"), std::vector<std::string>{});
  EXPECT_EQ(namesStarting(".w"), std::vector<std::string>{});

  // A file of the world that cannot be written fails the world the same way.
  ASSERT_EQ(rmdir(file("w-srf-1000.wrl").c_str()), 0);
  ASSERT_EQ(mkdir(file("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("sub/w-srf-1001.wrl").c_str(), 0755), 0);
  r = run("-bf 4 -ldc 10,40 -o sub/w room.zr");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("sub/w-srf-1001.wrl is a folder"), std::string::npos) << r.output;
  EXPECT_EQ(namesStarting("sub"), std::vector<std::string>{"sub"});

  // A folder under the world's name is refused before the solution is read.
  ASSERT_EQ(mkdir(file("m.wrl").c_str(), 0755), 0);
  r = run("-o m room.zr");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("m.wrl is a folder"), std::string::npos) << r.output;
  EXPECT_EQ(namesStarting(".m"), std::vector<std::string>{});
  // The inline files of the failed world go with it.
  EXPECT_EQ(namesStarting("m-srf"), std::vector<std::string>{});
}

// "zrvrml -ldc 10,40 -o x x-srf-1000.wrl" once replaced its input solution
// with an inline file. Every file of the world, inline files too, is
// checked against the inputs before the first is written: the run is
// refused, naming both, and the input keeps its bytes.
TEST_F(ZrvrmlTest, NoFileOfTheWorldReplacesAnInput) {
  solveRoom(0.1f);
  const std::string solution = readText(file("room.zr"));
  struct Case {
    const char *name;
    const char *input;   // a copy of the solution under this name
    std::string words;
  };
  const Case cases[] = {
      {"the first inline file", "x-srf-1000.wrl", "-bf 4 -ldc 10,40 -o x x-srf-1000.wrl"},
      {"a later inline file", "y-srf-1002.wrl", "-bf 4 -ldc 10,40 -o y y-srf-1002.wrl"},
      {"the main file", "z.wrl", "-o z z.wrl"},
  };
  for (const Case &c : cases) {
    writeText(file(c.input), solution);
    QvProgramRun r = run(c.words);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string(c.input) + " is one of the files this run reads"), std::string::npos)
        << c.name << "\n" << r.output;
    EXPECT_EQ(readText(file(c.input)), solution) << c.name;
    const std::string base = std::string(c.input).substr(0, 1);
    EXPECT_EQ(namesStarting(base), std::vector<std::string>{c.input}) << c.name;
    EXPECT_EQ(namesStarting("." + base), std::vector<std::string>{}) << c.name << ": a staged file is left";
  }
}

// An interrupt (SIGINT or SIGTERM) while the inline files are written
// removes every file of the world kept aside so far, says that the world
// is not written, and ends with status 1; what stood under its names is
// kept. Two signals together are that one interrupt.
TEST_F(ZrvrmlTest, AnInterruptLeavesNothingOfTheWorldAndSaysSo) {
  solveRoom(0.1f);
  const std::string program = zrvrmlfix::binary("zrvrml");
  // Long lines: the program cannot run far ahead of the pipe the test reads.
  const std::string base = "w" + std::string(150, 'x');
  writeText(file(base + ".wrl"), "the world before");
  struct Case {
    const char *name;
    int signal, then;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 0},
                        {"SIGTERM", SIGTERM, 0},
                        {"SIGTERM twice", SIGTERM, SIGTERM},
                        {"SIGINT and SIGTERM", SIGINT, SIGTERM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The third inline file is begun: two are kept aside.
    QvStoppedRun stopped = qvStopWhenTold(
        program, {"-v", "-bf", "4", "-ldc", "10,40", "-o", file(base), file("room.zr")},
        messageFormat("qvmsg", 21136, ""), c.signal, 3, c.then);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
    EXPECT_EQ(qvOccurrences(stopped.output,
                            messageFormat("qvmsg", 27550, program.c_str(), file(base + ".wrl").c_str())),
              1)
        << stopped.output;
    EXPECT_EQ(readText(file(base + ".wrl")), "the world before");
    EXPECT_EQ(namesStarting(".w"), std::vector<std::string>{}) << "a staged file is left";
    EXPECT_EQ(namesStarting(base + "-srf"), std::vector<std::string>{});
  }
}
