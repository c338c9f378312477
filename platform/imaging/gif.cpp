// GIF through giflib: reads the first image of a file onto its logical
// screen (a transparent colour gives an alpha channel); writes one 8-bit
// colour-mapped image.
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "claim.h"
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

// The first image of a file, as far as the reader needs it.
struct FirstImage {
  GifImageDesc desc = {};
  int transparent = NO_TRANSPARENT_COLOR;  // from the control block before it
  bool controlSeen = false;
  std::vector<GifByteType> indices;       // desc.Width x desc.Height, rows in picture order
};

// Reads the records up to the first image's descriptor, or through its
// pixels too. Its size is checked before its pixels are allocated.
int readFirstImage(GifFileType *gif, FILE *file, FirstImage &image, bool withPixels) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return KIT_ERROR_READ;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return KIT_ERROR_READ;
      // The first control block counts.
      GraphicsControlBlock control = {0, false, 0, NO_TRANSPARENT_COLOR};
      if (code == GRAPHICS_EXT_FUNC_CODE && block && !image.controlSeen &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        image.transparent = control.TransparentColor;
        image.controlSeen = true;
      }
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return KIT_ERROR_READ;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return KIT_ERROR_READ;
    image.desc = gif->Image;
    if (!withPixels) return KIT_SUCCESS;
    // Sides of 16 bits; an image of no pixels paints nothing.
    const int w = image.desc.Width, h = image.desc.Height;
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (pixels > kMostPixels || !samplesFit(file, pixels, kLzwMostPerByte)) return KIT_ERROR_READ;
    if (pixels == 0) return KIT_SUCCESS;
    image.indices.resize(pixels);
    GifByteType *rows = image.indices.data();
    if (!image.desc.Interlace) return DGifGetLine(gif, rows, w * h) == GIF_OK ? KIT_SUCCESS : KIT_ERROR_READ;
    // Interlaced rows come in four passes.
    const int firstRow[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = firstRow[pass]; y < h; y += step[pass])
        if (DGifGetLine(gif, rows + static_cast<size_t>(y) * w, w) != GIF_OK) return KIT_ERROR_READ;
    return KIT_SUCCESS;
  }
}

int paintFirstImage(const GifFileType *gif, const FirstImage &image, Picture &picture) {
  const GifImageDesc &desc = image.desc;
  const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return KIT_ERROR_READ;
  const int transparent = image.transparent;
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
      int index = image.indices[static_cast<size_t>(row) * desc.Width + col];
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
  // Read up to the first image: whether it has a transparent colour is
  // known only from the control block before it. The records after it are
  // not read.
  FirstImage image;
  int result = readFirstImage(gif.get(), file, image, !headerOnly);
  if (result != KIT_SUCCESS) return result;
  // The picture is the logical screen, or the image without one.
  int width = gif->SWidth, height = gif->SHeight;
  if (width < 1 || height < 1) {
    width = image.desc.Width;
    height = image.desc.Height;
  }
  picture.storedBits = 8;
  if (headerOnly) {
    picture.hasAlpha = image.transparent != NO_TRANSPARENT_COLOR;
    picture.width = width;
    picture.height = height;
    return KIT_SUCCESS;
  }
  // The screen beyond the image holds no data: only its size is checked.
  if (!pictureFits(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return KIT_ERROR_READ;
  if (!picture.allocate(width, height)) return KIT_ERROR_MEMORY;
  return paintFirstImage(gif.get(), image, picture);
}

int gifWrite(FILE *file, PictureRows &rows, int, int) {
  ColourMap map;
  if (!map.choose(rows, 256)) return KIT_ERROR_MEMORY;
  int mapSize = 2;  // giflib's maps hold a power of two of colours
  while (mapSize < map.entries) mapSize *= 2;
  std::vector<GifColorType> colours(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
  for (int i = 0; i < map.entries; ++i)
    colours[i] = GifColorType{map.palette[3 * i], map.palette[3 * i + 1], map.palette[3 * i + 2]};
  std::vector<GifPixelType> indices(static_cast<size_t>(rows.width));
  ColorMapObject *gifMap = GifMakeMapObject(mapSize, colours.data());
  if (!gifMap) return KIT_ERROR_MEMORY;
  int error = 0;
  GifFileType *gif = EGifOpen(file, writeToFile, &error);
  if (!gif) {
    GifFreeMapObject(gifMap);
    return KIT_ERROR_MEMORY;
  }
  bool ok = EGifPutScreenDesc(gif, rows.width, rows.height, 8, 0, gifMap) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, rows.width, rows.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < rows.height; ++y) {
    map.indexRow(rows.row(y), rows.width, indices.data());
    ok = EGifPutLine(gif, indices.data(), rows.width) == GIF_OK;
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(gifMap);
  return ok ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
