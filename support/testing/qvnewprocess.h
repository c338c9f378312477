// Checks of the state the libraries load with, in a test program whose
// tests share one process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Runs check() in a new process started from this program's main for this
// test alone (GoogleTest's "threadsafe" death-test style executes the
// program again), so that it sees the libraries' state at load whatever the
// tests before it in this process changed. A failed expectation inside it
// fails the test.
template <class Check>
void qvInNewProcess(Check check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        check();
        std::fflush(stdout);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "")
      << "failed in a process of its own (see the output above)";
}
