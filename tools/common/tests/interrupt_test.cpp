// The run's own temporary files, removed by the ending of an interrupt or
// a kill: the list has no size limit, and a new list replaces the old one.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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

TEST(ToolInterrupt, StopRemovesTheListedTemporariesOnly) {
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
    toolOnTerminate(toolStopOnSignal);
    toolListTemporaries({earlier});
    toolListTemporaries(tiles);  // replaces the earlier list
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (const std::string &name : tiles) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists(earlier));
  EXPECT_TRUE(std::filesystem::exists(output));
}

// The one ending of an interrupted program: the last line told (the one
// set last), the temporaries removed, and status 1, not death by the
// signal; every stop signal alike.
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
      {SIGHUP, nullptr, "prog: interrupted; frame 7 is not written; go on with -sf 7\n"},
      {SIGXCPU, nullptr, "prog: interrupted; frame 7 is not written; go on with -sf 7\n"},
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
      signal(SIGHUP, SIG_DFL);  // as a program starts, whatever the test's runner ignores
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

// What the handler of the child below saw, signal by signal.
std::atomic<int> kinds[8];
std::atomic<int> takenCount{0};
std::atomic<bool> offMainThread{false};
pthread_t startingThread;

void recordKind(int signal) {
  if (!pthread_equal(pthread_self(), startingThread)) offMainThread = true;
  const int at = takenCount.fetch_add(1);
  if (at < 8) kinds[at] = toolInterruptTake(signal);
}

// Signals that come within the window after the first are that interrupt
// again, whatever their kind; once it has passed, one is a second
// interrupt. The CPU-time limit's SIGXCPU, which the system repeats every
// CPU second, is never a second interrupt. A signal another thread takes is
// handled on the main thread. Each case runs in a child of its own: the
// first interrupt is the process's.
TEST(ToolInterrupt, SignalsWithinTheWindowAreTheFirstInterrupt) {
  struct Case {
    const char *name;
    double window;
    bool fromThread;  // the signals are sent to a worker thread
    int signals[3];
    int expected[3];
  };
  const Case cases[] = {
      {"within an hour", 3600, false, {SIGTERM, SIGINT, SIGTERM},
       {TOOL_INTERRUPT_FIRST, TOOL_INTERRUPT_REPEAT, TOOL_INTERRUPT_REPEAT}},
      {"no window", 0, false, {SIGTERM, SIGINT, SIGHUP},
       {TOOL_INTERRUPT_FIRST, TOOL_INTERRUPT_SECOND, TOOL_INTERRUPT_SECOND}},
      {"taken by a worker", 3600, true, {SIGTERM, SIGINT, SIGXCPU},
       {TOOL_INTERRUPT_FIRST, TOOL_INTERRUPT_REPEAT, TOOL_INTERRUPT_REPEAT}},
      {"cpu limit repeated", 0, false, {SIGXCPU, SIGXCPU, SIGINT},
       {TOOL_INTERRUPT_FIRST, TOOL_INTERRUPT_REPEAT, TOOL_INTERRUPT_SECOND}},
  };
  for (const Case &c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      startingThread = pthread_self();
      signal(SIGHUP, SIG_DFL);
      toolSetInterruptWindow(c.window);
      toolOnInterrupt(recordKind);
      toolOnTerminate(recordKind);
      for (int signal : c.signals) {
        const int before = takenCount.load();
        if (c.fromThread) {
          std::thread worker([signal] { pthread_kill(pthread_self(), signal); });
          worker.join();
        } else {
          raise(signal);
        }
        // A signal passed on to this thread is taken by the next call at the latest.
        while (takenCount.load() == before) usleep(100);
      }
      char report[5] = {static_cast<char>(kinds[0]), static_cast<char>(kinds[1]), static_cast<char>(kinds[2]),
                        static_cast<char>(takenCount.load()), static_cast<char>(offMainThread.load())};
      _exit(write(fds[1], report, sizeof report) == sizeof report ? 0 : 9);
    }
    close(fds[1]);
    char report[5] = {};
    const ssize_t got = read(fds[0], report, sizeof report);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    ASSERT_EQ(got, 5) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(report[i], c.expected[i]) << c.name << ", signal " << i;
    EXPECT_EQ(report[3], 3) << c.name;
    EXPECT_EQ(report[4], 0) << c.name << ": a handler ran off the main thread";
  }
}

// A hang-up stops the run, unless it was started ignoring hang-ups
// (nohup): then it goes on. Once one is taken, what the run tells to a pipe
// nobody reads any more fails instead of ending it by SIGPIPE.
TEST(ToolInterrupt, AHangUpStopsARunThatDoesNotIgnoreIt) {
  struct Case {
    const char *name;
    bool ignored;      // started by nohup
    int expectedExit;  // 1: stopped, having written to the closed pipe; 0: went on
  };
  const Case cases[] = {{"hung up", false, 1}, {"under nohup", true, 0}};
  for (const Case &c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGHUP, c.ignored ? SIG_IGN : SIG_DFL);
      signal(SIGPIPE, SIG_DFL);
      int fds[2];
      if (pipe(fds) != 0) _exit(9);
      close(fds[0]);
      static volatile sig_atomic_t taken = 0;
      toolOnTerminate([](int) { taken = 1; });
      raise(SIGHUP);
      if (!taken) _exit(0);
      const bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
      _exit(failed ? 1 : 8);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.expectedExit) << c.name;
  }
}

}  // namespace
