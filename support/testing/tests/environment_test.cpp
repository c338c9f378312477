// Every test process runs with the environment that qv_test gives it: no
// registry files of the user's, and a build folder found from the program.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvtest.h"

namespace {

TEST(TestEnvironment, RegistryFilesPointNowhere) {
  struct Case {
    const char *variable;
    const char *expected;
  } cases[] = {
      {"QV_REGISTRY_MACHINE", "/nonexistent/machine.reg"},
      {"QV_REGISTRY_USER", "/nonexistent/user.reg"},
  };
  for (const Case &c : cases) {
    const char *value = std::getenv(c.variable);
    ASSERT_NE(value, nullptr) << c.variable << " is not set: the test runs on the user's registry";
    EXPECT_STREQ(value, c.expected) << c.variable;
    EXPECT_NE(access(value, F_OK), 0) << c.variable << " names an existing file";
  }
}

// The suite gives every build the same environment, sanitized or not.
TEST(TestEnvironment, SanitizerOptions) {
  const char *asan = std::getenv("ASAN_OPTIONS");
  ASSERT_NE(asan, nullptr);
  EXPECT_NE(std::string(asan).find("allocator_may_return_null=1"), std::string::npos) << asan;
  const char *lsan = std::getenv("LSAN_OPTIONS");
  ASSERT_NE(lsan, nullptr);
  EXPECT_NE(std::string(lsan).find("/cmake/lsan.supp"), std::string::npos) << lsan;
}

// Started by hand, without ctest's environment, a test program gives itself
// the same environment before its tests run.
TEST(TestEnvironment, ProgramStartedByHandSetsItUp) {
  const std::string self = qvTestBinaryDir() + "/tests/testing_test";
  const QvProgramRun run = qvRunCommand(
      "env -u QV_REGISTRY_MACHINE -u QV_REGISTRY_USER -u ASAN_OPTIONS -u LSAN_OPTIONS " + self +
      " --gtest_filter=TestEnvironment.RegistryFilesPointNowhere:TestEnvironment.SanitizerOptions"
      " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
}

TEST(TestEnvironment, BinaryDirHoldsThisProgram) {
  std::string self = qvTestBinaryDir() + "/tests/testing_test";
  EXPECT_EQ(access(self.c_str(), X_OK), 0) << self;
  EXPECT_EQ(access((qvTestBinaryDir() + "/CMakeCache.txt").c_str(), F_OK), 0) << qvTestBinaryDir();
}

}  // namespace
