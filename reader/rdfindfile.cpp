#include "rdfindfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>

namespace rd {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Names from files use '\\' as a separator; the file system (and the host
// that opens what we return) wants '/'.
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool isRegularFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isAbsolute(const std::string &name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  // A drive letter: ':' after the first character, which may be multibyte.
  std::mbstate_t state{};
  size_t first = std::mbrlen(name.c_str(), name.size(), &state);
  if (first == size_t(-1) || first == size_t(-2) || first == 0) first = 1;
  return first < name.size() && name[first] == ':';
}

}  // namespace

std::string findFile(const std::string &name, const char *searchPath, const char *solutionPath) {
  if (isAbsolute(name)) return name;
  if (searchPath) {
    // ';' never occurs inside a multibyte character of the locales we run in.
    std::string paths = searchPath;
    size_t start = 0;
    while (start <= paths.size()) {
      size_t end = paths.find(';', start);
      if (end == std::string::npos) end = paths.size();
      if (end > start) {
        std::string candidate = native(paths.substr(start, end - start) + "/" + name);
        if (isRegularFile(candidate)) return candidate;
      }
      start = end + 1;
    }
  }
  if (solutionPath) {
    std::string directory = solutionPath;
    size_t cut = directory.size();
    while (cut > 0 && !isSeparator(directory[cut - 1])) cut--;
    std::string candidate = native(directory.substr(0, cut) + name);
    if (isRegularFile(candidate)) return candidate;
  }
  return name;
}

}  // namespace rd
