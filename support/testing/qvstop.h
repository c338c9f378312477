// Stopping a program from outside at a known point of its work, for tests
// of what an interrupt leaves behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A program run until it tells a text, then sent a signal: its output and
// its raw wait status (WIFSIGNALED and WTERMSIG tell how it ended).
struct QvStoppedRun {
  std::string output;
  int status = -1;
};

// Runs the program with the arguments, its standard output and errors into
// a pipe of one page, and sends it the signal once its output holds `mark`
// (`times` times: the second image's row, say), and `then` right after it
// when not 0: two signals together, as a supervisor sends them (another kind
// than the first, so that the two are not merged while pending, or the same).
// The pipe is not read while the signal is sent, so a program that writes
// as it works stops there until the signal is on its way: it cannot finish
// first. Then the rest of its output is read and it is waited for.
inline int qvOccurrences(const std::string &text, const std::string &mark) {
  int count = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) ++count;
  return count;
}

// The time within which a further signal belongs to a program's first
// interrupt (QV_INTERRUPT_WINDOW), for the programs run while it lives: "0"
// makes every later signal a second interrupt, so that a test of one need
// not wait a second.
class QvInterruptWindow {
 public:
  explicit QvInterruptWindow(const char *seconds) {
    const char *old = std::getenv(kName);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(kName, seconds, 1);
  }
  ~QvInterruptWindow() {
    if (had_) setenv(kName, old_.c_str(), 1);
    else unsetenv(kName);
  }
  QvInterruptWindow(const QvInterruptWindow &) = delete;
  QvInterruptWindow &operator=(const QvInterruptWindow &) = delete;

 private:
  static constexpr const char *kName = "QV_INTERRUPT_WINDOW";
  bool had_ = false;
  std::string old_;
};

// The program started with its standard output and error on one small
// pipe, whose reading end goes to `output`; -1 when it cannot be started.
// Its stop signals are at their defaults and let through, as a shell
// starts a program in the foreground, whatever the test's runner ignores
// (SIGHUP under nohup, SIGINT in a background job). `inChild`, when
// given, runs in the child just before the program (a folder, settings).
inline pid_t qvStartPiped(const std::string &program, const std::vector<std::string> &arguments, int *output,
                          const std::function<void()> &inChild = {}) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGXCPU}) signal(stop, SIG_DFL);
    if (inChild) inChild();
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return -1;
  }
  *output = fds[0];
  return child;
}

inline QvStoppedRun qvStopWhenTold(const std::string &program, const std::vector<std::string> &arguments,
                                   const std::string &mark, int signal, int times = 1, int then = 0) {
  QvStoppedRun result;
  int output = -1;
  const pid_t child = qvStartPiped(program, arguments, &output);
  if (child < 0) return result;
  bool signalled = false;
  char buffer[512];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<size_t>(n));
    if (!signalled && qvOccurrences(result.output, mark) >= times) {
      kill(child, signal);
      if (then) kill(child, then);
      signalled = true;
    }
  }
  close(output);
  waitpid(child, &result.status, 0);
  return result;
}

// True once the process is asleep in a write to a full pipe (the kernel's
// wait channel names it).
inline bool qvBlockedOnPipe(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where.find("pipe_write") != std::string::npos;
}

// As qvStopWhenTold, except that once its output holds `mark` the pipe is
// no longer read: the program goes on until a write of its output blocks
// on the full pipe, and the signal finds it inside that write. For a
// program whose every line after the mark is told at one point of its
// work (an image being written, its file open), the signal comes there.
// `then`, when given, is sent right after it, as a supervisor sends two.
// `blocked` is false when the program ended, or never blocked within a
// minute, before the signal.
struct QvBlockedRun : QvStoppedRun {
  bool blocked = false;
};

inline QvBlockedRun qvStopWhenBlockedAfter(const std::string &program,
                                           const std::vector<std::string> &arguments,
                                           const std::string &mark, int signal, int then = 0) {
  QvBlockedRun result;
  int output = -1;
  const pid_t child = qvStartPiped(program, arguments, &output);
  if (child < 0) return result;
  bool signalled = false;
  char buffer[512];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<size_t>(n));
    if (!signalled && qvOccurrences(result.output, mark) >= 1) {
      // A bound for a program that never blocks, not a point to stop at.
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      for (;;) {
        if ((result.blocked = qvBlockedOnPipe(child))) break;
        siginfo_t ended{};
        if (waitid(P_PID, id_t(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) break;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      kill(child, signal);
      if (then) kill(child, then);
      signalled = true;
    }
  }
  close(output);
  waitpid(child, &result.status, 0);
  return result;
}
