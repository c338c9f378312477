// Every program starts with the stop signals (stopsignals.h) held, before
// any library's initialiser runs: loading the libraries and opening the
// catalogues takes milliseconds, in which a signal would otherwise end the
// program by the signal with nothing told. toolStart lets them through once
// its handler is in place, and one that came meanwhile is taken then.
// Threads started meanwhile keep them held; the main thread takes them.
#include <sys/syscall.h>
#include <unistd.h>

#include "stopsignals.h"

namespace {

void holdStopSignals(int, char **, char **) {
  // The kernel's mask, made by hand and set by the system call itself:
  // nothing of the C library (a sanitizer's wrappers among it) has started.
  unsigned long held = 0;
  for (int signal : kStopSignals) held |= 1UL << (signal - 1);
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &held, nullptr, sizeof held);
}

}  // namespace

__attribute__((section(".preinit_array"), used)) void (*const toolHoldStopSignalsAtStart)(int, char **,
                                                                                     char **) = holdStopSignals;
