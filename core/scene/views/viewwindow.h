// Private to the view readers: the checks and the stretch that both the
// text and the binary reader apply to a window read from a file.
#pragma once

#include "view.h"

// A positive, finite aspect.
bool viewAspectUsable(float aspect);
// A finite window with a width and a height.
bool viewWindowUsable(const float window[4]);
// Stretches the window's y range about its centre to match the aspect when
// they differ by more than 1 percent.
void viewStretchWindowToAspect(view *v);
