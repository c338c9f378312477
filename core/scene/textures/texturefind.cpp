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

std::string textureSearchedPlaces(const char *name) {
  if (name && pathIsAbsolute(name)) return name;
  std::string places;
  // Without a search path the path set is not consulted either.
  const pathList *searchPath = texturePathGet();
  const pathList *pathSet = searchPath ? pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED) : nullptr;
  for (const pathList *list : {searchPath, pathSet}) {
    const unsigned count = list ? pathListGetCount(list) : 0;
    for (unsigned i = 0; i < count; ++i) places += (places.empty() ? "" : "; ") + std::string(pathListGetEntry(list, i));
  }
  return places.empty() ? "no texture directory is set" : places;
}

bool textureIsRegularFile(const char *path) {
  struct stat status;
  return path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}
