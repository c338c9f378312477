#include "mappedread.h"

#include <csetjmp>
#include <csignal>

namespace {

sigjmp_buf *active = nullptr;

void onBusError(int) {
  // A fault outside a guarded run keeps its default outcome: returning
  // repeats the fault with the default action restored.
  if (active) siglongjmp(*active, 1);
  std::signal(SIGBUS, SIG_DFL);
}

}  // namespace

int mappedReadRun(int (*read)(void *context), void *context) {
  struct sigaction guard {}, previous {};
  guard.sa_handler = onBusError;
  sigemptyset(&guard.sa_mask);
  if (sigaction(SIGBUS, &guard, &previous) != 0) return read(context);
  sigjmp_buf jump;
  sigjmp_buf *outer = active;
  int result;
  // The signal mask is saved so that the jump out of the handler unblocks SIGBUS.
  if (sigsetjmp(jump, 1) == 0) {
    active = &jump;
    result = read(context);
  } else {
    result = -1;
  }
  active = outer;
  sigaction(SIGBUS, &previous, nullptr);
  return result;
}
