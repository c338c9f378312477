// The two-stage interrupt. Everything the handlers need is made before
// they are installed: they only set a flag, write ready texts, remove the
// listed temporary files and end the process.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvmessage.h"
#include "tempfiles.h"
#include "tool.h"
#include "toolinterrupt.h"
#include "zrrad.h"

volatile sig_atomic_t radStopRequested = 0;

namespace {

// Made before the handlers are installed: they only write them.
char *interruptText = nullptr;
char *secondText = nullptr;

}  // namespace

void radInstallInterrupts(const char *temporaryName) {
  toolHoldInterrupts(1);
  std::free(interruptText);
  std::free(secondText);
  toolListTemporaries({temporaryName});
  const char *name = *toolProgramName() ? toolProgramName() : "zrrad";
  std::string text = std::string(messageFormat("qvmsg", 106, name)) + "\n";
  text += std::string(messageFormat("qvmsg", 107)) + "\n";
  interruptText = strdup(text.c_str());
  secondText = strdup((std::string(messageFormat("qvmsg", 27553, name)) + "\n").c_str());
  // SIGTERM, what batch systems and timeout send, stops as Ctrl-C does.
  toolOnInterrupt(radOnInterrupt);
  toolOnTerminate(radOnInterrupt);
  toolHoldInterrupts(0);
}

void radOnInterrupt(int) {
  radStopRequested = 1;
  toolOnInterrupt(radOnSecondInterrupt);
  toolOnTerminate(radOnSecondInterrupt);
  toolWriteSignalSafe(interruptText);
}

void radOnSecondInterrupt(int) {
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  toolWriteSignalSafe(secondText);
  _exit(1);
}
