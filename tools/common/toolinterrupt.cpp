#include "toolinterrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "feedback.h"
#include "fileio.h"
#include "stopsignals.h"
#include "tempfiles.h"
#include "tool.h"

namespace {

// The list the handlers read, and the names it points into.
std::vector<std::string> temporaryNames;
std::vector<const char *> temporaryList{nullptr};

// The thread the handlers run on: the one that installed the first.
pthread_t mainThread;
std::atomic<bool> mainThreadKnown{false};
std::atomic<toolSignalHandler> interruptHandler{nullptr}, terminateHandler{nullptr};
static_assert(std::atomic<toolSignalHandler>::is_always_lock_free, "the dispatch reads the handlers");

// A signal another thread takes goes to the main thread, where a hold
// (toolHoldInterrupts) keeps it pending and whose writes it cannot cut
// into; two signals are then always handled one after the other.
void dispatch(int signal) {
  // After a hang-up the terminal or the login's pipes may be gone: what the
  // run still tells must not end it by SIGPIPE before its work is kept.
  if (signal == SIGHUP) {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
  }
  if (mainThreadKnown.load() && !pthread_equal(pthread_self(), mainThread)) {
    pthread_kill(mainThread, signal);
    return;
  }
  const toolSignalHandler handler = (signal == SIGINT ? interruptHandler : terminateHandler).load();
  if (handler) handler(signal);
}

int installOne(int signal) {
  struct sigaction action, previous;
  if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
    return 1;  // started by nohup: a hang-up is not for this run
  std::memset(&action, 0, sizeof action);
  action.sa_handler = dispatch;
  // Each signal waits while the handler of another runs.
  stopSignalsFill(&action.sa_mask);
  // A read of the overwrite answer or a write interrupted goes on.
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

int install(int signal, toolSignalHandler handler) {
  if (!mainThreadKnown.load()) {
    mainThread = pthread_self();
    mainThreadKnown.store(true);
  }
  (signal == SIGINT ? interruptHandler : terminateHandler).store(handler);
  if (signal == SIGINT) return installOne(SIGINT);
  int installed = 1;
  for (int taken : kStopSignals)
    if (taken != SIGINT && !installOne(taken)) installed = 0;
  return installed;
}

constexpr int64_t kNanoseconds = 1000000000;
std::atomic<int64_t> firstInterruptAt{0};  // on the monotonic clock, 0 before one came
std::atomic<int64_t> interruptWindow{kNanoseconds};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the handlers read the times");

int64_t monotonicNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t at = static_cast<int64_t>(now.tv_sec) * kNanoseconds + now.tv_nsec;
  return at > 0 ? at : 1;
}

}  // namespace

toolInterruptKind toolInterruptTake(int signal) {
  const int64_t now = monotonicNow();
  int64_t first = 0;
  if (firstInterruptAt.compare_exchange_strong(first, now)) return TOOL_INTERRUPT_FIRST;
  if (signal == SIGXCPU) return TOOL_INTERRUPT_REPEAT;  // the system's, once a CPU second
  return now - first < interruptWindow.load() ? TOOL_INTERRUPT_REPEAT : TOOL_INTERRUPT_SECOND;
}

double toolInterruptWindow(void) {
  return static_cast<double>(interruptWindow.load()) / static_cast<double>(kNanoseconds);
}

void toolSetInterruptWindow(double seconds) {
  const double limit = 1e6;  // some eleven days: the same as never
  const double held = seconds > limit ? limit : seconds > 0 ? seconds : 0;
  interruptWindow.store(static_cast<int64_t>(held * static_cast<double>(kNanoseconds)));
}

int toolOnInterrupt(toolSignalHandler handler) { return install(SIGINT, handler); }

int toolOnTerminate(toolSignalHandler handler) { return install(SIGTERM, handler); }

void toolListTemporaries(const std::vector<std::string> &names) {
  std::vector<std::string> kept = names;
  std::vector<const char *> list;
  for (const std::string &name : kept) list.push_back(name.c_str());
  list.push_back(nullptr);
  sigset_t held, previous;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, &previous);
  temporaryNames.swap(kept);
  temporaryList.swap(list);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void toolRemoveTemporaries(void) {
  for (const char *const *name = temporaryList.data(); *name; ++name) unlink(*name);
}

