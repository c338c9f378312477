// The texture image record: naming, copying and releasing.
#include "textureimage.h"

#include <cstdlib>
#include <cstring>

#include "textureload.h"

namespace {

// A null result means either null text or no memory; a caller that must tell them apart checks the
// text first.
char *duplicate(const char *text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Each grid owns storage of its own and is released before the array that holds it. Pointer and
// count are reset together, so a second call finds nothing to release.
void freeLevels(textureImage *image) {
  if (image->levels)
    for (int i = 0; i < image->levelCount; ++i) texelGridFree(&image->levels[i]);
  std::free(image->levels);
  image->levels = nullptr;
  image->levelCount = 0;
}

}  // namespace

// Clears the record without releasing anything, so it suits raw memory; on an image in use it
// would leak the name, path and levels.
int textureImageInit(textureImage *image, const char *name) {
  std::memset(image, 0, sizeof *image);
  return textureImageSetName(image, name);
}

int textureImageSetName(textureImage *image, const char *name) {
  // Besides keeping loaded levels, this early return covers a caller passing the image's own name
  // pointer, which the release below would otherwise free before it is copied.
  if (name && image->name && std::strcmp(name, image->name) == 0) return 1;
  textureImageFree(image);
  if (!name) return 1;
  image->name = duplicate(name);
  if (!image->name) return 0;
  image->flags = TEXIMAGE_NAMED;
  return 1;
}

// Everything is released whatever the flags say, so that a path kept
// without a name is not lost.
void textureImageFree(textureImage *image) {
  std::free(image->name);
  image->name = nullptr;
  std::free(image->path);
  image->path = nullptr;
  freeLevels(image);
  // The alpha flag and the filter kinds survive, so renaming an image keeps its filter settings.
  image->flags = 0;
}

int textureImageCopy(textureImage *destination, const textureImage *source) {
  // Copying onto itself would release the very strings to be copied.
  if (destination == source) return 1;
  textureImageFree(destination);
  // Load passes started by textureNewLoadPass are never 0, so the copy may be tried in the current
  // pass even if the source has already failed in it.
  destination->failedPass = 0;
  destination->hasAlpha = source->hasAlpha;
  destination->minKind = source->minKind;
  destination->magKind = source->magKind;
  if (source->name) {
    destination->name = duplicate(source->name);
    if (!destination->name) return 0;
    destination->flags = TEXIMAGE_NAMED;
  }
  // A path that could not be copied stays null and is not an error: the copy has no levels, and
  // loading finds the path anew from the name.
  destination->path = duplicate(source->path);
  return 1;
}

// Ownership moves along with the pointers; nothing is allocated, so this cannot fail.
void textureImageSwap(textureImage *a, textureImage *b) {
  textureImage t = *a;
  *a = *b;
  *b = t;
}

const char *textureImageGetName(const textureImage *image) { return image->name; }
void textureImageSetMinFilter(textureImage *image, int kind) { image->minKind = kind; }
int textureImageGetMinFilter(const textureImage *image) { return image->minKind; }
void textureImageSetMagFilter(textureImage *image, int kind) { image->magKind = kind; }
int textureImageGetMagFilter(const textureImage *image) { return image->magKind; }
int textureImageHasAlpha(const textureImage *image) { return image->hasAlpha; }

size_t textureImageMemoryUsed(const textureImage *image) {
  size_t bytes = sizeof *image;
  if (image->name) bytes += std::strlen(image->name) + 1;
  if (image->path) bytes += std::strlen(image->path) + 1;
  // Texels take 4 bytes each: a 4 by 2 level adds 32 bytes to the size of its grid record.
  if ((image->flags & (TEXIMAGE_LOADED | TEXIMAGE_PYRAMID)) && image->levels) {
    for (int i = 0; i < image->levelCount; ++i)
      bytes += sizeof(texelGrid) +
               4 * static_cast<size_t>(image->levels[i].width) * image->levels[i].height;
  }
  return bytes;
}

void textureFreeImage(textureImage *image) {
  // Only an image with load flags has its failed pass reset, so that it can load again at once.
  // One that is merely named keeps it, and freeing it does not earn another try within a pass
  // under the once flag.
  if (image->flags & ~TEXIMAGE_NAMED) {
    freeLevels(image);
    image->flags = TEXIMAGE_NAMED;
    image->failedPass = 0;
  }
  std::free(image->path);
  image->path = nullptr;
}
