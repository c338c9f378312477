// A test program started by hand, not by ctest, runs with the environment
// ctest gives it: no registry files of the user's (tests must neither read
// nor write them) and the sanitizers' options. The process starts itself
// again with that environment before any test runs, and before the
// libraries' unload hooks could write back the registry lists they read.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvtestenvironment.h"

namespace {

std::vector<std::string> splitAt(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

struct SuiteEnvironment {
  SuiteEnvironment() {
    // Set by ctest, or chosen by whoever started the program.
    if (std::getenv("QV_REGISTRY_MACHINE") || std::getenv("QV_REGISTRY_USER")) return;
    for (const std::string &entry : splitAt(QV_TEST_ENVIRONMENT_TEXT, '\n')) {
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      // A sanitizer option the user set stays as it is.
      setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 0);
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words = splitAt(line, '\0');
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (words.empty()) return;
    execv("/proc/self/exe", argv.data());
    // Not started again: the tests still run without the user's registry,
    // though the sanitizers keep their own defaults.
  }
};

const SuiteEnvironment environment;

}  // namespace
