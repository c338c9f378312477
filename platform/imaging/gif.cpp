// GIF through giflib: reads the first image of a file onto its logical
// screen (a transparent colour gives an alpha channel); writes one 8-bit
// colour-mapped image.
#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "codecs.h"
#include "imaging.h"
#include "palette.h"

namespace kit {
namespace {

int readFromFile(GifFileType *gif, GifByteType *buffer, int size) {
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE *>(gif->UserData)));
}

int writeToFile(GifFileType *gif, const GifByteType *buffer, int size) {
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(size), static_cast<FILE *>(gif->UserData)));
}

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

int paintFirstImage(GifFileType *gif, Picture &picture) {
  const SavedImage &image = gif->SavedImages[0];
  const GifImageDesc &desc = image.ImageDesc;
  const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return KIT_ERROR_READ;
  GraphicsControlBlock control = {0, false, 0, NO_TRANSPARENT_COLOR};
  DGifSavedExtensionToGCB(gif, 0, &control);
  const int transparent = control.TransparentColor;
  picture.hasAlpha = transparent != NO_TRANSPARENT_COLOR;
  // Outside the image: the background colour, or nothing when transparent.
  unsigned char background[4] = {0, 0, 0, 0};
  if (!picture.hasAlpha && gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType &c = gif->SColorMap->Colors[gif->SBackGroundColor];
    background[0] = c.Red;
    background[1] = c.Green;
    background[2] = c.Blue;
    background[3] = 255;
  }
  for (size_t i = 0; i < picture.rgba.size(); i += 4) std::memcpy(&picture.rgba[i], background, 4);
  for (int row = 0; row < desc.Height; ++row) {
    int y = desc.Top + row;
    if (y < 0 || y >= picture.height) continue;
    for (int col = 0; col < desc.Width; ++col) {
      int x = desc.Left + col;
      if (x < 0 || x >= picture.width) continue;
      int index = image.RasterBits[static_cast<size_t>(row) * desc.Width + col];
      if (index == transparent || index >= map->ColorCount) continue;
      unsigned char *out = picture.row(y) + 4 * static_cast<size_t>(x);
      out[0] = map->Colors[index].Red;
      out[1] = map->Colors[index].Green;
      out[2] = map->Colors[index].Blue;
      out[3] = 255;
    }
  }
  return KIT_SUCCESS;
}

}  // namespace

bool gifRecognise(const unsigned char *head, size_t size) {
  return size >= 6 && std::memcmp(head, "GIF8", 4) == 0;
}

int gifRead(FILE *file, Picture &picture, bool headerOnly) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(file, readFromFile, &error));
  if (!gif) return KIT_ERROR_READ;
  // The whole file is read even for its header: whether it has a
  // transparent colour is known only from the image's extensions.
  if (DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return KIT_ERROR_READ;
  int width = gif->SWidth, height = gif->SHeight;
  if (width < 1 || height < 1) {
    width = gif->SavedImages[0].ImageDesc.Width;
    height = gif->SavedImages[0].ImageDesc.Height;
  }
  picture.storedBits = 8;
  if (headerOnly) {
    GraphicsControlBlock control = {0, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif.get(), 0, &control);
    picture.hasAlpha = control.TransparentColor != NO_TRANSPARENT_COLOR;
    picture.width = width;
    picture.height = height;
    return KIT_SUCCESS;
  }
  if (!picture.allocate(width, height)) return KIT_ERROR_MEMORY;
  return paintFirstImage(gif.get(), picture);
}

int gifWrite(FILE *file, const Picture &picture, int, int) {
  IndexedPicture indexed;
  if (!indexPicture(picture, 256, indexed)) return KIT_ERROR_MEMORY;
  int mapSize = 2;  // giflib's maps hold a power of two of colours
  while (mapSize < indexed.entries) mapSize *= 2;
  std::vector<GifColorType> colours(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
  for (int i = 0; i < indexed.entries; ++i)
    colours[i] = GifColorType{indexed.palette[3 * i], indexed.palette[3 * i + 1],
                              indexed.palette[3 * i + 2]};
  ColorMapObject *map = GifMakeMapObject(mapSize, colours.data());
  if (!map) return KIT_ERROR_MEMORY;
  int error = 0;
  GifFileType *gif = EGifOpen(file, writeToFile, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return KIT_ERROR_MEMORY;
  }
  bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < picture.height; ++y)
    ok = EGifPutLine(gif, &indexed.indices[static_cast<size_t>(y) * picture.width],
                     picture.width) == GIF_OK;
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
