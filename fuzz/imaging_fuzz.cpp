// libFuzzer target: the imaging kit's image files, its own codecs (BMP,
// Targa, EPS with and without a preview header) and its use of the outside
// libraries (PNG, GIF, TIFF, JPEG: what their headers claim). Each input is
// a file, told by its contents. The last byte picks the depth of the load. With QV_FUZZ_SEEDS set to a
// folder the program writes the seeds of fuzz/seeds/imaging there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "imaging.h"

namespace {

// A small picture of a few colours with some alpha, at every depth the
// kit's own writers take.
void writeSeeds(const std::string &folder) {
  kitBitmap bitmap;
  kitBitmapInit(&bitmap, 7, 5, 32);
  if (kitBitmapAllocate(&bitmap) != KIT_SUCCESS) return;
  kitBitmapAccessBegin(&bitmap);
  unsigned char row[7 * 4];
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      unsigned char *p = row + 4 * x;
      p[0] = static_cast<unsigned char>(40 * x);
      p[1] = static_cast<unsigned char>(60 * y);
      p[2] = static_cast<unsigned char>(x == y ? 255 : 0);
      p[3] = static_cast<unsigned char>(x < 3 ? 255 : 128);
    }
    kitBitmapPutRow(&bitmap, row, y, sizeof row);
  }
  kitBitmapAccessEnd(&bitmap);
  struct Seed {
    const char *name;
    int format, depth;
  };
  const Seed seeds[] = {{"bmp1", KIT_FORMAT_BMP, 1},  {"bmp4", KIT_FORMAT_BMP, 4},
                        {"bmp8", KIT_FORMAT_BMP, 8},  {"bmp24", KIT_FORMAT_BMP, 24},
                        {"tga8", KIT_FORMAT_TGA, 8},  {"tga16", KIT_FORMAT_TGA, 16},
                        {"tga24", KIT_FORMAT_TGA, 24}, {"tga32", KIT_FORMAT_TGA, 32},
                        {"eps", KIT_FORMAT_EPS, 8},   {"png4", KIT_FORMAT_PNG, 4},
                        {"png24", KIT_FORMAT_PNG, 24}, {"gif", KIT_FORMAT_GIF, 8},
                        {"tif8", KIT_FORMAT_TIFF, 8},  {"tif24", KIT_FORMAT_TIFF, 24},
                        {"jpg", KIT_FORMAT_JPEG, 24}};
  const std::string path = folder + "/.writing";
  for (const Seed &s : seeds)
    if (kitFileSave(path.c_str(), &bitmap, s.format, s.depth, 0) == KIT_SUCCESS)
      fuzz::saveSeed(folder, s.name, fuzz::fileBytes(path));
  std::remove(path.c_str());
  kitBitmapFree(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string path = fuzz::scratchFile(data, size, "img");
  if (path.empty()) return 0;
  kitFileInfo info;
  kitFileGetInfo(path.c_str(), &info);
  kitBitmap bitmap;
  kitBitmapInit(&bitmap, 0, 0, 0);
  kitFileLoad(path.c_str(), &bitmap, data[size - 1] & 1 ? 32 : 24,
              data[size - 1] & 2 ? KIT_ORDER_BGR : KIT_ORDER_RGB);
  kitBitmapFree(&bitmap);
  return 0;
}
