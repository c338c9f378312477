#include "glwindowload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// The lib/ folder beside the program's bin/ folder, where its linked
// libraries are: named in full, since a sanitizer's dlopen does not search
// the program's run path.
std::string libraryPath() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "libqvglwindow.so";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.find_last_of('/'));
  return path + "/../lib/libqvglwindow.so";
}

}  // namespace

const glWindowApi *glWindowLoad(void) {
  static const glWindowApi *api = []() -> const glWindowApi * {
    void *library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("libqvglwindow.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto get = reinterpret_cast<const glWindowApi *(*)(void)>(dlsym(library, "glWindowGetApi"));
    return get ? get() : nullptr;
  }();
  return api;
}
