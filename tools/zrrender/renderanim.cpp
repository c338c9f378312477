/*
 * Reads a camera animation into a heap object that the caller holds by pointer and gives back to
 * renderAnimationFree; the queries only read it.
 */
#include "renderanim.h"

#include <fstream>

#include "animation.h"
#include "animfile.h"
#include "motionspline.h"

struct renderAnimation {
  Animation animation;
};

renderAnimation *renderAnimationRead(const char *file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  auto *read = new renderAnimation;
  if (!(in >> read->animation)) {
    // Nobody else holds the half-read object yet, so it is freed here.
    delete read;
    return nullptr;
  }
  return read;
}

void renderAnimationFree(renderAnimation *animation) { delete animation; }

renderAnimationTimes renderAnimationGetTimes(const renderAnimation *read) {
  const Animation &a = read->animation;
  // With no current motion both motion times come out as 0.
  const MotionSpline *motion = a.GetMotion(a.GetCurrentMotion());
  return {a.GetFPS(), a.GetStartTime(), a.GetEndTime(), motion ? motion->GetStart() : 0.0f,
          motion ? motion->GetEnd() : 0.0f};
}

void renderAnimationView(const renderAnimation *read, float seconds, view *v) {
  read->animation.GetView(seconds, v);
}
