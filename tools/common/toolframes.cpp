#include "toolframes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fileio.h"
#include "qvmessage.h"
#include "tool.h"
#include "tooloptions.h"

namespace {

constexpr char kFrameDone = 0x06;  // the frame protocol's byte on standard output

// Frame numbers are ints; the frame of a time is its truncated product with
// the rate, worked out where it cannot overflow.
constexpr double kLargestFrame = 2147483647.0;

bool fitsFrame(double frame) { return frame >= -kLargestFrame && frame <= kLargestFrame; }

double framesAt(float seconds, int rate) { return std::trunc(static_cast<double>(seconds) * rate); }

}  // namespace

std::string toolFrameName(const std::string &output, int frame) {
  std::string extension = pathGetExtension(output.c_str());
  std::string base = pathStripExtension(output.c_str());
  char number[16];
  std::snprintf(number, sizeof number, "%04d.", frame);
  return base + number + extension;
}

std::string toolViewPictureName(const std::string &output, const std::string &viewFile) {
  std::string extension = pathGetExtension(output.c_str());
  std::string base = pathStripExtension(output.c_str());
  std::string viewName = pathGetFileName(viewFile.c_str());
  viewName = pathStripExtension(viewName.c_str());
  return base + viewName + "." + extension;
}

bool toolPictureSize(float aspect, int *width, int *height) {
  if (*width > 0 && *height > 0) return true;
  const bool fromWidth = *width > 0;
  const int given = fromWidth ? *width : (*height < 1 ? 256 : *height);
  const float side = fromWidth ? given / aspect + 0.5f : given * aspect + 0.5f;
  // Checked before the cast: an aspect of 1e30 would wrap the int.
  if (!(side >= 1.0f && side < static_cast<float>(kToolMaxSide + 1))) return false;
  if (fromWidth) {
    *height = static_cast<int>(side);
  } else {
    *height = given;
    *width = static_cast<int>(side);
  }
  return true;
}

toolFrameRange toolFrameRangeFor(const toolFrameInput &in) {
  toolFrameRange range{0, -1, false, false};
  const double motionFirst = framesAt(in.motionStart, in.rate);
  const double motionLast = framesAt(in.motionEnd, in.rate);
  double first = in.firstOption >= 0 ? in.firstOption : framesAt(in.startTime, in.rate);
  double last = in.lastOption >= 0 ? in.lastOption : framesAt(in.endTime, in.rate);
  if (motionFirst >= first) first = motionFirst;
  if (motionLast <= last) last = motionLast;
  // The count (last - first) / step + 1 must fit as well as both ends.
  if (!fitsFrame(motionLast) || !fitsFrame(first) || !fitsFrame(last) ||
      (last > first && !fitsFrame(last - first)))
    return range;
  range.fits = true;
  range.first = static_cast<int>(first);
  const long long span = static_cast<long long>(last) - range.first;
  range.last = static_cast<int>(static_cast<long long>(last) - span % in.step);
  if (range.last < range.first) {
    range.reordered = true;
    if (range.first < motionLast) range.last = range.first;
    else range.first = range.last = static_cast<int>(motionLast);
  }
  return range;
}

void toolSignalFrameDone() {
  if (!toolHasNoRunningLine()) return;
  std::fputc(kFrameDone, stdout);
  std::fflush(stdout);
}

FILE *toolOpenFrameList(const char *name) {
  if (std::string(name) == "-") return stdin;
  return std::fopen(name, "rt");
}

void toolCloseFrameList(FILE *list) {
  if (list && list != stdin) std::fclose(list);
}

bool toolNextListedFrame(FILE *list, int *frame) {
  if (toolIsVerbose() && !toolHasNoRunningLine()) {
    std::fputs("\r\nframe# > ", stdout);
    std::fflush(stdout);
  }
  const int got = std::fscanf(list, "%d%*1[ \t\r\n]", frame);
  if (got == EOF) return false;
  if (got == 0) {
    messageTell("qvmsg", MSG_INFO, 141);
    return false;
  }
  return true;
}

toolFrameWalk toolFrameWalkBegin(const toolFrameRange &range, int step, const std::string *listName) {
  toolFrameWalk walk{nullptr, range.first, range.last, step < 1 ? 1 : step};
  if (!listName) return walk;
  walk.list = toolOpenFrameList(listName->c_str());
  if (!walk.list) {
    // The error that ends the run, told once with the system's reason.
    messageSetLastError("qvmsg", 226, listName->c_str());
    toolRaiseError(0);
  }
  return walk;
}

bool toolFrameWalkNext(toolFrameWalk *walk, int *frame) {
  if (walk->list) return toolNextListedFrame(walk->list, frame);
  if (walk->next > walk->last) return false;
  *frame = static_cast<int>(walk->next);
  walk->next += walk->step;
  return true;
}

void toolFrameWalkEnd(toolFrameWalk *walk) {
  toolCloseFrameList(walk->list);
  walk->list = nullptr;
}
