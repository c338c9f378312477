// The run's own temporary files, removed by the ending of an interrupt or
// a kill: the list has no size limit, and a new list replaces the old one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qvtest.h"
#include "toolinterrupt.h"

namespace {

void touch(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (f) std::fclose(f);
}

TEST(ToolInterrupt, EndingSignalRemovesTheListedTemporariesOnly) {
  QvScratchDir dir;
  // More tiles than the writers' fixed list holds.
  std::vector<std::string> tiles;
  for (int i = 1; i <= 80; ++i) tiles.push_back(dir.file("frame.tif_tmp_" + std::to_string(i)));
  const std::string earlier = dir.file("earlier.tzr"), output = dir.file("frame.tif");
  for (const std::string &name : tiles) touch(name);
  touch(earlier);
  touch(output);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    toolOnTerminate(toolEndOnSignal);
    toolListTemporaries({earlier});
    toolListTemporaries(tiles);  // replaces the earlier list
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  for (const std::string &name : tiles) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists(earlier));
  EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
