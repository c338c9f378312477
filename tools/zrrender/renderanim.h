// zrrender's camera animation: the file read as a stream, its times and
// the view of a moment.
#pragma once

struct view;
struct renderAnimation;

struct renderAnimationTimes {
  int fps;                       // the animation's frames per second
  float startTime, endTime;      // seconds
  float motionStart, motionEnd;  // first and last times of the current motion
};

// The animation of the file; null when it cannot be opened or read.
renderAnimation *renderAnimationRead(const char *file);
void renderAnimationFree(renderAnimation *animation);
renderAnimationTimes renderAnimationGetTimes(const renderAnimation *animation);
// The camera at the time in seconds, written into the view.
void renderAnimationView(const renderAnimation *animation, float seconds, view *v);
