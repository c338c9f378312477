// The standard input replaced by a pipe for one scope: a thread writes into
// it, and the destructor puts the old input back before joining the writer,
// so that a reader that gives up early never leaves the writer blocked on a
// full pipe (its write fails with EPIPE instead).
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

namespace testhost {

class StdinPipe {
 public:
  // `write` gets the pipe's writing end and must close it.
  explicit StdinPipe(std::function<void(int fd)> write) {
    int fds[2];
    if (pipe(fds) != 0) return;
    saved_ = dup(0);
    writer_ = std::thread([fd = fds[1], write] {
      // A broken pipe is a failed write here, not the end of the test program.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      write(fd);
    });
    replaced_ = dup2(fds[0], 0) == 0;
    close(fds[0]);
    // The stream may still hold the end of an earlier input.
    clearerr(stdin);
  }
  ~StdinPipe() {
    if (replaced_) {
      if (saved_ >= 0) dup2(saved_, 0);
      else close(0);
    }
    if (saved_ >= 0) close(saved_);
    clearerr(stdin);
    if (writer_.joinable()) writer_.join();
  }
  StdinPipe(const StdinPipe &) = delete;
  StdinPipe &operator=(const StdinPipe &) = delete;

  bool ok() const { return replaced_; }

 private:
  int saved_ = -1;
  bool replaced_ = false;
  std::thread writer_;
};

}  // namespace testhost
