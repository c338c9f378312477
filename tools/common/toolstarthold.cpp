// Every program starts with the stop signals (stopsignals.h) held, before
// any library's initialiser runs: loading the libraries and opening the
// catalogues takes milliseconds, in which a signal would otherwise end the
// program by the signal with nothing told. toolStart lets them through once
// its handler is in place, and one that came meanwhile is taken then.
// Threads started meanwhile keep them held; the main thread takes them.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "stopsignals.h"

namespace {

// The kernel's signal set, which the system call takes whole: a bit for
// each signal up to its last, in words of a long (not the C library's
// sigset_t, which is larger; nor one long, which is too short where a long
// is 32 bits or the kernel has 128 signals).
constexpr int kLongBits = 8 * sizeof(unsigned long);
constexpr int kKernelSignals = _NSIG - 1;  // _NSIG counts signal 0
static_assert(kKernelSignals % kLongBits == 0, "the kernel's set is whole words");
using KernelSignalSet = unsigned long[kKernelSignals / kLongBits];

void holdStopSignals(int, char **, char **) {
  // The kernel's mask, made by hand and set by the system call itself:
  // nothing of the C library (a sanitizer's wrappers among it) has started.
  KernelSignalSet held = {};
  for (int signal : kStopSignals) held[(signal - 1) / kLongBits] |= 1UL << ((signal - 1) % kLongBits);
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, held, nullptr, sizeof held);
}

}  // namespace

__attribute__((section(".preinit_array"), used)) void (*const toolHoldStopSignalsAtStart)(int, char **,
                                                                                     char **) = holdStopSignals;
