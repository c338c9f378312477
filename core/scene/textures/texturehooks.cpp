// Process-wide texture settings: the image reader, the upload and unload
// hooks and the texture search path. Programs set them from their main
// thread before any texture is loaded.
#include <cstdlib>

#include "texture.h"

namespace {

textureReaderFn installedReader = nullptr;
textureHookFn uploadHook = nullptr;
textureHookFn unloadHook = nullptr;

// Released at exit so that leak checkers see a clean process.
struct PathHolder {
  pathList *list = nullptr;
  ~PathHolder() { pathListDestroy(list); }
};
PathHolder searchPath;

}  // namespace

textureReaderFn textureSetReader(textureReaderFn reader) {
  installedReader = reader;
  return reader;
}

textureReaderFn textureGetReader(void) {
  return installedReader ? installedReader : textureReadImage;
}

void textureSetUploadHook(textureHookFn hook) { uploadHook = hook; }
textureHookFn textureGetUploadHook(void) { return uploadHook; }
void textureSetUnloadHook(textureHookFn hook) { unloadHook = hook; }
textureHookFn textureGetUnloadHook(void) { return unloadHook; }

pathList *texturePathGet(void) {
  if (!searchPath.list) searchPath.list = pathListCreate(std::getenv("KIV_TEXTURE_PATH"));
  return searchPath.list;
}

void texturePathSet(const pathList *list) {
  if (!searchPath.list) searchPath.list = pathListCreate(nullptr);
  pathListCopy(searchPath.list, list);
}
