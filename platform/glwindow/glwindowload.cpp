/*
 * Loads the window library at run time and hands out its function table, trying the path built
 * from the program's own location before the loader's normal search. The outcome is kept for the
 * life of the process, and a failed load leaves its reason for glWindowRecordFailure to turn into
 * a message.
 */
#include "glwindowload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "qvmessage.h"

namespace {

// The lib/ folder beside the program's bin/ folder, where its linked
// libraries are: named in full, since a sanitizer's dlopen does not search
// the program's run path.
std::string libraryPath() {
  char exe[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "libqvglwindow.so";
  std::string path(exe, static_cast<size_t>(n));
  // For a program at /opt/app/bin/tool this leaves /opt/app/bin, giving
  // /opt/app/bin/../lib/libqvglwindow.so.
  path = path.substr(0, path.find_last_of('/'));
  return path + "/../lib/libqvglwindow.so";
}

std::string loadFailure;

}  // namespace

const glWindowApi *glWindowLoad(void) {
  // The initialiser runs once, so a failed load isn't retried and later calls return null too.
  static const glWindowApi *api = []() -> const glWindowApi * {
    void *library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("libqvglwindow.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char *why = dlerror();
      loadFailure = why ? why : "";
      return nullptr;
    }
    auto get = reinterpret_cast<const glWindowApi *(*)(void)>(dlsym(library, "glWindowGetApi"));
    return get ? get() : nullptr;
  }();
  return api;
}

void glWindowRecordFailure(void) {
  errno = 0;
  const glWindowApi *api = glWindowLoad();
  if (!api) {
    messageSetLastError("qvmsg", 28740, loadFailure.c_str());
    return;
  }
  const char *display = std::getenv("DISPLAY");
  switch (api->failure()) {
    case GLWINDOW_NO_DISPLAY:
      // An empty DISPLAY is reported like an unset one.
      if (display && *display)
        messageSetLastError("qvmsg", 28741, display);
      else
        messageSetLastError("qvmsg", 28742);
      break;
    case GLWINDOW_NO_VISUAL:
      messageSetLastError("qvmsg", 28743, display ? display : "");
      break;
    default:
      messageSetLastError("qvmsg", 28744, display ? display : "");
      break;
  }
}
