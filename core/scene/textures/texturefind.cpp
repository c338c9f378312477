#include "texturefind.h"

#include <sys/stat.h>

#include <cstdlib>

#include "pathlist.h"
#include "texture.h"

char *textureFindFile(const char *name) {
  if (!name || !*name) return nullptr;
  char *path = pathListFindFile(texturePathGet(), name, nullptr, PATH_KIND_TEXTURE);
  // An absolute name comes back whether or not it exists.
  if (path && !textureIsRegularFile(path)) {
    std::free(path);
    return nullptr;
  }
  return path;
}

bool textureIsRegularFile(const char *path) {
  struct stat status;
  return path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}
