// libFuzzer target: views (text and the 192-byte record), camera path files
// and frame lists. The first byte picks the reader, the rest is the file.
// A view read is written again, and sized as the programs size a picture. With QV_FUZZ_SEEDS set to a folder the
// program writes the seeds of fuzz/seeds/views there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzinput.h"
#include "model.h"
#include "seedmodel.h"
#include "toolframes.h"
#include "tooloptions.h"
#include "view.h"
#include "viewfile.h"
#include "viewpath.h"

namespace {

enum { kText, kTextRepairing, kRecord, kCameraPath, kFrameList, kReaderCount };

const char *const kNames[kReaderCount] = {"view", "viewrepairing", "viewrecord", "camerapath",
                                          "framelist"};

// A path file names view files: one naming a device would read it forever.
bool namesADevice(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  return text.find("/dev/") != std::string::npos || text.find("/proc/") != std::string::npos;
}

void freePath(viewPath *path) {
  if (!path) return;
  std::free(path->frames);
  std::free(path);
}

void writeSeeds(const std::string &folder) {
  model m;
  modelInit(&m);
  fuzz::readSeedModel(&m);
  const std::string text = fuzz::written([&](FILE *f) { viewWriteAscii(f, &m.view); });
  const std::string record = fuzz::written([&](FILE *f) { viewWrite(f, &m.view); });
  modelFree(&m);
  fuzz::saveSeed(folder, kNames[kText], std::string(1, char(kText)) + text);
  fuzz::saveSeed(folder, kNames[kTextRepairing], std::string(1, char(kTextRepairing)) + text);
  fuzz::saveSeed(folder, kNames[kRecord], std::string(1, char(kRecord)) + record);
  fuzz::saveSeed(folder, kNames[kCameraPath],
                 std::string(1, char(kCameraPath)) +
                     "camera path\nTotal frames: 3\nframe 0 target 1,2,3\n camera 4,5,6\n"
                     "target 7,8,9\ncamera 1.5,-2,3e2\ntarget 10,11,12\ncamera 13,14,15\n");
  fuzz::saveSeed(folder, kNames[kFrameList],
                 std::string(1, char(kFrameList)) +
                     "frame list\nframe 0\ncamera 0 0 1.5 1 2 1.5\nother line\n"
                     "camera 1 0 1.5 2 2 1.5\ncamera 2 0 1.5 3 2 1.5\n");
}

// The picture sizes the programs work out from the view's aspect: either
// refused or within the sides an image can have.
void sizePictures(const view &v) {
  for (int given : {0, 1, 100, static_cast<int>(kToolMaxSide)}) {
    int width = 0, height = given;
    if (toolPictureSize(v.aspect, &width, &height) &&
        (width < 1 || width > kToolMaxSide || height < 1 || height > kToolMaxSide))
      __builtin_trap();
    width = given, height = 0;
    if (toolPictureSize(v.aspect, &width, &height) && given > 0 &&
        (height < 1 || height > kToolMaxSide))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || namesADevice(data, size)) return 0;
  const int reader = data[0] % kReaderCount;
  if (reader == kCameraPath || reader == kFrameList) {
    const std::string path = fuzz::scratchFile(data + 1, size - 1, "path");
    if (path.empty()) return 0;
    freePath(reader == kCameraPath ? viewPathReadFile(path.c_str(), 0.5f)
                                   : viewFramesReadFile(path.c_str(), 2.0f));
    return 0;
  }
  FILE *in = fuzz::streamOf(data + 1, size - 1);
  if (!in) return 0;
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  int repaired = 0;
  const int ok = reader == kText           ? viewReadAscii(in, &v)
                 : reader == kTextRepairing ? viewReadAsciiRepairing(in, &v, "fuzz.zm", &repaired)
                                            : viewRead(in, &v);
  std::fclose(in);
  // A view file that reads is one a picture can be made of.
  if (ok && reader == kText && !viewFault(&v).empty()) __builtin_trap();
  if (ok) {
    sizePictures(v);
    if (FILE *out = std::fopen("/dev/null", "wb")) {
      viewWriteAscii(out, &v);
      viewWrite(out, &v);
      std::fclose(out);
    }
  }
  return 0;
}
