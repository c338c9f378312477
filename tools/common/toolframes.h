// The names of the pictures of view lists and animation frames, the
// picture size, the frame range of an animation, and the frame protocol
// spoken with a controlling program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A frame's picture: the output without its extension, the frame as
// "%04d", a dot and the output's extension (walk.tif, 12: walk0012.tif).
std::string toolFrameName(const std::string &output, int frame);
// A view file's picture: the output without its extension, the view file's
// name without folder and extension, a dot and the output's extension.
std::string toolViewPictureName(const std::string &output, const std::string &viewFile);
// Whether the views of a list make pictures of different names; false with
// the first two files whose pictures would be one, and that picture.
bool toolViewPicturesUnique(const std::vector<std::string> &viewFiles, const std::string &output,
                            std::string *first, std::string *second, std::string *picture);
// The picture size from the requested one and the view's aspect: both given
// are kept; only the width gives height = width / aspect + 0.5 truncated;
// otherwise width = height x aspect + 0.5 truncated, the height being 256
// when neither was given. false (the sizes untouched) when the side worked
// out is below 1 or above kToolMaxSide.
bool toolPictureSize(float aspect, int *width, int *height);

// What the frame range is made from: the animation's times (seconds), its
// current motion's first and last times, and the options.
struct toolFrameInput {
  float startTime, endTime;     // the animation's
  float motionStart, motionEnd; // the current motion curve's
  int rate;                     // frames per second, 1 or more
  int firstOption, lastOption;  // "-sf", "-ef": used when 0 or more
  int step;                     // 1 or more
};
struct toolFrameRange {
  int first, last;
  bool reordered;  // last came out below first and was set again
  bool fits;       // false when a frame number or the count would not fit an int
  int motionFirst = 0, motionLast = -1;  // the frames the current motion covers
  int wantedFirst = 0, wantedLast = -1;  // first and last before they were set again
};
// The frames to render: the options or the animation's times, held within
// the motion, the last lowered onto the step. Times so long (or a rate so
// high) that a frame number or the count of frames would not fit an int
// give `fits` false and no frames.
toolFrameRange toolFrameRangeFor(const toolFrameInput &in);

// With "-nr", the byte 0x06 on the standard output, flushed: a frame is done
// (and, before the first, the program is ready for frame numbers).
void toolSignalFrameDone();
// The frame-number list: "-" is the standard input; null when the file
// cannot be opened.
FILE *toolOpenFrameList(const char *name);
void toolCloseFrameList(FILE *list);

// A frame-number list being read: each word a whole number, a frame of the
// animation (first..last).
struct toolFrameList {
  FILE *file = nullptr;
  std::string name;  // as given; "-" is the standard input
  int line = 1;      // of the next word
  int first = 0, last = -1;
};
enum toolListedFrame { TOOL_FRAME_READ, TOOL_FRAME_END, TOOL_FRAME_BAD };
// The next frame of the list, read up to the white space after it (a
// number typed on a terminal is taken at once). TOOL_FRAME_BAD records
// message 27060 (not a number) or 27061 (not a frame of the animation
// `animation`), naming the list, the line and the word.
toolListedFrame toolReadListedFrame(toolFrameList *list, const std::string &animation, int *frame);

// The frames of a run, from a frame-number list ("-ff") when one is named,
// else from the range by the step. A regular list file is read and checked
// whole before the first frame; the standard input, a pipe or a device is
// read a frame at a time, after the prompt "\r\nframe# > " in verbose mode
// without "-nr".
struct toolFrameWalk {
  bool listed = false;
  toolFrameList list;       // the standard input while it is read
  std::string animation;    // named when a listed frame is refused
  std::vector<int> frames;  // a list file's
  size_t nextListed = 0;
  long long next = 0;       // beyond an int after the last frame of the range
  int last = -1, step = 1;
  bool failed = false;      // a word read as it came was no frame: the walk ended there
};
// Opens the list when `listName` is given; one that cannot be opened ends
// the program with status 1 after telling message 226 and the reason (28603
// for a folder), and so does a list file with a word that is not a frame
// of the animation.
toolFrameWalk toolFrameWalkBegin(const toolFrameRange &range, int step, const std::string *listName,
                                 const std::string &animation = "");
// The next frame; false at the end. A word read as it comes that is not a
// frame of the animation ends the walk too, with `failed` set and the
// error pending.
bool toolFrameWalkNext(toolFrameWalk *walk, int *frame);
void toolFrameWalkEnd(toolFrameWalk *walk);
// Whether a walk that gave `given` frames had something to do: false after
// recording message 28604 naming the list when a list (a file without a
// number, blank lines, an empty stream) gave no frame at all.
bool toolFrameWalkGaveFrames(const toolFrameWalk *walk, long long given);
