// A camera animation read from its file as a stream: its times and the
// view of a moment, for the programs that render or trace its frames.
#pragma once

#include "toolframes.h"

struct view;
struct toolAnimation;

struct toolAnimationTimes {
  int fps;                       // the animation's frames per second
  float startTime, endTime;      // seconds
  float motionStart, motionEnd;  // first and last times of the current motion
};

enum { TOOL_ANIMATION_NO_FILE = 1, TOOL_ANIMATION_BAD_STREAM = 2 };

// The animation of the file; null when it cannot be opened or read, with
// `problem` (when given) saying which.
toolAnimation *toolAnimationRead(const char *file, int *problem);
void toolAnimationFree(toolAnimation *animation);
toolAnimationTimes toolAnimationGetTimes(const toolAnimation *animation);
// The camera at the time in seconds, written into the view.
void toolAnimationView(const toolAnimation *animation, float seconds, view *v);

// The frames of an animation to render: the rate (the "-fps" value when
// above 0, else the animation's; at least 1) and the range from the
// options "-sf", "-ef" and "-step". In verbose mode message 141 tells a
// range that had to be set again, and 142 to 145 the range. Options whose
// frames the animation has none of end the program with status 1
// (toolAnimationFramesAsked); options partly beyond it are told (27065). Times or a rate
// whose frame numbers would not fit an int end the program with status 1
// after message 27051 (the file, its times and the rate).
struct toolAnimationFrames {
  int rate;
  toolFrameRange range;
};
toolAnimationFrames toolAnimationFramesFor(const toolAnimation *animation, float fps, int firstOption,
                                           int lastOption, int step);
// True when "-sf" and "-ef" leave frames of the animation to make; else
// toolAnimationFramesFor ends the program with status 1 after message 27063
// (the first after the last) or 27064 (a frame the animation does not have).
bool toolAnimationFramesAsked(const toolAnimation *animation, float fps, int firstOption, int lastOption,
                              int step);
// True when toolAnimationFramesFor at this rate would number every frame.
bool toolAnimationFramesFit(const toolAnimation *animation, float fps);
// The frames of toolAnimationFramesFor ready to walk (toolFrameWalkBegin):
// through the frame-number list when `listName` is given, else by the step.
struct toolAnimationWalk {
  int rate;
  toolFrameWalk walk;
};
toolAnimationWalk toolAnimationWalkBegin(const toolAnimation *animation, float fps, int firstOption,
                                         int lastOption, int step, const std::string *listName);
