// Orientation frames of lights: 3x3 matrices, row by row, whose columns are
// the light's axes (the third its main direction).
#pragma once

namespace rd {

// The frame of a light shining along d.
void frameFromDirection(const float d[3], float m[9]);

// The frame of an area light from its outline: normal, longest edge.
void frameFromOutline(const float (*points)[3], int count, float m[9]);

}  // namespace rd
