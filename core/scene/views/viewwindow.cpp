/*
 * Tells whether an aspect and a window can be divided by, and fits a window's height to the
 * aspect, which relies on both checks having passed.
 */
#include "viewwindow.h"

#include <cmath>

bool viewAspectUsable(float aspect) { return aspect > 0.0f && std::isfinite(aspect); }

bool viewWindowUsable(const float window[4]) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(window[i])) return false;
  return window[VIEW_XMAX] != window[VIEW_XMIN] && window[VIEW_YMAX] != window[VIEW_YMIN];
}

void viewStretchWindowToAspect(view *v) {
  float *w = v->window;
  // A window 4 wide and 2 high with aspect 1 gives r = 2, so y from -1 to 1 becomes -2 to 2.
  float r = (w[VIEW_XMAX] - w[VIEW_XMIN]) / (w[VIEW_YMAX] - w[VIEW_YMIN]) / v->aspect;
  if (!(std::fabs(r - 1.0f) > 0.01f)) return;
  float c = (w[VIEW_YMIN] + w[VIEW_YMAX]) / 2.0f;
  w[VIEW_YMIN] = c + (w[VIEW_YMIN] - c) * r;
  w[VIEW_YMAX] = c + (w[VIEW_YMAX] - c) * r;
}
