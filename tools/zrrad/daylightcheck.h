// What zrrad tells of daylight that cannot enter the model as drawn: a
// window turned the wrong way, natural light on inside with no window at
// all; and the count of light sources that can light the model.
#pragma once

#include <vector>

#include "geomtypes.h"

struct model;

// A window polygon of the preparation as placed in the model: a point of
// it, the normal of its lit side, and its line in the file (0 when not known).
struct radWindow {
  vec3 centre, normal;
  int line;
};

// The model's window polygons on layers that are on, at top level and
// through instances, taken before the model is emptied; none unless natural
// light is on inside.
std::vector<radWindow> radCollectWindows(model *preparation);
// With natural light on in an interior model, after meshing: each window
// that lets in no daylight is told once with the file and its line, and a
// model without any window is told once.
void radTellDaylightThatCannotEnter(const char *input, const std::vector<radWindow> &windows);
// The light sources on that can light the model: the sun and the sky count
// only where a window or an exterior model lets them in.
int radCountLightsThatEnter(void);