void toolHoldInterrupts(int hold) {
  sigset_t set;
  stopSignalsFill(&set);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

namespace {

// The handler reads the text through one pointer. A replaced text is freed
// only at the replacement after next: a handler running on another thread
// (the signal held only on this one) still reads a whole text.
std::atomic<char *> lastLineText{nullptr};
char *retiredText = nullptr;
static_assert(std::atomic<char *>::is_always_lock_free, "the handler reads the text");

// A file the handler writes, retired as the text is.
struct InterruptFile {
  std::string name, bytes, failedText;
};
std::atomic<InterruptFile *> interruptFile{nullptr};
InterruptFile *retiredFile = nullptr;

// The whole file written with calls safe in a handler.
bool writeInterruptFile(const InterruptFile &file) {
  const int fd = open(file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const char *at = file.bytes.data();
  size_t left = file.bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return close(fd) == 0 && left == 0;
}

}  // namespace

void toolTellOnInterrupt(const std::string &lastLine) {
  char *text = strdup((lastLine + "\n").c_str());
  sigset_t held, previous;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, &previous);
  std::free(retiredText);
  retiredText = lastLineText.exchange(text);
  toolOnInterrupt(toolStopOnSignal);
  toolOnTerminate(toolStopOnSignal);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void toolStopOnSignal(int signal) {
  if (toolInterruptTake(signal) == TOOL_INTERRUPT_REPEAT) return;
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  const char *text = lastLineText.load();
  if (const InterruptFile *file = interruptFile.load())
    if (!writeInterruptFile(*file)) text = file->failedText.c_str();
  toolWriteSignalSafe(text);
  _exit(TOOL_EXIT_FAILURE);
}

void toolWriteOnInterrupt(const std::string &name, const std::string &bytes, const std::string &failedText) {
  auto *file = name.empty() ? nullptr : new InterruptFile{name, bytes, failedText + "\n"};
  sigset_t held, previous;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, &previous);
  delete retiredFile;
  retiredFile = interruptFile.exchange(file);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void toolTellStoppedHere(const std::string &lines) {
  sigset_t held, previous;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, &previous);
  std::string text = lines + "\n";
  if (const InterruptFile *file = interruptFile.load())
    if (!writeInterruptFile(*file)) text = file->failedText;
  toolWriteSignalSafe(text.c_str());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void toolWriteSignalSafe(const char *text) {
  if (!text) return;
  // A running progress line is ended first, so that the text starts its own.
  if (feedbackLineOpen()) {
    if (write(STDERR_FILENO, "\n", 1) < 0) return;
    feedbackLineEnded();
  }
  size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

namespace {

// Characters a shell takes as they are.
bool plainWord(const std::string &word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-.,/:=+@%", c))) return false;
  return true;
}

}  // namespace

std::string toolShellLine(const std::string &program, const std::vector<std::string> &words) {
  std::string line;
  auto add = [&line](const std::string &word) {
    if (!line.empty()) line += ' ';
    if (plainWord(word)) {
      line += word;
      return;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  };
  add(program);
  for (const std::string &word : words) add(word);
  return line;
}

std::string toolFramesLeftName(const std::string &output) {
  return std::string(pathStripExtension(output.c_str())) + ".partial.ff";
}

std::string toolNumberWord(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::vector<std::string> toolContinueWords(const std::vector<std::string> &words,
                                          const toolContinuation &at) {
  std::vector<std::string> out;
  if (!at.partial.empty()) out = {"-recover", at.partial};
  const bool listed = !at.framesLeft.empty(), views = !at.viewsLeft.empty();
  const size_t names = words.size() >= 2 ? words.size() - 2 : 0;
  for (size_t i = 0; i < names; ++i) {
    const std::string &word = words[i];
    const bool replaced = word == "-recover" || (listed && word == "-ff") ||
                          (!listed && at.frame >= 0 && word == "-sf") || (views && word == "-vf");
    if (replaced) {
      ++i;  // and its value
      continue;
    }
    if (views && word == "-svf") {
      while (i + 1 < names && words[i + 1] != "-evf") ++i;
      if (i + 1 < names) ++i;  // "-evf"
      continue;
    }
    out.push_back(word);
  }
  if (listed) {
    out.push_back("-ff");
    out.push_back(at.framesLeft);
  } else if (at.frame >= 0) {
    out.push_back("-sf");
    out.push_back(std::to_string(at.frame));
  }
  const bool oneView = at.viewsLeft.size() == 1;
  if (oneView) {
    out.push_back("-vf");
    out.push_back(at.viewsLeft[0]);
  } else if (views) {
    out.push_back("-svf");
    out.insert(out.end(), at.viewsLeft.begin(), at.viewsLeft.end());
    out.push_back("-evf");
  }
  if (words.size() >= 2) {
    out.push_back(words[names]);
    // One view alone is traced under the output's own name, so it is given its image's.
    out.push_back(oneView ? at.imageName : words[names + 1]);
  }
  return out;
}
