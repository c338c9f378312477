#include "imagetexture.h"

#include "image.h"

int imageLoadTexture(textureFileImage *out, const char *path) {
  if (!out) return TEXTURE_READ_BAD_ARGUMENTS;
  QvImage image;
  if (!image.Load(path)) return TEXTURE_READ_CANNOT_OPEN;
  auto *pixels = static_cast<unsigned char *>(image.TakePixels(8));
  if (!pixels) return TEXTURE_READ_BAD_ARGUMENTS;
  out->width = image.Width();
  out->height = image.Height();
  out->channels = image.Channels();
  out->pixels = pixels;
  return TEXTURE_READ_OK;
}
