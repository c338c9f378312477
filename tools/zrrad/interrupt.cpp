// The two-stage interrupt. Everything the handler needs is made before it
// is installed: it only sets flags, writes ready texts, removes the listed
// temporary files and ends the process.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmessage.h"
#include "tempfiles.h"
#include "tool.h"
#include "toolinterrupt.h"
#include "zrrad.h"

std::atomic<int> radStopRequested{0};

namespace {

// Made before the handler is installed: it only writes them. A replaced
// text stays allocated, since a handler may still be writing it; the list
// of them is never destroyed, so they stay reachable.
std::atomic<char *> interruptText{nullptr};
std::atomic<char *> secondText{nullptr};
std::vector<char *> *const retiredTexts = new std::vector<char *>;

void keepText(std::atomic<char *> &slot, const std::string &text) {
  char *old = slot.exchange(strdup(text.c_str()));
  if (old) retiredTexts->push_back(old);
}

const char *programName() { return *toolProgramName() ? toolProgramName() : "zrrad"; }

// The first interrupt's text: what the run does, then how to stop at once
// (toolInterruptTake: one interrupt sooner than the window is this one).
// One message at a time: a formatted text lives until the next is formatted.
std::string firstText(int number) {
  std::string text = std::string(messageFormat("qvmsg", number, programName())) + "\n";
  return text + messageFormat("qvmsg", 107, toolNumberWord(toolInterruptWindow()).c_str()) + "\n";
}

}  // namespace

void radInstallInterrupts(const char *output) {
  toolHoldInterrupts(1);
  // Until a step is whole, the run has no step to write: it ends without one.
  keepText(interruptText, firstText(28321));
  keepText(secondText, std::string(messageFormat("qvmsg", 28301, programName(), output)) + "\n");
  // SIGTERM, what batch systems and timeout send, stops as Ctrl-C does, and
  // so do a hang-up and a CPU-time limit.
  toolOnInterrupt(radOnInterrupt);
  toolOnTerminate(radOnInterrupt);
  toolHoldInterrupts(0);
}

void radStepWhole(void) {
  static bool told = false;
  if (told) return;
  told = true;
  toolHoldInterrupts(1);
  keepText(interruptText, firstText(106));
  toolHoldInterrupts(0);
}

void radOnInterrupt(int signal) {
  switch (toolInterruptTake(signal)) {
    case TOOL_INTERRUPT_FIRST:
      radStopRequested = 1;
      toolWriteSignalSafe(interruptText.load());
      return;
    case TOOL_INTERRUPT_REPEAT:
      return;  // the same interrupt, already taken
    case TOOL_INTERRUPT_SECOND:
      toolRemoveTemporaries();
      tempFilesRemoveAll();
      toolWriteSignalSafe(secondText.load());
      _exit(1);
  }
}

void radOutputHolds(const char *output, int step) {
  toolHoldInterrupts(1);
  keepText(secondText, std::string(messageFormat("qvmsg", 28302, programName(), output, step)) + "\n");
  toolHoldInterrupts(0);
}
