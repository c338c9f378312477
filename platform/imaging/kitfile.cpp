// File information, load and save: recognising the format and converting
// between the codecs' RGBA pictures and bitmaps.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "claim.h"
#include "codecs.h"
#include "fileio.h"
#include "imaging.h"

namespace kit {

const Codec kCodecs[] = {
    {KIT_FORMAT_PNG, pngRecognise, pngRead, pngWrite, {1, 4, 8, 24}},
    {KIT_FORMAT_JPEG, jpegRecognise, jpegRead, jpegWrite, {24}},
    {KIT_FORMAT_GIF, gifRecognise, gifRead, gifWrite, {8}},
    {KIT_FORMAT_TIFF, tiffRecognise, tiffRead, tiffWrite, {1, 4, 8, 16, 24}},
    {KIT_FORMAT_BMP, bmpRecognise, bmpRead, bmpWrite, {1, 4, 8, 24}},
    {KIT_FORMAT_EPS, epsRecognise, epsRead, epsWrite, {8, 24}},
    {KIT_FORMAT_EPS_PREVIEW, epsPreviewRecognise, epsRead, nullptr, {0}},
    {KIT_FORMAT_TGA, tgaRecognise, tgaRead, tgaWrite, {8, 16, 24, 32}},
};

const Codec *codecTable(int *count) {
  *count = static_cast<int>(sizeof kCodecs / sizeof kCodecs[0]);
  return kCodecs;
}

const Codec *codecForFormat(int format) {
  for (const Codec &codec : kCodecs)
    if (codec.format == format) return &codec;
  return nullptr;
}

bool Picture::allocate(int w, int h) {
  // A negative side turns into a huge one, which does not fit either.
  if (!pictureFits(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
  try {
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace kit

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens the file and finds its codec; a KIT_... result.
int recognise(const char *name, File &file, const kit::Codec *&codec) {
  if (!name || !*name) return KIT_ERROR_ARGUMENT;
  file.reset(std::fopen(name, "rb"));
  if (!file) return KIT_ERROR_OPEN;
  unsigned char head[64] = {};
  size_t got = std::fread(head, 1, sizeof head, file.get());
  std::rewind(file.get());
  int count = 0;
  const kit::Codec *table = kit::codecTable(&count);
  for (int i = 0; i < count; ++i)
    if (table[i].recognise(head, got)) {
      codec = &table[i];
      return KIT_SUCCESS;
    }
  return KIT_ERROR_FORMAT;
}

int loadDepth(const kit::Picture &picture) {
  if (picture.hasAlpha) return 32;
  return picture.storedBits < 24 ? picture.storedBits : 24;
}

// Bitmap rows to picture rows from the top, alpha 255 for 24 bits.
bool pictureFromBitmap(const kitBitmap *bitmap, kit::Picture &picture) {
  if (!picture.allocate(bitmap->width, bitmap->height)) return false;
  const int pixelBytes = bitmap->bitsPerPixel / 8;
  const bool bgr = bitmap->colorOrder == KIT_ORDER_BGR;
  for (int k = 0; k < bitmap->height; ++k) {
    int y = bitmap->rowOrder == KIT_ROWS_BOTTOM_UP ? bitmap->height - 1 - k : k;
    const unsigned char *in = bitmap->data + static_cast<size_t>(k) * bitmap->bytesPerRow;
    unsigned char *out = picture.row(y);
    for (int x = 0; x < bitmap->width; ++x, in += pixelBytes, out += 4) {
      out[0] = bgr ? in[2] : in[0];
      out[1] = in[1];
      out[2] = bgr ? in[0] : in[2];
      out[3] = pixelBytes == 4 ? in[3] : 255;
    }
  }
  picture.hasAlpha = pixelBytes == 4;
  return true;
}

}  // namespace

int kitFileGetInfo(const char *name, kitFileInfo *info) {
  if (!info) return KIT_ERROR_ARGUMENT;
  File file;
  const kit::Codec *codec = nullptr;
  int result = recognise(name, file, codec);
  if (result != KIT_SUCCESS) return result;
  kit::Picture picture;
  result = codec->read(file.get(), picture, true);
  if (result != KIT_SUCCESS) return result;
  info->format = codec->format;
  info->width = picture.width;
  info->height = picture.height;
  info->bitsPerPixel = loadDepth(picture);
  info->storedBits = picture.storedBits;
  return KIT_SUCCESS;
}

int kitFileLoad(const char *name, kitBitmap *bitmap, int bitsPerPixel, int colorOrder) {
  if (!bitmap || (bitsPerPixel != 24 && bitsPerPixel != 32)) return KIT_ERROR_ARGUMENT;
  File file;
  const kit::Codec *codec = nullptr;
  int result = recognise(name, file, codec);
  if (result != KIT_SUCCESS) return result;
  kit::Picture picture;
  result = codec->read(file.get(), picture, false);
  if (result != KIT_SUCCESS) return result;
  kitBitmap loaded;
  result = kitBitmapCreate(&loaded, picture.width, picture.height, bitsPerPixel, colorOrder,
                           KIT_ROWS_TOP_DOWN);
  if (result != KIT_SUCCESS) return result;
  const int pixelBytes = bitsPerPixel / 8;
  const bool bgr = loaded.colorOrder == KIT_ORDER_BGR;
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char *in = picture.row(y);
    unsigned char *out = loaded.data + static_cast<size_t>(y) * loaded.bytesPerRow;
    for (int x = 0; x < picture.width; ++x, in += 4, out += pixelBytes) {
      out[0] = bgr ? in[2] : in[0];
      out[1] = in[1];
      out[2] = bgr ? in[0] : in[2];
      if (pixelBytes == 4) out[3] = in[3];
    }
  }
  std::free(bitmap->data);
  *bitmap = loaded;
  return KIT_SUCCESS;
}

int kitFileSave(const char *name, const kitBitmap *bitmap, int format, int bitsPerPixel,
                int quality) {
  if (!name || !*name || !bitmap || !bitmap->data) return KIT_ERROR_ARGUMENT;
  const kit::Codec *codec = kit::codecForFormat(format);
  if (!codec || !codec->write) return KIT_ERROR_FORMAT;
  bool depthTaken = false;
  for (int depth : codec->depths)
    if (depth && depth == bitsPerPixel) depthTaken = true;
  if (!depthTaken) return KIT_ERROR_DEPTH;
  kit::Picture picture;
  if (!pictureFromBitmap(bitmap, picture)) return KIT_ERROR_MEMORY;
  FILE *file = fileOpen(name, "wb");
  if (!file) return KIT_ERROR_OPEN;
  int result = codec->write(file, picture, bitsPerPixel, quality);
  if (result != KIT_SUCCESS) {
    fileDiscard(file);
    return result;
  }
  return fileClose(file) == 0 ? KIT_SUCCESS : KIT_ERROR_WRITE;
}
