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

#include "feedback.h"
#include "qvmessage.h"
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

// The one ending of an interrupted program: the last line told (the one
// set last), the temporaries removed, and status 1, not death by the
// signal; SIGINT and SIGTERM alike.
// The last line starts a line of its own, also when a progress line was
// running (it was once glued on: "Row 20prog: interrupted").
TEST(ToolInterrupt, StopOnSignalTellsTheLastLineAndEndsWithOne) {
  struct Case {
    int signalNumber;
    const char *running;  // told without a line end before the signal, or null
    const char *expected;
  } cases[] = {
      {SIGINT, nullptr, "prog: interrupted; frame 7 is not written; go on with -sf 7\n"},
      {SIGTERM, nullptr, "prog: interrupted; frame 7 is not written; go on with -sf 7\n"},
      {SIGINT, "\rRow 20", "\rRow 20\nprog: interrupted; frame 7 is not written; go on with -sf 7\n"},
  };
  for (const Case &c : cases) {
    QvScratchDir dir;
    const std::string tile = dir.file("frame.tif_tmp_1"), told = dir.file("told.txt");
    touch(tile);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FILE *errors = std::freopen(told.c_str(), "w", stderr);
      if (!errors) _exit(9);
      toolTellOnInterrupt("prog: interrupted; nothing is written");
      toolListTemporaries({tile});
      toolTellOnInterrupt("prog: interrupted; frame 7 is not written; go on with -sf 7");
      if (c.running) {
        QvFeedbackHandler &handler = QvFeedbackHandler::GetDefault();
        handler.SetEOLN(0);
        handler.TellUser(QvFeedbackHandler::Info, QvMessage::FromText(c.running));
        handler.SetEOLN(1);
      }
      raise(c.signalNumber);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.signalNumber;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::filesystem::exists(tile));
    std::FILE *in = std::fopen(told.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[200] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, in);
    std::fclose(in);
    EXPECT_EQ(std::string(line, got), c.expected) << c.signalNumber;
  }
}

}  // namespace
