// libFuzzer target: the files the programs read beside their model. The
// first byte picks the reader, the rest is the file: a camera animation,
// read and walked as zrray walks it (its frames at the animation's rate and
// with a step, the view of the first, middle and last frame); a frame-number
// list, read to its end; a layer file, merged into a preparation's tables.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzinput.h"
#include "layertable.h"
#include "model.h"
#include "toolanim.h"
#include "toolframes.h"
#include "toolinput.h"
#include "view.h"

namespace {

// Frames read from a list per input at most: a list of many numbers says
// nothing more than one of a few.
constexpr int kMostListedFrames = 4096;

void walkAnimation(const std::string &path, int step) {
  toolAnimation *animation = toolAnimationRead(path.c_str(), nullptr);
  if (!animation) return;
  // The programs stop at an animation whose frame numbers do not fit.
  if (!toolAnimationFramesFit(animation, 0)) {
    toolAnimationFree(animation);
    return;
  }
  const toolAnimationFrames frames = toolAnimationFramesFor(animation, 0, -1, -1, step);
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  const toolFrameRange &range = frames.range;
  for (long long frame : {static_cast<long long>(range.first),
                          (static_cast<long long>(range.first) + range.last) / 2,
                          static_cast<long long>(range.last)})
    toolAnimationView(animation, static_cast<float>(frame) / frames.rate, &v);
  toolAnimationFree(animation);
}

void readFrameList(const std::string &path) {
  toolFrameList list;
  list.name = path;
  list.first = -2147483647;
  list.last = 2147483647;
  list.file = toolOpenFrameList(path.c_str());
  if (!list.file) return;
  int frame = 0;
  for (int k = 0; k < kMostListedFrames && toolReadListedFrame(&list, "walk.qva", &frame) == TOOL_FRAME_READ; ++k) {
  }
  toolCloseFrameList(list.file);
}

void applyLayerFile(const std::string &path) {
  model preparation;
  modelInit(&preparation);
  toolApplyLayerFile(path.c_str(), &preparation);
  modelFree(&preparation);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzz::scratchFile(data + 1, size - 1, "tool");
  if (path.empty()) return 0;
  switch (data[0] % 4) {
    case 0: walkAnimation(path, 1); break;
    case 1: walkAnimation(path, 1 + data[0] / 4); break;
    case 2: readFrameList(path); break;
    default: applyLayerFile(path); break;
  }
  return 0;
}
