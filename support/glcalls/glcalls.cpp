// The OpenGL functions of a module that draws, each finding the library's
// own at its first call (glcalls.h). The definitions stay inside the module
// that links them (the link leaves this library's names out of its exports),
// so that they never stand in for another module's calls.
#include "glcalls.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "qvmessage.h"

namespace {

enum Library { OSMESA, GLU };

const char *const kNames[] = {QV_OSMESA_LIBRARY_NAME, QV_GLU_LIBRARY_NAME};

struct Loaded {
  const char *name = nullptr;
  void *handle = nullptr;
  std::string reason;  // why it could not be loaded
};

Loaded load(const char *name) {
  Loaded loaded;
  loaded.name = name;
  dlerror();
  // Global, as a library linked at the start is: the libraries loaded after
  // it (GLU) find its functions before any other library's.
  loaded.handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
  if (!loaded.handle) {
    const char *why = dlerror();
    loaded.reason = why ? why : "";
  }
  return loaded;
}

const Loaded &library(Library which) {
  // GLU's own OpenGL calls must reach OSMesa's functions, so OSMesa comes
  // in first; without it GLU is not loaded, and its calls tell OSMesa's reason.
  static const Loaded osmesa = load(kNames[OSMESA]);
  if (which == OSMESA || !osmesa.handle) return osmesa;
  static const Loaded glu = load(kNames[GLU]);
  return glu;
}

// Whether the library is there; false after recording why not.
bool there(const Loaded &loaded) {
  if (loaded.handle) return true;
  errno = 0;  // the loader's text is the whole reason
  messageSetLastError("qvmsg", 28760, loaded.name, loaded.reason.c_str());
  return false;
}

// The library's function, or null after recording why there is none.
void *find(Library which, const char *name) {
  const Loaded &loaded = library(which);
  if (!there(loaded)) return nullptr;
  dlerror();
  void *function = dlsym(loaded.handle, name);
  if (!function) {
    const char *why = dlerror();
    errno = 0;
    messageSetLastError("qvmsg", 28761, loaded.name, name, why ? why : "");
  }
  return function;
}

// What a call answers when its library cannot be had.
template <typename T>
T nothing() {
  if constexpr (!std::is_void_v<T>) return T{};
}

}  // namespace

void *glcallsOpen(const char *library) {
  const Loaded loaded = load(library);
  return there(loaded) ? loaded.handle : nullptr;
}

bool glcallsLoad(void) {
  return there(library(OSMESA)) && there(library(GLU));
}

bool glcallsOsmesaPresent(void) {
  // The objects in the process, by their file names (the soname, or a name
  // that goes on from it): asking the loader would search the folders.
  auto named = [](dl_phdr_info *info, std::size_t, void *soname) -> int {
    const char *slash = std::strrchr(info->dlpi_name, '/');
    const char *name = slash ? slash + 1 : info->dlpi_name;
    const char *wanted = static_cast<const char *>(soname);
    return std::strncmp(name, wanted, std::strlen(wanted)) == 0 ? 1 : 0;
  };
  return dl_iterate_phdr(named, const_cast<char *>(kNames[OSMESA])) != 0;
}

#define QV_GL(lib, result, name, parameters, arguments)                                    \
  extern "C" result name parameters {                                                      \
    static const auto call = reinterpret_cast<result(*) parameters>(find(lib, #name));     \
    if (!call) return nothing<result>();                                                   \
    return call arguments;                                                                 \
  }
#include "glfunctions.inc"
#undef QV_GL

// No context can be current before the library is in the process; the
// answer is looked up once it is.
extern "C" OSMesaContext OSMesaGetCurrentContext(void) {
  using Function = OSMesaContext (*)(void);
  static std::atomic<Function> call{nullptr};
  Function known = call.load(std::memory_order_acquire);
  if (!known) {
    if (!glcallsOsmesaPresent()) return nullptr;
    known = reinterpret_cast<Function>(find(OSMESA, "OSMesaGetCurrentContext"));
    if (!known) return nullptr;
    call.store(known, std::memory_order_release);
  }
  return known();
}
