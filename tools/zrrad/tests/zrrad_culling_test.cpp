// Receiver culling changes how fast zrrad gets there, never where: the
// solution files of the sample room and of a generated block of offices
// are the same bytes with culling on and off.
#include <string>

#include "zrrad_fixtures.h"

using zrradfix::readFile;
using zrradfix::runZrrad;

namespace {

// Solves the model with QV_CULLING set to the value; the solution's bytes.
std::string solve(const std::string &dir, const std::string &model, const char *culling,
                  int steps) {
  const std::string out = dir + "/culling" + culling + ".zr";
  zrradfix::ProgramRun run = runZrrad("-term " + std::to_string(steps) + " -o " + out + " " +
                                      dir + "/" + model);
  EXPECT_EQ(run.status, 0) << run.output;
  return readFile(out);
}

}  // namespace

TEST_F(ZrradTest, CullingLeavesTheSolutionAsItIs) {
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
  for (const Case &c : cases) {
    ASSERT_EQ(std::system((c.prepare + " > /dev/null 2>&1").c_str()), 0) << c.name;
    setenv("QV_CULLING", "0", 1);
    const std::string off = solve(dir_, c.model, "0", c.steps);
    setenv("QV_CULLING", "1", 1);
    const std::string on = solve(dir_, c.model, "1", c.steps);
    unsetenv("QV_CULLING");
    ASSERT_GT(off.size(), 1000u) << c.name;
    EXPECT_TRUE(off == on) << c.name << ": the solution files differ";
  }
}
