#include "toolanim.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#include "animation.h"
#include "animfile.h"
#include "motionspline.h"
#include "qvmessage.h"
#include "tool.h"

struct toolAnimation {
  Animation animation;
  std::string file;  // named when its frames cannot be numbered
};

toolAnimation *toolAnimationRead(const char *file, int *problem) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  // A folder opens, then reads as no animation.
  struct stat status;
  if (in && stat(file, &status) == 0 && S_ISDIR(status.st_mode)) {
    in.close();
    errno = EISDIR;
  }
  if (!in.is_open()) {
    // The system's reason alone: the caller names the file.
    if (errno > 0) messageSetLastError("qvmsg", 0);
    if (problem) *problem = TOOL_ANIMATION_NO_FILE;
    return nullptr;
  }
  auto *read = new toolAnimation;
  read->file = file;
  if (!(in >> read->animation)) {
    delete read;
    if (problem) *problem = TOOL_ANIMATION_BAD_STREAM;
    return nullptr;
  }
  return read;
}

void toolAnimationFree(toolAnimation *animation) { delete animation; }

toolAnimationTimes toolAnimationGetTimes(const toolAnimation *read) {
  const Animation &a = read->animation;
  const MotionSpline *motion = a.GetMotion(a.GetCurrentMotion());
  return {a.GetFPS(), a.GetStartTime(), a.GetEndTime(), motion ? motion->GetStart() : 0.0f,
          motion ? motion->GetEnd() : 0.0f};
}

void toolAnimationView(const toolAnimation *read, float seconds, view *v) {
  read->animation.GetView(seconds, v);
}

namespace {

// The rate (the "-fps" value when above 0, else the animation's; at least 1)
// and the range at it; `rateFits` is false for a "-fps" beyond an int.
toolFrameRange rangeAt(const toolAnimation *animation, float fps, int firstOption, int lastOption,
                       int step, int *rate, bool *rateFits) {
  const toolAnimationTimes times = toolAnimationGetTimes(animation);
  *rateFits = !(fps > 2147483647.0f);
  *rate = fps > 0 && *rateFits ? static_cast<int>(fps) : times.fps;
  if (*rate <= 0) *rate = 1;
  return toolFrameRangeFor({times.startTime, times.endTime, times.motionStart, times.motionEnd, *rate,
                            firstOption, lastOption, step});
}

// The message that refuses frames asked for ("-sf", "-ef") of which the
// animation has none, or 0; `asked` gets the frames it names.
int askedFramesProblem(const toolFrameRange &range, int firstOption, int lastOption, int asked[2]) {
  asked[0] = firstOption;
  asked[1] = lastOption;
  if (firstOption >= 0 && lastOption >= 0 && firstOption > lastOption) return 27063;
  if (firstOption > range.motionLast) return 27064;
  if (lastOption >= 0 && lastOption < range.motionFirst) {
    asked[0] = lastOption;
    return 27064;
  }
  if (range.reordered && (firstOption >= 0 || lastOption >= 0)) {
    asked[0] = range.wantedFirst;
    asked[1] = range.wantedLast;
    return 27063;
  }
  return 0;
}

// Frames asked for that the animation does not have are told; when none is
// left the run ends rather than make another frame in their place.
void checkAskedFrames(const toolAnimation *animation, const toolFrameRange &range, int firstOption,
                      int lastOption) {
  const char *file = animation->file.c_str();
  const int motionFirst = range.motionFirst, motionLast = range.motionLast;
  int asked[2];
  if (const int problem = askedFramesProblem(range, firstOption, lastOption, asked)) {
    errno = 0;
    if (problem == 27063) messageSetLastError("qvmsg", 27063, toolProgramName(), asked[0], asked[1]);
    else messageSetLastError("qvmsg", 27064, toolProgramName(), asked[0], file, motionFirst, motionLast);
    toolRaiseError(1);
  }
  if (lastOption >= 0 && lastOption > motionLast)
    messageTell("qvmsg", MSG_WARNING, 27065, toolProgramName(), motionLast + 1, lastOption, file,
                motionFirst, motionLast);
  if (firstOption >= 0 && firstOption < motionFirst)
    messageTell("qvmsg", MSG_WARNING, 27065, toolProgramName(), firstOption, motionFirst - 1, file,
                motionFirst, motionLast);
}

}  // namespace

bool toolAnimationFramesFit(const toolAnimation *animation, float fps) {
  int rate = 0;
  bool rateFits = false;
  return rangeAt(animation, fps, -1, -1, 1, &rate, &rateFits).fits && rateFits;
}

bool toolAnimationFramesAsked(const toolAnimation *animation, float fps, int firstOption, int lastOption,
                              int step) {
  int rate = 0, asked[2];
  bool rateFits = false;
  const toolFrameRange range = rangeAt(animation, fps, firstOption, lastOption, step, &rate, &rateFits);
  return askedFramesProblem(range, firstOption, lastOption, asked) == 0;
}

toolAnimationFrames toolAnimationFramesFor(const toolAnimation *animation, float fps, int firstOption,
                                           int lastOption, int step) {
  const toolAnimationTimes times = toolAnimationGetTimes(animation);
  int rate = 0;
  bool rateFits = false;
  const toolFrameRange range = rangeAt(animation, fps, firstOption, lastOption, step, &rate, &rateFits);
  if (!range.fits || !rateFits) {
    // Frame numbers that wrap would render one wrong frame: nothing is rendered.
    errno = 0;
    // The span told takes in the motion's keys, which may lie beyond the times.
    const double from = std::min(times.startTime, times.motionStart);
    const double to = std::max(times.endTime, times.motionEnd);
    messageSetLastError("qvmsg", 27051, toolProgramName(), animation->file.c_str(), from, to,
                        rateFits ? static_cast<double>(rate) : static_cast<double>(fps));
    toolRaiseError(1);
  }
  checkAskedFrames(animation, range, firstOption, lastOption);
  // The rate is a whole number: a fraction of "-fps" is dropped, as the
  // animation file's own rate has none, and told once for the run.
  static bool fractionTold = false;
  if (fps > 0 && rateFits && static_cast<double>(fps) != rate && !fractionTold) {
    fractionTold = true;
    messageTell("qvmsg", MSG_WARNING, 27067, toolProgramName(), static_cast<double>(fps), rate);
  }
  if (toolIsVerbose()) {
    if (range.reordered) messageTell("qvmsg", MSG_ERROR, 141);
    const double seconds = static_cast<double>(range.last - range.first) / rate;
    messageTell("qvmsg", MSG_INFO, 142, seconds, static_cast<double>(rate));
    const int frames = (range.last - range.first) / step + 1;
    if (frames == 1) messageTell("qvmsg", MSG_INFO, 29967, step);
    else messageTell("qvmsg", MSG_INFO, 143, step, frames);
    messageTell("qvmsg", MSG_INFO, 144, range.first, static_cast<double>(range.first) / rate);
    messageTell("qvmsg", MSG_INFO, 145, range.last, static_cast<double>(range.last) / rate);
  }
  return {rate, range};
}

toolAnimationWalk toolAnimationWalkBegin(const toolAnimation *animation, float fps, int firstOption,
                                         int lastOption, int step, const std::string *listName) {
  const toolAnimationFrames frames =
      toolAnimationFramesFor(animation, fps, firstOption, lastOption, step);
  return {frames.rate, toolFrameWalkBegin(frames.range, step, listName, animation->file)};
}
