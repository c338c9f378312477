#include "raystop.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fileio.h"
#include "stopsignals.h"
#include "tempfiles.h"
#include "tool.h"
#include "toolinterrupt.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t afterRows = 0;  // the first interrupt waits for the row

// What the handler reads. It runs on the main thread only (toolinterrupt.h),
// and the main thread changes these with the signals held, so a handler
// never sees them half made and an old one can be freed at once.
std::string atOnceText;
rayStopNow *stopNow = new rayStopNow;
struct WholeRows {
  int fd = -1;
  off_t bytes = 0;
  int rows = 0;
  off_t heightAt = -1;
} whole;

// Changes what the handler reads with the signals held.
template <class Change>
void whileHeld(Change change) {
  sigset_t held, previous;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

[[noreturn]] void endAtOnce(const char *text) {
  toolWriteSignalSafe(text);
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  _exit(TOOL_EXIT_FAILURE);
}

bool writeAll(int fd, const std::string &bytes) {
  const char *at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n <= 0) return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The file being written cut to its whole rows, with a header that gives
// them, under its kept name; calls safe in a handler only.
void keepWholeRows(const rayStopNow &stop) {
  if (stop.writing.empty() || stop.kept.empty()) return;
  if (whole.fd >= 0) {
    if (ftruncate(whole.fd, whole.bytes) != 0) return;
    if (whole.heightAt >= 0) {
      const unsigned char height[2] = {static_cast<unsigned char>(whole.rows & 0xff),
                                       static_cast<unsigned char>((whole.rows >> 8) & 0xff)};
      if (pwrite(whole.fd, height, 2, whole.heightAt) != 2) return;
    }
  }
  rename(stop.writing.c_str(), stop.kept.c_str());
}

[[noreturn]] void stopAtOnce() {
  const rayStopNow &stop = *stopNow;
  keepWholeRows(stop);
  if (stop.listName.empty()) endAtOnce(stop.text.c_str());
  const int fd = open(stop.listName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const bool listed = fd >= 0 && writeAll(fd, stop.listBytes);
  const bool closed = fd >= 0 && close(fd) == 0;
  endAtOnce(listed && closed ? stop.text.c_str() : stop.listFailedText.c_str());
}

void onSignal(int signal) {
  const toolInterruptKind kind = toolInterruptTake(signal);
  if (kind == TOOL_INTERRUPT_REPEAT) return;  // the first one is being taken
  if (!afterRows) endAtOnce(atOnceText.c_str());
  if (kind == TOOL_INTERRUPT_SECOND) stopAtOnce();
  stopSignal = signal;
}

}  // namespace

void rayStopInstall(const std::string &text) {
  rayStopAtOnce(text);
  toolOnInterrupt(onSignal);
  toolOnTerminate(onSignal);
}

void rayStopAtOnce(const std::string &text) {
  whileHeld([&text] {
    atOnceText = text;
    afterRows = 0;
  });
}

void rayStopAfterRows(void) { afterRows = 1; }

int rayStopSignal(void) { return stopSignal; }

void rayStopPrepare(const rayStopNow &stop) {
  auto *prepared = new rayStopNow(stop);
  whileHeld([&prepared] { std::swap(stopNow, prepared); });
  delete prepared;
}

void rayStopRowsWhole(int fd, long long bytes, int rows, long long heightAt) {
  whileHeld([=] { whole = {fd, static_cast<off_t>(bytes), rows, static_cast<off_t>(heightAt)}; });
}

void rayStopEnd(void) {
  whileHeld([] {
    toolRemoveTemporaries();
    tempFilesRemoveAll();
  });
  std::exit(TOOL_EXIT_FAILURE);
}

std::string rayPartialName(const std::string &output, const char *extension) {
  return std::string(pathStripExtension(output.c_str())) + ".partial." + extension;
}
