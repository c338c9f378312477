// libFuzzer target: the command line of zrtex, one word a line, and the
// names of the first images a bake would write from the template.
#include <cstdint>
#include <string>

#include "fuzzinput.h"
#include "qvmessage.h"
#include "zrtex.h"

namespace {

constexpr size_t kMostWords = 64;
constexpr int kImagesNamed = 3;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::CommandLine line("zrtex", std::string(reinterpret_cast<const char *>(data), size), kMostWords);
  texSettings s;
  messageClearError();
  if (texParseOptions(line.argc(), line.argv(), &s) != TEX_OPTIONS_OK) return 0;
  for (int i = 0; i < kImagesNamed; ++i) texNameImage(&s, 0, nullptr);
  return 0;
}
