// How a zrrad run ends when it is stopped from outside or its file cannot
// be written: what the output holds, what is said, and what is left
// beside it. Each interrupt comes at a point the program tells.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "qvsanitized.h"
#include "qvstop.h"
#include "qvtestmessages.h"
#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// The start of the verbose line of a step (message 88).
std::string stepLine(int step) {
  std::string line = messageFormat("qvmsg", 88, step, 0.0, 0, 0, 0.0);
  return line.substr(0, line.find(':') + 1);
}

// A long run: a finely cut closed room shot with no stop fraction.
Room longRoom() {
  Room layout;
  layout.split = 8;
  return layout;
}

// The names in a folder.
std::set<std::string> namesIn(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
    closedir(d);
  }
  return names;
}

// A run in the background with its output in a file.
class Background {
 public:
  Background(const std::vector<std::string> &words, const std::string &log) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  bool spawned() const { return spawned_; }
  // Waits until the log holds the text (at most 60 s).
  bool waitFor(const std::string &log, const std::string &text) {
    for (int i = 0; i < 12000; ++i) {
      if (readFile(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void interrupt(int signal = SIGINT) { kill(pid_, signal); }
  int status() {
    int raw = 0;
    if (waitpid(pid_, &raw, 0) != pid_) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool spawned_ = false;
};

int exitStatus(const QvStoppedRun &run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

// What comes after "go on with: " on the line that tells it.
std::string goOnCommand(const std::string &text) {
  const std::string mark = "go on with: ";
  const size_t at = text.rfind(mark);
  if (at == std::string::npos) return "";
  const size_t end = text.find('\n', at);
  return text.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}

// The first interrupt (or a batch system's SIGTERM) leaves out the step
// under way and writes the last whole one; the last line names the file,
// the step it holds and a command that goes on with every stop rule and
// checkpoint still to come, but not with what the solution now stores
// (-df) or what names this run's files (-o). The run has far more than a
// pipe's page of step lines to tell after the mark, so it cannot end before
// the signal is on its way.
// Signals that come together (a supervisor's SIGTERM to the program and
// then to its group, Ctrl-C twice at once) are that one interrupt. A
// hang-up (a closed terminal) and a CPU-time limit's SIGXCPU stop the run
// as SIGTERM does: they once lost the whole solve.
TEST_F(ZrradTest, AnInterruptWritesTheLastWholeStepAndTheCommandGoesOnWithItsRules) {
  const int kSteps = 120;
  struct Case {
    const char *name;
    int signal, then;
  };
  const Case cases[] = {
      {"int", SIGINT, 0},
      {"term", SIGTERM, 0},
      {"term-twice", SIGTERM, SIGTERM},
      {"int-twice", SIGINT, SIGINT},
      {"int-term", SIGINT, SIGTERM},
      {"hup", SIGHUP, 0},
      {"xcpu", SIGXCPU, 0},
  };
  for (const Case &c : cases) {
    const std::string name = c.name;
    SCOPED_TRACE(name);
    const std::string input = room(name + ".zm", longRoom());
    const std::string defaults = fineDefaults(name + ".df", 0.5f, 0.25f);
    const std::string output = file(name + "-out.zr");
    const QvStoppedRun run = qvStopWhenTold(
        programPath(), {"-v", "-nr", "-term", std::to_string(kSteps), "-termp", "99.99", "-cp", "5", "-df", defaults, "-o", output, input},
        stepLine(3), c.signal, 1, c.then);
    ASSERT_EQ(exitStatus(run), 0) << run.output;
    EXPECT_EQ(qvOccurrences(run.output, messageFormat("qvmsg", 107, "1")), 1) << run.output;
    ASSERT_GT(readBack(output), 0) << run.output;
    solStatistics statistics;
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    const int held = statistics.iterations;
    EXPECT_GE(held, 3);
    EXPECT_NE(run.output.find(messageFormat("qvmsg", 106, programPath().c_str())), std::string::npos) << run.output;
    const std::string command = programPath() + " -v -nr -term " + std::to_string(kSteps - held) +
                                " -termp 99.99 -cp 5 " + output;
    // Either the step under way was left out, or the interrupt came between two steps.
    const std::string leftOut =
        messageFormat("qvmsg", 28300, programPath().c_str(), held + 1, output.c_str(), held, command.c_str());
    const std::string between = messageFormat("qvmsg", 28303, programPath().c_str(), held, output.c_str(), command.c_str());
    EXPECT_TRUE(run.output.find(leftOut) != std::string::npos || run.output.find(between) != std::string::npos)
        << run.output;
    ASSERT_EQ(goOnCommand(run.output), command);

    // The printed command runs the steps left, with a checkpoint on the
    // way, and writes no file but the output.
    const std::set<std::string> before = namesIn(dir_);
    ProgramRun goOn = qvRunCommand(command + " 2>&1");
    EXPECT_EQ(goOn.status, 0) << goOn.output;
    // The checkpoints on the way, then the last write.
    EXPECT_EQ(countOf(goOn.output, std::string(messageFormat("qvmsg", 12, output.c_str())) + "\n"),
              (kSteps - held - 1) / 5 + 1)
        << goOn.output;
    ASSERT_GT(readBack(output), 0);
    ASSERT_EQ(solGetStatistics(&statistics), 1);
    EXPECT_EQ(statistics.iterations, kSteps);
    EXPECT_EQ(namesIn(dir_), before);
  }
}

// An interrupt that comes once the stop rules have ended the steps, while
// the last solution is written, finds nothing left to do: the run says that
// the solution is whole, where it once printed a command to go on with
// "-term 0". The output is a FIFO, so the write waits for the interrupt.
TEST_F(ZrradTest, AnInterruptAfterTheLastStepSaysTheSolutionIsWhole) {
  const std::string input = room("done.zm");
  const std::string output = file("done.zr"), log = file("log");
  ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
  Background run({programPath(), "-v", "-nr", "-term", "2", "-o", output, input}, log);
  ASSERT_TRUE(run.spawned());
  ASSERT_TRUE(run.waitFor(log, messageFormat("qvmsg", 12, output.c_str())));
  run.interrupt();
  ASSERT_TRUE(run.waitFor(log, messageFormat("qvmsg", 106, programPath().c_str())));
  // The write goes on once the solution is read.
  std::ifstream solution(output, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(solution)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(run.status(), 0) << readFile(log);
  const std::string text = readFile(log);
  EXPECT_NE(text.find(messageFormat("qvmsg", 29961, programPath().c_str(), output.c_str(), 2)), std::string::npos)
      << text;
  EXPECT_EQ(goOnCommand(text), "") << text;
}

// A second interrupt while the solution is written stops at once: the
// output stays what it was and no unfinished file is left. The output is a
// FIFO that nobody reads, so the write waits until the second interrupt
// comes.
TEST_F(ZrradTest, ASecondInterruptInTheWriteLeavesTheOutputAsItWas) {
  QvInterruptWindow noWait("0");
  const std::string input = room("long.zm", longRoom());
  const std::string output = file("held.zr"), log = file("log");
  ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
  std::set<std::string> before = namesIn(dir_);
  before.insert("log");
  Background run({programPath(), "-v", "-nr", "-o", output, input}, log);
  ASSERT_TRUE(run.spawned());
  ASSERT_TRUE(run.waitFor(log, stepLine(2)));
  run.interrupt();
  ASSERT_TRUE(run.waitFor(log, messageFormat("qvmsg", 12, output.c_str())));
  run.interrupt(SIGTERM);
  EXPECT_EQ(run.status(), 1) << readFile(log);
  const std::string text = readFile(log);
  EXPECT_NE(text.find(messageFormat("qvmsg", 28301, programPath().c_str(), output.c_str())), std::string::npos) << text;
  struct stat status;
  ASSERT_EQ(stat(output.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(namesIn(dir_), before);
}

// An interrupt before the first step is done leaves the output as it was,
// says so and ends with 1, and never tells that a step is written; so does
// a second one, at once. The input is a FIFO: the run waits in its reading
// until the test has sent the interrupts.
TEST_F(ZrradTest, AnInterruptBeforeTheFirstStepLeavesTheOutputAsItWas) {
  QvInterruptWindow noWait("0");
  const std::string preparation = readFile(room("source.zm"));
  ASSERT_FALSE(preparation.empty());
  struct Case {
    const char *name;
    bool outputExists;
    int interrupts;
    int said;
  };
  const Case cases[] = {
      {"kept", true, 1, 28304},
      {"new", false, 1, 28305},
      {"twice", true, 2, 28301},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = file(std::string(c.name) + ".zm"), output = file(std::string(c.name) + ".zr");
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const std::string earlier = "an earlier solution";
    if (c.outputExists) std::ofstream(output) << earlier;
    const std::set<std::string> before = namesIn(dir_);
    const std::string log = file(std::string(c.name) + ".log");
    Background run({programPath(), "-v", "-nr", input}, log);
    ASSERT_TRUE(run.spawned());
    ASSERT_TRUE(run.waitFor(log, messageFormat("qvmsg", 29, input.c_str())));
    run.interrupt(SIGTERM);
    ASSERT_TRUE(run.waitFor(log, messageFormat("qvmsg", 107, "0")));
    if (c.interrupts == 2) {
      run.interrupt(SIGINT);
    } else {
      std::ofstream(input, std::ios::binary) << preparation;
    }
    EXPECT_EQ(run.status(), 1) << readFile(log);
    const std::string text = readFile(log);
    EXPECT_EQ(text.find(stepLine(1)), std::string::npos) << "a step ran after the interrupt\n" << text;
    EXPECT_NE(text.find(messageFormat("qvmsg", c.said, programPath().c_str(), output.c_str())), std::string::npos)
        << text;
    EXPECT_EQ(text.find(messageFormat("qvmsg", 106, programPath().c_str())), std::string::npos) << text;
    if (c.outputExists) {
      EXPECT_EQ(readFile(output), earlier);
    }
    std::set<std::string> after = namesIn(dir_);
    after.erase(std::string(c.name) + ".log");
    EXPECT_EQ(after, before);
  }
}

// The unfinished files of runs killed while writing the same output are
// removed, and told, once their process is gone; a file of a live process,
// or one still locked by its writer, stays.
TEST_F(ZrradTest, UnfinishedFilesOfKilledRunsAreRemoved) {
  const std::string input = room("room.zm");
  const pid_t child = zrradfix::endedProcessId();
  ASSERT_GT(child, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(getpid());
  struct Case {
    std::string name;
    bool locked;
    bool removed;
  };
  const Case cases[] = {
      {".room.zr." + gone + ".a1B2c3", false, true},
      {".room.tzr." + gone + ".d4E5f6", false, true},  // the checkpoint file of older runs
      {".room.zr." + alive + ".g7H8i9", false, false},
      {".room.zr." + gone + ".j0K1l2", true, false},
      {".room.zr.k3M4n5", false, false},  // no process named
      {".other.zr." + gone + ".o6P7q8", false, false},
  };
  std::vector<int> locks;
  for (const Case &c : cases) {
    std::ofstream(file(c.name)) << "part of a solution";
    if (!c.locked) continue;
    const int fd = open(file(c.name).c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    locks.push_back(fd);
  }
  ProgramRun run = runZrrad("-term 1 " + input);
  for (int fd : locks) close(fd);
  EXPECT_EQ(run.status, 0) << run.output;
  for (const Case &c : cases) {
    EXPECT_EQ(exists(file(c.name)), !c.removed) << c.name;
    const std::string said = messageFormat("qvmsg", 28320, programPath().c_str(), file(c.name).c_str());
    EXPECT_EQ(countOf(run.output, said), c.removed ? 1 : 0) << c.name << "\n" << run.output;
  }
}

// A checkpoint that does not fit (here a file size limit, as a full disk)
// names the output, the step and the reason, says that the output holds
// the last checkpoint, whole, and ends with 1.
TEST_F(ZrradTest, ACheckpointThatCannotBeWrittenKeepsTheLastOne) {
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const std::string input = file("room.zm");
  // Any contrast splits: the mesh grows with every step.
  const std::string defaults = file("grow.df");
  std::ofstream(defaults) << "#Helvantrix KIV Defaults (Version 10)\nreceiverMaxElementSize: 0.5\n"
                             "receiverMinElementSize: 0.05\nreceiverSubdivisionContrastThreshold: 0.05\n";
  // The sizes of the solutions after two and after four steps.
  ASSERT_EQ(runZrrad("-term 2 -df " + defaults + " -o " + file("two.zr") + " " + input).status, 0);
  ASSERT_EQ(runZrrad("-term 4 -df " + defaults + " -o " + file("four.zr") + " " + input).status, 0);
  const std::string two = readFile(file("two.zr"));
  const size_t blocks = two.size() / 512 + 1;
  ASSERT_GT(readFile(file("four.zr")).size(), blocks * 512) << "the mesh does not grow";
  const std::string output = file("h.zr");
  const ProgramRun run = qvRunCommand("trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " + programPath() +
                                      " -cp 2 -term 6 -df " + defaults + " -o " + output + " " + input + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(readFile(output), two);
  const std::string start = messageFormat("qvmsg", 28314, programPath().c_str(), 4, output.c_str(), "", "");
  const size_t at = run.output.find(start.substr(0, start.find('(')));
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(line.find(std::strerror(EFBIG)), std::string::npos) << line;
  EXPECT_NE(line.find(messageFormat("qvmsg", 28310, output.c_str(), 2)), std::string::npos) << line;
  EXPECT_EQ(namesIn(dir_).count(".h.zr"), 0u);
  for (const std::string &name : namesIn(dir_)) EXPECT_NE(name.rfind(".h.", 0), 0u) << name;
}

}  // namespace

#ifndef QV_SANITIZED
namespace {

// zrrad on the sample under an address-space limit of `megabytes`.
ProgramRun runLimited(const std::string &dir, int megabytes) {
  return qvRunCommand("cd " + dir + " && ulimit -v " + std::to_string(megabytes * 1024) + " && exec " +
                      programPath() + " -term 3 -o limited.zr room.zm 2>&1");
}

bool loaded(const ProgramRun &run) {
  return !(run.status == 127 && run.output.find("error while loading shared libraries") != std::string::npos);
}

}  // namespace
#endif

// From the least address space the program loads in up, no limit ends a
// run by a signal: it ends with 0, or with 1 saying memory ran out. The
// OpenGL libraries it loads allocate as they start, before main: just
// above what loading takes, those allocations once ended it with a
// segmentation fault or an abort.
TEST_F(ZrradTest, NoAddressSpaceLimitEndsARunByASignal) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  ASSERT_EQ(qvRunCommand(copySampleRoom(dir_)).status, 0);
  // The least limit, in MB, the program loads under.
  int low = 16, high = 4096;
  ASSERT_TRUE(loaded(runLimited(dir_, high)));
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    (loaded(runLimited(dir_, middle)) ? high : low) = middle;
  }
  for (int megabytes = high; megabytes < high + 48; ++megabytes) {
    const ProgramRun run = runLimited(dir_, megabytes);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << megabytes << " MB: " << run.status << "\n" << run.output;
    if (run.status == 1) {
      EXPECT_NE(run.output.find("emory ran out"), std::string::npos) << megabytes << " MB:\n" << run.output;
    }
  }
#endif
}

// Every limit that leaves the sample room's solve the room its first step
// and its write take solves it: the reserve a step keeps for finishing once
// took the room of the write's, so that a band of limits above the least
// one failed before the first step while the limits below it solved.
TEST_F(ZrradTest, EveryLimitAboveTheLeastThatSolvesSolves) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  ASSERT_EQ(qvRunCommand(copySampleRoom(dir_)).status, 0);
  for (int megabytes = 250; megabytes <= 330; megabytes += 5) {
    const ProgramRun run = qvRunCommand("cd " + dir_ + " && ulimit -v " + std::to_string(megabytes * 1024) +
                                        " && export QV_THREADS=2 && exec " + programPath() +
                                        " -nr -term 5 -o limited.zr room.zm 2>&1");
    EXPECT_EQ(run.status, 0) << megabytes << " MB:\n" << run.output;
  }
#endif
}
