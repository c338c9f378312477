// Progress of an import in phases: each phase gets a share of what is left
// and a number of steps; the host's function sees the fractions 0,
// 1/updates, 2/updates ... at most once each, and 1 at the end.
#pragma once

#include <cmath>

#include "scenetypes.h"

class ProgressTracker {
 public:
  // A step count below 1 counts as 1; a phase count of 0 makes steps add nothing.
  ProgressTracker(progressFunc fn, int steps, int count, float phase)
      : fn_(fn ? fn : ignore), steps_(steps < 1 ? 1 : steps), phase_(phase) {
    SetCount(count);
  }
  // The next phase gets the fraction f of what remains.
  void SetPhase(float f) { phase_ = (1 - position_ / steps_) * f; }
  // The number of steps of the current phase.
  void SetCount(int n) { increment_ = n > 0 ? static_cast<float>(steps_) / n : 0.0f; }
  void Step(int k) {
    position_ += increment_ * phase_ * k;
    Report(next_ / steps_);
  }
  void Finish() {
    position_ = static_cast<float>(steps_);
    Report(1.0f);
  }

 private:
  static void ignore(float) {}
  void Report(float fraction) {
    if (position_ < next_) return;
    fn_(fraction);
    next_ = std::floor(position_) + 1;
  }

  progressFunc fn_;
  int steps_;
  float phase_;
  float position_ = 0;
  float next_ = 0;
  float increment_ = 0;
};
