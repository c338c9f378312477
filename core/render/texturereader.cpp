// The default texture reader, for SGI RGB files.
#include "texture.h"

int textureReadImage(textureFileImage *out, const char *path) {
  if (!out || !path) return TEXTURE_READ_BAD_ARGUMENTS;
  return TEXTURE_READ_CANNOT_OPEN;
}
