// Compiles the precompiled header that every test program shares; it runs no tests.
#include <gtest/gtest.h>
