// Replays inputs through a fuzz target's LLVMFuzzerTestOneInput without
// libFuzzer: every file of the folders (or the files) named, in name order.
// A crash, a sanitizer report or an input that runs past its time fails the
// run, and so does a name that holds no input: a replay of nothing would
// pass whatever the reader does.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

constexpr unsigned kSecondsPerInput = 10;  // as scripts/fuzz allows

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &where) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (std::filesystem::is_directory(where, error)) {
    for (const auto &entry : std::filesystem::directory_iterator(where, error))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (std::filesystem::exists(where, error)) {
    inputs.push_back(where);
  }
  return inputs;
}

// Without AddressSanitizer (which reserves its own address space) memory
// is capped at the fuzzing limit, so that a regression cannot take the machine.
void limitMemory() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_REPLAY_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(QV_REPLAY_ASAN)
  const rlim_t limit = rlim_t{2048} << 20;
  rlimit r{limit, limit};
  setrlimit(RLIMIT_AS, &r);
#endif
}

}  // namespace

int main(int argc, char **argv) {
  limitMemory();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int replayed = 0;
  for (int k = 1; k < argc; ++k) {
    const std::vector<std::filesystem::path> inputs = inputsOf(argv[k]);
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no inputs to replay\n", argv[k]);
      return 1;
    }
    for (const auto &input : inputs) {
      std::ifstream in(input, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      std::fprintf(stderr, "%s\n", input.c_str());
      alarm(kSecondsPerInput);  // SIGALRM ends the run: the input hangs
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      alarm(0);
      ++replayed;
    }
  }
  std::printf("%d inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
