// Finding the file for a texture or distribution name.
#pragma once

#include <string>

namespace rd {

// The file for `name`: an absolute name as it is; else the first element of
// the ";"-separated `searchPath` (may be null) holding it as a regular file
// (element, "/", name), its relative elements first, taken from the
// solution's directory, then its absolute ones; else the solution's own
// directory when `solutionPath` is not null; else the name itself.
std::string findFile(const std::string &name, const char *searchPath, const char *solutionPath);

}  // namespace rd
