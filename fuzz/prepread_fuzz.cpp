// libFuzzer target: modelReadAscii over arbitrary bytes, then what the
// programs do first with a model read: its faces counted and its extents
// measured. The reader takes a file name, so each input is written to a
// scratch file first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "feedback.h"
#include "model.h"
#include "modelapi.h"
#include "prepfile.h"

namespace {

// Tells nothing and lets every recoverable read go on, so that the fuzzer
// also reaches the code after the questions.
class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

std::string scratchPath() {
  std::string directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return directory + "/prepread_fuzz." + std::to_string(getpid()) + ".zm";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Quiet quiet;
  static const std::string path = scratchPath();
  QvFeedbackHandler::SetDefault(quiet);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  model m;
  modelInit(&m);
  if (modelReadAscii(path.c_str(), &m, 0, nullptr, 0)) {
    int faces = 0, instances = 0;
    modelCountFaces(&m, &faces, &instances, 0);
    modelMeasureExtents(&m);
  }
  modelFree(&m);
  return 0;
}
