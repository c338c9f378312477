// The signals that stop a run as Ctrl-C does: SIGINT, SIGTERM (timeout,
// batch systems, service managers), SIGHUP (a closed terminal or remote
// login) and SIGXCPU (a CPU-time soft limit, the warning a batch system's
// limit gives before SIGKILL). Whoever holds interrupts back holds them all.
#pragma once

#include <signal.h>

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

// `set` emptied and given the stop signals.
inline void stopSignalsFill(sigset_t *set) {
  sigemptyset(set);
  for (int signal : kStopSignals) sigaddset(set, signal);
}
