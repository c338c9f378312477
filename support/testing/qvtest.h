// What every test program shares; included into each test file with the
// precompiled GoogleTest headers.
#pragma once

#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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

// A folder of the test's own, made with mkdtemp under the temporary directory
// ($TMPDIR or /tmp), and removed with everything in it when the object goes.
// Tests write their files here, never under fixed names that concurrent runs
// would share.
class QvScratchDir {
 public:
  QvScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvtestXXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~QvScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  QvScratchDir(const QvScratchDir &) = delete;
  QvScratchDir &operator=(const QvScratchDir &) = delete;

  // The folder; empty when it could not be made.
  const std::string &path() const { return path_; }
  // The full name of a file in the folder.
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What a program run through the shell said and how it ended.
struct QvProgramRun {
  std::string output;  // what it wrote to the pipe
  int status;          // its exit status, or -1 when it did not exit
};

// Runs a shell command line (the caller quotes what needs quoting) and
// collects its standard output; add "2>&1" to collect errors as well.
inline QvProgramRun qvRunCommand(const std::string &command) {
  QvProgramRun run{"", -1};
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, got);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}
