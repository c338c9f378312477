// What every test program shares; included into each test file with the
// precompiled GoogleTest headers.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>

// The build folder. Test programs live in its tests/ folder, so it is found
// from the running program rather than compiled in: the test objects are then
// the same in every build folder and the compiler cache serves them all.
inline const std::string &qvTestBinaryDir() {
  static const std::string dir = [] {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? size_t(n) : 0);
    for (int up = 0; up < 2; ++up) path = path.substr(0, path.find_last_of('/'));
    return path;
  }();
  return dir;
}
#define QV_TEST_BINARY_DIR (qvTestBinaryDir().c_str())
