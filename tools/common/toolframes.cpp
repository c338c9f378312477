/*
 * Works out which frames a run renders, names and sizes their pictures, and hands the frame
 * numbers out one at a time. toolFrameRangeFor turns times, rate and options into a range of ints;
 * toolFrameWalkBegin takes that range, or a frame-number list checked against the motion's frames,
 * and toolFrameWalkNext gives frames until it returns false. toolFrameWalkEnd then closes a list
 * that is still open. The walk carries the position and the open list between these calls, and a
 * refused list word is left as the pending error.
 */
#include "toolframes.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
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

// The limits are symmetric, so the lowest int is refused; a NaN fails both comparisons and does
// not fit either.
bool fitsFrame(double frame) { return frame >= -kLargestFrame && frame <= kLargestFrame; }

// Truncation is toward zero: 1.5 seconds at rate 25 is 37.5, so frame 37.
double framesAt(float seconds, int rate) { return std::trunc(static_cast<double>(seconds) * rate); }

}  // namespace

std::string toolFrameName(const std::string &output, int frame) {
  std::string extension = pathGetExtension(output.c_str());
  std::string base = pathStripExtension(output.c_str());
  char number[16];
  // Four digits are a minimum, not a limit: frame 12345 keeps all five.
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

bool toolViewPicturesUnique(const std::vector<std::string> &viewFiles, const std::string &output,
                            std::string *first, std::string *second, std::string *picture) {
  for (size_t i = 0; i < viewFiles.size(); ++i) {
    const std::string name = toolViewPictureName(output, viewFiles[i]);
    // Folders are not part of the picture's name, so a/front and b/front collide; each name is
    // compared with those before it.
    for (size_t j = 0; j < i; ++j) {
      if (toolViewPictureName(output, viewFiles[j]) != name) continue;
      *first = viewFiles[j];
      *second = viewFiles[i];
      *picture = name;
      return false;
    }
  }
  return true;
}

bool toolPictureSize(float aspect, int *width, int *height) {
  if (*width > 0 && *height > 0) return true;
  const bool fromWidth = *width > 0;
  const int given = fromWidth ? *width : (*height < 1 ? 256 : *height);
  // Adding 0.5 before the cast rounds to nearest: width 300 at aspect 1.5 gives 200.5, so height
  // 200. With neither side given, height 256 gives width 384.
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
  // Starts as an empty range, so the early return below gives no frames.
  toolFrameRange range{0, -1, false, false};
  const double motionFirst = framesAt(in.motionStart, in.rate);
  const double motionLast = framesAt(in.motionEnd, in.rate);
  // An option replaces the animation's time, so it may reach outside the start and end times; only
  // the motion's frames limit it below.
  double first = in.firstOption >= 0 ? in.firstOption : framesAt(in.startTime, in.rate);
  double last = in.lastOption >= 0 ? in.lastOption : framesAt(in.endTime, in.rate);
  if (motionFirst >= first) first = motionFirst;
  if (motionLast <= last) last = motionLast;
  // The count (last - first) / step + 1 must fit as well as both ends.
  if (!fitsFrame(motionFirst) || !fitsFrame(motionLast) || !fitsFrame(first) || !fitsFrame(last) ||
      (last > first && !fitsFrame(last - first)))
    return range;
  range.fits = true;
  range.motionFirst = static_cast<int>(motionFirst);
  range.motionLast = static_cast<int>(motionLast);
  range.first = static_cast<int>(first);
  // Lowers the last frame onto the step, in long long so that the difference cannot overflow: 0 to
  // 100 by step 30 leaves remainder 10, so the last is 90.
  const long long span = static_cast<long long>(last) - range.first;
  range.last = static_cast<int>(static_cast<long long>(last) - span % in.step);
  range.wantedFirst = range.first;
  range.wantedLast = range.last;
  // A range that came out backwards becomes one frame. With a motion of 0 to 100 and step 1, 50 to
  // 20 becomes frame 50, while a first of 150 becomes frame 100, the motion's last.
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
  // Without the flush the byte could wait in the stdout buffer while the controlling program waits
  // for it.
  std::fflush(stdout);
}

FILE *toolOpenFrameList(const char *name) {
  if (std::string(name) == "-") return stdin;
  return std::fopen(name, "rt");
}

void toolCloseFrameList(FILE *list) {
  if (list && list != stdin) std::fclose(list);
}

namespace {

// The next word of the list and its line; the one white-space character
// after it is read too, and no more, so that a typed number is taken at once.
bool readWord(toolFrameList *list, std::string *word, int *line) {
  word->clear();
  int c = std::getc(list->file);
  for (; c != EOF && std::isspace(c); c = std::getc(list->file))
    if (c == '\n') ++list->line;
  if (c == EOF) return false;
  *line = list->line;
  // A word ended by the end of the file still counts; the next call reports the end. A newline
  // after the word is counted only once the word's own line is stored.
  for (; c != EOF && !std::isspace(c); c = std::getc(list->file)) *word += static_cast<char>(c);
  if (c == '\n') ++list->line;
  return true;
}

// For "-" the pointer leads into the message formatting slot, so callers copy the text before they
// record a message.
const char *listShownName(const toolFrameList &list) {
  return list.name == "-" ? messageFormat("qvmsg", 27062) : list.name.c_str();
}

}  // namespace

toolListedFrame toolReadListedFrame(toolFrameList *list, const std::string &animation, int *frame) {
  std::string word;
  int line = 0;
  if (!readWord(list, &word, &line)) return TOOL_FRAME_END;
  // strtol sets errno only on failure, so an old value would pass for a range error.
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  const std::string shown = listShownName(*list);
  // A NUL byte ends the C string but not the word: "2\0" + "9999" is no number.
  if (end != word.c_str() + word.size() || word.empty() || errno == ERANGE || value < -kLargestFrame ||
      value > kLargestFrame) {
    // NUL bytes are spelled out as \0, since the message takes a C string and would be cut at the
    // first one.
    std::string typed;
    for (char c : word) typed += c ? std::string(1, c) : std::string("\\0");
    errno = 0;
    messageSetLastError("qvmsg", 27060, shown.c_str(), line, typed.c_str());
    return TOOL_FRAME_BAD;
  }
  if (value < list->first || value > list->last) {
    errno = 0;
    messageSetLastError("qvmsg", 27061, shown.c_str(), line, static_cast<int>(value), animation.c_str(),
                        list->first, list->last);
    return TOOL_FRAME_BAD;
  }
  *frame = static_cast<int>(value);
  return TOOL_FRAME_READ;
}

toolFrameWalk toolFrameWalkBegin(const toolFrameRange &range, int step, const std::string *listName,
                                 const std::string &animation) {
  toolFrameWalk walk;
  walk.next = range.first;
  walk.last = range.last;
  // A step below 1 would keep toolFrameWalkNext from ever passing the last frame.
  walk.step = step < 1 ? 1 : step;
  walk.animation = animation;
  if (!listName) return walk;
  walk.listed = true;
  toolFrameList &list = walk.list;
  list.name = *listName;
  // Listed frames are held against the whole motion, not against the range that "-sf" and "-ef"
  // leave.
  list.first = range.motionFirst;
  list.last = range.motionLast;
  // A folder opens, then reads as an empty list.
  struct stat named;
  if (*listName != "-" && stat(listName->c_str(), &named) == 0 && S_ISDIR(named.st_mode)) {
    errno = 0;
    messageSetLastError("qvmsg", 28603, listName->c_str());
    toolRaiseError(1);
  }
  list.file = toolOpenFrameList(listName->c_str());
  if (!list.file) {
    // The error that ends the run, told once with the system's reason.
    messageSetLastError("qvmsg", 226, listName->c_str());
    // The pending error alone makes the exit status 1, so no told failure is passed.
    toolRaiseError(0);
  }
  // What is not a regular file may give its frames one at a time.
  struct stat info;
  // Standard input is read as it comes even when a regular file is redirected into it; so is a
  // file whose kind fstat cannot tell.
  if (list.file == stdin || fstat(fileno(list.file), &info) != 0 || !S_ISREG(info.st_mode)) return walk;
  // A bad word ends the run before any frame is made.
  int frame = 0;
  for (toolListedFrame got; (got = toolReadListedFrame(&list, animation, &frame)) != TOOL_FRAME_END;) {
    if (got == TOOL_FRAME_BAD) {
      toolCloseFrameList(list.file);
      toolRaiseError(1);
    }
    // Frames keep the order of the list, and a repeated number is given again.
    walk.frames.push_back(frame);
  }
  toolCloseFrameList(list.file);
  // The null file sends toolFrameWalkNext to the stored frames and keeps toolFrameWalkEnd from
  // closing the list twice.
  list.file = nullptr;
  return walk;
}

bool toolFrameWalkNext(toolFrameWalk *walk, int *frame) {
  // The source is chosen in order: an open list, then the stored frames of a list file, then the
  // range.
  if (walk->list.file) {
    if (toolIsVerbose() && !toolHasNoRunningLine()) {
      std::fputs("\r\nframe# > ", stdout);
      std::fflush(stdout);
    }
    const toolListedFrame got = toolReadListedFrame(&walk->list, walk->animation, frame);
    if (got == TOOL_FRAME_BAD) walk->failed = true;
    return got == TOOL_FRAME_READ;
  }
  if (walk->listed) {
    if (walk->nextListed >= walk->frames.size()) return false;
    *frame = walk->frames[walk->nextListed++];
    return true;
  }
  if (walk->next > walk->last) return false;
  *frame = static_cast<int>(walk->next);
  // The sum is a long long, so a range ending near the largest int still ends instead of wrapping.
  walk->next += walk->step;
  return true;
}

bool toolFrameWalkGaveFrames(const toolFrameWalk *walk, long long given) {
  if (!walk->listed || given > 0) return true;
  const std::string shown = listShownName(walk->list);  // the formatting slot is reused
  errno = 0;
  messageSetLastError("qvmsg", 28604, shown.c_str());
  return false;
}

void toolFrameWalkEnd(toolFrameWalk *walk) {
  // Standard input stays open, and a null file is skipped, so this suits each kind of walk and may
  // be called again.
  toolCloseFrameList(walk->list.file);
  walk->list.file = nullptr;
}
