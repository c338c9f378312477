#include "kitlock.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

struct KitLock {
  std::mutex mutex;  // guards the fields, not the kit
  std::string name;
  int sliceMilliseconds = 2000;
  sem_t *semaphore = SEM_FAILED;
  // The holder's process id in shared memory (0: none known); null when the
  // record cannot be made, which only loses the recovery of a dead holder.
  std::atomic<int32_t> *holder = nullptr;
};

}  // namespace

static KitLock &kitLock() {
  static KitLock lock;
  return lock;
}

// Per user, so that one user's lock never blocks or refuses another's.
static std::string defaultLockName() {
  return "/Lead Tools Exclusion Event." + std::to_string(::geteuid());
}

static std::atomic<int32_t> *openHolderRecord(const std::string &lockName) {
  const std::string name = lockName + ".holder";
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Growing a new record zeroes it; an existing one keeps its contents.
  void *mapped = MAP_FAILED;
  if (::ftruncate(fd, sizeof(std::atomic<int32_t>)) == 0)
    mapped = ::mmap(nullptr, sizeof(std::atomic<int32_t>), PROT_READ | PROT_WRITE, MAP_SHARED,
                    fd, 0);
  ::close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<int32_t> *>(mapped);
}

static void closeLock(KitLock &lock) {
  if (lock.semaphore != SEM_FAILED) ::sem_close(lock.semaphore);
  if (lock.holder) ::munmap(lock.holder, sizeof(std::atomic<int32_t>));
  lock.semaphore = SEM_FAILED;
  lock.holder = nullptr;
}

// The semaphore, opened or created on first use; SEM_FAILED when neither works.
static sem_t *openLock(int *sliceMilliseconds, std::atomic<int32_t> **holder) {
  KitLock &lock = kitLock();
  std::lock_guard<std::mutex> guard(lock.mutex);
  if (lock.name.empty()) lock.name = defaultLockName();
  if (lock.semaphore == SEM_FAILED) {
    lock.semaphore = ::sem_open(lock.name.c_str(), O_CREAT, 0600, 1);
    if (lock.semaphore != SEM_FAILED && !lock.holder) lock.holder = openHolderRecord(lock.name);
  }
  if (sliceMilliseconds) *sliceMilliseconds = lock.sliceMilliseconds;
  if (holder) *holder = lock.holder;
  return lock.semaphore;
}

int imgKitCreateEvent(void) { return openLock(nullptr, nullptr) != SEM_FAILED; }

// Frees a lock whose recorded holder no longer exists; only one waiter wins
// the exchange, so the lock is freed once.
static bool freeLockOfDeadHolder(sem_t *semaphore, std::atomic<int32_t> *holder) {
  if (!holder) return false;
  int32_t pid = holder->load();
  if (pid <= 0 || pid == ::getpid()) return false;
  if (::kill(pid, 0) == 0 || errno != ESRCH) return false;
  if (!holder->compare_exchange_strong(pid, 0)) return false;
  ::sem_post(semaphore);
  return true;
}

static int takeLock(std::atomic<int32_t> *holder) {
  if (holder) holder->store(::getpid());
  return 1;
}

int imgKitAcquire(int waitWithoutLimit) {
  int slice = 0;
  std::atomic<int32_t> *holder = nullptr;
  sem_t *semaphore = openLock(&slice, &holder);
  if (semaphore == SEM_FAILED) return 0;
  do {
    // Each slice is measured afresh on the monotonic clock: setting the wall
    // clock neither shortens nor stretches a wait.
    struct timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += slice / 1000;
    deadline.tv_nsec += static_cast<long>(slice % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      ++deadline.tv_sec;
      deadline.tv_nsec -= 1000000000L;
    }
    int result;
    while ((result = ::sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    if (result == 0) return takeLock(holder);
    if (errno != ETIMEDOUT) return 0;
    if (freeLockOfDeadHolder(semaphore, holder) && ::sem_trywait(semaphore) == 0)
      return takeLock(holder);
  } while (waitWithoutLimit);
  return 0;
}

void imgKitRelease(void) {
  std::atomic<int32_t> *holder = nullptr;
  sem_t *semaphore = openLock(nullptr, &holder);
  if (semaphore == SEM_FAILED) return;
  // Like an event, the lock is either free or taken: releasing a free lock
  // must not let two holders in later.
  int value = 0;
  if (::sem_getvalue(semaphore, &value) == 0 && value > 0) return;
  if (holder) holder->store(0);
  ::sem_post(semaphore);
}

int imgKitUseLock(const char *name, int sliceMilliseconds) {
  if (name && (name[0] != '/' || name[1] == '\0' || std::strchr(name + 1, '/') ||
               std::strlen(name) > 200))
    return 0;
  KitLock &lock = kitLock();
  std::lock_guard<std::mutex> guard(lock.mutex);
  if (name && lock.name != name) {
    closeLock(lock);
    lock.name = name;
  }
  if (sliceMilliseconds > 0) lock.sliceMilliseconds = sliceMilliseconds;
  return 1;
}
