#include "imagetexture.h"

#include <cerrno>
#include <cstring>

#include "image.h"
#include "qvmessage.h"

int imageLoadTexture(textureFileImage *out, const char *path) {
  if (!out) return TEXTURE_READ_BAD_ARGUMENTS;
  QvImage image;
  image.SetLoadLimit(TEXTURE_LARGEST_SIDE);
  if (!image.Load(path)) {
    // The reason alone: the texture loader names the file.
    errno = 0;
    messageSetLastError("qvmsg", 28705, image.LoadFailure().c_str());
    return TEXTURE_READ_CANNOT_OPEN;
  }
  auto *pixels = static_cast<unsigned char *>(image.TakePixels(8));
  if (!pixels) {
    // The image is read: only its pixels found no room.
    errno = ENOMEM;
    messageSetLastError("qvmsg", 28705, std::strerror(ENOMEM));
    return TEXTURE_READ_CANNOT_READ;
  }
  out->width = image.Width();
  out->height = image.Height();
  out->channels = image.Channels();
  out->pixels = pixels;
  return TEXTURE_READ_OK;
}
