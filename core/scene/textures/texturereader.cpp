// The default texture reader, for SGI RGB files: red, green and blue (and
// alpha when the file has a fourth channel) into 4 bytes per pixel, first
// row at the bottom as the file stores it.
#include <cstdlib>
#include <memory>
#include <vector>

#include "qvmessage.h"
#include "sgiimage.h"
#include "texture.h"

namespace {

struct SgiCloser {
  void operator()(sgiImage *image) const { sgiImageClose(image); }
};

// 16-bit files keep their high byte, so that full scale stays full scale.
inline unsigned char byteOf(unsigned short sample, bool wide) {
  return static_cast<unsigned char>(wide ? sample >> 8 : sample & 0xff);
}

}  // namespace

int textureReadImage(textureFileImage *out, const char *path) {
  if (!out || !path) return TEXTURE_READ_BAD_ARGUMENTS;
  std::unique_ptr<sgiImage, SgiCloser> image(sgiImageOpen(path, "r"));
  if (!image) return TEXTURE_READ_CANNOT_OPEN;
  if (image->zSize < 3) {
    messageSetLastError("qvmsg", 19393, path);
    return TEXTURE_READ_CANNOT_READ;
  }
  int width = image->xSize, height = image->ySize, channels = image->zSize;
  bool wide = (image->type & 0xff) == 2;
  bool hasAlpha = channels >= 4;
  int planes = hasAlpha ? 4 : 3;
  auto *pixels = static_cast<unsigned char *>(
      std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
  if (!pixels) return TEXTURE_READ_CANNOT_READ;
  // One row of samples per channel, as wide as the file's rows.
  std::vector<unsigned short> rows(static_cast<size_t>(width) * planes);
  bool opaque = true;
  for (int y = 0; y < height; ++y) {
    for (int c = 0; c < planes; ++c) {
      if (sgiImageGetRow(image.get(), rows.data() + static_cast<size_t>(c) * width, y, c) < width) {
        std::free(pixels);
        return TEXTURE_READ_CANNOT_READ;
      }
    }
    unsigned char *p = pixels + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) p[c] = byteOf(rows[static_cast<size_t>(c) * width + x], wide);
      p[3] = hasAlpha ? byteOf(rows[3 * static_cast<size_t>(width) + x], wide) : 255;
      if (p[3] != 255) opaque = false;
    }
  }
  out->width = width;
  out->height = height;
  // A fully opaque alpha channel does not count.
  out->channels = hasAlpha && opaque ? 3 : channels;
  out->pixels = pixels;
  return TEXTURE_READ_OK;
}
