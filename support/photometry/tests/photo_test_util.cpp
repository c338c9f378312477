/*
 * Makes and removes scratch directories for tests that need real files.
 */
#include "photo_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace phototest {

TempDir::TempDir() {
  std::string pattern = std::string(QV_TEST_BINARY_DIR) + "/photoXXXXXX";
  // mkdtemp writes the unique name over the X's in place. If it fails, the path stays empty and
  // the destructor removes nothing.
  char *made = mkdtemp(pattern.data());
  path = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string &name, const std::string &text) const {
  std::string full = path + "/" + name;
  std::ofstream(full, std::ios::binary) << text;
  return full;
}

}  // namespace phototest
