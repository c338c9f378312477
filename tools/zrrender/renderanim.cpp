#include "renderanim.h"

#include <fstream>
#include <string>

// Placeholder until the animation lands: a file that opens and starts with
// "QVA" reads as 30 frames per second over [0, 0]; views are left unchanged.
struct renderAnimation {
  renderAnimationTimes times{30, 0, 0, 0, 0};
};

renderAnimation *renderAnimationRead(const char *file) {
  std::ifstream in(file);
  std::string header;
  if (!(in >> header) || header.compare(0, 3, "QVA") != 0) return nullptr;
  return new renderAnimation;
}

void renderAnimationFree(renderAnimation *animation) { delete animation; }

renderAnimationTimes renderAnimationGetTimes(const renderAnimation *animation) {
  return animation->times;
}

void renderAnimationView(const renderAnimation *, float, view *) {}
