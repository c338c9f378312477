// libFuzzer target: the LightWave object file reader. Each input is an
// object file (read through IffStream from an in-memory file) converted
// into a fresh model in one of the three error modes (the last byte picks
// it; questions are answered go on), with identity or mirroring placement.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "feedback.h"
#include "geommat.h"
#include "lwsobject.h"
#include "lwscene.h"
#include "model.h"

namespace {

class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Quiet quiet;
  static int fd = memfd_create("lwob", 0);
  QvFeedbackHandler::SetDefault(quiet);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  LWScene scene(nullptr);
  scene.errorMode = size ? data[size - 1] % 3 : 0;
  mat4 placement;
  geomMat4Identity(&placement);
  if (size > 1 && (data[size - 2] & 1)) {
    const vec3 mirror{-1, 1, 1};
    geomMat4ScaleVec(&placement, &mirror);
  }
  model m;
  modelInit(&m);
  try {
    LWObjectLoader loader(path.c_str(), "Obj", &m, &scene, nullptr, m.currentLayer, placement, 0);
    loader.ReadObject();
  } catch (const std::bad_alloc &) {
  }
  modelFree(&m);
  return 0;
}
