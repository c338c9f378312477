// A stop signal that comes while a program starts is held until the
// program's handlers are in place and then taken as an interrupt: status 1
// and a line saying so, never death by the signal. Loading a program's
// libraries takes tens of milliseconds before any code of it runs, and a
// signal then once ended zrrad, zrray, zrrayf and zrrender with 143 and no
// output. The signal comes at a point of the start the test chooses, not
// after a delay: from the loader as it opens the program (the launcher in
// bin/ holds the signals before that), or from a library's initialiser
// (the program itself, started from libexec/, holds them before those run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvmessage.h"
#include "qvstop.h"
#include "qvtest.h"

namespace {

struct StartRun {
  std::string output;
  int status = -1;  // raw wait status
};

// The program started in `dir` with the helper library loaded as `how`
// ("LD_AUDIT" or "LD_PRELOAD") and told to send `signal`; the stop signals
// at their defaults and let through, as a shell starts a program.
StartRun runSignalledAtStart(const std::string &program, const std::vector<std::string> &words,
                             const std::string &dir, const char *how, int signal) {
  StartRun result;
  int output = -1;
  const pid_t child = qvStartPiped(program, words, &output, [&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("QV_TEST_SIGNAL", std::to_string(signal).c_str(), 1);
    setenv(how, (std::string(QV_TEST_BINARY_DIR) + "/tests/qvsignalatstart.so").c_str(), 1);
    // An audit library takes static TLS that jemalloc needs beside it.
    setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=1048576", 1);
    // The helper comes before the sanitizer's runtime in the list of libraries.
    const char *asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0").c_str(), 1);
  });
  if (child < 0) return result;
  char buffer[4096];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(output);
  waitpid(child, &result.status, 0);
  return result;
}

TEST(StartSignals, ASignalWhileAProgramLoadsIsTakenAsAnInterrupt) {
  QvScratchDir dir;
  struct Program {
    const char *name;
    std::vector<std::string> words;
    const char *output;  // never made
  };
  const Program programs[] = {
      {"zrrad", {"-term", "1", "-o", "out", "room.zm"}, "out.zr"},
      {"zrray", {"-x", "4", "-y", "4", "room.zr", "out.rgb"}, "out.rgb"},
      {"zrrayf", {"-x", "4", "-y", "4", "room.zr", "out.txt"}, "out.txt"},
      {"zrrender", {"-x", "4", "-y", "4", "room.zr", "out.png"}, "out.png"},
      {"zrtex", {"-x", "4", "-y", "4", "room.zr", "Mt.bmp"}, "Mt000.bmp"},
      {"zrvrml", {"-o", "out", "room.zr"}, "out.wrl"},
  };
  struct When {
    const char *folder;  // bin: the launcher; libexec: the program itself
    const char *how;
    int signals[2];
  };
  const When whens[] = {
      {"bin", "LD_AUDIT", {SIGTERM, SIGHUP}},
      {"libexec", "LD_PRELOAD", {SIGINT, SIGXCPU}},
  };
  for (const Program &p : programs) {
    for (const When &w : whens) {
      for (int signal : w.signals) {
        const std::string program = std::string(QV_TEST_BINARY_DIR) + "/" + w.folder + "/" + p.name;
        const std::string name = program + " " + w.how + " " + strsignal(signal);
        const StartRun run = runSignalledAtStart(program, p.words, dir.path(), w.how, signal);
        ASSERT_TRUE(WIFEXITED(run.status)) << name << ": ended by signal " << WTERMSIG(run.status) << "\n"
                                           << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << name << "\n" << run.output;
        EXPECT_NE(run.output.find(messageFormat("qvmsg", 27552, program.c_str())), std::string::npos)
            << name << "\n" << run.output;
        EXPECT_NE(access(dir.file(p.output).c_str(), F_OK), 0) << name;
      }
    }
  }
}

}  // namespace
