// libFuzzer target: imgswap run whole, the input as its input image, the
// copy written to a scratch file. The program's texts go to a null stream
// (sanitizer reports still reach standard error). The seeds are those of
// the sgiimage target.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzinput.h"
#include "imgswap.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input = fuzz::scratchFile(data, size, "in.rgb");
  if (input.empty()) return 0;
  const std::string output = input.substr(0, input.size() - 6) + "out.rgb";
  static FILE *quiet = std::fopen("/dev/null", "w");
  FILE *saved = stderr;
  if (quiet) stderr = quiet;
  char program[] = "imgswap";
  std::string in = input, out = output;
  char *argv[] = {program, in.data(), out.data(), nullptr};
  imgswapMain(3, argv);
  stderr = saved;
  std::remove(output.c_str());
  return 0;
}
