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
std::atomic<int> radRunningLineOpen{0};

namespace {

// Made before the handlers are installed: they only write them. The texts
// come in two forms, the second beginning on a new line, for a handler that
// finds a progress line open. A replaced text stays allocated, since a
// handler on another thread may still be writing it.
std::atomic<char *> interruptText[2] = {nullptr, nullptr};
std::atomic<char *> secondText[2] = {nullptr, nullptr};
// Never destroyed: the texts stay reachable to the end of the process.
std::vector<char *> *const retiredTexts = new std::vector<char *>;

void keepText(std::atomic<char *> slot[2], const std::string &text) {
  for (int i = 0; i < 2; ++i) {
    char *old = slot[i].exchange(strdup(((i ? "\n" : "") + text).c_str()));
    if (old) retiredTexts->push_back(old);
  }
}

const char *textFor(const std::atomic<char *> slot[2]) { return slot[radRunningLineOpen.load() ? 1 : 0].load(); }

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
  toolWriteSignalSafe(textFor(interruptText));
  radRunningLineOpen = 0;
}

void radOnSecondInterrupt(int) {
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  toolWriteSignalSafe(textFor(secondText));
  _exit(1);
}

void radOutputHolds(const char *output, int step) {
  toolHoldInterrupts(1);
  keepText(secondText, std::string(messageFormat("qvmsg", 28302, programName(), output, step)) + "\n");
  toolHoldInterrupts(0);
}
