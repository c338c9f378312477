// Receiver culling and the number of threads change how fast zrrad gets
// there, never where: the solution files of the sample room, of a
// generated block of offices and of rooms lit by each kind of light are
// the same bytes with culling on and off, on one thread and on four.
#include <string>

#include "geomvec.h"
#include "setup.h"
#include "sun.h"
#include "zrrad_fixtures.h"

using zrradfix::readFile;
using zrradfix::runZrrad;

namespace {

// Solves the model with QV_CULLING and QV_THREADS set to the values; the
// solution's bytes.
std::string solve(const std::string &dir, const std::string &model, const char *culling,
                  const char *threads, int steps) {
  const std::string out = dir + "/culling" + culling + "threads" + threads + ".zr";
  setenv("QV_CULLING", culling, 1);
  setenv("QV_THREADS", threads, 1);
  zrradfix::ProgramRun run = runZrrad("-term " + std::to_string(steps) + " -o " + out + " " +
                                      dir + "/" + model);
  unsetenv("QV_CULLING");
  unsetenv("QV_THREADS");
  EXPECT_EQ(run.status, 0) << run.output;
  return readFile(out);
}

// The model read in this process and meshed with daylight on (inside: the
// sun and the sky through the window; outside: the sun and the sky on
// whatever faces them), written as a solution that zrrad goes on solving.
bool writeDaylightStart(const std::string &input, const std::string &out, bool exterior) {
  model m;
  modelInit(&m);
  bool ok = modelReadAscii(input.c_str(), &m, 0, nullptr, 0) == 1 && solInit(0) == 1;
  ok = ok && meshBuildFromModel(&m, geomGetDistanceTol(), 30.0f, nullptr, 0) == 1;
  if (ok) {
    solSetLidPathList(modelLidPaths(&m));
    solSetTexturePathList(modelTexturePaths(&m));
    naturalLightSettings settings = solGetNaturalLight()->settings;
    settings.positionOverride = 1;
    settings.altitude = 0.5f;
    settings.azimuth = 0.3f;
    solSetNaturalLight(&settings);
    solSetNaturalLightOn(1);
    solSetNaturalLightExterior(exterior ? 1 : 0);
    ok = solWriteFile(out.c_str(), nullptr, 0, 0) == 1;
  }
  solFree();
  modelFree(&m);
  return ok;
}

}  // namespace

TEST_F(ZrradTest, CullingAndThreadsLeaveTheSolutionAsItIs) {
  zrradfix::Room panel;  // an area light over a table
  panel.panel = true;
  panel.split = 3;
  panel.tableLow = {1.2f, 1.2f, 0.0f};
  panel.tableHigh = {2.6f, 2.4f, 0.8f};
  zrradfix::Room line = panel;  // a linear light over it
  line.panel = false;
  line.line = true;
  const std::string copyRoom = zrradfix::copySampleRoom(dir_);
  ASSERT_EQ(std::system((copyRoom + " > /dev/null 2>&1").c_str()), 0);
  ASSERT_TRUE(writeDaylightStart(file("room.zm"), file("inside.zr"), false));
  ASSERT_TRUE(writeDaylightStart(file("room.zm"), file("outside.zr"), true));
  const zrradfix::SolveCase cases[] = {
      {"sample room", copyRoom, "room.zm", 40},
      // Three offices side by side: their lights and patches shoot into
      // neighbours they cannot reach.
      {"offices", zrradfix::generateOffices(dir_, 4500), "large.zm", 60},
      {"area light", room("panel.zm", panel) != "" ? "true" : "false", "panel.zm", 12},
      {"linear light", room("line.zm", line) != "" ? "true" : "false", "line.zm", 12},
      {"daylight through the window", "true", "inside.zr", 20},
      {"sun and sky outside", "true", "outside.zr", 20},
  };
  struct Config {
    const char *culling;
    const char *threads;
  };
  const Config configs[] = {{"1", "1"}, {"0", "4"}, {"1", "4"}};
  for (const zrradfix::SolveCase &c : cases) {
    ASSERT_EQ(std::system((c.prepare + " > /dev/null 2>&1").c_str()), 0) << c.name;
    SCOPED_TRACE(c.name);
    const std::string reference = solve(dir_, c.model, "0", "1", c.steps);
    ASSERT_GT(reference.size(), 1000u) << c.name;
    for (const Config &config : configs) {
      const std::string other = solve(dir_, c.model, config.culling, config.threads, c.steps);
      EXPECT_TRUE(reference == other) << c.name << ": the solution files differ with culling "
                                      << config.culling << " on " << config.threads
                                      << " threads";
    }
  }
}
