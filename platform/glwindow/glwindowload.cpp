#include "glwindowload.h"

#include <dlfcn.h>

const glWindowApi *glWindowLoad(void) {
  static const glWindowApi *api = [] () -> const glWindowApi * {
    // Found along the program's run path, like its linked libraries.
    void *library = dlopen("libqvglwindow.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto get = reinterpret_cast<const glWindowApi *(*)(void)>(dlsym(library, "glWindowGetApi"));
    return get ? get() : nullptr;
  }();
  return api;
}
