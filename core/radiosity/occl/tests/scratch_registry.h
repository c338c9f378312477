// Points the registry at an empty folder of the test's own for the life of
// the object, so that values a test sets never reach the launcher's files.
#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "registry.h"

class ScratchRegistry {
 public:
  ScratchRegistry() {
    char pattern[] = "/tmp/qvregistryXXXXXX";
    const char *made = mkdtemp(pattern);
    dir_ = made ? made : "";
    setenv("QV_REGISTRY_MACHINE", dir_.c_str(), 1);
    setenv("QV_REGISTRY_USER", dir_.c_str(), 1);
    registryReload();
  }
  ~ScratchRegistry() {
    registryReload();  // drops the test's values unwritten
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  ScratchRegistry(const ScratchRegistry &) = delete;
  ScratchRegistry &operator=(const ScratchRegistry &) = delete;

 private:
  std::string dir_;
};
