// Software loading of texture images. Loads run under the texture lock so
// that concurrent first lookups of one image load it once; a file that
// cannot be found is looked for once per load pass when the once flag is on.
#include "textureload.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "qvmessage.h"
#include "texture.h"
#include "texturefind.h"

namespace {

std::mutex textureLock;
uint16_t loadPass = 0;
int loadPassOnce = 0;

uint32_t texelOf(const unsigned char *p, int channels) {
  if (channels < 3) return TEXEL_PACK(p[0], p[0], p[0], 0);
  if (channels == 3) return TEXEL_PACK(p[0], p[1], p[2], 255);
  return TEXEL_PACK(p[0], p[1], p[2], p[3]);
}

// Reads the file through the installed reader: 1 with pixels of a size that
// loads, else 0 with message 5107 pending and no pixels left.
int readUsable(textureFileImage *file, const char *path) {
  int result = textureCallReader(file, path);
  const bool tooLarge = file->width > TEXTURE_LARGEST_SIDE || file->height > TEXTURE_LARGEST_SIDE;
  if (result == TEXTURE_READ_OK && file->pixels && file->width >= 1 && file->height >= 1 && !tooLarge)
    return 1;
  if (result == TEXTURE_READ_OK && tooLarge) {
    errno = 0;
    messageSetLastError("qvmsg", 28709, (int)file->width, (int)file->height, (int)TEXTURE_LARGEST_SIDE,
                        (int)TEXTURE_LARGEST_SIDE);
  }
  textureRecordReadFailure(5107, path, result);
  std::free(file->pixels);
  file->pixels = nullptr;
  return 0;
}

// Reads the file into level 0; the reader's pixels are released here.
int loadLevelZero(textureImage *image, char *path) {
  textureFileImage file = {0, 0, 0, nullptr};
  if (!readUsable(&file, path)) {
    std::free(path);
    return 0;
  }
  texelGrid *levels = static_cast<texelGrid *>(std::calloc(1, sizeof(texelGrid)));
  if (!levels || !texelGridInit(&levels[0], file.width, file.height)) {
    messageSetLastError("qvmsg", 5108);
    std::free(levels);
    std::free(file.pixels);
    std::free(path);
    return 0;
  }
  const unsigned char *p = file.pixels;
  for (int y = 0; y < file.height; ++y)
    for (int x = 0; x < file.width; ++x, p += 4)
      texelGridSet(&levels[0], x, y, texelOf(p, file.channels));
  std::free(file.pixels);
  std::free(image->path);
  image->path = path;
  image->levels = levels;
  image->levelCount = 1;
  image->hasAlpha = file.channels > 3 ? 1 : 0;
  image->flags |= TEXIMAGE_LOADED;
  return 1;
}

}  // namespace

void textureLockInit(void) {}

void textureNewLoadPass(int once) {
  // Pass 0 is what a fresh image remembers; skipping it on wrap-around keeps
  // a fresh image from counting as already tried.
  if (++loadPass == 0) loadPass = 1;
  loadPassOnce = once;
}

int textureGetLoadPassOnce(void) { return loadPassOnce; }

int textureLoadImage(textureImage *image) {
  std::lock_guard<std::mutex> hold(textureLock);
  if (!(image->flags & TEXIMAGE_NAMED)) {
    messageSetLastError("qvmsg", 5106);
    return 0;
  }
  if (!(image->flags & TEXIMAGE_LOADED)) {
    if (loadPassOnce && image->failedPass == loadPass) return 0;
    image->failedPass = loadPass;
    char *path = textureFindFile(image->name);
    if (!path) {
      textureRecordNotFound(5105, image->name);
      return 0;
    }
    if (!loadLevelZero(image, path)) return 0;
  }
  return textureImageBuildPyramid(image);
}

int textureCheckImage(const char *name) {
  if (!name || !*name) {
    messageSetLastError("qvmsg", 5106);
    return 0;
  }
  char *path = textureFindFile(name);
  if (!path) {
    textureRecordNotFound(5105, name);
    return 0;
  }
  textureFileImage file = {0, 0, 0, nullptr};
  const int usable = readUsable(&file, path);
  std::free(file.pixels);
  std::free(path);
  return usable;
}

void textureImageCheckReload(textureImage *image) {
  if (!(image->flags & TEXIMAGE_LOADED)) return;
  if (!image->path) {
    textureFreeImage(image);
    return;
  }
  char *found = textureFindFile(image->name);
  bool same = found && std::strcmp(found, image->path) == 0 && textureIsRegularFile(found);
  std::free(found);
  if (!same) textureFreeImage(image);
}
