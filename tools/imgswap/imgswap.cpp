// The copy goes row by row and channel by channel through the utility
// library, which writes the output big-endian.
#include "imgswap.h"

#include <cstdio>
#include <vector>

#include "sgiimage.h"

namespace {

// The program tells only its own three texts.
int quiet(char *) { return 0; }

}  // namespace

int imgswapMain(int argc, char **argv) {
  if (argc < 3) return std::printf("usage: imgswap inputfile outputfile\n");
  sgiImageSetErrorHandler(quiet);
  sgiImage *input = sgiImageOpen(argv[1], "r");
  if (!input) return std::printf("Opening input image failed!");
  sgiImage *output = sgiImageOpen(argv[2], "w", input->type, input->dimension, input->xSize,
                                  input->ySize, input->zSize);
  if (!output) {
    sgiImageClose(input);
    return std::printf("Unable to open output image\n");
  }
  output->reverseBytes = 1;
  std::vector<unsigned short> row(input->xSize ? input->xSize : 1);
  // Every channel is copied: a fourth (alpha) channel as much as the first three.
  bool ok = true;
  for (int y = 0; y < input->ySize && ok; ++y)
    for (int z = 0; z < input->zSize && ok; ++z)
      ok = sgiImageGetRow(input, row.data(), y, z) >= 0 &&
           sgiImagePutRow(output, row.data(), y, z) >= 0;
  sgiImageClose(input);
  // A failed copy leaves any old output file as it was.
  if (!ok) output->writeFailed = 1;
  return sgiImageClose(output) == 0 && ok ? 0 : 1;
}
