#include "imagetexture.h"

#include <cerrno>
#include <cstring>

#include "image.h"
#include "imagesgi.h"
#include "imaging.h"
#include "sgiimage.h"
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

int imageReadTextureSize(const char *path, int *width, int *height) {
  if (!path || !width || !height) return 0;
  kitFileInfo info;
  if (kitFileGetInfo(path, &info) == KIT_SUCCESS) {
    *width = info.width;
    *height = info.height;
    return 1;
  }
  // As QvImage::Load: what the kit does not recognise is read as SGI-RGB.
  imageInstallSgiErrorHook();
  sgiImage *image = sgiImageOpen(path, "r");
  if (!image) return 0;
  *width = image->xSize;
  *height = image->ySize;
  sgiImageClose(image);
  return 1;
}
