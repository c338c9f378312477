/*
 * Works out picture names, the picture size and the range of frames to render from the settings
 * given. Each function depends on its arguments alone, and times become frame numbers by
 * truncation, so 2.5 seconds at 25 frames a second is frame 62.
 */
#include "frames.h"

#include <cstdio>

#include "fileio.h"

namespace {

int framesAt(float seconds, int rate) { return static_cast<int>(seconds * rate); }

}  // namespace

std::string renderFrameName(const std::string &output, int frame) {
  std::string extension = pathGetExtension(output.c_str());
  std::string base = pathStripExtension(output.c_str());
  char number[16];
  std::snprintf(number, sizeof number, "%04d.", frame);
  return base + number + extension;
}

std::string renderViewPictureName(const std::string &output, const std::string &viewFile) {
  std::string extension = pathGetExtension(output.c_str());
  std::string base = pathStripExtension(output.c_str());
  std::string viewName = pathGetFileName(viewFile.c_str());
  viewName = pathStripExtension(viewName.c_str());
  return base + viewName + "." + extension;
}

void renderPictureSize(float aspect, int *width, int *height) {
  if (*width > 0 && *height > 0) return;
  if (*width > 0) {
    *height = static_cast<int>(*width / aspect + 0.5f);
    return;
  }
  // With neither side given the height is 256, and an aspect of 1.5 then gives a width of 384.
  if (*height < 1) *height = 256;
  *width = static_cast<int>(*height * aspect + 0.5f);
}

renderFrameRange renderFrameRangeFor(const renderFrameInput &in) {
  const int motionFirst = framesAt(in.motionStart, in.rate);
  const int motionLast = framesAt(in.motionEnd, in.rate);
  renderFrameRange range{};
  // A negative option counts as not given, and the start time is used instead.
  range.first = in.firstOption >= 0 ? in.firstOption : framesAt(in.startTime, in.rate);
  if (motionFirst >= range.first) range.first = motionFirst;
  range.last = in.lastOption >= 0 ? in.lastOption : framesAt(in.endTime, in.rate);
  if (motionLast <= range.last) range.last = motionLast;
  // Moves the end onto a frame the steps reach: 0 to 10 by 3 ends at 9. The step must not be 0.
  range.last -= (range.last - range.first) % in.step;
  if (range.last < range.first) {
    range.reordered = true;
    // With motion up to frame 100, a request for 50 to 20 by 1 gives frame 50 alone, and one
    // starting at 150 gives frame 100 alone.
    if (range.first < motionLast) range.last = range.first;
    else range.first = range.last = motionLast;
  }
  return range;
}
