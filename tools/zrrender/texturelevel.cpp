// Textures read at a coarser level, where the memory the process may use
// does not carry them whole: the reader's picture halved as its mipmaps
// would be, before the library takes it.
#include <algorithm>
#include <cstdlib>

#include "imagetexture.h"
#include "surfacememory.h"
#include "texture.h"

namespace {

int sideLimit = 0;

int loadWithin(textureFileImage *out, const char *path) {
  const int result = imageLoadTexture(out, path);
  if (result != TEXTURE_READ_OK || !out->pixels) return result;
  while (std::max(out->width, out->height) > sideLimit) renderHalveTexture(out);
  // The halves in the front of the buffer; the rest goes back to the heap.
  if (void *smaller = std::realloc(out->pixels, std::size_t(out->width) * out->height * 4))
    out->pixels = static_cast<unsigned char *>(smaller);
  return result;
}

}  // namespace

void renderHalveTexture(textureFileImage *image) {
  const int width = image->width, height = image->height;
  const int halfWidth = std::max(width / 2, 1), halfHeight = std::max(height / 2, 1);
  unsigned char *pixels = image->pixels;
  // Each written texel lies at or before the first it reads: in place.
  for (int y = 0; y < halfHeight; ++y)
    for (int x = 0; x < halfWidth; ++x) {
      const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return unsigned(pixels[(std::size_t(py) * width + px) * 4 + c]); };
        const unsigned sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
        pixels[(std::size_t(y) * halfWidth + x) * 4 + c] = static_cast<unsigned char>((sum + 2) / 4);
      }
    }
  image->width = halfWidth;
  image->height = halfHeight;
}

void renderLoadTexturesWithin(int side) {
  sideLimit = side;
  if (side > 0) textureSetReader(loadWithin);
}
