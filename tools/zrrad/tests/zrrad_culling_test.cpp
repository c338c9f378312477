// Receiver culling and the number of threads change how fast zrrad gets
// there, never where: the solution files of the sample room and of a
// generated block of offices are the same bytes with culling on and off,
// on one thread and on four.
#include <string>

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

}  // namespace

TEST_F(ZrradTest, CullingAndThreadsLeaveTheSolutionAsItIs) {
  struct Case {
    const char *name;
    std::string prepare;  // writes the model into the folder
    const char *model;
    int steps;
  };
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  const std::string samplegen = std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen";
  const Case cases[] = {
      {"sample room",
       "cp " + samples + "room.zm " + samples + "downlight.ies " + samples + "floor.rgb " + dir_,
       "room.zm", 40},
      // Three offices side by side: their lights and patches shoot into
      // neighbours they cannot reach.
      {"offices", samplegen + " large " + dir_ + " 4500", "large.zm", 60},
  };
  struct Config {
    const char *culling;
    const char *threads;
  };
  const Config configs[] = {{"1", "1"}, {"0", "4"}, {"1", "4"}};
  for (const Case &c : cases) {
    ASSERT_EQ(std::system((c.prepare + " > /dev/null 2>&1").c_str()), 0) << c.name;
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
