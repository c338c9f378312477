#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kitlock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlice = 300;  // ms; short, so the contention tests stay quick

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each test uses a lock of its own, so tests running side by side (and the
// image tests on the real lock) never meet.
class KitLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "/qvkit-test-" + std::to_string(::getpid());
    ASSERT_EQ(imgKitUseLock(name_.c_str(), kSlice), 1);
  }
  void TearDown() override {
    ::sem_unlink(name_.c_str());
    ::shm_unlink((name_ + ".holder").c_str());
  }

  // Starts a process that takes the lock, tells the parent, holds it for
  // holdMs and then releases it (or, with release false, exits holding it).
  pid_t StartHolder(int holdMs, bool release) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      const int held = imgKitAcquire(1);
      const char byte = held ? '1' : '0';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      ::usleep(holdMs * 1000);
      if (release && held) imgKitRelease();
      ::_exit(held ? 0 : 2);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, '1') << "the child did not get the lock";
    ::close(ready[0]);
    return child;
  }

  static int ExitCode(pid_t child) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string name_;
};

TEST_F(KitLockTest, SecondProcessGivesUpAfterOneSliceOrWaitsForTheRelease) {
  const pid_t child = StartHolder(4 * kSlice, true);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(imgKitAcquire(0), 0);
  const long long gaveUpAfter = MillisecondsSince(start);
  EXPECT_GE(gaveUpAfter, kSlice - 20);
  EXPECT_LT(gaveUpAfter, 4 * kSlice);  // before the holder lets go: it did not wait for that

  start = Clock::now();
  EXPECT_NE(imgKitAcquire(1), 0);
  const long long heldAfter = MillisecondsSince(start);
  EXPECT_GE(heldAfter, kSlice);  // the holder still had about three slices to go
  EXPECT_LT(heldAfter, 20 * kSlice);
  imgKitRelease();
  EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(KitLockTest, LockOfAProcessThatDiedHoldingItIsFreedAfterASlice) {
  const pid_t child = StartHolder(0, false);
  EXPECT_EQ(ExitCode(child), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(imgKitAcquire(0), 1);
  EXPECT_LT(MillisecondsSince(start), 10 * kSlice);  // freed, not waited on for ever
  imgKitRelease();
}

TEST_F(KitLockTest, LockIsEitherFreeOrTaken) {
  ASSERT_EQ(imgKitCreateEvent(), 1);
  // Releasing a free lock twice must not let two holders in.
  imgKitRelease();
  imgKitRelease();
  EXPECT_EQ(imgKitAcquire(0), 1);
  EXPECT_EQ(imgKitAcquire(0), 0);  // taken, by this very process
  imgKitRelease();
  EXPECT_EQ(imgKitAcquire(0), 1);
  imgKitRelease();
}

TEST(KitLockNames, OnlyPlainSemaphoreNamesAreTaken) {
  struct Case {
    const char *name;
    int expected;
  } cases[] = {
      {"/", 0}, {"noslash", 0}, {"/a/b", 0}, {"", 0}, {"/qvkit-name", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(imgKitUseLock(c.name, 0), c.expected) << c.name;
  EXPECT_EQ(imgKitUseLock(std::string(250, 'x').insert(0, "/").c_str(), 0), 0);
}

}  // namespace
