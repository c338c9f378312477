#include "kitlock.h"

#include <chrono>
#include <mutex>

// One lock for the process; the bitmaps it guards are process-wide too.
static std::timed_mutex &kitMutex() {
  static std::timed_mutex mutex;
  return mutex;
}

int imgKitAcquire(int waitWithoutLimit) {
  do {
    if (kitMutex().try_lock_for(std::chrono::milliseconds(2000))) return 1;
  } while (waitWithoutLimit);
  return 0;
}

void imgKitRelease() { kitMutex().unlock(); }
