#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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
    if (letGo_ && letGo_ != MAP_FAILED) ::munmap(const_cast<int *>(letGo_), sizeof(int));
  }

  // Starts a process that takes the lock and tells the parent. With release,
  // it holds the lock until Release() and notes in shared memory that it is
  // letting go just before it does; without, it exits holding the lock.
  pid_t StartHolder(bool release) {
    letGo_ = static_cast<volatile int *>(
        ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(letGo_, MAP_FAILED);
    *letGo_ = 0;
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go_), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      ::close(go_[1]);
      const int held = imgKitAcquire(1);
      const char byte = held ? '1' : '0';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      if (release && held) {
        char any;
        if (::read(go_[0], &any, 1) != 1) ::_exit(4);
        *letGo_ = 1;
        imgKitRelease();
      }
      ::_exit(held ? 0 : 2);
    }
    ::close(ready[1]);
    ::close(go_[0]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, '1') << "the child did not get the lock";
    ::close(ready[0]);
    return child;
  }

  // Tells the holder to let go.
  void Release() {
    const char byte = 'g';
    EXPECT_EQ(::write(go_[1], &byte, 1), 1);
    ::close(go_[1]);
  }

  static int ExitCode(pid_t child) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string name_;
  int go_[2] = {-1, -1};
  volatile int *letGo_ = nullptr;
};

TEST_F(KitLockTest, SecondProcessGivesUpAfterOneSliceOrWaitsForTheRelease) {
  const pid_t child = StartHolder(true);

  // The holder keeps the lock until told: a try gives up, after a slice.
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(imgKitAcquire(0), 0);
  EXPECT_GE(MillisecondsSince(start), kSlice - 20) << "gave up without waiting a slice";
  EXPECT_EQ(*letGo_, 0);

  // A waiting acquire is let in only after the holder has let go; the holder
  // is told to from another thread once the acquire has been waiting a while.
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kSlice));
    Release();
  });
  EXPECT_NE(imgKitAcquire(1), 0);
  EXPECT_EQ(*letGo_, 1) << "let in while the holder still held the lock";
  releaser.join();
  imgKitRelease();
  EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(KitLockTest, LockOfAProcessThatDiedHoldingItIsFreedAfterASlice) {
  const pid_t child = StartHolder(false);
  EXPECT_EQ(ExitCode(child), 0);
  // One try, which does not wait for a release that will never come.
  EXPECT_EQ(imgKitAcquire(0), 1);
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
