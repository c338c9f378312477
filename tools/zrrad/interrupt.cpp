// The two-stage interrupt. Everything the handlers need is made before
// they are installed: they only set flags, write ready texts, remove the
// listed temporary files and end the process.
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

// Made before the handlers are installed: they only write them. A replaced
// text stays allocated, since a handler on another thread may still be
// writing it; the list of them is never destroyed, so they stay reachable.
std::atomic<char *> interruptText{nullptr};
std::atomic<char *> secondText{nullptr};
std::vector<char *> *const retiredTexts = new std::vector<char *>;

void keepText(std::atomic<char *> &slot, const std::string &text) {
  char *old = slot.exchange(strdup(text.c_str()));
  if (old) retiredTexts->push_back(old);
}

const char *programName() { return *toolProgramName() ? toolProgramName() : "zrrad"; }

}  // namespace

void radInstallInterrupts(const char *output) {
  toolHoldInterrupts(1);
  std::string text = std::string(messageFormat("qvmsg", 106, programName())) + "\n";
  text += std::string(messageFormat("qvmsg", 107)) + "\n";
  keepText(interruptText, text);
  keepText(secondText, std::string(messageFormat("qvmsg", 28301, programName(), output)) + "\n");
  // SIGTERM, what batch systems and timeout send, stops as Ctrl-C does.
  toolOnInterrupt(radOnInterrupt);
  toolOnTerminate(radOnInterrupt);
  toolHoldInterrupts(0);
}

void radOnInterrupt(int) {
  radStopRequested = 1;
  toolOnInterrupt(radOnSecondInterrupt);
  toolOnTerminate(radOnSecondInterrupt);
  toolWriteSignalSafe(interruptText.load());
}

void radOnSecondInterrupt(int) {
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  toolWriteSignalSafe(secondText.load());
  _exit(1);
}

void radOutputHolds(const char *output, int step) {
  toolHoldInterrupts(1);
  keepText(secondText, std::string(messageFormat("qvmsg", 28302, programName(), output, step)) + "\n");
  toolHoldInterrupts(0);
}
