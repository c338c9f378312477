// Directions expressed in a luminaire frame.
#include "lidframe.h"
#include "vecops.h"

#include <cmath>

namespace {

// Column c of the frame.
vec3 column(const lidFrame *f, int c) { return {f->m[c], f->m[3 + c], f->m[6 + c]}; }

using qvgeom::dot;

}  // namespace

// The copy lets d and out be the same vector.
void lidFrameApply(const lidFrame *f, const vec3 *d, vec3 *out) {
  vec3 in = *d;
  *out = {dot(column(f, 0), in), dot(column(f, 1), in), dot(column(f, 2), in)};
}

// Negating both arguments turns the result by half a circle: d along the second axis gives pi / 2
// with the flag set and -pi / 2 without it.
float lidFrameAngle(const lidFrame *f, const vec3 *d, int flag) {
  float sign = flag ? 1.0f : -1.0f;
  return std::atan2(sign * dot(column(f, 1), *d), sign * dot(column(f, 0), *d));
}

void lidFrameAxis(const lidFrame *f, vec3 *out) { *out = column(f, 2); }

void lidFrameRefAxis(const lidFrame *f, vec3 *out) { *out = column(f, 0); }
