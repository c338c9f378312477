// libFuzzer target: the LightWave scene reader. Each input is read as a
// scene file into a fresh scene object in one of the three error modes
// (the last byte picks it; questions are answered go on), then every
// item's local and world matrices are computed.
#include <cstdint>
#include <string>

#include "feedback.h"
#include "geommat.h"
#include "lwscene.h"

namespace {

class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Quiet quiet;
  QvFeedbackHandler::SetDefault(quiet);
  LWScene scene(nullptr);
  scene.errorMode = size ? data[size - 1] % 3 : 0;
  scene.OpenText(std::string(reinterpret_cast<const char *>(data), size));
  if (!scene.ParseScene()) return 0;
  scene.m_options.contentDir = "content";
  mat4 m;
  for (auto &item : scene.items) {
    item->LocalMatrix(&m);
    item->WorldMatrix(&m);
    item->Prepare(scene);
    (void)item->UniqueName();
    (void)item->Hash();
  }
  scene.WorldMatrix(&m);
  return 0;
}
