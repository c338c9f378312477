// What zrrad tells of daylight that cannot enter the model as drawn: a
// window turned the wrong way, natural light on inside with no window at
// all, a sun below the horizon; and the count of light sources that can
// light the model.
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
// With natural light on and the sun below the horizon at the model's place
// and time: told once, with the solar time and the sun's altitude, and, for
// a computed position, a time zone more than two hours from the longitude's.
void radTellSunBelowHorizon(const char *input);
// The light sources on that can light the model: the sun and the sky count
// only where a window or an exterior model lets them in, and only while the
// sun stands above the horizon.
int radCountLightsThatEnter(void);
