#include "rdfindfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <vector>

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
  std::string directory = solutionPath ? solutionPath : "";
  size_t cut = directory.size();
  while (cut > 0 && !isSeparator(directory[cut - 1])) cut--;
  directory.resize(cut);
  if (searchPath) {
    // ';' never occurs inside a multibyte character of the locales we run in.
    std::vector<std::string> seen, whole;
    std::string paths = searchPath;
    size_t start = 0;
    while (start <= paths.size()) {
      size_t end = paths.find(';', start);
      if (end == std::string::npos) end = paths.size();
      const std::string piece = paths.substr(start, end - start);
      if (!piece.empty()) (isAbsolute(piece) ? whole : seen).push_back(piece);
      start = end + 1;
    }
    // A folder as seen from the solution comes before the whole names, so
    // that a copied project takes its own files.
    for (const std::string &piece : seen) {
      std::string candidate = native(directory + piece + "/" + name);
      if (isRegularFile(candidate)) return candidate;
    }
    for (const std::string &piece : whole) {
      std::string candidate = native(piece + "/" + name);
      if (isRegularFile(candidate)) return candidate;
    }
  }
  if (solutionPath) {
    std::string candidate = native(directory + name);
    if (isRegularFile(candidate)) return candidate;
  }
  return name;
}

}  // namespace rd
