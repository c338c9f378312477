// libFuzzer target: SGI image files. Each input is opened for reading and
// its rows are read until one fails, then again sample by sample. With
// QV_FUZZ_SEEDS set to a folder the program writes the seeds of
// fuzz/seeds/sgiimage there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "sgiimage.h"

namespace {

// Rows read per input at most: a big image of few bytes fails at its first
// missing row anyway.
constexpr int kMostRows = 4096;

int silently(char *) { return 0; }

// Verbatim and run-length, 8 and 16 bits, one to three channels.
void writeSeeds(const std::string &folder) {
  struct Seed {
    const char *name;
    int type, dimension, x, y, z;
  };
  const Seed seeds[] = {
      {"verbatim8", 0x001, 3, 5, 4, 3},  {"verbatim16", 0x002, 2, 6, 3, 1},
      {"rle8", 0x101, 3, 9, 4, 3},       {"rle16", 0x102, 3, 7, 2, 2},
      {"row", 0x101, 1, 12, 1, 1},
  };
  const std::string path = folder + "/.writing";
  for (const Seed &s : seeds) {
    sgiImage *image = sgiImageOpen(path.c_str(), "w", s.type, s.dimension, s.x, s.y, s.z);
    if (!image) continue;
    std::vector<unsigned short> row(s.x);
    for (int z = 0; z < s.z; ++z)
      for (int y = 0; y < s.y; ++y) {
        for (int x = 0; x < s.x; ++x) row[x] = static_cast<unsigned short>((x / 3 + y * 7 + z * 50) & 0xff);
        sgiImagePutRow(image, row.data(), y, z);
      }
    sgiImageClose(image);
    fuzz::saveSeed(folder, s.name, fuzz::fileBytes(path));
  }
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  sgiImageSetErrorHandler(silently);
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::scratchFile(data, size, "rgb");
  if (path.empty()) return 0;
  sgiImage *image = sgiImageOpen(path.c_str(), "r");
  if (!image) return 0;
  std::vector<unsigned short> row(image->xSize + 1u);
  int rows = 0;
  bool failed = false;
  for (int z = 0; z < image->zSize && !failed; ++z)
    for (int y = 0; y < image->ySize && !failed && rows < kMostRows; ++y, ++rows)
      failed = sgiImageGetRow(image, row.data(), y, z) < 0;
  for (int k = 0; k < kMostRows && sgiImageGetPixel(image) >= 0; ++k) {
  }
  sgiImageClose(image);
  return 0;
}
