#include "imgbitmap.h"

#include <cstring>

#include "fileio.h"
#include "image.h"
#include "imagesgi.h"
#include "kitlock.h"

void ImgBitmapDelete::operator()(kitBitmap *bitmap) const {
  kitBitmapFree(bitmap);
  delete bitmap;
}

ImgBitmapPtr imgLoadBitmap(const std::string &name) {
  // Readers take these names for the standard input, which is no image of
  // the control's.
  if (name.empty() || name == "\n") return nullptr;
  QvImage image;
  if (!imgKitAcquire(1)) return nullptr;
  ImgBitmapPtr result;
  // SGI read errors go to whatever error function the host has in place.
  image.SetSgiHookInstaller(imageInstallNoSgiErrorHook);
  // The image hands its bitmap over, so no copy is made.
  if (image.Load(pathToNative(name).c_str())) result.reset(image.TakeBitmap());
  imgKitRelease();
  return result;
}

bool imgResizeBitmap(kitBitmap *bitmap, int width, int height) {
  if (!bitmap || !bitmap->data || width < 1 || height < 1) return false;
  kitBitmap resized;
  if (kitBitmapCreate(&resized, width, height, bitmap->bitsPerPixel, bitmap->colorOrder,
                      bitmap->rowOrder) != KIT_SUCCESS)
    return false;
  const int pixelBytes = bitmap->bitsPerPixel / 8;
  // Nearest sample at each target pixel's centre; stored rows map the same
  // way whichever end of the picture they start from.
  for (int y = 0; y < height; ++y) {
    const int sourceRow = static_cast<int>((y + 0.5) * bitmap->height / height);
    const unsigned char *from = bitmap->data + static_cast<size_t>(sourceRow) * bitmap->bytesPerRow;
    unsigned char *to = resized.data + static_cast<size_t>(y) * resized.bytesPerRow;
    for (int x = 0; x < width; ++x) {
      const int sourceColumn = static_cast<int>((x + 0.5) * bitmap->width / width);
      std::memcpy(to + x * pixelBytes, from + sourceColumn * pixelBytes, pixelBytes);
    }
  }
  kitBitmapFree(bitmap);
  *bitmap = resized;
  return true;
}
