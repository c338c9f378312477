/*
 * Checks only that solfile.h compiles within a test program.
 */
#include <gtest/gtest.h>
#include "solfile.h"
TEST(SolFile, Builds) { SUCCEED(); }
